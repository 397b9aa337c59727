/*
 * Checks how a LiveSleepPreventer turns switches, timers, servers, applications, power and heat
 * into a list of reasons, and that list into system locks. A test changes an input, an evaluation
 * recomputes the reasons, and locks are asked for or let go to match. The reasons say what is
 * wanted and isPreventingSleep() whether the lock is held; the two differ when the system refuses
 * or has not answered yet. On the shared fake clock advance() also runs what falls due, while
 * set() moves the time alone.
 */
#include "support/FakeDefaults.h"
#include "support/FakeClock.h"
#include "support/FakePowerAssertions.h"
#include "support/ScopedLanguage.h"
#include "system/keepawake/LiveSleepPreventer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {
using R = KeepAwakeReason;

BatteryStatus battery(bool onBattery, int percent = 80) {
    BatteryStatus s;
    s.isOnBattery = onBattery;
    s.percent = percent;
    return s;
}

// Public: the step tables below act on the fixture.
class SleepPreventerTest : public ::testing::Test {
public:
    // Stores the configuration before building the preventer, which takes its settings from there.
    // An earlier preventer is destroyed only once the new one exists, so a test that needs it gone
    // first must reset it.
    LiveSleepPreventer& make(const KeepAwakeConfiguration& stored = {}) {
        stored.store(&defaults);
        LiveSleepPreventer::Services s;
        s.assertions = &assertions;
        s.defaults = &defaults;
        s.clock = clock;
        // Counts the reads, so that a test can show that none happen while nothing is watched.
        s.runningApps = [this] {
            ++appReads;
            return running;
        };
        s.thermal = [this] { return thermal; };
        s.entryName = [](const QString& id) { return id == "org.gnome.Terminal" ? QString("Terminal") : QString(); };
        // Applications are read within the call that asks for them, so the reasons are up to date
        // when it returns.
        s.readInline = true;
        preventer = std::make_unique<LiveSleepPreventer>(s);
        return *preventer;
    }
    // Lets the lid control's first check arrive and the evaluation it asks for run.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Changes a copy of the current configuration, so switches set earlier stay on, and hands it
    // over whole, which evaluates at once.
    void configure(std::function<void(KeepAwakeConfiguration&)> change) {
        KeepAwakeConfiguration c = preventer->configuration();
        change(c);
        preventer->setConfiguration(c);
    }
    void servers(bool on) {
        preventer->setServersRunning(on);
        preventer->evaluate();
    }
    bool holds(AssertionKind kind) const { return assertions.isHeld(kind); }
    // Counts from the start of the test and not from the clock's present time.
    QDateTime at(qint64 secs) const { return start.addSecs(secs); }

    ScopedLanguage language{"en"};
    FakePowerAssertions assertions;
    FakeDefaults defaults;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Must follow the clock, which it reads: members are initialised in the order of their
    // declaration.
    QDateTime start = clock->now();
    QList<RunningDesktopApp> running;
    ThermalState thermal = ThermalState::nominal;
    int appReads = 0;
    // Declared last, so that it is destroyed before the fakes its services point to.
    std::unique_ptr<LiveSleepPreventer> preventer;
};
}  // namespace

TEST_F(SleepPreventerTest, NothingHoldsWithTheDefaults) {
    auto& p = make();
    p.evaluate();
    EXPECT_TRUE(p.reasons().isEmpty());
    EXPECT_FALSE(p.isPreventingSleep());
    EXPECT_TRUE(assertions.log.calls().isEmpty());
}

TEST_F(SleepPreventerTest, ManualSwitchHoldsIdleAndOptionallyTheDisplay) {
    auto& p = make();
    p.setPreventSleep(true);
    EXPECT_EQ(p.reasons(), QList<R>{R::manual()});
    EXPECT_TRUE(p.isPreventingSleep());
    EXPECT_TRUE(holds(AssertionKind::idleSleep));
    EXPECT_FALSE(holds(AssertionKind::display));
    EXPECT_EQ(assertions.whyOf.value(AssertionKind::idleSleep), "Tolvane - keep awake");

    // A changed configuration applies to a keep-awake already running; turning the switch off then
    // drops both locks.
    configure([](auto& c) { c.keepDisplayAwake = true; });
    EXPECT_TRUE(holds(AssertionKind::display));
    p.setPreventSleep(false);
    EXPECT_FALSE(holds(AssertionKind::idleSleep));
    EXPECT_FALSE(holds(AssertionKind::display));
    EXPECT_FALSE(p.isPreventingSleep());
}

