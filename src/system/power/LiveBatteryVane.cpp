/*
 * Polls the battery through a chain of single-shot timers, applies the stop rules to successive
 * readings and publishes status and metrics. schedule() arms one timer, whose callback runs tick()
 * and arms the next, with a long wait when nothing needs each tick. Metrics are read in the
 * background and stored only if their generation is still current. m_status is the last published
 * reading, while after construction m_ruleStatus moves only in tick(), so the rules compare tick
 * with tick.
 */
#include "system/power/LiveBatteryVane.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "platform/Platform.h"
#include "platform/PowerSources.h"
#include "platform/SystemFacts.h"
#include "platform/SystemSleep.h"
#include "platform/UserNotifications.h"
#include "system/power/SystemMetricsReader.h"

#include <QUuid>

#include <algorithm>

// The service pointers are borrowed from the platform and not deleted here. baselinePause stays
// empty and reaches SystemMetricsReader that way.
LiveBatteryVane::Services LiveBatteryVane::Services::system() {
    const Platform& platform = Platform::current();
    Services s;
    s.power = platform.power;
    s.sleep = platform.sleep;
    s.facts = platform.facts;
    s.notifications = platform.notifications;
    s.clock = Clock::system();
    return s;
}

LiveBatteryVane::LiveBatteryVane(const VaneSettings& settings, Services services, QObject* parent)
    : BatteryVane(parent), m_settings(settings), m_services(std::move(services)) {
    if (!m_services.clock) m_services.clock = Clock::system();
    m_reader = std::make_shared<SystemMetricsReader>(m_services.baselinePause);
    if (m_services.power) m_status = m_services.power->status();
    // Starting on battery is therefore no edge: the first tick compares against this reading, and
    // autoKillOnBattery waits for a later unplugging.
    m_ruleStatus = m_status;
    // Nothing shows the figures yet: the first view that does starts the readings.
    m_metrics = SystemMetricsReader::placeholder();
    if (m_services.power)
        connect(m_services.power, &PowerSources::changed, this, [this] {
            // Publishing leaves m_ruleStatus behind, so after a change the two differ and
            // wantsEveryTick() asks for a prompt tick in which the rules judge it.
            publishStatus(m_services.power->status());
            tickSoonIfWanted();
        });
    if (m_services.sleep)
        connect(m_services.sleep, &SystemSleep::willSleep, this, &LiveBatteryVane::handleWillSleep);
    schedule();
}

LiveBatteryVane::~LiveBatteryVane() = default;

void LiveBatteryVane::stop() {
    // The flag also covers a stop() made from inside tick(): the timer callback goes on to
    // schedule(), which must not arm another wait.
    m_stopped = true;
    m_timer.reset();
    if (m_services.sleep) disconnect(m_services.sleep, nullptr, this, nullptr);
}

bool LiveBatteryVane::wantsEveryTick() const {
    // The rules look at the power source on every tick while on battery, and once more after
    // each change so they see its edge; on mains power its changes come as signals.
    return m_ticks == 0 || m_status.isOnBattery || m_ruleStatus.isOnBattery || !(m_status == m_ruleStatus) ||
           (figuresWanted() && metricsEnabled());
}

void LiveBatteryVane::schedule() {
    if (m_stopped) return;
    // On mains power with no figures wanted, one timer spans the ticks up to the next health
    // check. At tick 1 with the check due at 30 it waits 29 periods, 58 seconds; the callback then
    // adds 28 and tick() the last one.
    m_timerPeriods = wantsEveryTick() ? 1 : std::max<qint64>(1, m_nextHealthCheck - m_ticks);
    m_timerStartMs = m_services.clock->nowMs();
    QPointer<LiveBatteryVane> self(this);
    m_timer = m_services.clock->singleShot(m_timerPeriods * kPollMs, [self] {
        if (!self) return;
        // A long wait stands for the ticks it slept through, so health checks keep their pace.
        self->m_ticks += self->m_timerPeriods - 1;
        self->tick();
        self->schedule();
    });
}

// Cuts a long wait short once something needs every tick, and replaces it with a wait of one
// period.
void LiveBatteryVane::tickSoonIfWanted() {
    if (m_stopped || m_timerPeriods <= 1 || !wantsEveryTick()) return;
    const qint64 slept = (m_services.clock->nowMs() - m_timerStartMs) / kPollMs;
    // Whole periods already slept are credited, so 7 seconds of waiting add 3 ticks. The cap
    // leaves the last period to tick(), which keeps the count from passing the health check
    // without running it.
    m_ticks += std::min(slept, m_timerPeriods - 1);
    schedule();
}

