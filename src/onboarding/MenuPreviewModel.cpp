/*
 * Builds what the onboarding menu preview shows from the choices made so far and whatever live
 * data is at hand. input() gathers both into one MenuPreviewInput, and the gauge, row and server
 * card functions derive their content from that snapshot without going back to the model. Agents
 * and servers fall back to a default selection when nothing more specific applies, while gauges
 * without a reading carry no value.
 */
#include "onboarding/MenuPreviewModel.h"

#include "agents/AIAgentMonitor.h"
#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "projects/ProjectHub.h"
#include "ssh/SSHManager.h"
#include "system/power/BatteryVane.h"

#include <algorithm>

namespace MenuPreview {

// Yields one entry per visible account, not per kind, so two accounts of the same kind give that
// kind twice.
QList<AIAgentKind> agentKinds(const OnboardingChoices& choices, const AIAgentMonitor* agents) {
    if (!choices.aiEnabled || !choices.aiInMenu) return {};
    QList<AIAgentKind> kinds;
    if (agents) {
        const QStringList& hidden = agents->configuration().hiddenAccounts;
        for (const AgentAccount& account : agents->allAccounts())
            if (choices.aiKinds.contains(account.kind) && !hidden.contains(account.id)) kinds.append(account.kind);
    }
    // Also reached when every matching account is hidden: the chosen kinds are then listed once
    // each, in allCases() order.
    if (kinds.isEmpty())
        for (AIAgentKind kind : AIAgentKinds::allCases())
            if (choices.aiKinds.contains(kind)) kinds.append(kind);
    return kinds;
}

QList<SSHServer> servers(const QList<SSHServer>& all) {
    QList<SSHServer> pinned;
    for (const SSHServer& s : all)
        if (s.isPinnedToMenu) pinned.append(s);
    // Pinned servers replace the default list entirely, and all of them are returned; with none
    // pinned, the first three stand in. visibleServers() applies its own limit of three later.
    if (!pinned.isEmpty()) return pinned;
    return all.mid(0, 3);
}

MenuPreviewInput input(const OnboardingModel& model) {
    const OnboardingChoices& c = model.choices();
    MenuPreviewInput in;
    in.configuration = c.menu;
    in.showSystemStats = c.showSystemStats;
    in.collectSystemMetrics = c.collectSystemMetrics;
    // Each source may be null, and its field then keeps the default of MenuPreviewInput. Metrics
    // are read only once the vane reports having some.
    if (BatteryVane* vane = model.batteryVane(); vane && vane->hasSystemMetrics()) in.metrics = vane->systemMetrics();
    if (ProjectHub* hub = model.projects()) in.activeServerCount = hub->activeDevServersCount();
    if (SSHManager* ssh = model.ssh()) in.sshServers = servers(ssh->servers());
    in.glassEnabled = c.glass;
    in.agentKinds = agentKinds(c, model.agents());
    return in;
}

bool showsGauges(const MenuPreviewInput& input) { return input.configuration.systemMonitoring && input.showSystemStats; }

QList<Gauge> gauges(const MenuPreviewInput& input) {
    // Both switches and an actual reading are needed; otherwise all three gauges are still
    // returned, but with no value instead of a misleading 0.
    const bool live = input.showSystemStats && input.collectSystemMetrics && input.metrics;
    auto value = [&](int SystemMetrics::*field) -> std::optional<int> {
        if (!live) return std::nullopt;
        return (*input.metrics).*field;
    };
    return {
        {QStringLiteral("CPU"), QStringLiteral("cpu"), value(&SystemMetrics::cpuPercent)},
        {locDirect("PAMIĘĆ", "MEM"), QStringLiteral("memorychip"), value(&SystemMetrics::ramPhysicalPercent)},
        {locDirect("DYSK", "DISK"), QStringLiteral("server.rack"), value(&SystemMetrics::diskPercent)},
    };
}

Tone gaugeTone(int value) {
    // The higher limit must be tested first, or 90 and above would come out yellow. 74 is green,
    // 75 yellow and 90 red.
    if (value >= 90) return Tone::red;
    if (value >= 75) return Tone::yellow;
    return Tone::green;
}

// Clamped before dividing, so a reading of 130 gives a full arc of 1.0 and a negative one gives 0.
double gaugeTrim(int value) { return std::clamp(value, 0, 100) / 100.0; }

QList<Row> rows(const MenuPreviewInput& input) {
    const MiniMenuConfiguration& c = input.configuration;
    QList<Row> out;
    // The configuration decides whether a row exists; the second value is the state it displays.
    // Here that follows showSystemStats, while the other rows have fixed sample states.
    if (c.systemMonitoring)
        out.append({locDirect("Monitorowanie systemu", "System Monitoring"), input.showSystemStats,
                    QStringLiteral("systemMonitoring")});
    if (c.windowManagement)
        out.append({locDirect("Zarządzanie oknami", "Window Management"), true, QStringLiteral("windowManagement")});
    if (c.clipboardHistory)
        out.append({locDirect("Historia schowka", "Clipboard History"), true, QStringLiteral("clipboardHistory")});
    if (c.keyboardCleaning)
        out.append({locDirect("Czyszczenie klawiatury", "Keyboard Cleaning"), false, QStringLiteral("keyboardCleaning")});
    if (c.quitProtection)
        out.append({locDirect("Ochrona Ctrl+Q", "Quit Protection"), true, QStringLiteral("quitProtection")});
    if (c.keepAwake) out.append({locDirect("Nie usypiaj", "Keep Awake"), false, QStringLiteral("keepAwake")});
    return out;
}

QList<SSHServer> visibleServers(const QList<SSHServer>& servers) { return servers.mid(0, 3); }

bool showsServerCard(const MenuPreviewInput& input) {
    return input.configuration.sshServers && !input.sshServers.isEmpty();
}

AgentStrip agentStrip(const QList<AIAgentKind>& kinds) {
    AgentStrip strip;
    // Six kinds fit in full, but seven give five plus a count of 2: the counter takes the sixth
    // place, so it never stands for a single agent.
    strip.visible = kinds.size() <= 6 ? kinds : kinds.mid(0, 5);
    strip.more = int(kinds.size() - strip.visible.size());
    // The text appears for one to four kinds only. The check for an empty list also guards
    // first(), which needs at least one element.
    if (!kinds.isEmpty() && kinds.size() <= 4)
        strip.workingText = AIAgentKinds::displayName(strip.visible.first()) + locDirect(" pracuje", " working");
    return strip;
}

QList<AgentRateLimit> sampleLimits(AIAgentKind kind) {
    // Claude's figures serve as the default for any kind not overridden below. The pairs match
    // AgentsDemo::used() for the three kinds named there, so a change to one must be repeated in
    // the other to keep both previews alike.
    double first = 29, second = 55;
    if (kind == AIAgentKind::Codex) first = 12, second = 40;
    if (kind == AIAgentKind::Gemini) first = 40, second = 18;
    // Observed long ago: sample figures, never a live reading.
    const QDateTime past = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return {{QStringLiteral("a"), 300, first, std::nullopt, past, std::nullopt},
            {QStringLiteral("b"), 10080, second, std::nullopt, past, std::nullopt}};
}

}  // namespace MenuPreview
