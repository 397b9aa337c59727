// The monitor's runs, reading jobs, configuration and account rules, quota filing and
// announcements, on a fake clock, fake file events and in-memory services.
#include "core/DisplayFormat.h"
#include "agents/AgentMonitorFixture.h"
#include "support/ScopedLanguage.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace AgentMonitorLines;

namespace {

class Monitor : public ::testing::Test, public AgentMonitorFixture {
protected:
    // Titles and details are compared as text, so every test starts in English.
    ScopedLanguage language{"en"};

    // A copy: changes to it take effect only through setConfiguration. The monitor must have been
    // made first.
    AIAgentConfiguration config() const { return monitor->configuration(); }

    // A Claude turn of `seconds`: prompt now, reply `seconds` later, then the quiet check.
    void runTurn(const QString& file, int seconds, const QString& id) {
        const QDateTime start = clock->now();
        // append returns the path it wrote, which is then reported as changed, just as a file
        // watch would do.
        events->report({append(file, prompt(start))});
        ASSERT_TRUE(settle());
        clock->advance(qint64(seconds) * 1000);
        events->report({append(file, reply(start.addSecs(seconds), id))});
        ASSERT_TRUE(settle());
        QList<qint64> delays = clock->pendingDelays();
        // The folder timer runs only where names cannot be watched, and it has nothing to do with
        // the turn.
        delays.removeAll(LiveAIAgentMonitor::kFolderCheckMs);
        // Exactly one timer may remain: the turn counts as over 3000 ms after the reply, and the
        // check comes 250 ms later.
        ASSERT_EQ(delays, QList<qint64>{3250});
        // The turn finishes here. Its duration still runs from prompt to reply, without this wait.
        clock->advance(3250);
        ASSERT_TRUE(settle());
    }
};

TEST_F(Monitor, StartTwiceIsOneRunAndStopThenStartIsANewOne) {
    mkdir(".claude/projects");
    auto& m = make();
    m.start();
    const qint64 first = m.generation();
    m.start();
    // The generation numbers the runs, so an unchanged number means the second start did nothing.
    EXPECT_EQ(m.generation(), first);
    EXPECT_EQ(events->activeCount(), 1);
    EXPECT_EQ(events->watches.first()->folders, QStringList{home + "/.claude/projects"});
    EXPECT_EQ(events->watches.first()->latencyMs, 500);
    ASSERT_TRUE(settle());

    m.stop();
    EXPECT_FALSE(m.started());
    EXPECT_EQ(events->activeCount(), 0);
    EXPECT_FALSE(m.hasQuietCheck());
    m.start();
    // Stopping raises the number as well as starting, so work begun before the stop can never
    // match the new run.
    EXPECT_GT(m.generation(), first + 1);
    EXPECT_EQ(events->activeCount(), 1);
}

// A log is present and the monitor is started, yet the switch keeps the snapshot, the account
// lists, the watches and the quotas empty.
TEST_F(Monitor, DisabledPublishesNothingAndFetchesNothing) {
    mkdir(".claude/projects");
    append(".claude/projects/p/s.jsonl", prompt(clock->now()));
    auto& m = make(false);
    m.start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(m.snapshot(), AgentUsageSnapshot{});
    EXPECT_TRUE(m.menuAccounts().isEmpty());
    EXPECT_TRUE(m.switcherAccounts().isEmpty());
    EXPECT_EQ(events->activeCount(), 0);
    m.refreshQuotasIfNeeded();
    // The argument forces a refresh past the throttle; even so, nothing is fetched while the
    // monitor is disabled.
    m.refreshGeminiQuota(true);
    m.refreshNow();
    EXPECT_TRUE(fetchedDirs.isEmpty());
    // The installed kinds are still known, for the settings page.
    EXPECT_EQ(m.installedKinds(), QSet<AIAgentKind>{AIAgentKind::Claude});
}

TEST_F(Monitor, OnlyChangesOfWhatIsWatchedRestart) {
    mkdir(".claude/projects");
    auto& m = make();
    m.start();
    ASSERT_TRUE(settle());
    const qint64 g = m.generation();
    const int writes = defaults.writes;

    auto c = config();
    // The banner has no bearing on which folders are read, so the change is saved without a new
    // run.
    c.showBanner = false;
    m.setConfiguration(c);
    EXPECT_EQ(m.generation(), g);
    EXPECT_EQ(defaults.writes, writes + 1);
    EXPECT_EQ(AIAgentConfiguration::load(defaults), c);

    m.setConfiguration(c);  // equal: nothing
    EXPECT_EQ(defaults.writes, writes + 1);

    c.codexEnabled = false;
    m.setConfiguration(c);
    // Turning an agent off changes what is watched: one new run, already scanning when
    // setConfiguration returns, with the old watch replaced and not added to.
    EXPECT_EQ(m.generation(), g + 1);
    EXPECT_TRUE(m.isScanning());
    EXPECT_EQ(events->activeCount(), 1);
    ASSERT_TRUE(settle());
}

TEST_F(Monitor, TurnsShorterThanTheMinimumAreNotAnnounced) {
    struct Case {
        int seconds;
        int minimum;
        int notifications;
    };
    // The minimum is inclusive: 19 of 20 seconds is too short, 20 is enough. A minimum below zero
    // lets a turn of one second through.
    const Case cases[] = {{19, 20, 0}, {20, 20, 1}, {1, -5, 1}};
    // Gives each pass its own log file and message id, since the home folder is shared by all of
    // them.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        mkdir(".claude/projects/p");
        // The fake services outlive the monitor, so what the previous pass delivered has to be
        // cleared.
        notifications.delivered.clear();
        auto& m = make();
        auto cfg = m.configuration();
        cfg.minimumTaskSeconds = c.minimum;
        cfg.showBanner = false;
        m.setConfiguration(cfg);
        m.start();
        ASSERT_TRUE(settle());
        runTurn(QString(".claude/projects/p/s%1.jsonl").arg(n), c.seconds, QString::number(n));
        ++n;
        EXPECT_EQ(notifications.delivered.size(), c.notifications);
        // A turn that is too short is not remembered as the last finished one either.
        EXPECT_EQ(m.announcer().lastFinished().has_value(), c.notifications == 1);
        if (c.notifications) {
            EXPECT_EQ(m.announcer().lastFinished()->duration, c.seconds);
        }
        monitor.reset();
    }
}