bool LiveBatteryVane::metricsEnabled() const {
    return m_settings.showSystemStats && m_settings.collectSystemMetrics && m_settings.miniMenu.systemMonitoring;
}

void LiveBatteryVane::figuresWantedChanged() {
    // When the last hold goes, nothing needs doing here: the figures stay, and tick() starts no
    // more readings while figuresWanted() is false.
    if (!figuresWanted() || !metricsEnabled()) return;
    tickSoonIfWanted();
    // Counters kept from before the figures were hidden would average the processor over all
    // that time: the first figure shown is measured afresh over its short baseline.
    m_reader = std::make_shared<SystemMetricsReader>(m_services.baselinePause);
    ++m_metricsGeneration;
    // With the old start time left in place, startMetricsReading() would take a reading still
    // under way for the current one and return.
    m_metricsStarted.reset();
    startMetricsReading();
}

void LiveBatteryVane::publishStatus(const BatteryStatus& status) {
    // Compared before m_status is overwritten. An equal reading still emits batteryStatusChanged,
    // but not changed.
    const bool different = !(status == m_status);
    m_status = status;
    emit batteryStatusChanged(status);
    if (different) emit changed();
}

void LiveBatteryVane::publishPlaceholder() {
    ++m_metricsGeneration;  // a reading under way no longer counts
    m_metricsStarted.reset();
    // tick() comes here each time while the metrics are off, so changed() must go out only when
    // something real was replaced.
    const bool different = m_hasMetrics || !(m_metrics == SystemMetricsReader::placeholder());
    m_metrics = SystemMetricsReader::placeholder();
    m_hasMetrics = false;
    if (different) emit changed();
}

// Starts at most one current reading. One that has run for 10 seconds is given up: a new reader
// takes over, and the raised generation makes the late result void.
void LiveBatteryVane::startMetricsReading() {
    if (!m_services.facts) return;
    const QDateTime now = m_services.clock->now();
    if (m_metricsStarted) {
        if (m_metricsStarted->msecsTo(now) < kMetricsLimitMs) return;  // one reading at a time
        // Over its limit: forget it; its own reader goes with it.
        m_reader = std::make_shared<SystemMetricsReader>(m_services.baselinePause);
    }
    m_metricsStarted = now;
    const quint64 generation = ++m_metricsGeneration;
    // The job shares ownership of its reader, so replacing m_reader does not destroy the one in
    // use.
    auto reader = m_reader;
    SystemFacts* facts = m_services.facts;
    const RAMDisplayMode mode = m_settings.ramDisplayMode;
    inBackground(
        this, [reader, facts, mode] { return reader->read(*facts, mode); },
        [this, generation](const SystemMetrics& metrics) {
            // Checked before the start time is cleared, because by now that time may belong to a
            // newer reading.
            if (generation != m_metricsGeneration) return;
            m_metricsStarted.reset();
            if (!metricsEnabled()) return;
            SystemMetrics m = metrics;
            // The memory mode may have changed while reading.
            m.ramPercent = m_settings.ramDisplayMode == RAMDisplayMode::pressure ? m.ramPressurePercent
                                                                                  : m.ramPhysicalPercent;
            const bool different = !m_hasMetrics || !(m == m_metrics);
            m_metrics = m;
            m_hasMetrics = true;
            if (different) emit changed();
        });
}

// Only a change in the three metrics switches needs action; the other settings are looked up in
// m_settings when a rule or reading needs them.
void LiveBatteryVane::setSettings(const VaneSettings& settings) {
    const VaneSettings old = m_settings;
    m_settings = settings;
    const bool switchesChanged = old.showSystemStats != settings.showSystemStats ||
                                 old.collectSystemMetrics != settings.collectSystemMetrics ||
                                 old.miniMenu.systemMonitoring != settings.miniMenu.systemMonitoring;
    if (!switchesChanged) return;
    if (!metricsEnabled()) {
        publishPlaceholder();
        return;
    }
    const bool had = m_hasMetrics;
    m_hasMetrics = false;  // the real figures come with the next tick or refreshNow()
    tickSoonIfWanted();
    if (had) emit changed();
}

