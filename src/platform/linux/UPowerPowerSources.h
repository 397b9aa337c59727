#pragma once

#include "platform/PowerSources.h"

#include <QDBusConnection>
#include <QTimer>
#include <QVariantMap>

// The power source from UPower on the system bus (OnBattery; the display device's Percentage,
// State, TimeToEmpty) and power-profiles-daemon ("power-saver" is low-power mode). While
// UPower is not on the bus, /sys/class/power_supply is read on the thread pool: every 2 s while
// the machine has a battery, every minute while it has none (only a battery plugged in could
// change anything then). Every bus call is asynchronous.
class UPowerPowerSources : public PowerSources {
    Q_OBJECT
public:
    explicit UPowerPowerSources(QObject* parent = nullptr);
    UPowerPowerSources(const QDBusConnection& bus, QString sysRoot, QObject* parent = nullptr);

    static constexpr int kBatteryPollMs = 2000;
    static constexpr int kNoBatteryPollMs = 60000;

    BatteryStatus status() const override { return m_status; }
    // How often the files are read now; 0 while UPower answers.
    int fallbackPollMs() const { return m_fallbackTimer.isActive() ? m_fallbackTimer.interval() : 0; }

    // The status from a power_supply folder's entries, and whether the machine has a battery of
    // its own; exposed for tests.
    static BatteryStatus readSysfs(const QString& powerSupplyDir, bool* hasBattery = nullptr);
    // The status from UPower's properties (the manager's and the display device's).
    static BatteryStatus fromUPower(const QVariantMap& manager, const QVariantMap& device, bool lowPower);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void start();
    void fetchAll();
    void fetchProfile();
    void readSysfsLater();
    void apply(const BatteryStatus& status);

    QDBusConnection m_bus;
    QString m_sysRoot;
    BatteryStatus m_status;
    bool m_upowerPresent = false;
    QVariantMap m_manager;
    QVariantMap m_device;
    bool m_lowPower = false;
    QTimer m_fallbackTimer;
    bool m_sysfsReading = false;
    quint64 m_generation = 0;
};
