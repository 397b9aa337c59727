/*
 * Reads the system's health figures in the background, lets SystemHealthRules judge them and sends
 * the resulting alerts as notifications. deliver() files each alert in m_pending under a new
 * identifier, and onDeliveryFinished() finds it there again. Only an accepted alert starts a
 * cooldown, kept in Defaults or, for energy alerts, in the rules. read() works on a copy of the
 * services, while the rules, the pending alerts and the check generation stay with the object's
 * own thread.
 */
#include "system/power/LiveSystemHealthNotifier.h"

#include "core/Background.h"
#include "core/JsonCoding.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/RunningApplications.h"
#include "platform/SystemFacts.h"
#include "platform/UserNotifications.h"

#include <QThread>
#include <QUuid>

namespace {

// A null key means the cooldown is not kept in Defaults: energy alerts are recorded by group in
// m_rules instead.
const char* cooldownKey(SystemAlertType type) {
    switch (type) {
    case SystemAlertType::uptimeAndSwap: return LiveSystemHealthNotifier::kUptimeCooldownKey;
    case SystemAlertType::lowDiskSpace: return LiveSystemHealthNotifier::kDiskCooldownKey;
    case SystemAlertType::thermalPressure: return LiveSystemHealthNotifier::kThermalCooldownKey;
    case SystemAlertType::highEnergyUsage: return nullptr;
    }
    return nullptr;
}

}  // namespace

LiveSystemHealthNotifier::Services LiveSystemHealthNotifier::Services::system() {
    const Platform& platform = Platform::current();
    Services s;
    s.notifications = platform.notifications;
    s.defaults = platform.defaults;
    s.facts = platform.facts;
    s.applications = platform.runningApplications;
    s.clock = Clock::system();
    return s;
}

LiveSystemHealthNotifier::LiveSystemHealthNotifier(Services services, QObject* parent)
    : SystemHealthNotifier(parent), m_services(std::move(services)) {
    if (!m_services.clock) m_services.clock = Clock::system();
    if (!m_services.processPause) m_services.processPause = [] { QThread::msleep(1000); };
    if (m_services.notifications)
        connect(m_services.notifications, &UserNotifications::deliveryFinished, this,
                &LiveSystemHealthNotifier::onDeliveryFinished);
}

// Static because it runs off the main thread and must not touch members. A fact that cannot be
// read leaves its field in HealthReadings at the default.
HealthReadings LiveSystemHealthNotifier::read(const Services& services, bool withProcesses) {
    HealthReadings r;
    const SystemFacts* facts = services.facts;
    if (!facts) return r;
    r.uptimeSeconds = facts->uptimeSeconds();
    if (const auto memory = facts->memory()) {
        r.swapUsedBytes = memory->swapUsed;
        r.swapTotalBytes = memory->swapTotal;
    }
    // A total of zero counts as no reading. The divisor is 1024 cubed, so 10737418240 free bytes
    // give 10.0.
    if (const auto disk = facts->disk(QStringLiteral("/")); disk && disk->totalBytes > 0)
        r.freeDiskGB = double(disk->freeBytes) / (1024.0 * 1024.0 * 1024.0);
    r.thermal = facts->thermalState();
    if (withProcesses) {
        const QList<ResourceProcess> processes = ProcessResourceReader::read(*facts, services.processPause);
        if (!processes.isEmpty()) {
            QHash<qint32, QString> apps;
            if (services.applications) apps = services.applications->byProcessId();
            r.groups = ProcessResourceReader::group(processes, apps);
        }
    }
    return r;
}

// An empty result stands for no recorded sending: a type without a key, no Defaults, or nothing
// stored yet.
std::optional<QDateTime> LiveSystemHealthNotifier::lastSent(SystemAlertType type) const {
    const char* key = cooldownKey(type);
    if (!key || !m_services.defaults) return std::nullopt;
    const auto value = m_services.defaults->value(QString::fromLatin1(key));
    if (!value) return std::nullopt;
    return JsonCoding::readDate(*value);
}

void LiveSystemHealthNotifier::evaluateSystemHealth(const VaneSettings& settings, bool isOnBattery, bool isPolish) {
    // Done before the check below can return early, so a call on mains power clears the counters
    // even while a reading is under way.
    if (!isOnBattery) m_rules.clearCounters();
    const QDateTime started = m_services.clock->now();
    // One check at a time; one that overran its limit is forgotten.
    if (m_checkStarted && m_checkStarted->msecsTo(started) < kReadingLimitMs) return;
    m_checkStarted = started;
    const quint64 generation = ++m_checkGeneration;
    // Listing processes includes a pause, so it is done only on battery with the energy alert
    // switched on.
    const bool withProcesses = isOnBattery && settings.notifyOnHighEnergyUsage;
    inBackground(
        this, [services = m_services, withProcesses] { return read(services, withProcesses); },
        [this, generation, settings, isOnBattery, isPolish](const HealthReadings& readings) {
            // A late result from a forgotten check must stop here, before it clears the start time
            // of the check that replaced it.
            if (generation != m_checkGeneration) return;
            m_checkStarted.reset();
            const QList<HealthAlert> alerts =
                m_rules.evaluate(settings, isOnBattery, isPolish, readings, m_services.clock->now(),
                                 [this](SystemAlertType t) { return lastSent(t); });
            for (const HealthAlert& alert : alerts) deliver(alert, false);
        });
}

// Leaves m_checkStarted and the generation alone, so a test can run beside a real check without
// displacing it.
void LiveSystemHealthNotifier::sendTestNotification(SystemAlertType type, bool isPolish) {
    inBackground(
        this, [services = m_services] { return read(services, false); },
        [this, type, isPolish](const HealthReadings& readings) {
            deliver(SystemHealthRules::testAlert(type, isPolish, readings), true);
        });
}

void LiveSystemHealthNotifier::deliver(const HealthAlert& alert, bool isTest) {
    if (!m_services.notifications) return;
    UserNotification n;
    n.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    n.title = alert.title;
    n.body = alert.body;
    n.playsSound = true;
    // Filed before the call below, so the alert is found even if deliveryFinished is emitted from
    // within deliver().
    m_pending.insert(n.identifier, {alert, isTest});
    m_services.notifications->deliver(n);
}

void LiveSystemHealthNotifier::onDeliveryFinished(const QString& identifier, bool accepted) {
    const auto it = m_pending.constFind(identifier);
    if (it == m_pending.constEnd()) return;  // another feature's notification
    // Copied because erase() makes the iterator invalid and the alert is still needed below.
    const Pending pending = *it;
    m_pending.erase(it);
    if (!accepted) return;  // not shown: free to try again at the next check
    const QDateTime now = m_services.clock->now();
    // A test starts no cooldown and so cannot hold back a real alert, though it is still recorded
    // as the last alert sent.
    if (!pending.isTest) {
        if (pending.alert.type == SystemAlertType::highEnergyUsage) {
            m_rules.recordEnergyAlert(pending.alert.group, now);
        } else if (const char* key = cooldownKey(pending.alert.type); key && m_services.defaults) {
            m_services.defaults->setValue(QString::fromLatin1(key), JsonCoding::dateToJson(now));
        }
    }
    m_lastAlertSent = pending.alert.title;
    m_lastAlertDate = now;
}
