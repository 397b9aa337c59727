/*
 * Shows either a row of rings or the detail panel in one layout slot and animates the swap between
 * them. Pointer events go through hover() to a timer that calls setExpanded(), which flips
 * m_expanded, lets rebuild() create the new content and starts m_change on the loop. The loop's
 * frames reach motionFrame(), which drives both pictures and the strip's height from the same
 * value. While a change runs, m_effect is set and m_heldContent has a raised minimum height;
 * releaseHeight() has to undo that hold before another is taken and when the strip comes to rest.
 */
#include "agents/views/AgentRingStrip.h"

#include "agents/AIAgentMonitor.h"
#include "agents/views/AgentQuotaDetail.h"
#include "agents/views/AgentQuotaRing.h"
#include "agents/AgentQuotaStyle.h"
#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using PanelWidgets::Tone;

namespace {

const DemoCurve kOpenSpring = DemoCurve::spring(0.32, 0.86);

}  // namespace

AgentRingStrip::AgentRingStrip(AIAgentMonitor& monitor, QList<AgentAccountUsage> accounts, qreal diameter, int height,
                               bool summary, qint64 hoverDelayMs, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_accounts(std::move(accounts)), m_diameter(diameter), m_height(height),
      m_summary(summary), m_hoverDelayMs(hoverDelayMs), m_clock(clock ? std::move(clock) : Clock::system()) {
    setAttribute(Qt::WA_Hover);
    m_loop = new DemoLoop(0, {}, *m_clock, this);
    connect(m_loop, &DemoLoop::frame, this, &AgentRingStrip::motionFrame);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Usage and language changes both end in rebuild(), since the texts and tooltips are worked
    // out when the content is built.
    connect(&m_monitor, &AIAgentMonitor::changed, this, &AgentRingStrip::rebuild);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &AgentRingStrip::rebuild);
    rebuild();
}

void AgentRingStrip::setAccounts(QList<AgentAccountUsage> accounts) {
    // An equal list returns early, so the row is not torn down and built again for nothing.
    if (accounts == m_accounts) return;
    m_accounts = std::move(accounts);
    rebuild();
}

QList<AgentQuotaRing*> AgentRingStrip::rings() const {
    // While the detail is open m_content is the detail, so the list is empty rather than holding
    // rings found inside it.
    return m_content && !m_expanded ? m_content->findChildren<AgentQuotaRing*>() : QList<AgentQuotaRing*>{};
}

void AgentRingStrip::hover(bool inside) {
    m_hoverTask.reset();
    // The shortcut is for opening. Closing still waits kCloseDelayMs even when the opening delay
    // is 0.
    if (inside && m_hoverDelayMs == 0) {
        setExpanded(true);
        return;
    }
    const qint64 delay = inside ? m_hoverDelayMs : kCloseDelayMs;
    m_hoverTask = m_clock->singleShot(delay, [this, inside] {
        m_hoverTask.reset();
        setExpanded(inside);
    });
}

void AgentRingStrip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover(true);
}

void AgentRingStrip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover(false);
}

void AgentRingStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Comes back closed; no late change may open it.
    m_hoverTask.reset();
    setExpanded(false, false);
    // A change still running ends here too: it comes back at rest.
    if (m_effect) setGraphicsEffect(nullptr);
    releaseHeight();
}

void AgentRingStrip::setExpanded(bool expanded, bool animated) {
    if (expanded == m_expanded) return;
    const bool moves = animated && isVisible() && m_content && !VaneStyle::accessibility().reduceMotion;
    QPixmap before;
    QPoint beforeAt;
    // Read before rebuild() changes the layout. In a change that is turned back halfway this is
    // the height reached so far, so the way back starts there without a jump.
    const int from = height();
    if (moves) {
        // What leaves is drawn as it stood, from a picture.
        if (m_effect) setGraphicsEffect(nullptr);
        before = m_content->grab();
        beforeAt = m_content->pos();
        m_leavingHeight = m_content->height();
    }
    // Flipped before rebuild(), which reads it to choose the content; entering() and leaving()
    // read it for their direction.
    m_expanded = expanded;
    rebuild();
    // Sent once the new content exists, so a listener that asks for detail() or rings() gets the
    // new state.
    emit expandedChanged(expanded);
    if (!moves) {
        if (m_effect) setGraphicsEffect(nullptr);
        releaseHeight();
        m_change = DemoValue(1);
        return;
    }
    // The strip's height follows the contents on the same spring: it is held from where it stands
    // to the new content's own height, which the content keeps meanwhile (the strip clips it).
    releaseHeight();
    // Wrapped content has no single height, so it is asked for the height at the strip's present
    // width; other content gives its size hint.
    m_enteringHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(width())
                                                      : m_content->sizeHint().height();
    m_fromHeight = from;
    m_heldContent = m_content;
    // Kept so that releaseHeight() can give the content its own minimum back.
    m_heldContentMinimum = m_content->minimumHeight();
    m_content->setMinimumHeight(std::max(m_heldContentMinimum, m_enteringHeight));
    setFixedHeight(from);
    m_change = DemoValue(0);
    m_change.set(1, m_loop->now(), kOpenSpring);
    m_effect = new MotionEffect(this);
    m_effect->setLeaving(before, beforeAt);
    // Sets the looks for t = 0 at once; otherwise the new content could be painted in its final
    // place before the first frame.
    m_effect->setLooks(entering(0), leaving(0));
    setGraphicsEffect(m_effect);
    m_loop->animateUntil(m_change.restsAt());
}