TEST_F(Monitor, PathsReportedDuringTheInitialScanAreReadRightAfterIt) {
    mkdir(".claude/projects/p");
    auto& m = make();
    // Holds back the store's work so that the initial scan stays under way until the gate is
    // released. It has to be in place before start.
    auto gate = holdStore();
    m.start();
    EXPECT_TRUE(m.isScanning());
    const QString file = append(".claude/projects/p/s.jsonl", prompt(clock->now()));
    events->report({file});
    // Lets the report reach the monitor while the scan is still held, which is the case under
    // test.
    QCoreApplication::processEvents();
    gate->release();
    ASSERT_TRUE(settle());
    // One session, although both the scan and the kept path may read the file. A prompt with no
    // reply leaves it working.
    ASSERT_EQ(m.snapshot().sessions.size(), 1);
    EXPECT_TRUE(m.snapshot().sessions.first().isWorking);
}

TEST_F(Monitor, ARestartWhileAnIngestIsUnderWayDropsItsTurns) {
    mkdir(".claude/projects/p");
    auto& m = make();
    m.start();
    ASSERT_TRUE(settle());
    // A whole turn, already past its deadline, in one batch: the ingest itself finishes it.
    const QDateTime t = clock->now();
    // The reply is 30 seconds old and the quiet time 3 seconds, so the deadline passed 27 seconds
    // ago and no timer is needed to end the turn.
    append(".claude/projects/p/s.jsonl", prompt(t.addSecs(-60)) + reply(t.addSecs(-30), "1"));
    auto gate = holdStore();
    events->report({home + "/.claude/projects/p/s.jsonl"});
    QCoreApplication::processEvents();
    // Without this the restart could come before or after the ingest, and the test would pass
    // without proving anything.
    ASSERT_TRUE(m.isReading());
    auto c = config();
    c.codexEnabled = false;
    m.setConfiguration(c);  // restart while the ingest waits
    gate->release();
    ASSERT_TRUE(settle());
    // The held ingest belongs to the earlier generation, so its turn is dropped. The new run's
    // initial scan finds the same turn in the log, and that is not announced either.
    EXPECT_TRUE(notifications.delivered.isEmpty());
    EXPECT_FALSE(m.announcer().lastFinished());

    // Without the restart the same kind of batch is announced.
    append(".claude/projects/p/t.jsonl", prompt(t.addSecs(-60)) + reply(t.addSecs(-30), "2"));
    events->report({home + "/.claude/projects/p/t.jsonl"});
    ASSERT_TRUE(settle());
    // Only the second file's turn: the first is not made up for later.
    EXPECT_EQ(notifications.delivered.size(), 1);
}

