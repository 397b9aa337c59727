/*
 * Merges asynchronous bus replies, property signals and sysfs reads into one cached status, which
 * apply() stores and announces when it differs. UPower's properties collect in m_manager and
 * m_device and are converted together after an update. The power profile arrives separately and
 * stays in m_lowPower, so a status from either battery source carries it. m_upowerPresent
 * arbitrates: while it is false, UPower's updates are not applied, and while it is true, the
 * result of a file read is dropped.
 */
#include "platform/linux/UPowerPowerSources.h"

#include "platform/linux/DBusNames.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

namespace {

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
constexpr const char* kProfiles = "net.hadess.PowerProfiles";
constexpr const char* kProfilesPath = "/net/hadess/PowerProfiles";
using DBusNames::kProperties;

// UPower device kinds and states.
constexpr uint kKindBattery = 2;
constexpr uint kStateCharging = 1;

// A missing or unreadable entry gives an empty string, so the comparisons with it fail and number
// parsing reports not ok. Trimming removes the newline that ends a sysfs value.
QString readEntry(const QString& dir, const char* name) {
    QFile f(dir + "/" + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(256)).trimmed();
}

// Rounds down to whole minutes: 5400 s gives 90, while 59 s gives 0 and so no estimate. 600000 s
// gives 10000, which is out of range too.
std::optional<int> minutesToEmpty(qint64 seconds) {
    const qint64 minutes = seconds / 60;
    if (minutes < 1 || minutes > 9999) return std::nullopt;
    return int(minutes);
}

QVariantMap unwrap(const QVariantMap& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        QVariant v = it.value();
        // Values can arrive still wrapped, and toBool() or toUInt() on the wrapper would give
        // false or 0 instead of the property's value.
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        out.insert(it.key(), v);
    }
    return out;
}

}  // namespace

UPowerPowerSources::UPowerPowerSources(QObject* parent)
    : UPowerPowerSources(QDBusConnection::systemBus(), QStringLiteral("/sys"), parent) {}

UPowerPowerSources::UPowerPowerSources(const QDBusConnection& bus, QString sysRoot, QObject* parent)
    : PowerSources(parent), m_bus(bus), m_sysRoot(std::move(sysRoot)) {
    m_fallbackTimer.setInterval(kBatteryPollMs);
    connect(&m_fallbackTimer, &QTimer::timeout, this, &UPowerPowerSources::readSysfsLater);
    // Replies and file results come back through the event loop, so status() holds its defaults
    // until that has run.
    start();
}

BatteryStatus UPowerPowerSources::fromUPower(const QVariantMap& manager, const QVariantMap& device, bool lowPower) {
    BatteryStatus s;
    s.isOnBattery = manager.value("OnBattery").toBool();
    // A property absent from the map reads as false or 0, so an empty device map means no battery,
    // and the percentage and time keep their defaults.
    const bool battery = device.value("IsPresent").toBool() && device.value("Type").toUInt() == kKindBattery;
    if (battery) {
        const double percentage = device.value("Percentage").toDouble();
        s.percent = std::clamp(int(std::lround(percentage)), 0, 100);
        s.isCharging = device.value("State").toUInt() == kStateCharging;
        s.timeRemainingMinutes = minutesToEmpty(device.value("TimeToEmpty").toLongLong());
    }
    s.isLowPowerMode = lowPower;
    return s;
}

BatteryStatus UPowerPowerSources::readSysfs(const QString& powerSupplyDir, bool* hasBattery) {
    BatteryStatus s;
    const QDir dir(powerSupplyDir);
    bool mainsOnline = false;
    bool haveBattery = false;
    QString batteryStatus;
    // A missing folder lists nothing, which ends as no battery and not on battery.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = dir.filePath(name);
        const QString type = readEntry(path, "type");
        if (type == "Mains" || type == "USB" || type == "USB_C") {
            if (readEntry(path, "online") == "1") mainsOnline = true;
        } else if (type == "Battery" && readEntry(path, "scope") != "Device" && !haveBattery) {
            // The machine's own battery, not a mouse's or a headset's.
            if (readEntry(path, "present") == "0") continue;
            // The first battery that gets here is the one reported. One marked as not present was
            // skipped before the flag was set, so a later entry can still be taken.
            haveBattery = true;
            bool ok = false;
            const int capacity = readEntry(path, "capacity").toInt(&ok);
            if (ok) s.percent = std::clamp(capacity, 0, 100);
            batteryStatus = readEntry(path, "status");
            s.isCharging = batteryStatus == "Charging";
            const qint64 toEmpty = readEntry(path, "time_to_empty_now").toLongLong(&ok);
            if (ok) s.timeRemainingMinutes = minutesToEmpty(toEmpty);
        }
    }
    if (hasBattery) *hasBattery = haveBattery;
    // One online supply is enough to rule out battery power, and so is any battery status other
    // than "Discharging", such as "Full".
    s.isOnBattery = haveBattery && !mainsOnline && batteryStatus == "Discharging";
    // An estimate read while a charger is online is dropped: 5400 s was stored as 90 minutes
    // above, but means nothing on mains power.
    if (!s.isOnBattery) s.timeRemainingMinutes.reset();
    return s;
}

