// The interceptor's hand-over from the tap's thread to the main thread: what is delivered,
// what is dropped after a stop, a restart or while shortcuts are being recorded, and the status
// reported for each way a start can end.
#include "core/HotKeyManager.h"
#include "platform/KeyTap.h"
#include "support/FakeHotKeys.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"

#include <QCoreApplication>
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr quint32 Tab = 48, Esc = 53, Cmd = 0x100, Shift = 0x200;

class FakeKeyTap : public KeyTap {
public:
    Status answer = Status::Running;
    bool available = true;
    bool running = false;
    EventHandler handler;
    LostHandler lost;
    quint32 escapeModifiers = 0;
    bool escapeWanted = false;

    bool isAvailable() const override { return available; }
    Status start(quint32, quint32, quint32 escape, EventHandler onEvent, LostHandler onLost) override {
        ++starts;
        escapeModifiers = escape;
        handler = std::move(onEvent);
        lost = std::move(onLost);
        running = answer == Status::Running;
        return answer;
    }
    void stop() override {
        if (running) ++stops;
        running = false;
    }
    bool isRunning() const override { return running; }
    Status recheck() override {
        ++rechecks;
        running = running && recheckAnswer == Status::Running;
        return running ? Status::Running : recheckAnswer;
    }
    Status recheckAnswer = Status::Running;
    int stops = 0;
    int rechecks = 0;
    int starts = 0;
    QString windowManagerName() const override { return windowManager; }
    bool takenByWindowManager() const override { return byManager; }
    QString windowManager;
    bool byManager = false;

    // Plays events on a thread of their own, as the X backend does.
    void play(const QList<KeyTapEvent>& events) {
        std::thread([&] {
            for (const KeyTapEvent& e : events) escapeWanted = handler(e);
        }).join();
    }
};

KeyTapEvent down(quint32 key, quint32 mods) { return {KeyTapEvent::Type::KeyDown, key, mods}; }
KeyTapEvent up(quint32 key) { return {KeyTapEvent::Type::KeyUp, key, 0}; }
KeyTapEvent mods(quint32 m) { return {KeyTapEvent::Type::Modifiers, 0, m}; }

class InterceptorTest : public ::testing::Test {
protected:
    bool start() {
        return interceptor.start({Tab, Cmd}, [this] { log << "release"; }, [this] { log << "cancel"; },
                                 [this](bool backwards) { log << (backwards ? "previous" : "next"); });
    }
    static void settle() { QCoreApplication::processEvents(); }

    ScopedLanguage english{"en"};
    FakeKeyTap tap;
    bool blocked = false;
    LiveSystemShortcutInterceptor interceptor{&tap, [] { return true; }, [this] { return blocked; }};
    QStringList log;
    QList<std::pair<bool, std::optional<QString>>> statuses;

    void SetUp() override {
        interceptor.onStatusChange = [this](bool running, const std::optional<LocalizedText>& message) {
            statuses.append({running, currentText(message)});
        };
    }
};

TEST_F(InterceptorTest, DeliversStepsCancelAndOneRelease) {
    ASSERT_TRUE(start());
    EXPECT_EQ(tap.escapeModifiers, Cmd);
    tap.play({down(Tab, Cmd), up(Tab), down(Tab, Cmd | Shift), up(Tab), mods(Cmd), mods(0), mods(0)});
    EXPECT_FALSE(tap.escapeWanted);  // the gesture is over: Escape goes back to the desktop
    settle();
    EXPECT_EQ(log, (QStringList{"next", "previous", "release"}));
    log.clear();
    tap.play({down(Tab, Cmd)});
    EXPECT_TRUE(tap.escapeWanted);
    tap.play({down(Esc, Cmd), up(Esc), mods(0)});
    settle();
    EXPECT_EQ(log, (QStringList{"next", "cancel"}));
}