// The delay is the time to the deadline plus 250 ms, and at least 500. A deadline 250 ms away
// gives exactly 500, and one 60 seconds past would be negative, so the floor applies.
TEST(MonitorQuietCheck, FiresAQuarterSecondAfterTheDeadlineButNotWithinHalfASecond) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    EXPECT_EQ(LiveAIAgentMonitor::quietCheckDelayMs(now, now.addSecs(10)), 10250);
    EXPECT_EQ(LiveAIAgentMonitor::quietCheckDelayMs(now, now.addMSecs(250)), 500);
    EXPECT_EQ(LiveAIAgentMonitor::quietCheckDelayMs(now, now.addSecs(-60)), 500);
}

TEST_F(Monitor, QuotaRefreshesFollowTheirThrottleAndWaitForTheScan) {
    mkdir(".claude/projects");
    auto& m = make();
    auto gate = holdStore();
    m.start();
    m.refreshQuotasIfNeeded();  // during the initial scan: nothing
    EXPECT_TRUE(fetchedDirs.isEmpty());
    gate->release();
    ASSERT_TRUE(settle());
    ASSERT_EQ(fetchedDirs.size(), 1);  // forced at the end of the scan

    // The fake clock has not moved since the forced fetch, so both throttled calls are turned
    // away.
    m.refreshGeminiQuota(false);
    m.refreshQuotasIfNeeded();
    EXPECT_EQ(fetchedDirs.size(), 1);
    // An explicit refresh ignores the throttle.
    m.refreshNow();
    EXPECT_EQ(fetchedDirs.size(), 2);
    // After 30 seconds the throttled call goes through again.
    clock->advance(30'000);
    m.refreshGeminiQuota(false);
    EXPECT_EQ(fetchedDirs.size(), 3);
    ASSERT_TRUE(settle());

    auto c = config();
    c.geminiEnabled = false;
    m.setConfiguration(c);
    ASSERT_TRUE(settle());
    // With Gemini off, neither the end of the new run's scan nor an explicit refresh fetches, so
    // the count stays at 3.
    m.refreshNow();
    EXPECT_EQ(fetchedDirs.size(), 3);
}

TEST_F(Monitor, QuotaResultsAreFiledUnderTheirAccountAndNewFoldersRestart) {
    // This file is enough for the default Gemini folder to count as an account.
    append(".gemini/antigravity/conversation_summaries.db", "");
    mkdir("g2");
    mkdir("g1");
    GeminiQuotaReader::Result result;
    result.plan = "Pro";
    result.email = "me@example.com";
    AgentRateLimit limit;
    limit.id = "Alpha|";
    limit.usedPercent = 60;
    limit.observedAt = clock->now();
    limit.label = "Alpha";
    result.limits = {limit};
    fetchAnswer.results.insert(home + "/.gemini", result);
    fetchAnswer.results.insert(home + "/elsewhere", result);  // no such account: ignored
    // Given in reverse order, because the folders are expected back sorted.
    fetchAnswer.discovered = {home + "/g2", home + "/g1"};

    auto& m = make();
    m.start();
    // Taken before any event runs, so it is still the number of the first run.
    const qint64 g = m.generation();
    ASSERT_TRUE(settle());
    EXPECT_EQ(m.discoveredGeminiDirs(), (QStringList{home + "/g1", home + "/g2"}));
    EXPECT_EQ(defaults.value("AIAgents.discoveredGeminiDirs"),
              QJsonValue(QJsonArray{home + "/g1", home + "/g2"}));
    EXPECT_GT(m.generation(), g);  // restarted with the new folders
    // The restart caused by the new folders ends with a scan and a forced fetch of its own.
    // Checked with ASSERT because the second list is read below.
    ASSERT_GE(fetchedDirs.size(), 2);
    EXPECT_EQ(fetchedDirs.first(), QStringList{home + "/.gemini"});
    // The expected list holds each found folder twice, after the default one.
    EXPECT_EQ(fetchedDirs[1], (QStringList{home + "/.gemini", home + "/g1", home + "/g2", home + "/g1", home + "/g2"}));

    // A copy, so that the iterators below stay valid whatever the monitor does with its snapshot.
    const auto accounts = m.snapshot().accounts;
    const auto it = std::find_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.id == "gemini:default"; });
    ASSERT_NE(it, accounts.end());
    EXPECT_EQ(it->plan, "Pro");
    EXPECT_EQ(it->detail, "me@example.com");
    EXPECT_EQ(it->limits, QList<AgentRateLimit>{limit});

    // A new monitor starts with the stored folders.
    monitor.reset();
    // With an empty answer the folders can come only from the stored settings. The new monitor has
    // them as soon as it is made, before any start.
    fetchAnswer = {};
    auto& again = make();
    EXPECT_EQ(again.discoveredGeminiDirs(), (QStringList{home + "/g1", home + "/g2"}));
}

