/*
 * Turns the agent settings into JSON and back, and keeps them in Defaults as one record. save()
 * writes the text of toJson(); load() parses it and passes the object to fromJson(), falling back
 * to a default-constructed value at each point of failure. The key strings in toJson() and
 * fromJson() must stay identical, or a setting silently returns to its default on the next load.
 * needsRestart() compares two values to separate changes of what is watched from changes of how it
 * is shown.
 */
#include "agents/AIAgentConfiguration.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

QSet<AIAgentKind> AIAgentConfiguration::enabledKinds() const {
    QSet<AIAgentKind> kinds;
    if (claudeEnabled) kinds.insert(AIAgentKind::Claude);
    if (codexEnabled) kinds.insert(AIAgentKind::Codex);
    if (geminiEnabled) kinds.insert(AIAgentKind::Gemini);
    return kinds;
}

QJsonObject AIAgentConfiguration::toJson() const {
    QJsonArray extra;
    for (const auto& a : extraAccounts) extra.append(a.toJson());
    return {
        {"enabled", enabled},
        {"claudeEnabled", claudeEnabled},
        {"codexEnabled", codexEnabled},
        {"geminiEnabled", geminiEnabled},
        {"showInMenu", showInMenu},
        {"showInSwitcher", showInSwitcher},
        {"notifyOnFinish", notifyOnFinish},
        {"showBanner", showBanner},
        {"playSound", playSound},
        {"minimumTaskSeconds", minimumTaskSeconds},
        {"extraAccounts", extra},
        {"hiddenAccounts", QJsonArray::fromStringList(hiddenAccounts)},
    };
}

std::optional<AIAgentConfiguration> AIAgentConfiguration::fromJson(const QJsonObject& object) {
    AIAgentConfiguration c;
    bool ok = true;
    auto present = [&](const char* key, QJsonValue& out) {
        out = object.value(QLatin1String(key));
        return !out.isUndefined() && !out.isNull();
    };
    // A wrong type only clears ok and reading goes on; the check at the end then rejects the whole
    // record.
    auto readBool = [&](const char* key, bool& field) {
        QJsonValue v;
        if (!present(key, v)) return;
        if (v.isBool()) field = v.toBool();
        else ok = false;
    };
    readBool("enabled", c.enabled);
    readBool("claudeEnabled", c.claudeEnabled);
    readBool("codexEnabled", c.codexEnabled);
    readBool("geminiEnabled", c.geminiEnabled);
    readBool("showInMenu", c.showInMenu);
    readBool("showInSwitcher", c.showInSwitcher);
    readBool("notifyOnFinish", c.notifyOnFinish);
    readBool("showBanner", c.showBanner);
    readBool("playSound", c.playSound);

    QJsonValue v;
    if (present("minimumTaskSeconds", v)) {
        const double d = v.toDouble();
        if (v.isDouble() && d == std::trunc(d) && std::fabs(d) <= 2147483647.0) c.minimumTaskSeconds = int(d);
        else ok = false;
    }
    // A value that is not an array is skipped without clearing ok, so the other settings survive.
    if (present("extraAccounts", v) && v.isArray()) {
        for (const QJsonValue& element : v.toArray()) {
            auto account = AgentAccountConfig::fromJson(element);
            if (!account) {
                // One bad entry also discards the accounts read before it: the list is taken whole
                // or left empty.
                c.extraAccounts.clear();
                break;
            }
            c.extraAccounts.append(*account);
        }
    }
    if (present("hiddenAccounts", v)) {
        if (!v.isArray()) return std::nullopt;
        for (const QJsonValue& id : v.toArray()) {
            if (!id.isString()) return std::nullopt;
            c.hiddenAccounts.append(id.toString());
        }
    }
    if (!ok) return std::nullopt;
    return c;
}

AIAgentConfiguration AIAgentConfiguration::load(const Defaults& defaults) {
    const auto data = defaults.data(QLatin1String(kDefaultsKey));
    if (!data) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    // Text that does not parse gives a null document, which is not an object either, so this
    // covers both cases.
    if (!doc.isObject()) return {};
    return fromJson(doc.object()).value_or(AIAgentConfiguration{});
}

void AIAgentConfiguration::save(Defaults& defaults) const {
    defaults.setData(QLatin1String(kDefaultsKey), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

bool AIAgentConfiguration::needsRestart(const AIAgentConfiguration& before, const AIAgentConfiguration& after) {
    // Display, sound and minimum-time settings are left out, so changing them does not interrupt
    // monitoring. The lists compare in order, so a mere reordering counts as a change.
    return before.enabled != after.enabled || before.enabledKinds() != after.enabledKinds()
        || before.extraAccounts != after.extraAccounts || before.hiddenAccounts != after.hiddenAccounts;
}
