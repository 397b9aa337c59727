/*
 * Puts a ring strip on a glass surface and keeps it in step with the monitor. A change in the
 * monitor or the language leads to refresh, which reads the switcher accounts again, renames the
 * card for accessibility, hands the strip its list and sets the visibility.
 */
#include "agents/views/AIAgentsSwitcherCard.h"

#include "agents/AIAgentMonitor.h"
#include "agents/views/AgentRingStrip.h"
#include "core/Localization.h"
#include "ui/VaneGlassSurface.h"

#include <QVBoxLayout>

AIAgentsSwitcherCard::AIAgentsSwitcherCard(AIAgentMonitor& monitor, bool glassEnabled,
                                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_monitor(monitor) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_surface = new VaneGlassSurface(glassEnabled, 22, false, false, 0.32, this);
    outer->addWidget(m_surface);
    auto* inside = new QVBoxLayout(m_surface);
    inside->setContentsMargins(0, 0, 0, 0);
    m_strip = new AgentRingStrip(monitor, monitor.switcherAccounts(), 34, 52, true, kHoverDelayMs, std::move(clock),
                                 m_surface);
    inside->addWidget(m_strip);
    connect(&m_monitor, &AIAgentMonitor::changed, this, &AIAgentsSwitcherCard::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &AIAgentsSwitcherCard::refresh);
    // Comes last because refresh uses m_strip; it sets the name and visibility without waiting for
    // a signal.
    refresh();
}

bool AIAgentsSwitcherCard::hovering() const { return m_strip->expanded(); }

void AIAgentsSwitcherCard::refresh() {
    const QList<AgentAccountUsage> accounts = m_monitor.switcherAccounts();
    setAccessibleName(locDirect(QStringLiteral("Agenci AI"), QStringLiteral("AI agents")));
    m_strip->setAccounts(accounts);
    // An empty list hides a parentless card too, but refresh does not bring that one back.
    if (accounts.isEmpty()) {
        setVisible(false);
        return;
    }
    // A card without a parent is a window: it is shown by whoever made it.
    if (parentWidget()) setVisible(true);
}
