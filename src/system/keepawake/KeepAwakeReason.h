#pragma once

#include <QDateTime>
#include <QString>

// Why the machine is kept awake: the date is the end of a timer or a grace period, the name
// that of a running watched application.
struct KeepAwakeReason {
    enum class Kind { manual, timer, servers, agents, power, app, grace };

    Kind kind = Kind::manual;
    QDateTime date;
    QString name;

    static KeepAwakeReason manual() { return {Kind::manual, {}, {}}; }
    static KeepAwakeReason timer(const QDateTime& end) { return {Kind::timer, end, {}}; }
    static KeepAwakeReason servers() { return {Kind::servers, {}, {}}; }
    static KeepAwakeReason agents() { return {Kind::agents, {}, {}}; }
    static KeepAwakeReason power() { return {Kind::power, {}, {}}; }
    static KeepAwakeReason app(const QString& name) { return {Kind::app, {}, name}; }
    static KeepAwakeReason grace(const QDateTime& end) { return {Kind::grace, end, {}}; }

    bool operator==(const KeepAwakeReason&) const = default;

    // In the interface language of the moment.
    QString title() const;
};
