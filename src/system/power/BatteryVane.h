#pragma once

#include "platform/BatteryStatus.h"
#include "core/SystemMetrics.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

struct VaneSettings;

// Battery and sleep rules that stop the development servers, and the system gauges' readings.
class BatteryVane : public QObject {
    Q_OBJECT
public:
    explicit BatteryVane(QObject* parent = nullptr) : QObject(parent) {}

    virtual BatteryStatus batteryStatus() const = 0;
    virtual SystemMetrics systemMetrics() const = 0;
    // True when systemMetrics() holds real readings rather than the placeholder figures.
    virtual bool hasSystemMetrics() const = 0;

    // Applies new settings; the metrics readings restart when a metrics switch changed.
    virtual void setSettings(const VaneSettings& settings) = 0;
    // Re-reads the battery and, when the metrics switches are on, the system metrics.
    virtual void refreshNow() = 0;

    // The figures are read only while something shows them: each view that does holds one of
    // these while it is shown. The first hold reads at once; with none left the readings stop
    // and the last figures stay as they were.
    using FiguresHold = std::shared_ptr<void>;
    FiguresHold holdFigures();
    bool figuresWanted() const { return m_figureHolds > 0; }
    // Holds the figures while `view` (a widget) is shown, from its Show and Hide events; the hold
    // ends with the view.
    void holdFiguresWhileShown(QObject* view);

    // Called with a localised reason when the power rules decide the servers must stop; the
    // receiver calls `done` on the main thread once the stop has settled.
    std::function<void(const QString& reason, std::function<void()> done)> onTriggerKillAll;

signals:
    void changed();
    // Each new battery reading, after batteryStatus() has it.
    void batteryStatusChanged(const BatteryStatus& status);
    // On the first poll and about once a minute after, for the system-health checks.
    void healthCheckDue(const VaneSettings& settings, bool isOnBattery);

protected:
    // figuresWanted() turned true or false.
    virtual void figuresWantedChanged() {}

private:
    void releaseFigures();

    int m_figureHolds = 0;
};
