#pragma once

#include <QJsonObject>
#include <QtGlobal>
#include <limits>
#include <optional>

// Token counts of one aggregate.
struct AgentTokens {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheWrite = 0;

    // The largest count one log may give a single field; anything above is bad input, not usage.
    static constexpr qint64 kMaxCount = qint64(1) << 40;

    // Sums saturate at the largest value rather than wrap.
    static qint64 add(qint64 a, qint64 b) {
        qint64 r;
        if (!__builtin_add_overflow(a, b, &r)) return r;
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    qint64 sum() const { return add(add(input, output), add(cacheRead, cacheWrite)); }
    AgentTokens& operator+=(const AgentTokens& other) {
        input = add(input, other.input);
        output = add(output, other.output);
        cacheRead = add(cacheRead, other.cacheRead);
        cacheWrite = add(cacheWrite, other.cacheWrite);
        return *this;
    }
    AgentTokens& operator-=(const AgentTokens& other) {
        input = add(input, -other.input);
        output = add(output, -other.output);
        cacheRead = add(cacheRead, -other.cacheRead);
        cacheWrite = add(cacheWrite, -other.cacheWrite);
        return *this;
    }
    // Every field is a count a log can plausibly give: 0 up to kMaxCount.
    bool isPlausible() const {
        for (qint64 v : {input, output, cacheRead, cacheWrite})
            if (v < 0 || v > kMaxCount) return false;
        return true;
    }

    QJsonObject toJson() const;
    // All four keys are required, each an integral number.
    static std::optional<AgentTokens> fromJson(const QJsonObject& object);

    bool operator==(const AgentTokens&) const = default;
};
