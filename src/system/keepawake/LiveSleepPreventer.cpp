/*
 * Works out why the machine should stay awake and holds the locks to match. The manual switch, the
 * timer, power changes, a new configuration and fresh readings update the state and lead to
 * evaluate(), which builds the list of reasons, schedules the next look at the clock and passes
 * the list to apply(). apply() takes or releases the idle and display locks and tells m_lid
 * whether to engage. Answers from PowerAssertions return as signals, and publishHeld() turns them
 * into the public state. Applications and heat are read on a worker unless readInline is set.
 */
#include "system/keepawake/LiveSleepPreventer.h"

#include "core/Localization.h"
#include "platform/LogCategories.h"
#include "platform/ApplicationIdentity.h"
#include "platform/Platform.h"
#include "platform/PowerAssertions.h"
#include "platform/WindowServer.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

namespace {
QString assertionName() {
    return locDirect(QStringLiteral("Tolvane - zapobieganie uśpieniu"), QStringLiteral("Tolvane - keep awake"));
}
LocalizedText refusedText(const QString& detail) {
    return LocalizedText{QStringLiteral("System odmówił blokady usypiania: %1"),
                         QStringLiteral("The system refused to keep the machine awake: %1")}
        .arg(detail);
}

struct Reads {
    QList<RunningDesktopApp> apps;
    std::optional<ThermalState> thermal;
};
}  // namespace

LiveSleepPreventer::Services LiveSleepPreventer::Services::system() {
    const Platform& platform = Platform::current();
    Services s;
    s.assertions = platform.powerAssertions;
    s.defaults = platform.defaults;
    s.clock = Clock::system();
    WindowServer* windows = platform.windows;
    ApplicationDirectory* directory = platform.applications;
    s.runningApps = [windows, directory] {
        QList<RunningDesktopApp> apps;
        if (!windows || !windows->isAvailable()) return apps;
        for (const WindowFacts& w : windows->windows()) {
            RunningDesktopApp app;
            std::optional<ApplicationIdentity> id;
            if (directory)
                id = directory->identify({w.pid, w.applicationId, w.classInstance, w.className, {}});
            if (id && id->fromDesktopEntry) app = {id->desktopId, id->name};
            else app = {w.applicationId, w.className};
            if (!apps.contains(app)) apps << app;
        }
        return apps;
    };
    SystemFacts* facts = platform.facts;
    s.thermal = [facts] { return facts ? facts->thermalState() : ThermalState::nominal; };
    s.entryName = [directory](const QString& desktopId) {
        if (!directory) return QString();
        const auto id = directory->identify({0, desktopId, {}, {}, {}});
        return id && id->fromDesktopEntry && id->desktopId == desktopId ? id->name : QString();
    };
    s.windowEvents = windows;
    s.windowEventsSignal = SIGNAL(activeWindowChanged());
    return s;
}

// m_lid takes its pointers from m_services, because services has been moved from by then;
// m_services must therefore stay declared before m_lid.
LiveSleepPreventer::LiveSleepPreventer(Services services, QObject* parent)
    : SleepPreventer(parent),
      m_services(std::move(services)),
      m_lid(m_services.assertions, m_services.defaults) {
    if (!m_services.clock) m_services.clock = Clock::system();
    m_configuration = KeepAwakeConfiguration::load(m_services.defaults);
    connect(&m_lid, &ClamshellControl::changed, this, &SleepPreventer::changed);
    QPointer<LiveSleepPreventer> self(this);
    connect(&m_lid, &ClamshellControl::helperStatusChanged, this, [self] {
        // Waits for a later turn of the event loop: the signal comes from within probe(), whose
        // sleep state and follow-up step should finish before evaluate() calls setEngaged().
        QTimer::singleShot(0, self.data(), [self] {
            if (self) self->evaluate();
        });
    });
    if (PowerAssertions* a = m_services.assertions) {
        connect(a, &PowerAssertions::acquired, this, [this](AssertionKind kind) {
            if (kind == AssertionKind::lidSwitch) return;
            // Wanted no more by the time it came: let it go again.
            const bool want = !m_reasons.isEmpty() &&
                              (kind == AssertionKind::idleSleep || m_configuration.keepDisplayAwake);
            if (!want) {
                m_services.assertions->release(kind);
                return;
            }
            if (kind == AssertionKind::idleSleep) m_assertionProblem.reset();
            publishHeld();
        });
        connect(a, &PowerAssertions::refused, this, [this](AssertionKind kind, const QString& detail) {
            // A lock let go before its answer came: its refusal is no news.
            if (kind != AssertionKind::idleSleep || m_reasons.isEmpty()) return;
            qCWarning(lcSystem) << "Keep-awake lock refused:" << detail;
            m_assertionProblem = refusedText(detail);
            publishHeld();
            emit changed();
        });
        connect(a, &PowerAssertions::lost, this, [this](AssertionKind kind) {
            if (kind == AssertionKind::lidSwitch) return;
            publishHeld();
            evaluate();  // takes it again while a reason holds
        });
    }
    updateAppObservation();
}