void LiveBatteryVane::refreshNow() {
    if (m_services.power) publishStatus(m_services.power->status());
    // Unlike tick(), this does not ask figuresWanted(), so a reading can start with no view
    // holding the figures.
    if (metricsEnabled()) startMetricsReading();
    else publishPlaceholder();
}

void LiveBatteryVane::tick() {
    // Saved before m_ruleStatus moves on, since the rules below need both ends of the change.
    const BatteryStatus previous = m_ruleStatus;
    const BatteryStatus current = m_services.power ? m_services.power->status() : BatteryStatus{};
    m_ruleStatus = current;
    publishStatus(current);

    if (!metricsEnabled()) publishPlaceholder();
    else if (figuresWanted()) startMetricsReading();

    if (current.isOnBattery) {
        // Fires only on the step from mains to battery, so later ticks on battery do not stop the
        // servers again.
        if (!previous.isOnBattery && m_settings.autoKillOnBattery)
            stopServers({"Odłączenie ładowarki", "Charger disconnected"},
                        locDirect("Odłączono ładowarkę", "Charger disconnected"),
                        locDirect("Zatrzymano aktywne serwery dev, aby chronić baterię.",
                                  "Active dev servers stopped to conserve battery."),
                        {});
        const qint64 threshold = m_settings.batteryLevelThreshold;
        // Fires as the charge crosses the threshold downwards. With a threshold of 20, going from
        // 21 to 20 stops the servers, while 20 to 19 does not, as 20 is no longer below the
        // previous value. It can fire in the same tick as the rule above.
        if (m_settings.autoKillOnBatteryLevel && threshold < previous.percent && threshold >= current.percent) {
            const QString p = QString::number(current.percent);
            const LocalizedText reason = LocalizedText{"Niski poziom baterii (%1%)", "Low battery level (%1%)"}.arg(p);
            stopServers(reason, reason.current(),
                        locDirect("Automatycznie wyłączono serwery, by zachować resztę energii.",
                                  "Servers stopped automatically to preserve remaining battery power."),
                        {});
        }
    }

    ++m_ticks;
    if (m_ticks >= m_nextHealthCheck) {
        // Rounds up to the next multiple of 30, so checks fall at ticks 1, 30, 60 and so on.
        m_nextHealthCheck = (m_ticks / kHealthCheckEvery + 1) * kHealthCheckEvery;
        emit healthCheckDue(m_settings, current.isOnBattery);
    }
}

void LiveBatteryVane::stopServers(const LocalizedText& reason, const QString& title, const QString& body,
                                  std::function<void()> settled) {
    // Stored and announced before the receiver runs, so lastKillReason() already gives this reason
    // during the stop.
    m_lastKillReason = reason;
    emit changed();
    if (!onTriggerKillAll) {
        // Nobody to stop anything: say nothing was stopped by saying nothing at all.
        if (settled) settled();
        return;
    }
    onTriggerKillAll(reason.current(), std::move(settled));
    if (m_settings.notifyOnKill) notify(title, body);
}

void LiveBatteryVane::handleWillSleep() {
    SystemSleep* sleep = m_services.sleep;
    // The stop may settle after the SystemSleep object is gone, so the callback must not hold a
    // plain pointer.
    QPointer<SystemSleep> guard(sleep);
    auto release = [guard] {
        if (guard) guard->readyToSleep();
    };
    if (!m_settings.autoKillOnSleep) {
        release();
        return;
    }
    m_lastKillReason = LocalizedText{"Uśpienie / zamknięcie klapy", "Sleep / lid closed"};
    emit changed();
    if (!onTriggerKillAll) {
        release();
        return;
    }
    // Here release is passed on as the receiver's done callback, so readyToSleep() waits for the
    // stop to settle; the paths that stop nothing call it themselves.
    onTriggerKillAll(locDirect("Uśpienie systemu / zamknięcie klapy", "System sleep / lid closed"), release);
    if (m_settings.notifyOnKill)
        notify(QStringLiteral("Tolvane"), locDirect("Zatrzymano serwery localhost przed uśpieniem komputera.",
                                                    "Localhost servers stopped before the computer slept."));
}

void LiveBatteryVane::notify(const QString& title, const QString& body) {
    if (!m_services.notifications) return;
    UserNotification n;
    n.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    n.title = title;
    n.body = body;
    n.playsSound = true;
    m_services.notifications->deliver(n);
}