TEST_F(SleepPreventerTest, TimedKeepAwakeEndsOnItsOwn) {
    struct Case {
        int minutes;
        qint64 seconds;
    };
    // Less than a minute is raised to one, so 0 and -5 both end after 60 s.
    for (const Case c : {Case{30, 1800}, Case{0, 60}, Case{-5, 60}}) {
        clock->set(start);
        auto& p = make();
        p.keepAwake(c.minutes);
        EXPECT_EQ(p.reasons(), QList<R>{R::timer(at(c.seconds))}) << c.minutes;
        EXPECT_TRUE(p.isManual());
        // One second before the end, 1,799,000 ms for the first case; the 1,200 ms below then pass
        // the end by 200 ms.
        clock->advance(c.seconds * 1000 - 1000);
        EXPECT_TRUE(holds(AssertionKind::idleSleep));
        clock->advance(1200);  // the re-evaluation runs 0.1 s after the end
        EXPECT_FALSE(p.isManual());
        EXPECT_FALSE(p.timerEnd());
        EXPECT_TRUE(p.reasons().isEmpty());
        EXPECT_FALSE(holds(AssertionKind::idleSleep)) << c.minutes;
    }
}

// The reasons over a sequence of steps on a fake clock: each row is one step and what follows.
TEST_F(SleepPreventerTest, ReasonsAndSuppressionOverTime) {
    struct Step {
        const char* what;
        std::function<void(SleepPreventerTest&)> act;
        QList<R> expected;  // dates are filled in relative to the start below
    };
    auto& p = make();
    // The release delay is left at its default, which the dates below show to be 60 s: a stop at
    // 10 s gives a grace until 70 s.
    configure([](auto& c) { c.whileServersRun = true; });
    auto wait = [](qint64 s) { return [s](SleepPreventerTest& t) { t.clock->advance(s * 1000); }; };
    auto srv = [](bool on) { return [on](SleepPreventerTest& t) { t.servers(on); }; };
    auto sw = [](bool on) { return [on](SleepPreventerTest& t) { t.preventer->setPreventSleep(on); }; };
    // One preventer lives through all rows, so their order matters. Switching off while a
    // condition holds silences that period to its end. Switching off during a grace silences the
    // next period instead, since the current one is over. Either way the silenced period leaves no
    // grace, and the one after it counts again. The clock stands at 10 + 59 + 2 = 71 s from the
    // fourth row on, hence the later grace until 131 s.
    const QList<Step> steps = {
        {"server starts", srv(true), {R::servers()}},
        {"server stops at 10 s: grace until 70 s", [&](auto& t) { t.clock->advance(10000); t.servers(false); },
         {R::grace(at(70))}},
        {"grace still runs at 69 s", wait(59), {R::grace(at(70))}},
        {"grace ends 0.1 s after 70 s", wait(2), {}},
        {"switch on", sw(true), {R::manual()}},
        {"server beside the switch", srv(true), {R::manual(), R::servers()}},
        {"server stops: no grace while the switch is on", srv(false), {R::manual()}},
        {"server again", srv(true), {R::manual(), R::servers()}},
        {"switch off while it runs: suppressed", sw(false), {}},
        {"server stops: no grace after suppression", srv(false), {}},
        {"next server keeps awake again", srv(true), {R::servers()}},
        {"stops at 71 s: grace", srv(false), {R::grace(at(131))}},
        {"switch off during grace ends it", sw(false), {}},
        {"the next period of conditions is suppressed", srv(true), {}},
        {"its end brings no grace", srv(false), {}},
        {"the one after keeps awake", srv(true), {R::servers()}},
    };
    for (const Step& s : steps) {
        s.act(*this);
        EXPECT_EQ(p.reasons(), s.expected) << s.what;
        EXPECT_EQ(holds(AssertionKind::idleSleep), !s.expected.isEmpty()) << s.what;
        EXPECT_EQ(p.isPreventingSleep(), !s.expected.isEmpty()) << s.what;
    }
}

TEST_F(SleepPreventerTest, ConditionsFollowTheirSwitchesAndInputs) {
    auto& p = make();
    p.setAgentsWorking(true);
    p.evaluate();
    EXPECT_TRUE(p.reasons().isEmpty()) << "agents without their switch";
    configure([](auto& c) {
        c.whileAgentsWork = true;
        c.whileOnPower = true;
        c.whileServersRun = true;
        c.releaseDelaySeconds = 0;
    });
    p.updatePower(battery(false));
    servers(true);
    // The order is fixed and not that of arrival: power was reported before the servers and still
    // comes last.
    EXPECT_EQ(p.reasons(), (QList<R>{R::servers(), R::agents(), R::power()}));
    p.setAgentsWorking(false);
    servers(false);
    EXPECT_EQ(p.reasons(), QList<R>{R::power()});
    p.updatePower(battery(true));
    EXPECT_TRUE(p.reasons().isEmpty()) << "no grace with a delay of 0";
    EXPECT_FALSE(holds(AssertionKind::idleSleep));
}

