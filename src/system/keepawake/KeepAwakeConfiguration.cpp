/*
 * Converts the keep-awake settings to one compact JSON object and back, and keeps that object
 * under a single defaults key. store() writes what toJson() produces, and load() reads it through
 * fromJson(), ending in a default configuration when there is no store, no data or no acceptable
 * record.
 */
#include "system/keepawake/KeepAwakeConfiguration.h"

#include "core/JsonCoding.h"
#include "platform/Defaults.h"

namespace {
// These names are the stored format, used by both writer and reader. Renaming one cuts the link to
// values already saved under it.
const QString kWhileServersRun = QStringLiteral("whileServersRun");
const QString kWhileAgentsWork = QStringLiteral("whileAgentsWork");
const QString kWhileOnPower = QStringLiteral("whileOnPower");
const QString kWatchedApps = QStringLiteral("watchedApps");
const QString kKeepDisplayAwake = QStringLiteral("keepDisplayAwake");
const QString kReleaseDelaySeconds = QStringLiteral("releaseDelaySeconds");
const QString kLidClosed = QStringLiteral("lidClosed");
const QString kLidBatteryFloor = QStringLiteral("lidBatteryFloor");
const QString kLidStopsOnHeat = QStringLiteral("lidStopsOnHeat");
}  // namespace

QByteArray KeepAwakeConfiguration::toJson() const {
    QJsonObject o;
    o.insert(kWhileServersRun, whileServersRun);
    o.insert(kWhileAgentsWork, whileAgentsWork);
    o.insert(kWhileOnPower, whileOnPower);
    o.insert(kWatchedApps, JsonCoding::stringListToJson(watchedApps));
    o.insert(kKeepDisplayAwake, keepDisplayAwake);
    o.insert(kReleaseDelaySeconds, releaseDelaySeconds);
    o.insert(kLidClosed, lidClosed);
    o.insert(kLidBatteryFloor, lidBatteryFloor);
    o.insert(kLidStopsOnHeat, lidStopsOnHeat);
    return JsonCoding::compact(o);
}

std::optional<KeepAwakeConfiguration> KeepAwakeConfiguration::fromJson(const QByteArray& json) {
    const auto object = JsonCoding::parseObject(json);
    if (!object) return std::nullopt;
    // Stays untouched and supplies the fallback for each field, while c receives the values read.
    const KeepAwakeConfiguration d;
    KeepAwakeConfiguration c;
    JsonCoding::RecordReader in(*object);
    // A new field needs its line here as well as its insert in toJson(), or it will not survive
    // saving and loading.
    in.orDefault(kWhileServersRun, c.whileServersRun, JsonCoding::readBool, d.whileServersRun);
    in.orDefault(kWhileAgentsWork, c.whileAgentsWork, JsonCoding::readBool, d.whileAgentsWork);
    in.orDefault(kWhileOnPower, c.whileOnPower, JsonCoding::readBool, d.whileOnPower);
    in.orDefault(kWatchedApps, c.watchedApps, JsonCoding::readStringList, d.watchedApps);
    in.orDefault(kKeepDisplayAwake, c.keepDisplayAwake, JsonCoding::readBool, d.keepDisplayAwake);
    in.orDefault(kReleaseDelaySeconds, c.releaseDelaySeconds, JsonCoding::readInt64, d.releaseDelaySeconds);
    in.orDefault(kLidClosed, c.lidClosed, JsonCoding::readBool, d.lidClosed);
    in.orDefault(kLidBatteryFloor, c.lidBatteryFloor, JsonCoding::readInt64, d.lidBatteryFloor);
    in.orDefault(kLidStopsOnHeat, c.lidStopsOnHeat, JsonCoding::readBool, d.lidStopsOnHeat);
    // One failed read rejects the whole record, so callers do not get a partly filled
    // configuration.
    if (!in.ok()) return std::nullopt;
    return c;
}

KeepAwakeConfiguration KeepAwakeConfiguration::load(const Defaults* defaults) {
    if (!defaults) return {};
    const auto bytes = defaults->data(QString::fromLatin1(defaultsKey));
    if (!bytes) return {};
    // A rejected record is handled like a missing one: the caller gets defaults and no error.
    return fromJson(*bytes).value_or(KeepAwakeConfiguration{});
}

void KeepAwakeConfiguration::store(Defaults* defaults) const {
    // Without a store nothing is saved, matching load(), which then returns defaults.
    if (defaults) defaults->setData(QString::fromLatin1(defaultsKey), toJson());
}