TEST_F(Monitor, AccountOperations) {
    mkdir(".claude/projects");
    // Found by the monitor itself, unlike the extra folder below, which has to be added by hand.
    // The difference decides what removing an account does.
    mkdir(".codex-work/sessions");
    mkdir("extra/sessions");
    QFile::link(home + "/extra", home + "/extra-link");
    auto& m = make();
    m.start();
    ASSERT_TRUE(settle());

    // Hiding an already hidden id saves twice, restarts twice and keeps it once, at the end.
    m.setAccount("x", false);
    m.setAccount("claude:default", false);
    const int writes = defaults.writes;
    const qint64 g = m.generation();
    m.setAccount("x", false);
    // The id moves to the end: x was first, and hiding it again puts it behind claude:default.
    EXPECT_EQ(config().hiddenAccounts, (QStringList{"claude:default", "x"}));
    EXPECT_EQ(defaults.writes, writes + 2);
    EXPECT_EQ(m.generation(), g + 2);
    m.setAccount("x", true);
    EXPECT_EQ(config().hiddenAccounts, QStringList{"claude:default"});

    // Added through a link: the resolved folder, once.
    EXPECT_FALSE(m.addAccount(AIAgentKind::Claude, home + "/extra-link"));
    // The folder holds sessions, which makes it acceptable for Codex, while the same path was just
    // refused for Claude.
    EXPECT_TRUE(m.addAccount(AIAgentKind::Codex, home + "/extra-link"));
    // The same folder by its real path is accepted again but not stored a second time.
    EXPECT_TRUE(m.addAccount(AIAgentKind::Codex, home + "/extra"));
    EXPECT_EQ(config().extraAccounts, (QList<AgentAccountConfig>{{AIAgentKind::Codex, home + "/extra"}}));

    auto find = [&](const QString& id) {
        for (const auto& a : m.allAccounts())
            if (a.id == id) return a;
        // An unknown id marks the test as failed and returns an empty account, so the remaining
        // lines still run.
        ADD_FAILURE() << id.toStdString();
        return AgentAccount{};
    };
    // Each added account started a new run; the lists are read after those have finished.
    ASSERT_TRUE(settle());
    const auto before = config();
    m.removeAccount(find("claude:default"));  // default, not added: nothing
    EXPECT_EQ(config(), before);
    m.removeAccount(find("codex:" + home + "/extra"));  // added: removed, not hidden
    EXPECT_TRUE(config().extraAccounts.isEmpty());
    EXPECT_FALSE(config().hiddenAccounts.contains("codex:" + home + "/extra"));
    // The folder is still on disk and would be found again at the next scan, so removing this
    // account has to hide it.
    m.removeAccount(find("codex:" + home + "/.codex-work"));  // found on its own: hidden
    EXPECT_EQ(config().hiddenAccounts.last(), "codex:" + home + "/.codex-work");
    ASSERT_TRUE(settle());
}