LiveSleepPreventer::~LiveSleepPreventer() = default;

// Publishes what is held, not what is wanted: reasons without a held idle lock give false.
void LiveSleepPreventer::publishHeld() {
    const bool held = !m_reasons.isEmpty() && m_services.assertions &&
                      m_services.assertions->isHeld(AssertionKind::idleSleep);
    if (held == m_isPreventingSleep) return;
    m_isPreventingSleep = held;
    emit changed();
}

void LiveSleepPreventer::setConfiguration(const KeepAwakeConfiguration& configuration) {
    if (configuration == m_configuration) return;
    m_configuration = configuration;
    m_configuration.store(m_services.defaults);
    emit changed();
    updateAppObservation();
    // updateAppObservation() evaluates only when applications or heat change, so this call is what
    // applies options such as keepDisplayAwake.
    evaluate();
}

void LiveSleepPreventer::setPreventSleep(bool prevent) {
    if (prevent) {
        m_isManual = true;
        m_timerEnd.reset();
        m_suppressed = false;
    } else {
        m_isManual = false;
        m_timerEnd.reset();
        // Switching off by hand also overrules conditions that hold now. Example: a server runs
        // and the user switches off; m_suppressed keeps the servers reason out of the list until
        // the server stops, evaluate() then clears it, and the next server run counts again.
        if (!conditionReasons().isEmpty() || m_lastConditionEnd) m_suppressed = true;
        m_lastConditionEnd.reset();
    }
    emit changed();
    evaluate();
}

void LiveSleepPreventer::keepAwake(int minutes) {
    m_isManual = true;
    m_suppressed = false;
    // At least one minute: keepAwake(0) ends 60 seconds from now. Widening to qint64 before the
    // multiplication keeps a large count from overflowing int.
    m_timerEnd = m_services.clock->now().addSecs(qint64(std::max(minutes, 1)) * 60);
    emit changed();
    evaluate();
}

void LiveSleepPreventer::updatePower(const BatteryStatus& status) {
    const bool onPower = !status.isOnBattery;
    const bool onBattery = status.isOnBattery;
    const qint64 percent = status.percent;
    // Both stored flags start as false and any status makes one of them true, so the first call
    // always gets past this test.
    if (onPower == m_onPower && onBattery == m_onBattery && percent == m_batteryPercent) return;
    m_onPower = onPower;
    m_onBattery = onBattery;
    m_batteryPercent = percent;
    evaluate();
}

// setServersRunning() and setAgentsWorking() only store their flag; it takes effect at the next
// evaluate().
QList<KeepAwakeReason> LiveSleepPreventer::conditionReasons() const {
    QList<KeepAwakeReason> out;
    if (m_configuration.whileServersRun && m_serversRunning) out << KeepAwakeReason::servers();
    if (m_configuration.whileAgentsWork && m_agentsWorking) out << KeepAwakeReason::agents();
    if (m_configuration.whileOnPower && m_onPower) out << KeepAwakeReason::power();
    for (const QString& name : m_runningWatchedApps) out << KeepAwakeReason::app(name);
    return out;
}