// The detail moves in from the bottom edge and out through it; the rings from and to the top.
MotionEffect::Look AgentRingStrip::entering(double t) const {
    // With an entering height of 200 and t = 0.25, the detail stands 150 below its place at
    // opacity 0.25. The opacity is clamped because a spring may run past 1; the offset is left
    // free to follow it.
    const double away = (1 - t) * m_enteringHeight;
    return {0, m_expanded ? away : -away, 1, std::clamp(t, 0.0, 1.0), 0};
}

MotionEffect::Look AgentRingStrip::leaving(double t) const {
    const double away = t * m_leavingHeight;
    return {0, m_expanded ? -away : away, 1, std::clamp(1 - t, 0.0, 1.0), 0};
}

MotionEffect::Look AgentRingStrip::contentLook() const { return m_effect ? m_effect->shown() : MotionEffect::Look{}; }

void AgentRingStrip::motionFrame() {
    if (!m_effect) return;
    const qint64 now = m_loop->now();
    // At rest the effect goes: it would draw the strip off screen on every repaint.
    if (now >= m_change.restsAt()) {
        setGraphicsEffect(nullptr);
        releaseHeight();
        return;
    }
    const double t = m_change.at(now);
    m_effect->setLooks(entering(t), leaving(t));
    // From 40 to 200 at t = 0.5 the height is 120. The floor of 0 covers a spring value that would
    // take the height below zero.
    setFixedHeight(std::max(0, int(std::lround(m_fromHeight + (m_enteringHeight - m_fromHeight) * t))));
}

void AgentRingStrip::releaseHeight() {
    // Nothing is held, so the layout is left alone. m_heldContent goes null by itself if its
    // widget is deleted during the change; the strip's own limits are then still reset.
    if (!m_heldContent && minimumHeight() == 0 && maximumHeight() == QWIDGETSIZE_MAX) return;
    if (m_heldContent) m_heldContent->setMinimumHeight(m_heldContentMinimum);
    m_heldContent = nullptr;
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

void AgentRingStrip::rebuild() {
    const AgentUsageSnapshot& snapshot = m_monitor.snapshot();
    // An open detail is updated in place, so its widget survives usage changes. The row of rings
    // has no such path and is built anew.
    if (m_expanded && m_detail) {
        m_detail->setUsage(m_accounts.mid(0, kDetailAccounts), snapshot);
        return;
    }
    if (m_content) PanelWidgets::retire(m_content);
    // Pointed at the widget just retired when the detail is closing, so it must not outlive this
    // step.
    m_detail = nullptr;
    if (m_expanded) {
        m_detail = new AgentQuotaDetail(m_accounts.mid(0, kDetailAccounts), snapshot, true, m_clock, this);
        m_content = m_detail;
        m_layout->addWidget(m_content);
        return;
    }
    m_content = new QWidget(this);
    m_content->setFixedHeight(m_height);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    const AgentUsageLayout::RingRow shown = AgentUsageLayout::ringStrip(int(m_accounts.size()));
    for (int i = 0; i < shown.shown; ++i) {
        const AgentAccountUsage& a = m_accounts[i];
        // A ring draws arcs for two limits at most, so the rest of the account's limits are left
        // out here.
        auto* ring = new AgentQuotaRing(a.kind, a.limits.mid(0, 2), snapshot.isWorking(a.id), m_diameter, m_content);
        PanelWidgets::setPlainToolTip(ring, a.detail ? a.name + QStringLiteral(" \u00B7 ") + *a.detail : a.name);
        row->addWidget(ring);
    }
    if (shown.more > 0) {
        auto* more = PanelWidgets::label("+" + QString::number(shown.more), 11, QFont::Medium, Tone::secondary, m_content);
        more->setObjectName("more");
        row->addWidget(more);
    }
    row->addStretch(1);
    row->addSpacing(6);
    if (m_summary) {
        auto* summary = PanelWidgets::label(AgentUsageLayout::stripSummary(m_accounts, snapshot), 11, QFont::Normal,
                                            Tone::secondary, m_content);
        summary->setObjectName("summary");
        row->addWidget(summary);
    }
    row->addWidget(PanelWidgets::symbol(QStringLiteral("info.circle"), 11, Tone::tertiary, m_content));
    m_layout->addWidget(m_content);
}
