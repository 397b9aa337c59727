#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentRateLimit.h"
#include "core/SystemMetrics.h"
#include "core/VaneSettings.h"
#include "ssh/SSHServer.h"

#include <QList>
#include <QString>
#include <optional>

class AIAgentMonitor;
class OnboardingModel;
struct OnboardingChoices;

// What the live preview of the menu panel is drawn from: the wizard's working copies and the
// live figures. A plain value; the preview keeps nothing else.
struct MenuPreviewInput {
    MiniMenuConfiguration configuration;
    bool showSystemStats = false;
    bool collectSystemMetrics = false;
    std::optional<SystemMetrics> metrics;
    qint64 activeServerCount = 0;
    QList<SSHServer> sshServers;
    bool glassEnabled = false;
    QList<AIAgentKind> agentKinds;
};

namespace MenuPreview {

// The agent kinds the panel would show: one per visible account of a chosen kind, in the
// monitor's order; the chosen kinds themselves when no account qualifies; none while watching
// or the usage card is off.
QList<AIAgentKind> agentKinds(const OnboardingChoices& choices, const AIAgentMonitor* agents);
// The servers the panel would list: the pinned ones, however many; otherwise the first three.
QList<SSHServer> servers(const QList<SSHServer>& all);

// The preview's input from the wizard's working copies and the live engines.
MenuPreviewInput input(const OnboardingModel& model);

// ---- the drawing's rules

struct Gauge {
    QString title;
    QString symbol;
    std::optional<int> value;
};
QList<Gauge> gauges(const MenuPreviewInput& input);
bool showsGauges(const MenuPreviewInput& input);

enum class Tone { green, yellow, red };
Tone gaugeTone(int value);
// Share of the ring the arc covers.
double gaugeTrim(int value);

struct Row {
    QString title;
    bool on;
    QString key;  // the section's field name: the row's identity while the preview moves
};
QList<Row> rows(const MenuPreviewInput& input);

QList<SSHServer> visibleServers(const QList<SSHServer>& servers);
bool showsServerCard(const MenuPreviewInput& input);

struct AgentStrip {
    QList<AIAgentKind> visible;
    int more = 0;        // entries not shown, as "+N"
    QString workingText;  // empty: none
};
AgentStrip agentStrip(const QList<AIAgentKind>& kinds);
// Fixed usage figures of each kind's two rings.
QList<AgentRateLimit> sampleLimits(AIAgentKind kind);

}  // namespace MenuPreview
