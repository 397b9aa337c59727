#pragma once

#include "core/BatteryStatus.h"
#include "system/ClamshellControl.h"

#include <QObject>

// Keep-awake: holds the machine awake while a manual switch, timer or condition asks for it.
class SleepPreventer : public QObject {
    Q_OBJECT
public:
    explicit SleepPreventer(QObject* parent = nullptr) : QObject(parent) {}

    // True while any keep-awake reason holds.
    virtual bool isPreventingSleep() const = 0;
    // The manual switch: on keeps awake without an end; off ends the manual mode and timer and
    // suppresses the conditions that still hold.
    virtual void setPreventSleep(bool prevent) = 0;

    // Inputs of the keep-awake conditions; the caller sets them and then calls evaluate().
    virtual bool serversRunning() const = 0;
    virtual void setServersRunning(bool running) = 0;
    virtual bool agentsWorking() const = 0;
    virtual void setAgentsWorking(bool working) = 0;

    // Recomputes the keep-awake reasons and applies them.
    virtual void evaluate() = 0;
    // Stores the power inputs and calls evaluate() only when one of them changed.
    virtual void updatePower(const BatteryStatus& status) = 0;

    // The lid-closed control, owned by this object.
    virtual ClamshellControl& lid() = 0;

signals:
    void changed();
};