TEST_F(SleepPreventerTest, PowerUpdatesEvaluateOnlyOnAChange) {
    auto& p = make();
    p.updatePower(battery(true, 50));
    p.keepAwake(1);
    // The timer ends at 60 s, but set() runs nothing, so it takes an evaluation to notice.
    clock->set(start.addSecs(600));  // past the timer's end, its re-evaluation not yet run
    p.updatePower(battery(true, 50));
    EXPECT_TRUE(p.isManual()) << "an unchanged status evaluates nothing";
    p.updatePower(battery(true, 49));  // the percentage alone is a change
    EXPECT_FALSE(p.isManual());
    EXPECT_FALSE(holds(AssertionKind::idleSleep));
}

TEST_F(SleepPreventerTest, RefusedLockIsNotReportedAsKeptAwakeAndIsAskedAgain) {
    assertions.refusing << AssertionKind::idleSleep;
    auto& p = make();
    p.setPreventSleep(true);
    EXPECT_EQ(p.reasons(), QList<R>{R::manual()});
    EXPECT_FALSE(p.isPreventingSleep());
    ASSERT_TRUE(p.assertionProblem());
    EXPECT_TRUE(p.assertionProblem()->contains("refused by the test"));
    // The problem reads in the language chosen after it came, the system's words kept as they are.
    const AppLanguage before = LocalizationManager::shared().selectedLanguage();
    // The text is put together when it is read, so what has to be kept is the system's words and
    // not a finished sentence.
    for (const auto& [language, words] : {std::pair{AppLanguage::Polish, "System odmówił blokady usypiania: refused by the test"},
                                          std::pair{AppLanguage::English,
                                                    "The system refused to keep the machine awake: refused by the test"}}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        EXPECT_EQ(p.assertionProblem(), QString::fromUtf8(words));
    }
    // The manager is shared by the whole process, so the change would otherwise reach later tests.
    LocalizationManager::shared().setSelectedLanguage(before);

    assertions.refusing.clear();
    p.evaluate();  // the next evaluation that wants the lock tries again
    EXPECT_TRUE(p.isPreventingSleep());
    EXPECT_FALSE(p.assertionProblem());

    // The preventer hears of the loss and asks again on its own, without an evaluation by the
    // test.
    assertions.lose(AssertionKind::idleSleep);  // logind restarted
    EXPECT_TRUE(holds(AssertionKind::idleSleep));
    EXPECT_TRUE(p.isPreventingSleep());
}

// What the page shows is in the log too, under the room's category, with the system's reason
// (a bug report turns the category on); a refusal of a lock let go is neither shown nor logged.
TEST_F(SleepPreventerTest, ARefusalShownIsLoggedUnderTheSystemCategory) {
    // Static because a Qt message handler is a plain function pointer, so its lambda can't
    // capture; cleared in case the test is repeated in one process.
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("tolvane.system.warning=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg) logged << QString::fromLatin1(context.category) + ": " + message;
        });
    // Puts the handler and the rules back in its destructor, since a failed ASSERT leaves the test
    // early.
    struct Restore {
        QtMessageHandler handler;
        ~Restore() {
            qInstallMessageHandler(handler);
            QLoggingCategory::setFilterRules(QString());
        }
    } restore{previous};

    // Requests now wait for answer() or for a refusal that the test emits itself.
    assertions.answerLater = true;
    KeepAwakeConfiguration config;
    config.lidClosed = true;
    auto& p = make(config);
    p.setPreventSleep(true);
    p.setPreventSleep(false);
    emit assertions.refused(AssertionKind::idleSleep, QStringLiteral("Did not receive a reply"));
    EXPECT_EQ(logged, QStringList());

    // The keep-awake lock, with its reason on the page, and the lid's, whose page says only that it failed.
    p.setPreventSleep(true);
    emit assertions.refused(AssertionKind::idleSleep, QStringLiteral("no system bus"));
    ASSERT_TRUE(p.assertionProblem());
    p.lid().start();
    settle();
    // Set before the answers are given, so the lid's waiting request is refused rather than
    // granted.
    assertions.refusing << AssertionKind::lidSwitch;
    while (assertions.answer()) {}
    ASSERT_TRUE(p.lid().lastError());
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    for (const QString& line : logged) EXPECT_TRUE(line.startsWith("tolvane.system: ")) << line.toStdString();
    EXPECT_TRUE(logged[0].contains("no system bus")) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].contains("refused by the test")) << logged[1].toStdString();
}

