#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

class Defaults;

// The user's keep-awake choices, stored whole as JSON bytes under "KeepAwake.configuration".
struct KeepAwakeConfiguration {
    bool whileServersRun = false;
    bool whileAgentsWork = false;
    bool whileOnPower = false;
    QStringList watchedApps;  // desktop-file ids, in the order they were added
    bool keepDisplayAwake = false;
    qint64 releaseDelaySeconds = 60;  // below 1: no grace period
    bool lidClosed = false;
    qint64 lidBatteryFloor = 20;  // percent; below 1: no floor
    bool lidStopsOnHeat = true;

    bool operator==(const KeepAwakeConfiguration&) const = default;

    static constexpr const char* defaultsKey = "KeepAwake.configuration";

    // All nine members, compact.
    QByteArray toJson() const;
    // Missing or null members take their defaults; a member of the wrong type, or bytes that are
    // not a JSON object, give no record at all.
    static std::optional<KeepAwakeConfiguration> fromJson(const QByteArray& json);
    // The stored record, or the default one when nothing readable is stored.
    static KeepAwakeConfiguration load(const Defaults* defaults);
    void store(Defaults* defaults) const;
};