TEST_F(Monitor, AnnouncementsFollowTheSwitches) {
    struct Case {
        bool notify, sound, banner;
        int notifications, sounds;
        bool bannerShown;
        bool notificationSound;
    };
    // At most one sound per turn. When a notification is sent it carries the sound, so none is
    // played here; with notifications off the sound is played directly.
    const Case cases[] = {
        {true, true, true, 1, 0, true, true},
        {true, false, false, 1, 0, false, false},
        {false, true, true, 0, 1, true, false},
        {false, false, false, 0, 0, false, false},
    };
    AgentFinishedTurn turn;
    turn.kind = AIAgentKind::Codex;
    turn.project = "api";
    turn.duration = 252;
    turn.tokens = 18400;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1%2%3").arg(c.notify).arg(c.sound).arg(c.banner).toStdString());
        notifications.delivered.clear();
        sounds = 0;
        // The monitor is disabled, but the announcer is called directly and goes by its own three
        // switches alone.
        auto& m = make(false);
        auto cfg = m.configuration();
        cfg.notifyOnFinish = c.notify;
        cfg.playSound = c.sound;
        cfg.showBanner = c.banner;
        m.setConfiguration(cfg);
        m.announcer().announce(turn);
        // Remembered in every case, even with all switches off.
        EXPECT_EQ(m.announcer().lastFinished(), turn);
        EXPECT_EQ(sounds, c.sounds);
        ASSERT_EQ(notifications.delivered.size(), c.notifications);
        EXPECT_EQ(m.announcer().banner().has_value(), c.bannerShown);
        // The expected text puts project, duration and tokens in that order, with a middle dot
        // between them.
        const QString detail = "api \u00B7 " + DisplayFormat::duration(252) + " \u00B7 " + DisplayFormat::tokens(18400) + " tokens";
        if (c.notifications) {
            const auto& n = notifications.delivered.first();
            EXPECT_EQ(n.title, "Codex finished");
            EXPECT_EQ(n.body, detail);
            EXPECT_EQ(n.threadIdentifier, "tolvane.ai-agents");
            EXPECT_EQ(n.playsSound, c.notificationSound);
            // The identifier ends in an upper-case UUID, which keeps one notification from
            // replacing another.
            EXPECT_TRUE(QRegularExpression("^tolvane\\.ai-agent\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                            .match(n.identifier)
                            .hasMatch())
                << n.identifier.toStdString();
            EXPECT_TRUE(n.categoryIdentifier.isEmpty());
        }
        if (c.bannerShown) {
            EXPECT_EQ(m.announcer().banner()->title, "Codex finished");
            EXPECT_EQ(m.announcer().banner()->text, detail);
            // The banner lasts exactly 6000 ms: still there at 5999, gone one millisecond later.
            clock->advance(5999);
            QCoreApplication::processEvents();
            EXPECT_TRUE(m.announcer().banner().has_value());
            clock->advance(1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(m.announcer().banner().has_value());
        }
        monitor.reset();
    }
}

TEST_F(Monitor, TitlesAndDetails) {
    AgentFinishedTurn named;
    named.kind = AIAgentKind::Claude;
    // An account name takes the place of the agent's own name in the title.
    named.accountName = "Claude Code \u00B7 work";
    named.duration = 45;
    auto& m = make(false);
    auto cfg = m.configuration();
    cfg.showBanner = false;
    m.setConfiguration(cfg);
    m.announcer().announce(named);
    ASSERT_EQ(notifications.delivered.size(), 1);
    EXPECT_EQ(notifications.delivered.first().title, QString("Claude Code \u00B7 work finished"));
    EXPECT_EQ(notifications.delivered.first().body, DisplayFormat::duration(45));  // no separator at all
    {
        // Polish applies only until the end of this block; the monitor made earlier follows the
        // switch at once.
        ScopedLanguage polish("pl");
        m.announcer().announce(named);
        EXPECT_EQ(notifications.delivered.last().title, QString("Claude Code \u00B7 work skończył pracę"));
        named.tokens = 950;
        // The project is still empty and is left out with its separator, so duration and tokens
        // stand alone.
        EXPECT_EQ(AgentTurnAnnouncer::detail(named), DisplayFormat::duration(45) + " \u00B7 950 tokenów");
    }
}

// The first banner would end at 6 seconds. The second comes at 3 and runs to 9, so it must survive
// the first one's end and then go on its own time.
TEST_F(Monitor, ASecondBannerReplacesTheFirstAndRestartsItsTime) {
    auto& m = make(false);
    auto cfg = m.configuration();
    cfg.notifyOnFinish = false;
    m.setConfiguration(cfg);
    AgentFinishedTurn a, b;
    a.project = "one";
    b.project = "two";
    m.announcer().announce(a);
    clock->advance(3000);
    m.announcer().announce(b);
    clock->advance(3000);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m.announcer().banner().has_value());
    // The text begins with the project, which tells the two banners apart.
    EXPECT_TRUE(m.announcer().banner()->text.startsWith("two"));
    clock->advance(3000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.announcer().banner().has_value());
}