TEST_F(SleepPreventerTest, ALockAnsweredAfterItsReasonEndedIsLetGo) {
    assertions.answerLater = true;
    auto& p = make();
    p.setPreventSleep(true);
    EXPECT_FALSE(p.isPreventingSleep()) << "not before the system holds it";
    p.setPreventSleep(false);
    // The grant comes too late; if it were kept, the machine would stay awake with no reason to
    // show for it.
    assertions.answer();
    EXPECT_FALSE(holds(AssertionKind::idleSleep));
    p.setPreventSleep(true);
    assertions.answer();
    EXPECT_TRUE(p.isPreventingSleep());
}

// A service that sends its refusal even for a request let go (a stalled logind answering after
// keep-awake was switched off): nothing is shown for a lock no longer wanted.
TEST_F(SleepPreventerTest, ARefusalOfALockNoLongerWantedIsNotShown) {
    assertions.answerLater = true;
    auto& p = make();
    p.setPreventSleep(true);
    p.setPreventSleep(false);
    emit assertions.refused(AssertionKind::idleSleep, QStringLiteral("Did not receive a reply"));
    EXPECT_FALSE(p.assertionProblem());
    p.setPreventSleep(true);
    emit assertions.refused(AssertionKind::idleSleep, QStringLiteral("Did not receive a reply"));
    EXPECT_TRUE(p.assertionProblem()) << "still shown while keep-awake wants the lock";
}

TEST_F(SleepPreventerTest, LidBlockReasons) {
    struct Case {
        const char* what;
        bool lidClosed;
        bool allowed;
        qint64 floor;
        bool onBattery;
        int percent;
        bool stopsOnHeat;
        ThermalState heat;
        std::optional<QString> expected;
    };
    const std::optional<QString> none;
    // The floor is inclusive: with a floor of 20, a charge of 20 % pauses and 21 % doesn't. A
    // floor of 0 switches that check off, even at 3 %, and on mains the charge doesn't matter.
    // Serious heat pauses, fair heat doesn't. With the lid mode off there is no reason to give,
    // even at 5 % and critical heat.
    const Case cases[] = {
        {"lid mode off", false, true, 20, true, 5, true, ThermalState::critical, none},
        {"not allowed", true, false, 20, false, 90, true, ThermalState::nominal, QString("Requires the one-time setup below.")},
        {"at the floor", true, true, 20, true, 20, true, ThermalState::nominal, QString("Paused: battery 20% (floor 20%).")},
        {"above the floor", true, true, 20, true, 21, true, ThermalState::nominal, none},
        {"no floor", true, true, 0, true, 3, true, ThermalState::nominal, none},
        {"on mains", true, true, 20, false, 5, true, ThermalState::nominal, none},
        {"serious heat", true, true, 20, false, 90, true, ThermalState::serious, QString("Paused: the computer is running hot.")},
        {"fair heat", true, true, 20, false, 90, true, ThermalState::fair, none},
        {"heat ignored", true, true, 20, false, 90, false, ThermalState::critical, none},
    };
    for (const Case& c : cases) {
        assertions.allowed = c.allowed ? QSet<AssertionKind>{AssertionKind::lidSwitch} : QSet<AssertionKind>{};
        thermal = c.heat;
        KeepAwakeConfiguration config;
        config.lidClosed = c.lidClosed;
        config.lidBatteryFloor = c.floor;
        config.lidStopsOnHeat = c.stopsOnHeat;
        auto& p = make(config);
        p.lid().start();
        // Until the check has answered, the lid counts as not allowed, which could hide the
        // battery or heat reason a row is about.
        settle();
        p.updatePower(battery(c.onBattery, c.percent));
        p.setPreventSleep(true);
        EXPECT_EQ(p.lidBlockReason(), c.expected) << c.what;
        // Having no block reason isn't enough: the first row has none and still engages nothing,
        // so lidClosed is part of the condition.
        EXPECT_EQ(p.lid().isEngaged(), c.lidClosed && !c.expected) << c.what;
        EXPECT_EQ(holds(AssertionKind::lidSwitch), c.lidClosed && !c.expected) << c.what;
        p.setPreventSleep(false);
        EXPECT_FALSE(holds(AssertionKind::lidSwitch)) << c.what;
        preventer.reset();
    }
}

