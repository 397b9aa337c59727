/*
 * Draws a single clickable row that sums up agent usage. The constructor lays out the fixed frame
 * of surface, button and empty row, then refresh() fills the row from the monitor's menu accounts
 * and does so again on each monitor or language change. The row is rebuilt whole instead of being
 * patched, and the card hides itself when no account is left. AgentUsageLayout decides how many
 * rings appear and whether the text summary does.
 */
#include "agents/views/AIAgentsMenuCard.h"

#include "agents/AIAgentMonitor.h"
#include "agents/views/AgentQuotaRing.h"
#include "agents/AgentQuotaStyle.h"
#include "agents/views/AgentViewParts.h"
#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/SystemMenuSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using PanelWidgets::Tone;

AIAgentsMenuCard::AIAgentsMenuCard(AIAgentMonitor& monitor, bool compact, bool surfaceEnabled,
                                   std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_compact(compact), m_onOpen(std::move(onOpen)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = new SystemMenuSurface(surfaceEnabled, 22, this);
    outer->addWidget(m_surface);
    auto* inside = new QVBoxLayout(m_surface);
    inside->setContentsMargins(0, 0, 0, 0);
    m_button = new PlainRowButton(m_surface);
    m_button->setObjectName("agentsCardButton");
    m_button->setFixedHeight(compact ? 38 : 42);
    inside->addWidget(m_button);
    m_row = new QHBoxLayout(m_button);
    m_row->setContentsMargins(14, 0, 14, 0);
    m_row->setSpacing(8);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_onOpen) m_onOpen();
    });
    connect(&m_monitor, &AIAgentMonitor::changed, this, &AIAgentsMenuCard::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &AIAgentsMenuCard::refresh);
    refresh();
}

QList<AgentQuotaRing*> AIAgentsMenuCard::rings() const { return m_button->findChildren<AgentQuotaRing*>(); }

void AIAgentsMenuCard::refresh() {
    const QList<AgentAccountUsage> accounts = m_monitor.menuAccounts();
    if (accounts.isEmpty()) {
        PanelWidgets::clearLayout(m_row);
        // A hidden widget takes no room in its parent's layout, so the panel closes up around the
        // missing card.
        setVisible(false);
        return;
    }
    const AgentUsageSnapshot& snapshot = m_monitor.snapshot();
    PanelWidgets::clearLayout(m_row);
    const AgentUsageLayout::RingRow shown = AgentUsageLayout::menuCard(int(accounts.size()));
    for (int i = 0; i < shown.shown; ++i) {
        const AgentAccountUsage& a = accounts[i];
        // At most the first two limits go into a ring; mid() gives fewer, or an empty list, when
        // the account has fewer.
        auto* ring = new AgentQuotaRing(a.kind, a.limits.mid(0, 2), snapshot.isWorking(a.id), m_compact ? 26 : 28, m_button);
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(ring);
    }
    if (shown.more > 0) {
        auto* more = PanelWidgets::label("+" + QString::number(shown.more), 11, QFont::Medium, Tone::secondary, m_button);
        more->setObjectName("more");
        m_row->addWidget(more);
    }
    m_row->addStretch(1);
    m_row->addSpacing(4);
    // Worked out even when the label below is left out, because the button's accessible name
    // always ends with it.
    const QString summary = AgentUsageLayout::menuSummary(accounts, snapshot);
    if (AgentUsageLayout::menuCardShowsSummary(int(accounts.size()))) {
        auto* text = PanelWidgets::label(summary, 11, QFont::Normal, Tone::secondary, m_button);
        text->setObjectName("summary");
        m_row->addWidget(text);
    }
    auto* chevron = PanelWidgets::symbol(QStringLiteral("chevron.right"), 9, Tone::tertiary, m_button);
    m_row->addWidget(chevron);
    // The children let the mouse through, so a press or hover anywhere in the row reaches the
    // button. This must follow the last addWidget(), or a widget added later would be missed.
    for (QWidget* w : m_button->findChildren<QWidget*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_button->setAccessibleName(locDirect(QStringLiteral("Limity AI, "), QStringLiteral("AI usage, ")) + summary);
    m_button->setAccessibleDescription(
        locDirect(QStringLiteral("Otwiera szczegóły limitów"), QStringLiteral("Opens usage details")));
    PanelWidgets::setPlainToolTip(
        m_button, locDirect(QStringLiteral("Pokaż limity agentów AI"), QStringLiteral("Show AI agent usage")));
    // A card without a parent is a window: it is shown by whoever made it.
    if (parentWidget()) setVisible(true);
}

void AIAgentsMenuCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_monitor.refreshQuotasIfNeeded();
}
