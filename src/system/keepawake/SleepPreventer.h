#pragma once

#include "platform/BatteryStatus.h"
#include "system/keepawake/ClamshellControl.h"
#include "system/keepawake/KeepAwakeConfiguration.h"
#include "system/keepawake/KeepAwakeReason.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

// Keep-awake: holds the machine awake while a manual switch, timer or condition asks for it.
class SleepPreventer : public QObject {
    Q_OBJECT
public:
    explicit SleepPreventer(QObject* parent = nullptr) : QObject(parent) {}

    // True while a keep-awake reason holds and the system actually holds the machine awake.
    virtual bool isPreventingSleep() const = 0;
    // The manual switch: on keeps awake without an end; off ends the manual mode and timer and
    // suppresses the conditions that still hold.
    virtual void setPreventSleep(bool prevent) = 0;
    // The manual switch on for `minutes` (at least one).
    virtual void keepAwake(int minutes) = 0;

    // Inputs of the keep-awake conditions; the caller sets them and then calls evaluate().
    virtual bool serversRunning() const = 0;
    virtual void setServersRunning(bool running) = 0;
    virtual bool agentsWorking() const = 0;
    virtual void setAgentsWorking(bool working) = 0;

    // Recomputes the keep-awake reasons and applies them.
    virtual void evaluate() = 0;
    // Stores the power inputs and calls evaluate() only when one of them changed.
    virtual void updatePower(const BatteryStatus& status) = 0;

    virtual bool isManual() const = 0;
    virtual std::optional<QDateTime> timerEnd() const = 0;
    virtual QList<KeepAwakeReason> reasons() const = 0;
    // Why the system does not hold the machine awake although a reason holds; none otherwise.
    virtual std::optional<QString> assertionProblem() const = 0;

    virtual const KeepAwakeConfiguration& configuration() const = 0;
    // Stores and applies a changed record; an equal one does nothing.
    virtual void setConfiguration(const KeepAwakeConfiguration& configuration) = 0;
    // Why lid-closed mode cannot run now, in the interface language; none when it can.
    virtual std::optional<QString> lidBlockReason() const = 0;
    // The name a watched desktop-file id is shown under: the entry's name, else the id itself.
    virtual QString watchedAppName(const QString& desktopId) const = 0;

    // The lid-closed control, owned by this object.
    virtual ClamshellControl& lid() = 0;

signals:
    void changed();
};
