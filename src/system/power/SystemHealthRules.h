#pragma once

#include "core/VaneSettings.h"
#include "platform/SystemFacts.h"
#include "system/power/ProcessResourceReader.h"
#include "system/power/SystemAlertType.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <optional>

// What the health checks read from the machine; an absent figure could not be read.
struct HealthReadings {
    std::optional<double> uptimeSeconds;
    std::optional<quint64> swapUsedBytes;
    std::optional<quint64> swapTotalBytes;  // 0: the machine has no swap
    std::optional<double> freeDiskGB;
    ThermalState thermal = ThermalState::nominal;
    std::optional<QList<ResourceGroup>> groups;  // only read for the energy check
};

struct HealthAlert {
    SystemAlertType type = SystemAlertType::uptimeAndSwap;
    QString title;
    QString body;
    QString group;  // the application of an energy alert
    bool operator==(const HealthAlert&) const = default;
};

// The four health checks: when each alert is due, with its cooldown, and its texts. Holds the
// energy counters; the cooldown dates are the caller's (they outlive the process).
class SystemHealthRules {
public:
    struct Counter {
        int count = 0;
        double lastCPU = 0;
        bool operator==(const Counter&) const = default;
    };
    using LastSent = std::function<std::optional<QDateTime>(SystemAlertType)>;

    static constexpr qint64 kUptimeCooldownS = 172800;
    static constexpr qint64 kDiskCooldownS = 86400;
    static constexpr qint64 kThermalCooldownS = 10800;
    static constexpr qint64 kEnergyCooldownS = 7200;

    // Names never blamed for energy use: the program itself and the system's own core processes.
    explicit SystemHealthRules(QStringList excludedNames = {});

    // The alerts due now. An energy alert is remembered only through recordEnergyAlert().
    QList<HealthAlert> evaluate(const VaneSettings& settings, bool isOnBattery, bool isPolish,
                                const HealthReadings& readings, const QDateTime& now, const LastSent& lastSent);
    void recordEnergyAlert(const QString& group, const QDateTime& when) { m_lastEnergyAlert.insert(group, when); }
    void clearCounters() { m_highCPU.clear(); }
    const QHash<QString, Counter>& counters() const { return m_highCPU; }

    // The sample of one kind for the settings' test buttons.
    static HealthAlert testAlert(SystemAlertType type, bool isPolish, const HealthReadings& readings);

    static QString formatBytes(quint64 bytes, bool isPolish);
    // Without a swap figure (a machine with no swap) the body leaves the swap out.
    static HealthAlert uptimeAlert(int days, std::optional<quint64> swapBytes, bool isPolish);
    static HealthAlert diskAlert(std::optional<double> freeGB, bool isPolish);
    static HealthAlert thermalAlert(ThermalState state, bool isPolish);
    static HealthAlert energyAlert(const QString& name, double cpu, bool isPolish);

private:
    void evaluateEnergy(const QList<ResourceGroup>& groups, bool isPolish, const QDateTime& now,
                        QList<HealthAlert>& out);

    QStringList m_excluded;
    QHash<QString, Counter> m_highCPU;
    QHash<QString, QDateTime> m_lastEnergyAlert;
};
