/*
 * Builds the written-out view of agent limits, one section per account and one meter per limit.
 * Construction, new usage, a language change and the clock's tick all end in rebuild, which
 * empties the layout and makes the widgets again from m_accounts and m_snapshot. Calls run from
 * rebuild to section, row and meterRow, each handing down the same time. The meters hold fixed
 * values and only paint them, so a new reading means a new meter.
 */
#include "agents/views/AgentQuotaDetail.h"

#include "agents/views/AgentProviderIcon.h"
#include "agents/views/AgentQuotaRing.h"
#include "agents/views/AgentViewParts.h"
#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using PanelWidgets::Tone;

AgentQuotaMeter::AgentQuotaMeter(double remaining, std::optional<double> timeLeft, QuotaTone tone, QWidget* parent)
    : QWidget(parent), m_remaining(remaining), m_timeLeft(timeLeft), m_tone(tone) {
    setMinimumWidth(50);
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text is chosen once, here; a language change reaches it because AgentQuotaDetail then
    // builds new meters.
    PanelWidgets::setPlainToolTip(
        this, locDirect(QStringLiteral("Znacznik pokazuje, ile czasu zostało do resetu. Pasek za znacznikiem oznacza zapas."),
                        QStringLiteral("The marker shows how much time is left until reset. A bar beyond the marker means headroom.")));
}

// Painted from back to front: track, bar, then marker, so the marker stays visible over the bar.
// At width 200 with 0.6 of the quota and 0.4 of the time left, the bar ends at 120 and the marker
// covers 79 to 81, so the bar reaches past it.
void AgentQuotaMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal w = width();
    const QRectF track(0, (height() - 5) / 2.0, w, 5);
    painter.setBrush(VaneStyle::primary(palette(), 0.12));
    painter.drawRoundedRect(track, 2.5, 2.5);
    const qreal fill = fillWidth(m_remaining, w);
    if (fill > 0) {
        painter.setBrush(AgentQuotaRing::color(m_tone));
        // The corner radius shrinks with a short bar: a fill of 3 px gets a horizontal radius of
        // 1.5 instead of 2.5.
        painter.drawRoundedRect(QRectF(0, track.top(), fill, 5), qMin(2.5, fill / 2), 2.5);
    }
    // Without a known time left there is no marker, which differs from 0.0, where the marker sits
    // at the left edge.
    if (m_timeLeft) {
        painter.setBrush(palette().color(QPalette::WindowText));
        painter.drawRoundedRect(QRectF(markerLeft(*m_timeLeft, w), (height() - 9) / 2.0, 2, 9), 1, 1);
    }
}

AgentQuotaDetail::AgentQuotaDetail(QList<AgentAccountUsage> accounts, AgentUsageSnapshot snapshot, bool showsTitle,
                                   std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_accounts(std::move(accounts)), m_snapshot(std::move(snapshot)), m_showsTitle(showsTitle),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(12);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &AgentQuotaDetail::rebuild);
    rebuild();
    scheduleTick();
}

// Equal data returns early, so repeated updates do not tear down and remake the rows.
void AgentQuotaDetail::setUsage(QList<AgentAccountUsage> accounts, AgentUsageSnapshot snapshot) {
    if (accounts == m_accounts && snapshot == m_snapshot) return;
    m_accounts = std::move(accounts);
    m_snapshot = std::move(snapshot);
    rebuild();
}

// Each one-shot timer arms the next after its rebuild. The constructor starts the chain, and
// setUsage leaves it alone, so new data neither delays the next tick nor starts a second chain.
void AgentQuotaDetail::scheduleTick() {
    m_tick = m_clock->singleShot(kTimelineMs, [this] {
        rebuild();
        scheduleTick();
    });
}

// Row widgets are replaced, not updated, so a pointer to one must not be kept across a call. The
// time is read once, so the countdowns and markers of all accounts agree.
void AgentQuotaDetail::rebuild() {
    PanelWidgets::clearLayout(m_layout);
    const QDateTime now = m_clock->now();
    if (m_showsTitle) {
        auto* title = new QWidget(this);
        auto* row = new QHBoxLayout(title);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(PanelWidgets::symbol(QStringLiteral("gauge.with.dots.needle.33percent"), 13, Tone::primary, title));
        row->addWidget(PanelWidgets::label(locDirect(QStringLiteral("Limity AI"), QStringLiteral("AI Usage")), 13,
                                           QFont::DemiBold, Tone::primary, title));
        row->addStretch();
        title->setObjectName("detailTitle");
        m_layout->addWidget(title);
    }
    for (const AgentAccountUsage& account : m_accounts) m_layout->addWidget(section(account, now));
}