TEST_F(InterceptorTest, DropsWhatArrivesAfterAStopOrARestart) {
    ASSERT_TRUE(start());
    tap.play({down(Tab, Cmd)});
    interceptor.stop();
    settle();
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(start());
    const auto oldHandler = tap.handler;
    ASSERT_TRUE(start());  // a restart: the first run's events must not arrive
    std::thread([&] { oldHandler(down(Tab, Cmd)); }).join();
    settle();
    EXPECT_TRUE(log.isEmpty());
    tap.play({down(Tab, Cmd)});
    settle();
    EXPECT_EQ(log, QStringList{"next"});
}

TEST_F(InterceptorTest, DropsDecisionsWhileRecordingButStillEndsTheGesture) {
    ASSERT_TRUE(start());
    blocked = true;
    tap.play({down(Tab, Cmd), up(Tab)});
    settle();
    EXPECT_TRUE(log.isEmpty());
    blocked = false;
    tap.play({mods(0)});
    settle();
    EXPECT_EQ(log, QStringList{"release"});
}

struct StartCase {
    const char* name;
    bool available;
    KeyTap::Status answer;
    bool started;
    QString lastMessageStart;  // "" for none
};
class InterceptorStart : public InterceptorTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(InterceptorStart, ReportsWhyItDidNotStart) {
    tap.available = GetParam().available;
    tap.answer = GetParam().answer;
    EXPECT_EQ(start(), GetParam().started);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().first, GetParam().started);
    const QString message = statuses.last().second.value_or(QString());
    if (GetParam().lastMessageStart.isEmpty()) EXPECT_TRUE(message.isEmpty());
    else EXPECT_TRUE(message.startsWith(GetParam().lastMessageStart)) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, InterceptorStart,
    ::testing::Values(StartCase{"Runs", true, KeyTap::Status::Running, true, ""},
                      StartCase{"WindowManagerHoldsIt", true, KeyTap::Status::Taken, false,
                                "The key grab for Super+Tab could not start"},
                      StartCase{"GrabNotActive", true, KeyTap::Status::Unavailable, false,
                                "Shortcut interception is not active."},
                      StartCase{"NoX11Session", false, KeyTap::Status::Running, false,
                                "Taking over the desktop's shortcut needs an X11 session"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the manager's own settings bind the key, the refusal names it as it names itself; where
// only another client's grab was seen, the manager is named as an example of who may hold it.
TEST_F(InterceptorTest, ARefusalNamesTheWindowManagerOutrightOnlyWhereItIsKnownToHoldTheKey) {
    tap.answer = KeyTap::Status::Taken;
    tap.windowManager = QStringLiteral("Mutter");
    tap.byManager = true;
    EXPECT_FALSE(start());
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().second,
              QStringLiteral("The key grab for Super+Tab could not start: the window manager Mutter holds it. Free it "
                             "in the window manager's keyboard settings and refresh status."));
    tap.windowManager = QStringLiteral("i3");
    tap.byManager = false;
    EXPECT_FALSE(start());
    EXPECT_EQ(statuses.last().second,
              QStringLiteral("The key grab for Super+Tab could not start: another program, such as the window manager "
                             "i3, holds it. Free it there and refresh status."));
    ScopedLanguage polish{"pl"};
    EXPECT_EQ(LiveSystemShortcutInterceptor::couldNotStartText({Tab, Cmd}, QStringLiteral("Mutter"), true).current(),
              QString::fromUtf8("Nie udało się przechwycić Super+Tab: menedżer okien Mutter trzyma ten skrót. Zwolnij "
                                "go w ustawieniach klawiatury menedżera okien i odśwież status."));
    EXPECT_EQ(LiveSystemShortcutInterceptor::couldNotStartText({Tab, Cmd}, QStringLiteral("i3")).current(),
              QString::fromUtf8("Nie udało się przechwycić Super+Tab: trzyma go inny program, na przykład menedżer "
                                "okien i3. Zwolnij go tam i odśwież status."));
}

// A look again at the running take-over keeps the run: the same handler goes on delivering and
// nothing is stopped. Another shortcut is no look; a look that finds the key taken ends the run,
// says why, and drops what the tap still sends.
TEST_F(InterceptorTest, ALookAgainKeepsTheRunOrEndsItSayingWhy) {
    ASSERT_TRUE(start());
    EXPECT_EQ(interceptor.recheck({Tab, Cmd | Shift}), std::nullopt);
    EXPECT_EQ(tap.rechecks, 0);
    EXPECT_EQ(interceptor.recheck({Tab, Cmd}), true);
    EXPECT_EQ(tap.stops, 0);
    tap.play({down(Tab, Cmd)});
    settle();
    EXPECT_EQ(log, QStringList{"next"});
    tap.recheckAnswer = KeyTap::Status::Taken;
    tap.windowManager = QStringLiteral("Mutter");
    tap.byManager = true;
    EXPECT_EQ(interceptor.recheck({Tab, Cmd}), false);
    EXPECT_FALSE(interceptor.isRunning());
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_FALSE(statuses.last().first);
    EXPECT_TRUE(
        statuses.last().second.value_or(QString()).startsWith("The key grab for Super+Tab could not start: the "
                                                              "window manager Mutter holds it."));
    tap.play({down(Tab, Cmd)});
    settle();
    EXPECT_EQ(log, QStringList{"next"});
    EXPECT_EQ(interceptor.recheck({Tab, Cmd}), std::nullopt);
}

TEST_F(InterceptorTest, LostConnectionReportsDisabled) {
    ASSERT_TRUE(start());
    tap.running = false;
    std::thread([&] { tap.lost(); }).join();
    settle();
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(),
              (std::pair<bool, std::optional<QString>>{false, LiveSystemShortcutInterceptor::disabledText().current()}));
    EXPECT_FALSE(interceptor.isRunning());
}