void LiveSleepPreventer::evaluate() {
    const QDateTime now = m_services.clock->now();
    bool manualChanged = false;
    if (m_timerEnd && *m_timerEnd <= now) {
        m_isManual = false;
        m_timerEnd.reset();
        manualChanged = true;
    }
    const QList<KeepAwakeReason> conditions = conditionReasons();
    if (!conditions.isEmpty()) {
        m_conditionsWereActive = true;
        m_lastConditionEnd.reset();
    } else if (m_conditionsWereActive) {
        m_conditionsWereActive = false;
        // The conditions have just ended. The grace period counts from this moment, unless the
        // user had overruled them, in which case none follows.
        if (m_suppressed) m_lastConditionEnd.reset();
        else m_lastConditionEnd = now;
        m_suppressed = false;
    }
    QList<KeepAwakeReason> list;
    if (m_isManual) list << (m_timerEnd ? KeepAwakeReason::timer(*m_timerEnd) : KeepAwakeReason::manual());
    if (!m_suppressed) list << conditions;
    std::optional<QDateTime> graceEnd;
    // Grace applies only when nothing else is in the list. Example: conditions end at 12:00:00
    // with a delay of 60, so the reason runs until 12:01:00; the evaluation after that finds the
    // end no longer ahead, forgets the date and leaves the list empty, which releases the locks.
    if (list.isEmpty() && m_lastConditionEnd && m_configuration.releaseDelaySeconds >= 1) {
        const QDateTime end = m_lastConditionEnd->addSecs(m_configuration.releaseDelaySeconds);
        if (end > now) {
            list << KeepAwakeReason::grace(end);
            graceEnd = end;
        } else {
            m_lastConditionEnd.reset();
        }
    }
    std::optional<QDateTime> next = m_timerEnd;
    if (graceEnd && (!next || *graceEnd < *next)) next = graceEnd;
    scheduleOneShot(next);
    if (manualChanged) emit changed();
    apply(list);
}

void LiveSleepPreventer::apply(const QList<KeepAwakeReason>& reasons) {
    if (reasons != m_reasons) {
        // Stored before any lock is touched, because the acquired handler and publishHeld() read
        // m_reasons; with an old empty list a granted lock would be let go again.
        m_reasons = reasons;
        emit changed();
    }
    const bool active = !reasons.isEmpty();
    if (!active && m_assertionProblem) {
        m_assertionProblem.reset();
        emit changed();
    }
    setAssertion(AssertionKind::idleSleep, active);
    setAssertion(AssertionKind::display, active && m_configuration.keepDisplayAwake);
    publishHeld();
    // lidBlockReason() is also empty when lid mode is off, so lidClosed has to be tested
    // separately.
    const bool engage = active && m_configuration.lidClosed && !lidBlockReason();
    m_lid.setEngaged(engage);
}

// A pending request counts like a held lock, so repeated evaluations do not ask twice, and one
// that is no longer wanted is withdrawn before its answer.
void LiveSleepPreventer::setAssertion(AssertionKind kind, bool enabled) {
    PowerAssertions* a = m_services.assertions;
    if (!a) return;
    if (!enabled) {
        if (a->isHeld(kind) || a->isPending(kind)) a->release(kind);
        return;
    }
    if (a->isHeld(kind) || a->isPending(kind)) return;
    a->acquire(kind, QStringLiteral("Tolvane"), assertionName());
}

void LiveSleepPreventer::scheduleOneShot(const std::optional<QDateTime>& date) {
    m_oneShot.reset();
    if (!date) return;
    // The extra 100 ms aims past the date, so that evaluate() finds it reached; 500 ms is the
    // shortest wait. Example: a date 60 s ahead gives 60100 ms, while one 200 ms ahead gives 300,
    // raised to 500.
    const qint64 ms = std::max<qint64>(m_services.clock->now().msecsTo(*date) + 100, 500);
    QPointer<LiveSleepPreventer> self(this);
    m_oneShot = m_services.clock->singleShot(ms, [self] {
        if (self) self->evaluate();
    });
}

std::optional<QString> LiveSleepPreventer::lidBlockReason() const {
    if (!m_configuration.lidClosed) return std::nullopt;
    // The status is unknown until a probe answers, and that counts as not set up.
    if (m_lid.helperStatus() != HelperStatus::installed)
        return locDirect(QStringLiteral("Wymaga jednorazowej konfiguracji poniżej."),
                         QStringLiteral("Requires the one-time setup below."));
    const qint64 floor = m_configuration.lidBatteryFloor;
    // The floor itself already pauses: with 20, a charge of 20% blocks and 21% does not. A floor
    // of 0 turns the test off, even at 0%.
    if (m_onBattery && floor > 0 && m_batteryPercent <= floor) {
        const QString p = QString::number(m_batteryPercent), f = QString::number(floor);
        return locDirect(QStringLiteral("Wstrzymane: bateria ") + p + QStringLiteral("% (próg ") + f + QStringLiteral("%)."),
                         QStringLiteral("Paused: battery ") + p + QStringLiteral("% (floor ") + f + QStringLiteral("%)."));
    }
    if (m_configuration.lidStopsOnHeat &&
        (m_thermal == ThermalState::serious || m_thermal == ThermalState::critical))
        return locDirect(QStringLiteral("Wstrzymane: komputer jest mocno nagrzany."),
                         QStringLiteral("Paused: the computer is running hot."));
    return std::nullopt;
}