// Makes one account's block: a header line with logo, names and status, then the limits or the
// fallback sentence. The object names carry the account and limit ids, so they change with the
// data.
QWidget* AgentQuotaDetail::section(const AgentAccountUsage& account, const QDateTime& now) {
    const bool working = m_snapshot.isWorking(account.id);
    auto* box = new QWidget(this);
    box->setObjectName("account:" + account.id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new AgentProviderIcon(account.kind, 16, box));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new MiddleElidedLabel(account.name, box);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(12);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setObjectName("name");
    names->addWidget(name);
    if (account.detail) {
        auto* detail = new MiddleElidedLabel(*account.detail, box);
        QFont font = detail->font();
        font.setPointSizeF(10);
        detail->setFont(font);
        PanelWidgets::setTone(detail, Tone::secondary);
        names->addWidget(detail);
    }
    // The names take the spare width, which pushes the dot and status to the right edge and leaves
    // long names to be elided.
    header->addLayout(names, 1);
    header->addSpacing(6);
    auto* dot = new QLabel(box);
    dot->setFixedSize(6, 6);
    // An idle dot is the secondary colour at 0.4 of its own alpha, so an alpha of 0.5 becomes 0.2.
    const QColor dotColor = working ? VaneStyle::green() : [&] {
        QColor c = VaneStyle::secondary(palette());
        c.setAlphaF(c.alphaF() * 0.4);
        return c;
    }();
    // HexArgb carries the alpha into the style sheet; the default colour name would drop it and
    // make the idle dot opaque. The 3 px radius is half the side, which makes a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(dotColor.name(QColor::HexArgb)));
    dot->setObjectName("statusDot");
    header->addWidget(dot, 0, Qt::AlignVCenter);
    auto* status = PanelWidgets::label(AgentQuotaStyle::statusText(working, m_snapshot.workingProject(account.id)), 11,
                                       QFont::Normal, working ? Tone::primary : Tone::secondary, box);
    status->setObjectName("status");
    if (working) {
        // Green is not taken from a Tone here, so it is set on the label's palette after the label
        // is made.
        QPalette p = status->palette();
        p.setColor(QPalette::WindowText, VaneStyle::green());
        status->setPalette(p);
    }
    header->addWidget(status);
    column->addLayout(header);

    if (account.limits.isEmpty()) {
        auto* fallback = new WrappingLabel(AgentQuotaStyle::fallback(account), box);
        QFont small = fallback->font();
        small.setPointSizeF(11);
        fallback->setFont(small);
        PanelWidgets::setTone(fallback, Tone::secondary);
        fallback->setObjectName("fallback");
        column->addWidget(fallback);
    } else {
        for (const AgentRateLimit& limit : account.limits) column->addWidget(row(limit, now, box));
    }
    return box;
}

// A limit with its own label gets that label as a caption above the meter, and the meter row then
// leaves out its inline name. Other limits show the name inline.
QWidget* AgentQuotaDetail::row(const AgentRateLimit& limit, const QDateTime& now, QWidget* parent) {
    if (!limit.label) return meterRow(limit, now, true, parent);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(PanelWidgets::label(*limit.label, 11, QFont::Normal, Tone::secondary, box));
    column->addWidget(meterRow(limit, now, false, box));
    return box;
}

QWidget* AgentQuotaDetail::meterRow(const AgentRateLimit& limit, const QDateTime& now, bool showsTitle, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("limit:" + limit.id);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (showsTitle) {
        auto* name = PanelWidgets::label(AgentQuotaStyle::limitName(limit), 11, QFont::Normal, Tone::secondary, box);
        // A fixed width makes the meters of all titled rows start at the same x.
        name->setFixedWidth(52);
        row->addWidget(name);
    }
    // The stretch of 1 gives the meter the width left by the text columns.
    row->addWidget(new AgentQuotaMeter(AgentQuotaStyle::remainingFraction(limit),
                                       AgentQuotaStyle::timeRemainingFraction(limit, now), AgentQuotaStyle::tone(limit), box),
                   1);
    auto* percent = PanelWidgets::label(QString::number(AgentQuotaStyle::remainingPercent(limit)) + "%", 11,
                                        QFont::DemiBold, Tone::primary, box);
    percent->setObjectName("percent");
    // A minimum width keeps short values such as "5%" and "100%" in one right-aligned column while
    // the text fits in 32 px.
    percent->setMinimumWidth(32);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent);
    // With no countdown text the label is left out, and the meter widens into its place.
    if (const std::optional<QString> text = AgentQuotaStyle::countdown(limit.resetsAt, now)) {
        auto* countdown = PanelWidgets::label(*text, 11, QFont::Normal, Tone::secondary, box);
        countdown->setObjectName("countdown");
        countdown->setMinimumWidth(52);
        countdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(countdown);
    }
    box->setAccessibleName(AgentQuotaStyle::limitAccessibleText(limit));
    return box;
}