// The take-over shares the hot keys' memory of combinations another client holds: one found
// held (by the manager, or by a client the manager's settings do not name) is not tried again at
// the next start, which a keymap change brings while the holder may have let go for a moment,
// and says why as the first refusal did. Once the user asks to look again it is tried.
TEST_F(InterceptorTest, ACombinationFoundHeldIsNotTriedAgainUntilTheUserAsks) {
    for (const bool byManager : {false, true}) {
        SCOPED_TRACE(byManager ? "kept by the manager" : "held by another client");
        FakeHotKeys service;
        HotKeyManager keys{&service};
        interceptor.heldCombinations = &keys;
        tap.answer = KeyTap::Status::Taken;
        tap.byManager = byManager;
        tap.windowManager = QStringLiteral("Xfwm4");
        const int before = tap.starts;
        ASSERT_FALSE(start());
        const std::optional<QString> refusal = statuses.last().second;
        ASSERT_TRUE(refusal);
        EXPECT_EQ(keys.heldElsewhere({Tab, Cmd}),
                  byManager ? qint32(HotKeys::KeptByWindowManager) : qint32(HotKeys::AlreadyTaken));
        // The holder lets go for a moment, in every group: nothing is grabbed.
        tap.answer = KeyTap::Status::Running;
        for (int group : {0, 1}) {
            service.group = group;
            EXPECT_FALSE(start());
            EXPECT_EQ(statuses.last().second, refusal);
        }
        EXPECT_EQ(tap.starts, before + 1);
        EXPECT_FALSE(interceptor.isRunning());
        // The user asks to look again.
        keys.reloadWindowManagerSettings();
        EXPECT_TRUE(start());
        EXPECT_EQ(tap.starts, before + 2);
        EXPECT_FALSE(keys.heldElsewhere({Tab, Cmd}));
        interceptor.stop();
        // A look that finds the running take-over taken remembers it too.
        ASSERT_TRUE(start());
        tap.recheckAnswer = KeyTap::Status::Taken;
        EXPECT_EQ(interceptor.recheck({Tab, Cmd}), false);
        EXPECT_TRUE(keys.heldElsewhere({Tab, Cmd}));
        tap.recheckAnswer = KeyTap::Status::Running;
        interceptor.heldCombinations = nullptr;
    }
}

}  // namespace
