#pragma once

#include <QJsonObject>
#include <QtGlobal>
#include <optional>

// Token counts of one aggregate.
struct AgentTokens {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;

    qint64 sum() const { return input + output + cacheRead + cacheWrite; }
    AgentTokens& operator+=(const AgentTokens& other) {
        input += other.input;
        output += other.output;
        cacheRead += other.cacheRead;
        cacheWrite += other.cacheWrite;
        return *this;
    }

    QJsonObject toJson() const;
    // All four keys are required, each an integral number.
    static std::optional<AgentTokens> fromJson(const QJsonObject& object);

    bool operator==(const AgentTokens&) const = default;
};
