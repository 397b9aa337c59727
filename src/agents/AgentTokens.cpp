/*
 * Writes four token counts to JSON under fixed keys and reads them back, giving nothing unless
 * each key holds a whole number.
 */
#include "agents/AgentTokens.h"

#include <QJsonValue>
#include <cmath>

QJsonObject AgentTokens::toJson() const {
    return {{"input", input}, {"output", output}, {"cacheRead", cacheRead}, {"cacheWrite", cacheWrite}};
}

std::optional<AgentTokens> AgentTokens::fromJson(const QJsonObject& object) {
    auto read = [&](const char* key) -> std::optional<qint64> {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isDouble()) return std::nullopt;
        const double d = v.toDouble();
        // 12.5 is refused here, while 12.0 passes; a missing key already failed isDouble().
        if (d != std::trunc(d)) return std::nullopt;
        return v.toInteger();
    };
    auto in = read("input"), out = read("output"), cr = read("cacheRead"), cw = read("cacheWrite");
    if (!in || !out || !cr || !cw) return std::nullopt;
    return AgentTokens{*in, *out, *cr, *cw};
}