TEST_F(Monitor, PreviewShowsTheBannerAlwaysAndPlaysOnlyWhenAsked) {
    for (bool sound : {false, true}) {
        auto& m = make(false);
        auto cfg = m.configuration();
        // The banner is switched off on purpose: the preview has to show it anyway, while the
        // sound still follows its switch.
        cfg.showBanner = false;
        cfg.playSound = sound;
        m.setConfiguration(cfg);
        sounds = 0;
        m.previewAnnouncement();
        ASSERT_TRUE(m.announcer().banner().has_value());
        EXPECT_EQ(m.announcer().banner()->title, "Claude Code finished");
        EXPECT_EQ(m.announcer().banner()->text,
                  "Tolvane \u00B7 " + DisplayFormat::duration(252) + " \u00B7 " + DisplayFormat::tokens(18400) + " tokens");
        EXPECT_EQ(sounds, sound ? 1 : 0);
        EXPECT_TRUE(notifications.delivered.isEmpty());
        // The sample turn is not a real one, so it must not be kept as the last finished.
        EXPECT_FALSE(m.announcer().lastFinished());
        monitor.reset();
    }
}

}  // namespace

TEST_F(Monitor, ARefusedNotificationPlaysItsSoundHere) {
    struct Case { bool accepted, sound; int sounds; };
    // The announcer plays the sound itself only if the notification that should have carried it
    // was refused, and then only if sounds are on.
    const Case cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}};
    AgentFinishedTurn turn;
    turn.kind = AIAgentKind::Codex;
    turn.duration = 30;
    // Returns a reference to the monitor the fixture owns, valid until that monitor is reset.
    auto configured = [&](bool sound) -> LiveAIAgentMonitor& {
        auto& m = make(false);
        auto cfg = m.configuration();
        cfg.notifyOnFinish = true;
        cfg.playSound = sound;
        cfg.showBanner = false;
        m.setConfiguration(cfg);
        return m;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1%2").arg(c.accepted).arg(c.sound).toStdString());
        sounds = 0;
        notifications.delivered.clear();
        notifications.acceptsDeliveries = c.accepted;
        configured(c.sound).announcer().announce(turn);
        // The fake records a delivery even when it refuses it, so the count is 1 in all three
        // cases.
        EXPECT_EQ(notifications.delivered.size(), 1);
        EXPECT_EQ(sounds, c.sounds);
        monitor.reset();
    }

    // A refusal that comes later counts too, once; another sender's refusal does not.
    sounds = 0;
    // From here the fake gives no answer of its own; the outcome arrives only through the signals
    // emitted below.
    notifications.answersAtOnce = false;
    configured(true).announcer().announce(turn);
    EXPECT_EQ(sounds, 0);
    // Answers are matched by identifier, so a refusal of somebody else's notification stays
    // silent.
    emit notifications.deliveryFinished("someone-else", false);
    EXPECT_EQ(sounds, 0);
    emit notifications.deliveryFinished(notifications.delivered.last().identifier, false);
    // The same refusal twice: the first one settles the matter, and the second must not play the
    // sound again.
    emit notifications.deliveryFinished(notifications.delivered.last().identifier, false);
    EXPECT_EQ(sounds, 1);
}