QString LiveSleepPreventer::watchedAppName(const QString& desktopId) const {
    const QString name = m_services.entryName ? m_services.entryName(desktopId) : QString();
    return name.isEmpty() ? desktopId : name;
}

// ---- watched applications and the heat ---------------------------------------------------------

bool LiveSleepPreventer::needsRefreshTick() const {
    return !m_configuration.watchedApps.isEmpty() || (m_configuration.lidClosed && m_configuration.lidStopsOnHeat);
}

void LiveSleepPreventer::updateAppObservation() {
    if (needsRefreshTick()) {
        if (!m_refreshTick) armRefreshTick();
        // Connected once, since a second connection would run the slot twice per signal. Signal
        // and slot are matched as strings at run time, so refreshWatchedApps() must remain a slot
        // under that name.
        if (!m_windowEvents && m_services.windowEvents && m_services.windowEventsSignal)
            m_windowEvents = connect(m_services.windowEvents, m_services.windowEventsSignal, this,
                                     SLOT(refreshWatchedApps()));
    } else {
        m_refreshTick.reset();
        if (m_windowEvents) disconnect(m_windowEvents);
        m_windowEvents = {};
        // The heat is no longer polled from here on, so a last hot reading must not stay behind
        // and block lid mode later.
        setThermal(ThermalState::nominal);
    }
    // Needed even while the heat keeps the tick going: refreshWatchedApps() then skips the
    // applications and would leave the old names as reasons.
    if (m_configuration.watchedApps.isEmpty()) applyRunningApps({});
    if (needsRefreshTick()) refreshWatchedApps();
}

void LiveSleepPreventer::armRefreshTick() {
    QPointer<LiveSleepPreventer> self(this);
    m_refreshTick = m_services.clock->singleShot(kRefreshMs, [self] {
        if (!self) return;
        // Armed before the refresh, so that a reset of m_refreshTick during the refresh is not
        // undone by arming afterwards.
        self->armRefreshTick();
        self->refreshWatchedApps();
    });
}

void LiveSleepPreventer::refreshWatchedApps() {
    const bool wantApps = !m_configuration.watchedApps.isEmpty() && m_services.runningApps;
    const bool wantHeat = m_configuration.lidClosed && m_configuration.lidStopsOnHeat && m_services.thermal;
    if (!wantApps && !wantHeat) return;
    auto read = [apps = wantApps ? m_services.runningApps : nullptr,
                 thermal = wantHeat ? m_services.thermal : nullptr] {
        Reads r;
        if (apps) r.apps = apps();
        if (thermal) r.thermal = thermal();
        return r;
    };
    // Numbers each read so that only the latest is applied. Example: while read 7 is running, a
    // window event starts read 8; the result of 7 is then dropped, whichever finishes first.
    const quint64 generation = ++m_readGeneration;
    auto deliver = [this, generation, wantApps](const Reads& r) {
        if (generation != m_readGeneration) return;  // a newer read is on its way
        if (r.thermal) setThermal(*r.thermal);
        if (wantApps) applyRunningApps(r.apps);
    };
    if (m_services.readInline) {
        deliver(read());
        return;
    }
    auto* watcher = new QFutureWatcher<Reads>(this);
    // Connected before setFuture(), so a read that ends at once is still noticed. deleteLater() is
    // used because the watcher is emitting this very signal.
    connect(watcher, &QFutureWatcher<Reads>::finished, this, [watcher, deliver] {
        watcher->deleteLater();
        deliver(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(read));
}

void LiveSleepPreventer::setThermal(ThermalState state) {
    if (state == m_thermal) return;
    m_thermal = state;
    evaluate();
}

void LiveSleepPreventer::applyRunningApps(const QList<RunningDesktopApp>& apps) {
    const QSet<QString> watched(m_configuration.watchedApps.begin(), m_configuration.watchedApps.end());
    QStringList names;
    if (!watched.isEmpty())
        for (const RunningDesktopApp& app : apps) {
            if (!watched.contains(app.desktopId)) continue;
            const QString name = app.name.isEmpty() ? app.desktopId : app.name;
            if (!names.contains(name)) names << name;
        }
    std::sort(names.begin(), names.end());  // plain code-unit order, not the locale's
    // Sorting makes this comparison independent of window order: B, A and A, B both become A, B,
    // so no needless evaluation follows.
    if (names == m_runningWatchedApps) return;
    m_runningWatchedApps = names;
    evaluate();
}