TEST_F(SleepPreventerTest, LidEngagesOnceTheCheckAllowsIt) {
    KeepAwakeConfiguration config;
    config.lidClosed = true;
    auto& p = make(config);
    p.setPreventSleep(true);
    EXPECT_EQ(p.lidBlockReason(), QString("Requires the one-time setup below.")) << "before the first check";
    EXPECT_FALSE(holds(AssertionKind::lidSwitch));
    p.lid().start();
    settle();
    // The manual switch was on all along; the check's answer alone engages the lid.
    EXPECT_TRUE(holds(AssertionKind::lidSwitch));
    EXPECT_TRUE(p.lid().isEngaged());
    EXPECT_TRUE(p.lid().sleepDisabled());
    // The stored flag follows the engaged state: true while the lid lock is held, and written back
    // as false on restoring.
    EXPECT_EQ(defaults.boolean(LiveClamshellControl::flagKey), true);
    p.lid().restoreOnTermination();
    EXPECT_FALSE(holds(AssertionKind::lidSwitch));
    EXPECT_EQ(defaults.boolean(LiveClamshellControl::flagKey), false);
}

TEST_F(SleepPreventerTest, WatchedApplicationsBecomeReasons) {
    auto& p = make();
    // Without a delay, so that no grace takes the place of applications that have gone.
    configure([](auto& c) { c.releaseDelaySeconds = 0; });
    // The repeated entry must give one reason, and "kitty", whose name is empty and which has no
    // entry, falls back on its id.
    running = {{"org.gnome.Terminal", "Terminal"}, {"org.gnome.Terminal", "Terminal"}, {"kitty", ""},
               {"blender", "blender"}, {"Zed", "Zed"}, {"", "nameless"}};
    EXPECT_EQ(appReads, 0) << "nothing is read while nothing is watched";
    configure([](auto& c) { c.watchedApps = {"org.gnome.Terminal", "kitty", "blender", "Zed", "absent"}; });
    // One per application, named by its entry (else its id), in plain code-unit order.
    EXPECT_EQ(p.runningWatchedApps(), (QStringList{"Terminal", "Zed", "blender", "kitty"}));
    EXPECT_EQ(p.reasons(), (QList<R>{R::app("Terminal"), R::app("Zed"), R::app("blender"), R::app("kitty")}));
    EXPECT_EQ(p.reasons().first().title(), "Terminal running");

    const int reads = appReads;
    running = {{"blender", "blender"}};
    // One period lets the tick run once, and the new list replaces the reasons without a call by
    // the test.
    clock->advance(LiveSleepPreventer::kRefreshMs);
    EXPECT_EQ(appReads, reads + 1);
    EXPECT_EQ(p.reasons(), QList<R>{R::app("blender")});

    configure([](auto& c) { c.watchedApps.clear(); });
    EXPECT_TRUE(p.runningWatchedApps().isEmpty());
    EXPECT_TRUE(p.reasons().isEmpty());
    const int after = appReads;
    clock->advance(10 * LiveSleepPreventer::kRefreshMs);
    EXPECT_EQ(appReads, after) << "the tick stops with the last watched application";

    EXPECT_EQ(p.watchedAppName("org.gnome.Terminal"), "Terminal");
    EXPECT_EQ(p.watchedAppName("not.installed"), "not.installed");
}

TEST_F(SleepPreventerTest, ConfigurationIsStoredOnlyWhenItChanges) {
    auto& p = make();
    const int before = defaults.writes;
    p.setConfiguration(p.configuration());
    EXPECT_EQ(defaults.writes, before);
    configure([](auto& c) { c.watchedApps = {"b", "a"}; });
    EXPECT_EQ(defaults.writes, before + 1);
    configure([](auto& c) { c.watchedApps = {"a", "b"}; });
    EXPECT_EQ(defaults.writes, before + 2) << "another order is a change";
    // Read back from the defaults, which shows that the write holds the new order and not just
    // that one took place.
    const auto stored = KeepAwakeConfiguration::load(&defaults);
    EXPECT_EQ(stored.watchedApps, (QStringList{"a", "b"}));
}

TEST_F(SleepPreventerTest, ReasonTitlesFollowTheLanguage) {
    // The real clock will do here, since only the words before the time are compared.
    const QDateTime end = QDateTime::currentDateTime().addSecs(60);
    EXPECT_EQ(R::servers().title(), "Localhost server running");
    EXPECT_TRUE(R::timer(end).title().startsWith("Until "));
    EXPECT_TRUE(R::grace(end).title().startsWith("Still until "));
    ScopedLanguage polish("pl");
    EXPECT_EQ(R::app("Zed").title(), "Działa Zed");
    EXPECT_TRUE(R::grace(end).title().startsWith("Jeszcze do "));
}