void UPowerPowerSources::start() {
    // Without a bus there is nothing to watch, so this object stays with the files for good.
    if (!m_bus.isConnected()) {
        m_fallbackTimer.start();
        readSysfsLater();
        return;
    }
    // Watching starts before the owner is asked for below, so UPower coming or going in between is
    // still noticed.
    auto* watcher = new QDBusServiceWatcher(kUPower, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_upowerPresent = !newOwner.isEmpty();
                if (m_upowerPresent) {
                    m_fallbackTimer.stop();
                    fetchAll();
                } else {
                    // Cleared so that, when UPower returns, a signal arriving before the GetAll
                    // replies is not merged into values from its previous run.
                    m_manager.clear();
                    m_device.clear();
                    m_fallbackTimer.start();
                    readSysfsLater();
                }
            });
    // Both objects report to the same slot, which tells them apart by interface name.
    for (const char* path : {kUPowerPath, kDisplayDevice})
        m_bus.connect(kUPower, path, kProperties, "PropertiesChanged", this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(kProfiles, kProfilesPath, kProperties, "PropertiesChanged", this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Is UPower there? Until the answer comes, the files stand in.
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "NameHasOwner");
    // Asking the bus about the name does not start UPower, as a call to the service itself could.
    call << QString(kUPower);
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<bool> reply = *w;
        // An error, including no answer within 3 s, counts as absent and leads to the files.
        m_upowerPresent = !reply.isError() && reply.value();
        if (m_upowerPresent) fetchAll();
        else {
            m_fallbackTimer.start();
            readSysfsLater();
        }
    });
    fetchProfile();
}

void UPowerPowerSources::fetchAll() {
    // Numbers this round of calls. If a second round starts while the first is pending, the count
    // goes from 1 to 2 and the late replies marked 1 are ignored.
    const quint64 generation = ++m_generation;
    for (const auto& [path, iface] : {std::pair{kUPowerPath, kUPower}, std::pair{kDisplayDevice, kDeviceInterface}}) {
        auto call = QDBusMessage::createMethodCall(kUPower, path, kProperties, "GetAll");
        call << QString(iface);
        auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
        const bool isManager = QLatin1String(path) == QLatin1String(kUPowerPath);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this, w, isManager, generation] {
            w->deleteLater();
            QDBusPendingReply<QVariantMap> reply = *w;
            if (reply.isError() || generation != m_generation) return;
            (isManager ? m_manager : m_device) = unwrap(reply.value());
            // The two replies are applied independently, so after the first one the status may
            // briefly combine new values with an empty or older map.
            if (m_upowerPresent) apply(fromUPower(m_manager, m_device, m_lowPower));
        });
    }
}

void UPowerPowerSources::fetchProfile() {
    auto call = QDBusMessage::createMethodCall(kProfiles, kProfilesPath, kProperties, "Get");
    call << QString(kProfiles) << QStringLiteral("ActiveProfile");
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, w] {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // Without an answer the last known mode stands.
        if (reply.isError()) return;
        m_lowPower = reply.value().variant().toString() == QLatin1String("power-saver");
        // Starts from the current status so that the battery fields survive whichever source they
        // came from.
        BatteryStatus s = m_status;
        s.isLowPowerMode = m_lowPower;
        apply(s);
    });
}

void UPowerPowerSources::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                             const QStringList& invalidated) {
    if (interface == QLatin1String(kProfiles)) {
        const QVariantMap values = unwrap(changed);
        if (values.contains("ActiveProfile")) {
            m_lowPower = values.value("ActiveProfile").toString() == QLatin1String("power-saver");
            BatteryStatus s = m_status;
            s.isLowPowerMode = m_lowPower;
            apply(s);
        } else if (invalidated.contains("ActiveProfile")) {
            // An invalidated property is named without its new value, so it has to be fetched.
            fetchProfile();
        }
        return;
    }
    // Changes signalled before UPower is known to be present can be skipped, because fetchAll()
    // then reads the full set.
    if (!m_upowerPresent) return;
    QVariantMap& target = interface == QLatin1String(kUPower) ? m_manager : m_device;
    const QVariantMap values = unwrap(changed);
    // The signal lists just the properties that changed, so they are merged: a new Percentage
    // alone must leave State and TimeToEmpty in place.
    for (auto it = values.begin(); it != values.end(); ++it) target.insert(it.key(), it.value());
    if (!invalidated.isEmpty()) {
        // The merged values wait in the maps, and the status is updated once the fresh replies are
        // in.
        fetchAll();
        return;
    }
    apply(fromUPower(m_manager, m_device, m_lowPower));
}

void UPowerPowerSources::readSysfsLater() {
    // One read at a time: a timer tick during a slow read adds no second one.
    if (m_sysfsReading) return;
    m_sysfsReading = true;
    QPointer<UPowerPowerSources> self(this);
    // Built here so that the worker uses its own copy and does not touch the object, which may be
    // destroyed meanwhile.
    const QString dir = m_sysRoot + "/class/power_supply";
    QThreadPool::globalInstance()->start([self, dir] {
        bool hasBattery = false;
        const BatteryStatus s = readSysfs(dir, &hasBattery);
        // The result goes through the application object to the main thread, where the pointer is
        // checked and the members are written. This object must therefore live and be destroyed on
        // that thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, s, hasBattery] {
                if (!self) return;
                // Reset before the presence check: returning first would leave the flag set and
                // block later file reads after UPower goes away.
                self->m_sysfsReading = false;
                if (self->m_upowerPresent) return;
                // Without a battery the machine stays on mains power: look again only now and then.
                self->m_fallbackTimer.setInterval(hasBattery ? kBatteryPollMs : kNoBatteryPollMs);
                BatteryStatus status = s;
                // The files say nothing about the power profile, so the flag is filled in from the
                // last known one.
                status.isLowPowerMode = self->m_lowPower;
                self->apply(status);
            },
            Qt::QueuedConnection);
    });
}

void UPowerPowerSources::apply(const BatteryStatus& status) {
    // Keeps polls that find nothing new from emitting a signal.
    if (status == m_status) return;
    // Stored before the signal, so a slot that calls status() gets the new value.
    m_status = status;
    emit changed();
}
