#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// One limit window of an agent account.
struct AgentRateLimit {
    QString id;  // stable within its account, chosen by the producer
    int windowMinutes = 0;
    double usedPercent = 0;
    std::optional<QDateTime> resetsAt;
    QDateTime observedAt;
    std::optional<QString> label;  // e.g. a model group; absent for plain time windows

    // "5 h", "Tydzień"/"Week", "30 dni"/"30 days", the label when there is one.
    QString title() const;

    bool operator==(const AgentRateLimit&) const = default;
};
