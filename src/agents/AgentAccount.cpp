/*
 * Converts a user-added account folder to and from JSON, storing the kind as its raw text so that
 * the record does not depend on enum order.
 */
#include "agents/AgentAccount.h"

#include <QJsonValue>

QJsonObject AgentAccountConfig::toJson() const {
    return {{"kind", AIAgentKinds::rawValue(kind)}, {"path", path}};
}

std::optional<AgentAccountConfig> AgentAccountConfig::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue kind = o.value("kind"), path = o.value("path");
    if (!kind.isString() || !path.isString()) return std::nullopt;
    auto k = AIAgentKinds::fromRawValue(kind.toString());
    // An unknown kind is refused here, without the Claude fallback that the name lookups have.
    if (!k) return std::nullopt;
    return AgentAccountConfig{*k, path.toString()};
}
