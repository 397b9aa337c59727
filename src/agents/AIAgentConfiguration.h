#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentAccount.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

class Defaults;

// Every user setting of the AI agent usage engine. A default value is a fresh install's.
struct AIAgentConfiguration {
    bool enabled = false;
    bool claudeEnabled = true;
    bool codexEnabled = true;
    bool geminiEnabled = true;
    bool showInMenu = true;
    bool showInSwitcher = true;
    bool notifyOnFinish = true;
    bool showBanner = true;
    bool playSound = true;
    int minimumTaskSeconds = 20;
    QList<AgentAccountConfig> extraAccounts;  // in the order added
    QStringList hiddenAccounts;               // AgentAccount ids

    QSet<AIAgentKind> enabledKinds() const;

    QJsonObject toJson() const;
    // Missing or null keys take their defaults; a present key of the wrong type fails the whole
    // record, except "extraAccounts", whose errors only empty that list.
    static std::optional<AIAgentConfiguration> fromJson(const QJsonObject& object);

    static constexpr const char* kDefaultsKey = "AIAgents.configuration";
    // The stored value, or the defaults when there is none or it does not decode.
    static AIAgentConfiguration load(const Defaults& defaults);
    // Writes the JSON text as data under kDefaultsKey.
    void save(Defaults& defaults) const;

    // Whether going from `before` to `after` must restart monitoring (a change of what is watched).
    static bool needsRestart(const AIAgentConfiguration& before, const AIAgentConfiguration& after);

    bool operator==(const AIAgentConfiguration&) const = default;
};