// Log folders that appear, go or are made again start a new run: where the folders deciding
// the accounts can be watched, when a name changes in one of them (and nothing looks in
// between); where they cannot, at the next look of a timer.
TEST_F(Monitor, AgentLogFoldersThatAppearLaterAreReadAndWatched) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "names watched" : "looked at now and then");
        QDir(home + "/.claude").removeRecursively();
        // A new fake for each pass, set before the monitor is made. Refusing to watch names pushes
        // the monitor onto its timer.
        events = std::make_shared<FakeFileEvents>();
        events->refuseNames = !watched;
        append(".claude.json", "{}");  // installed, never run: no log folder yet
        auto& m = make();
        m.start();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(m.snapshot().week.isEmpty());
        EXPECT_FALSE(m.isWatching());
        // Exactly one of the two ways is in use: the timer waits only where names cannot be
        // watched.
        EXPECT_EQ(clock->pendingDelays().contains(LiveAIAgentMonitor::kFolderCheckMs), !watched);
        if (watched) {
            ASSERT_TRUE(events->namesWatch());
            EXPECT_TRUE(events->namesWatch()->folders.contains(home));  // where ~/.claude will appear
            EXPECT_EQ(events->namesWatch()->latencyMs, LiveAIAgentMonitor::kFolderWatchLatencyMs);
        }

        const QString root = home + "/.claude/projects";
        // Searches from the newest watch back, because ended ones stay in the list, and skips the
        // watch that is only for names. Gives nullptr when no logs are watched.
        auto logWatch = [&]() -> std::shared_ptr<FakeFileEvents::Watch> {
            for (auto it = events->watches.rbegin(); it != events->watches.rend(); ++it)
                if ((*it)->active && !(*it)->namesOnly) return *it;
            return nullptr;
        };
        // The next look at the folders, until it is answered (a new run, or, unchanged, the watch
        // or the next look in place) and the run has settled.
        auto lookAtFolders = [&](bool restarts) {
            // Read before the trigger, so that a restart can be told by the changed number.
            const qint64 g = m.generation();
            if (watched) events->reportNames({home + "/.claude"});
            else clock->advance(LiveAIAgentMonitor::kFolderCheckMs);
            // An unchanged look leaves the generation as it was, so there the end is seen by
            // settling or by the timer being set again.
            const bool answered = waitUntil([&] {
                if (restarts) return m.generation() != g;
                return watched ? settle() : clock->pendingDelays().contains(LiveAIAgentMonitor::kFolderCheckMs);
            });
            // Exactly one new run or none, and afterwards the same way of noticing changes is in
            // place for the next look.
            return answered && settle() && m.generation() == (restarts ? g + 1 : g) &&
                   clock->pendingDelays().contains(LiveAIAgentMonitor::kFolderCheckMs) == !watched &&
                   (events->namesWatch() != nullptr) == watched;
        };
        const QDateTime t = clock->now();
        append(".claude/projects/p/s.jsonl", prompt(t.addSecs(-20)) + reply(t.addSecs(-10), "1"));
        ASSERT_TRUE(lookAtFolders(true));
        // The reply helper adds 5 to the token count it is given: 1000 by default makes 1005, and
        // the 2000 further down makes 2005.
        EXPECT_EQ(m.snapshot().week.value(AIAgentKind::Claude).sum(), 1005);
        ASSERT_TRUE(m.isWatching());
        EXPECT_TRUE(logWatch() && logWatch()->folders.contains(root));
        if (watched) {
            // Now that ~/.claude exists its own names matter as well, since projects can vanish
            // from it.
            EXPECT_TRUE(events->namesWatch()->folders.contains(home + "/.claude"));
        }

        // Removed and made again: the old watch cannot see the new folder; a new one does.
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(lookAtFolders(true));
        EXPECT_FALSE(m.isWatching());
        EXPECT_TRUE(m.snapshot().week.isEmpty());  // its logs are gone
        append(".claude/projects/q/t.jsonl", reply(t, "2", 2000));
        ASSERT_TRUE(lookAtFolders(true));
        // Only the new log counts; a leftover from the removed folder would make this 3010.
        EXPECT_EQ(m.snapshot().week.value(AIAgentKind::Claude).sum(), 2005);
        ASSERT_TRUE(m.isWatching());
        EXPECT_TRUE(logWatch() && logWatch()->folders.contains(root));
        const int watches = int(events->watches.size());

        // Nothing changed: no new run, no new watch.
        ASSERT_TRUE(lookAtFolders(false));
        // A second look, to show that looking goes on after one that found nothing.
        ASSERT_TRUE(lookAtFolders(false));
        EXPECT_EQ(events->watches.size(), watches);
        monitor.reset();
    }
}
