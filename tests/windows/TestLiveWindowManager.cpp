// The window manager over fakes: shortcut registration and cycling, 16:9, the companion
// request, loading and storing, and drag-to-edge snapping.
#include "core/HotKeyManager.h"
#include "support/ApplicationKeyPrinter.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakePointerWatch.h"
#include "support/FakeScreens.h"
#include "support/FakeWindowServer.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "windows/SnapWindowSearch.h"
#include "windows/layouts/FrameFit.h"
#include "windows/layouts/LiveWindowManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kCtrlAlt = 0x1800;
constexpr qint32 kOwnPid = 999;
constexpr quint64 kEditor = 11;
constexpr quint64 kTerminal = 21;
constexpr quint64 kOwnWindow = 91;
const QRect kFrame(0, 0, 1440, 900);
const QRect kVisible(0, 25, 1440, 875);

struct FakePreview : SnapPreview {
    std::optional<QRect>* shown;
    explicit FakePreview(std::optional<QRect>* s) : shown(s) {}
    void showAt(const QRect& frame) override { *shown = frame; }
    void hide() override { shown->reset(); }
};

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        screens.list = {{kFrame, kVisible}};
        WindowFacts editor = FakeWindowServer::window(kEditor, 100, "Editor");
        editor.frame = QRect(100, 100, 800, 600);
        WindowFacts terminal = FakeWindowServer::window(kTerminal, 200, "Terminal");
        terminal.frame = QRect(300, 200, 700, 500);
        WindowFacts own = FakeWindowServer::window(kOwnWindow, kOwnPid, "Tolvane");
        server.list = {editor, terminal, own};
        server.active = kEditor;
    }

    LiveWindowManager& manager() {
        if (!m_manager) {
            LiveWindowManager::Services services;
            services.defaults = &defaults;
            services.windows = &server;
            services.screens = &screens;
            services.hotKeys = &hotKeyManager;
            services.pointer = &pointer;
            services.makePreview = [this] { return std::make_unique<FakePreview>(&preview); };
            services.ownPid = kOwnPid;
            services.now = [this] { return clock; };
            services.background = [this](std::function<std::function<void()>()> work) {
                if (holdMoves) held.append(std::move(work));
                else work()();
            };
            m_manager = std::make_unique<LiveWindowManager>(std::move(services));
            QObject::connect(m_manager.get(), &WindowManager::companionRequested,
                             [this](const QRect& frame, const SwitchableWindow& source,
                                    const std::optional<SnapWindowMetadata>&) { companion.append({frame, source}); });
        }
        return *m_manager;
    }
    void restart() { m_manager.reset(); }

    void press(quint32 keyCode, quint32 modifiers = kCtrlAlt) {
        ASSERT_TRUE(keys.press(keyCode, modifiers)) << "not grabbed: " << keyCode;
        QCoreApplication::processEvents();
    }
    QRect frameOf(quint64 window) { return *server.frame(window); }

    void drag(QPoint from, QPoint to, quint64 window, bool shift = false, bool command = false, bool moves = true) {
        pointer.play(PointerEvent::Kind::Press, from, shift, command);
        clock += 100;
        if (moves) {
            const QRect start = frameOf(window);
            server.setFrame(window, start.translated(to - from));
        }
        pointer.play(PointerEvent::Kind::Motion, to, shift, command);
        clock += 100;
    }
    void release(QPoint at, bool shift = false, bool command = false) {
        pointer.play(PointerEvent::Kind::Release, at, shift, command);
    }

    ScopedLanguage language{"en"};
    FakeDefaults defaults;
    FakeWindowServer server;
    FakeScreens screens;
    FakeHotKeys keys;
    HotKeyManager hotKeyManager{&keys};
    FakePointerWatch pointer;
    std::optional<QRect> preview;
    qint64 clock = 1000;
    QList<QPair<QRect, SwitchableWindow>> companion;
    // Held jobs wait until the test runs them, the way a loaded pool may run them in any order.
    bool holdMoves = false;
    QList<std::function<std::function<void()>()>> held;

private:
    std::unique_ptr<LiveWindowManager> m_manager;
};

TEST_F(WindowManagerTest, FreshInstallRegistersTheDefaultsInLabelOrder) {
    manager().start();
    EXPECT_EQ(manager().registeredIDs(), (QList<quint32>{90, 100, 101, 102, 103, 104, 105, 106, 107}));
    const QList<quint32> expectedKeys{8, 34, 38, 40, 32, 123, 126, 124};  // C I J K U ← ↑ →
    for (qsizetype i = 0; i < expectedKeys.size(); ++i)
        EXPECT_EQ(hotKeyManager.definition(100 + quint32(i)), (VaneShortcut{expectedKeys[i], kCtrlAlt})) << i;
    EXPECT_EQ(hotKeyManager.definition(90), (VaneShortcut{3, kCtrlAlt}));
    EXPECT_FALSE(manager().lastError());
}

TEST_F(WindowManagerTest, ShortcutsPlaceTheActiveWindowInItsZone) {
    manager().start();
    struct Case {
        quint32 key;
        QRect expected;
    };
    for (const Case& c : {Case{123, QRect(0, 25, 720, 875)}, Case{124, QRect(720, 25, 720, 875)},
                          Case{126, kVisible}, Case{40, QRect(720, 463, 720, 437)},
                          Case{8, QRect(202, 121, 1036, 683)}}) {
        press(c.key);
        EXPECT_EQ(frameOf(kEditor), c.expected) << c.key;
    }
    EXPECT_EQ(frameOf(kTerminal), QRect(300, 200, 700, 500));
    EXPECT_EQ(manager().arranged().first(), qMakePair(kEditor, QRect(202, 121, 1036, 683)));
    EXPECT_FALSE(manager().lastError());
}

TEST_F(WindowManagerTest, SharedShortcutCyclesPerWindow) {
    QList<WindowZone> zones = WindowZone::defaults();
    zones[10].shortcut = VaneShortcut{123, kCtrlAlt};  // left two thirds joins the left half
    WindowZone portrait = zones[11];
    portrait.screenRule = WindowZone::ScreenRule::portrait;
    portrait.shortcut = VaneShortcut{123, kCtrlAlt};
    zones.append(portrait);  // never in the cycle on a landscape screen
    manager().setZones(zones);
    manager().start();
    const QRect half(0, 25, 720, 875);
    const QRect twoThirds(0, 25, 960, 875);
    press(123);
    EXPECT_EQ(frameOf(kEditor), half);
    press(124);  // another shortcut keeps the first one's place
    press(123);
    EXPECT_EQ(frameOf(kEditor), twoThirds);
    press(123);
    EXPECT_EQ(frameOf(kEditor), half);
    server.active = kTerminal;
    press(123);
    EXPECT_EQ(frameOf(kTerminal), half);
}

TEST_F(WindowManagerTest, QuickPressesLandInTheOrderPressedWhateverOrderThePoolRunsThem) {
    QList<WindowZone> zones = WindowZone::defaults();
    zones[10].shortcut = VaneShortcut{123, kCtrlAlt};
    manager().setZones(zones);
    manager().start();
    holdMoves = true;
    press(123);  // half
    press(123);  // two thirds, pressed before the first move is done
    // Always the newest job first: a pool free to start both would finish the first press last.
    int ran = 0;
    while (!held.isEmpty()) {
        held.takeLast()()();
        ++ran;
    }
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 960, 875)) << "moves landed out of order";
}

// Any other move of another application's window (the companion's, the hub's) goes through the same
// mover: after that window's zone move, at the largest frame its hints allow, its refusal shown only
// when reported.
TEST_F(WindowManagerTest, AnotherMoveOfAWindowWaitsForItsZoneMoveAndFitsItsHints) {
    manager().start();
    holdMoves = true;
    press(123);  // the editor into the left half: not answered yet
    std::optional<WindowMoveEnd> ended;
    const auto moveInto = [&](const QRect& frame, bool report) {
        manager().moveWindow(
            kEditor,
            [&ended, frame](const WindowManager::Move& move) -> std::function<void()> {
                const WindowMoveEnd end = move(frame);
                return [&ended, end] { ended = end; };
            },
            report);
    };
    WindowSizeHints player;
    player.minAspect = player.maxAspect = WindowSizeHints::Ratio{16, 9};
    server.hints.insert(kEditor, player);
    moveInto(QRect(720, 25, 720, 875), false);
    ASSERT_EQ(held.size(), 1) << "the second move did not wait for the first";
    held.takeFirst()()();
    ASSERT_EQ(held.size(), 1);
    held.takeFirst()()();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->landed());
    // The largest 16:9 frame in the right half, centred: 720 × 405.
    EXPECT_EQ(ended->target, QRect(720, 260, 720, 405));
    EXPECT_EQ(frameOf(kEditor), QRect(720, 260, 720, 405));

    holdMoves = false;
    server.refusing = {kEditor};
    moveInto(QRect(0, 25, 720, 875), false);
    EXPECT_FALSE(ended->landed());
    EXPECT_FALSE(manager().lastError()) << "a move not reported showed its refusal";
    moveInto(QRect(0, 25, 720, 875), true);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Window does not allow changing position or size."));
    player.minimum = QSize(900, 100);  // wider than the half: nothing asked
    server.hints.insert(kEditor, player);
    server.asked.clear();
    moveInto(QRect(0, 25, 720, 875), true);
    EXPECT_TRUE(ended->beyondLimits);
    EXPECT_FALSE(server.asked.contains(kEditor));
    EXPECT_EQ(manager().lastError(),
              QString::fromUtf8("Window does not fit in the zone: its own size limits do not allow it."));
}

// A move waiting for the window manager's answer (a refusal some managers take long to give)
// holds the later moves of its own window, never a move of another window.
TEST_F(WindowManagerTest, AMoveWaitingForItsAnswerHoldsOnlyMovesOfItsOwnWindow) {
    manager().start();
    holdMoves = true;
    press(123);  // the editor, left half: its answer has not come
    server.active = kTerminal;
    press(124);  // the terminal, right half
    ASSERT_EQ(held.size(), 2) << "the terminal's move waited for the editor's";
    held.takeLast()()();
    EXPECT_EQ(frameOf(kTerminal), QRect(720, 25, 720, 875));
    EXPECT_EQ(frameOf(kEditor), QRect(100, 100, 800, 600));

    server.active = kEditor;
    press(126);  // the editor again, before its first move is decided
    EXPECT_EQ(held.size(), 1);
    held.takeFirst()()();
    ASSERT_EQ(held.size(), 1);
    held.takeFirst()()();
    EXPECT_EQ(frameOf(kEditor), kVisible);
}

TEST_F(WindowManagerTest, ZoneOnControlOptionFTakesTheKeyFromSixteenByNine) {
    QList<WindowZone> zones = WindowZone::defaults();
    zones[3].shortcut = VaneShortcut{3, kCtrlAlt};
    manager().setZones(zones);
    manager().start();
    EXPECT_FALSE(manager().registeredIDs().contains(90));
    press(3);
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 1440, 438));
}

TEST_F(WindowManagerTest, EveryBusyShortcutIsReportedUntilItRegisters) {
    // The window manager holds Ctrl+Alt+←, → and ↑ for its own desktop switching.
    quint64 left = 0, right = 0, up = 0;
    keys.registerHotKey(123, kCtrlAlt, {1, 1}, &left);
    keys.registerHotKey(124, kCtrlAlt, {1, 2}, &right);
    keys.registerHotKey(126, kCtrlAlt, {1, 3}, &up);
    manager().start();
    const auto texts = [this] {
        QStringList all;
        for (const BusyShortcut& busy : manager().busyShortcuts()) all << busy.text;
        return all;
    };
    const QStringList expected{
        QString::fromUtf8("Shortcut Ctrl+Alt+← is busy or unavailable. Change it in the zone editor."),
        QString::fromUtf8("Shortcut Ctrl+Alt+↑ is busy or unavailable. Change it in the zone editor."),
        QString::fromUtf8("Shortcut Ctrl+Alt+→ is busy or unavailable. Change it in the zone editor."),
    };
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(manager().busyShortcuts()[0].shortcut, (VaneShortcut{123, kCtrlAlt}));
    EXPECT_FALSE(manager().busyShortcuts()[0].widescreen);
    EXPECT_FALSE(manager().registeredIDs().contains(105));
    EXPECT_TRUE(manager().registeredIDs().contains(104));
    EXPECT_FALSE(manager().lastError());

    // A successful snap and a refused one leave them; they are no action's failure.
    press(32);  // Ctrl+Alt+U
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 720, 438));
    server.list[0].window = 12;
    server.active = 12;
    manager().snap(kEditor, WindowZone::defaults()[0], {kFrame, kVisible});
    EXPECT_TRUE(manager().lastError());
    EXPECT_EQ(texts(), expected);

    // Read in the language chosen since.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(texts().first(),
              QString::fromUtf8("Skrót Ctrl+Alt+← jest zajęty lub niedostępny. Zmień go w edytorze strefy."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);

    // Freed, a shortcut stays said busy when registered again by itself: nothing shows its holder
    // let go, which a window manager re-reading the keymap does for a moment. Once the user asks
    // to look again it registers and leaves the list; the others stay.
    keys.unregisterHotKey(up);
    manager().registerShortcuts();
    EXPECT_EQ(texts(), expected);
    hotKeyManager.reloadWindowManagerSettings();
    EXPECT_EQ(texts(), (QStringList{expected[0], expected[2]}));

    keys.registrations.clear();
    keys.registerHotKey(3, kCtrlAlt, {1, 1}, &left);
    {
        ScopedLanguage pl("pl");
        hotKeyManager.reloadWindowManagerSettings();
        ASSERT_EQ(manager().busyShortcuts().size(), 1);
        EXPECT_TRUE(manager().busyShortcuts()[0].widescreen);
        EXPECT_EQ(texts(), QStringList{QString::fromUtf8("Skrót Ctrl+Alt+F jest zajęty.")});
    }
    manager().setEnabled(false);
    EXPECT_TRUE(manager().busyShortcuts().isEmpty());
}

// Grabs X grants but whose presses the window manager takes (mutter's desktop switching): each
// zone's shortcut is reported on its own and names the manager; the others still register.
TEST_F(WindowManagerTest, ZoneShortcutsTheWindowManagerTakesAreReportedPerZoneNamingIt) {
    keys.takenElsewhere = {{123, kCtrlAlt}, {124, kCtrlAlt}};
    keys.windowManager = QStringLiteral("Mutter");
    manager().start();
    QStringList texts;
    for (const BusyShortcut& busy : manager().busyShortcuts()) texts << busy.text;
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Shortcut Ctrl+Alt+← is busy or unavailable: its presses are taken "
                                                    "by another program, such as the window manager Mutter, and never "
                                                    "reach Tolvane. Change it in the zone editor."),
                                  QString::fromUtf8("Shortcut Ctrl+Alt+→ is busy or unavailable: its presses are taken "
                                                    "by another program, such as the window manager Mutter, and never "
                                                    "reach Tolvane. Change it in the zone editor.")}));
    EXPECT_EQ(manager().busyShortcuts()[1].shortcut, (VaneShortcut{124, kCtrlAlt}));
    EXPECT_TRUE(manager().registeredIDs().contains(HotKeyIds::WindowSixteenByNine));
    EXPECT_FALSE(keys.idFor(123, kCtrlAlt));
    press(32);  // Ctrl+Alt+U still works
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 720, 438));
    ScopedLanguage pl("pl");
    EXPECT_EQ(manager().busyShortcuts()[0].text,
              QString::fromUtf8("Skrót Ctrl+Alt+← jest zajęty lub niedostępny: jego naciśnięcia przejmuje inny "
                                "program, na przykład menedżer okien Mutter, i nie docierają do Tolvane. Zmień go w "
                                "edytorze strefy."));
}

// Grabs another client holds already (openbox's core grabs of Ctrl+Alt+← and →, and a widescreen
// key taken): X does not say whose they are, so the manager is named as the likely holder, in both
// languages; a combination another feature of the program has is no other program's, and a
// manager that gives no name is not made up.
TEST_F(WindowManagerTest, ShortcutsAnotherClientHoldsNameTheManagerAsTheLikelyHolder) {
    quint64 left = 0, right = 0, widescreen = 0;
    keys.registerHotKey(123, kCtrlAlt, {1, 1}, &left);
    keys.registerHotKey(124, kCtrlAlt, {1, 2}, &right);
    keys.registerHotKey(3, kCtrlAlt, {1, 3}, &widescreen);
    keys.windowManager = QStringLiteral("Openbox");
    // The clipboard panel's shortcut, put on the ↑ zone.
    ASSERT_EQ(hotKeyManager.registerShortcut(HotKeyIds::ClipboardPanel, {126, kCtrlAlt}, [] {}), 0);
    manager().start();
    const auto texts = [this] {
        QStringList all;
        for (const BusyShortcut& busy : manager().busyShortcuts()) all << busy.text;
        return all;
    };
    EXPECT_EQ(texts(), (QStringList{
                           QString::fromUtf8("Shortcut Ctrl+Alt+F is busy: another program holds it, such as the "
                                             "window manager Openbox."),
                           QString::fromUtf8("Shortcut Ctrl+Alt+← is busy or unavailable: another program holds it, "
                                             "such as the window manager Openbox. Change it in the zone editor."),
                           QString::fromUtf8("Shortcut Ctrl+Alt+↑ is busy or unavailable. Change it in the zone editor."),
                           QString::fromUtf8("Shortcut Ctrl+Alt+→ is busy or unavailable: another program holds it, "
                                             "such as the window manager Openbox. Change it in the zone editor."),
                       }));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(texts().mid(0, 2),
              (QStringList{QString::fromUtf8("Skrót Ctrl+Alt+F jest zajęty: trzyma go inny program, na przykład "
                                             "menedżer okien Openbox."),
                           QString::fromUtf8("Skrót Ctrl+Alt+← jest zajęty lub niedostępny: trzyma go inny program, "
                                             "na przykład menedżer okien Openbox. Zmień go w edytorze strefy.")}));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    keys.windowManager.clear();
    manager().registerShortcuts();
    EXPECT_EQ(texts()[1], QString::fromUtf8("Shortcut Ctrl+Alt+← is busy or unavailable. Change it in the zone editor."));
}

// A manager started or replaced after us: its own bindings become busy lines naming it outright,
// and what the old one held is free again.
TEST_F(WindowManagerTest, AManagerReplacedLaterIsCheckedAgainAndNamedWhereItsSettingsKeepTheKey) {
    keys.takenElsewhere = {{123, kCtrlAlt}};
    manager().start();
    ASSERT_EQ(manager().busyShortcuts().size(), 1);
    int changes = 0;
    QObject::connect(&manager(), &LiveWindowManager::changed, [&] { ++changes; });
    keys.takenElsewhere.clear();
    keys.replaceManager(QStringLiteral("Mutter"), {{124, kCtrlAlt}});
    EXPECT_GE(changes, 1);
    QStringList texts;
    for (const BusyShortcut& busy : manager().busyShortcuts()) texts << busy.text;
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Shortcut Ctrl+Alt+→ is busy or unavailable: the window manager "
                                                    "Mutter binds it in its own settings and its presses never reach "
                                                    "Tolvane. Change it in the zone editor.")}));
    EXPECT_TRUE(keys.idFor(123, kCtrlAlt));
    EXPECT_FALSE(keys.idFor(124, kCtrlAlt));
    ScopedLanguage pl("pl");
    EXPECT_EQ(manager().busyShortcuts()[0].text,
              QString::fromUtf8("Skrót Ctrl+Alt+→ jest zajęty lub niedostępny: menedżer okien Mutter ma go w swoich "
                                "ustawieniach i jego naciśnięcia nie docierają do Tolvane. Zmień go w edytorze strefy."));
}

// The manager's settings read again, and its later looks: what stays ours is only looked at, never
// let go (a press in between would reach the focused window); what the manager keeps now goes and
// is named. A shortcut added among the others leaves theirs grabbed too.
TEST_F(WindowManagerTest, RegisteringAgainLetsGoOfNothingThatStays) {
    manager().start();
    const QList<quint32> ids = manager().registeredIDs();
    const int released = keys.unregisterCalls;
    keys.replaceManager(QStringLiteral("Mutter"), {});
    EXPECT_EQ(keys.unregisterCalls, released);
    EXPECT_EQ(manager().registeredIDs(), ids);
    EXPECT_EQ(keys.rechecks, ids.size());
    EXPECT_TRUE(manager().busyShortcuts().isEmpty());

    keys.replaceManager(QStringLiteral("Mutter"), {{124, kCtrlAlt}});
    EXPECT_EQ(keys.unregisterCalls, released);
    ASSERT_EQ(manager().busyShortcuts().size(), 1);
    EXPECT_EQ(manager().busyShortcuts()[0].shortcut, (VaneShortcut{124, kCtrlAlt}));
    EXPECT_FALSE(keys.idFor(124, kCtrlAlt));

    // Ctrl+Alt+B sorts before every other label.
    QList<WindowZone> zones = WindowZone::defaults();
    zones[3].shortcut = VaneShortcut{11, kCtrlAlt};
    manager().setZones(zones);
    EXPECT_EQ(keys.unregisterCalls, released);
    for (quint32 keyCode : {8u, 34u, 38u, 40u, 32u, 123u, 126u})
        EXPECT_EQ(hotKeyManager.definition(*keys.idFor(keyCode, kCtrlAlt)), (VaneShortcut{keyCode, kCtrlAlt}))
            << keyCode;
    press(11);
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 1440, 438));
    // Taken off again, only its own grab goes.
    manager().setZones(WindowZone::defaults());
    EXPECT_EQ(keys.unregisterCalls, released + 1);
    EXPECT_FALSE(keys.idFor(11, kCtrlAlt));
}

TEST_F(WindowManagerTest, AFailureMadeInOneLanguageReadsInTheOtherAfterASwitch) {
    manager().start();
    manager().setEnabled(false);
    manager().makeWidescreen();
    ASSERT_EQ(manager().lastError(), QString::fromUtf8("Window management is disabled in the menu."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Zarządzanie oknami jest wyłączone w menu."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Window management is disabled in the menu."));
}

TEST_F(WindowManagerTest, SwitchedOffRegistersNothingAndActsOnNothing) {
    manager().start();
    manager().setEnabled(false);
    EXPECT_TRUE(manager().registeredIDs().isEmpty());
    EXPECT_TRUE(keys.registrations.isEmpty());
    EXPECT_FALSE(pointer.running);
    manager().makeWidescreen();
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Window management is disabled in the menu."));
    EXPECT_EQ(defaults.boolean("WindowManager.enabled"), false);
    manager().setEnabled(true);
    EXPECT_EQ(manager().registeredIDs().size(), 9);
    EXPECT_TRUE(pointer.running);
}

TEST_F(WindowManagerTest, OwnWindowInFrontActsOnTheApplicationUsedBefore) {
    manager().start();
    server.active = kTerminal;
    emit server.activeWindowChanged();
    server.active = kOwnWindow;
    emit server.activeWindowChanged();
    press(123);
    EXPECT_EQ(frameOf(kTerminal), QRect(0, 25, 720, 875));
    EXPECT_EQ(frameOf(kOwnWindow), QRect(0, 0, 800, 600));
}

TEST_F(WindowManagerTest, FallsBackToTheFrontmostUsableWindow) {
    server.active.reset();
    server.list[0].minimized = true;
    manager().start();
    press(123);
    EXPECT_EQ(frameOf(kTerminal), QRect(0, 25, 720, 875));

    server.list = {server.list[2]};  // only the program's own window is left
    press(123);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("No accessible application window found."));
}

TEST_F(WindowManagerTest, UntrustedWindowManagerGivesTheAccessText) {
    server.trusted = false;
    manager().start();
    press(123);
    EXPECT_EQ(manager().lastError(),
              QString::fromUtf8("Window tiling needs an X11 session with a window manager that follows EWMH."));
}

TEST_F(WindowManagerTest, SixteenByNineKeepsTheWidthAndStaysInside) {
    struct Case {
        QRect frame;
        QRect expected;
    };
    manager().start();
    for (const Case& c : {Case{QRect(100, 100, 1000, 800), QRect(100, 218, 1000, 564)},  // 562.5 high, centred
                          Case{QRect(1000, 700, 1000, 150), QRect(440, 337, 1000, 563)},  // pushed back inside
                          Case{QRect(0, 25, 1440, 875), QRect(0, 57, 1440, 811)}}) {
        server.list[0].frame = c.frame;
        press(3);
        EXPECT_EQ(frameOf(kEditor), c.expected) << c.frame.x();
        EXPECT_EQ(manager().arranged().first().second, c.expected);
    }
}

TEST_F(WindowManagerTest, RefusedFramesAreReported) {
    manager().start();
    server.list[0].window = 12;  // the window goes away between finding and moving
    server.active = 12;
    manager().snap(kEditor, WindowZone::defaults()[0], {kFrame, kVisible});
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Window does not allow changing position or size."));
}

// A move the window manager carries out after it was reported refused (late on a loaded machine,
// or once the client has redrawn) is a move: the refusal goes, the frame is remembered and the
// companion offered. A landing of a move asked before the latest one, or of another frame, is not.
TEST_F(WindowManagerTest, AMoveThatLandsAfterItsRefusalReplacesIt) {
    const QRect leftHalf(0, 25, 720, 875);
    const QString refused = QString::fromUtf8("Window does not allow changing position or size.");
    manager().start();
    server.refusing = {kEditor};
    press(123);
    EXPECT_EQ(manager().lastError(), refused);
    EXPECT_TRUE(companion.isEmpty());
    emit server.moveLanded(kEditor, QRect(720, 25, 720, 875));  // not the frame asked for
    EXPECT_EQ(manager().lastError(), refused);

    server.refusing.clear();
    server.list[0].frame = leftHalf;
    emit server.moveLanded(kEditor, leftHalf);
    EXPECT_FALSE(manager().lastError());
    EXPECT_EQ(manager().arranged().first(), qMakePair(kEditor, leftHalf));
    ASSERT_EQ(companion.size(), 1);
    EXPECT_EQ(companion[0].first, QRect(720, 25, 720, 875));
    emit server.moveLanded(kEditor, leftHalf);  // once only
    EXPECT_EQ(companion.size(), 1);

    // Refused, then asked again elsewhere: the first one landing late is no answer to the second.
    server.refusing = {kEditor};
    press(124);
    press(3);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("The application did not allow setting 16:9 aspect ratio."));
    emit server.moveLanded(kEditor, QRect(720, 25, 720, 875));
    EXPECT_TRUE(manager().lastError());
    EXPECT_EQ(companion.size(), 1);
}

// 16:9 asks for a 16:9 frame, title bar and all: a window keeping a ratio of its own (a player whose
// picture is 16:9) refuses it, and is told to have kept its own ratio, in either language; one
// without a ratio keeps the refusal text.
TEST_F(WindowManagerTest, SixteenByNineRefusedByAWindowWithARatioOfItsOwnSaysItKeptIt) {
    manager().start();
    server.refusing = {kEditor};
    press(3);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("The application did not allow setting 16:9 aspect ratio."));
    WindowSizeHints player;
    player.minAspect = player.maxAspect = WindowSizeHints::Ratio{16, 9};
    server.hints.insert(kEditor, player);
    press(3);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("The application kept its own aspect ratio instead of 16:9."));
    ScopedLanguage pl("pl");
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Aplikacja zachowała własne proporcje zamiast 16:9."));
    // Landing late after all, the text goes.
    server.refusing.clear();
    const QRect asked = server.asked.value(kEditor);
    server.list[0].frame = asked;
    emit server.moveLanded(kEditor, asked);
    EXPECT_FALSE(manager().lastError());
}

// Past the answer limit the window manager has said nothing yet: the page says the window has not
// moved, never that it refuses, until the move lands.
TEST_F(WindowManagerTest, AMoveTheManagerHasNotAnsweredIsNotCalledRefused) {
    const QString unanswered = QString::fromUtf8("The window manager has not moved the window yet.");
    manager().start();
    server.unanswered = {kEditor};
    press(123);
    EXPECT_EQ(manager().lastError(), unanswered);
    server.list[0].frame = QRect(0, 25, 720, 875);
    emit server.moveLanded(kEditor, QRect(0, 25, 720, 875));
    EXPECT_FALSE(manager().lastError());
    press(3);
    EXPECT_EQ(manager().lastError(), unanswered);
}

// The window manager's answer past the limit replaces "not moved yet": the window moved elsewhere
// is that move's refusal, and its landing afterwards takes the text away. An answer about another
// frame, or one coming after another failure was shown, changes nothing.
TEST_F(WindowManagerTest, TheManagersLateAnswerReplacesNotMovedYet) {
    const QString unanswered = QString::fromUtf8("The window manager has not moved the window yet.");
    manager().start();
    const struct {
        const char* move;
        quint32 key;
        const char* refusal;
    } cases[] = {
        {"a zone", 123, "Window does not allow changing position or size."},
        {"16:9", 3, "The application did not allow setting 16:9 aspect ratio."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        server.unanswered = {kEditor};
        press(c.key);
        ASSERT_EQ(manager().lastError(), unanswered);
        const QRect asked = server.asked.value(kEditor);
        emit server.moveRefused(kEditor, asked.translated(0, 40));
        EXPECT_EQ(manager().lastError(), unanswered);
        emit server.moveRefused(kEditor, asked);
        EXPECT_EQ(manager().lastError(), QString::fromUtf8(c.refusal));
        server.unanswered.clear();
        server.list[0].frame = asked;
        emit server.moveLanded(kEditor, asked);
        EXPECT_FALSE(manager().lastError());
    }

    server.unanswered = {kEditor};
    press(123);
    const QRect asked = server.asked.value(kEditor);
    server.kept = {kTerminal};
    server.active = kTerminal;
    press(124);
    const std::optional<QString> terminalsFailure = manager().lastError();
    ASSERT_TRUE(terminalsFailure);
    EXPECT_NE(terminalsFailure, unanswered);
    emit server.moveRefused(kEditor, asked);
    EXPECT_EQ(manager().lastError(), terminalsFailure);
}

// A window that takes the frame but stays in the window manager's own tile: the text says what
// holds it and how to free it, for a zone and for 16:9 alike, never that the window refuses.
TEST_F(WindowManagerTest, AWindowTheManagerKeepsTiledIsNotBlamed) {
    const QString kept = QString::fromUtf8(
        "The window manager keeps the window tiled. Drag it away from the screen edge (in a tiling manager, "
        "make it floating), then try again.");
    manager().start();
    server.kept = {kEditor};
    for (quint32 key : {123u, 3u}) {
        press(key);
        EXPECT_EQ(manager().lastError(), kept) << key;
    }
    EXPECT_TRUE(companion.isEmpty());
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Menedżer okien trzyma okno ułożone przy krawędzi ekranu. "
                                                       "Odciągnij je od krawędzi (w menedżerze kafelkowym ustaw "
                                                       "je jako pływające) i spróbuj ponownie."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

// A window that keeps changing its own size while the manager answers (a client and its manager
// correcting each other's size): said so, for a zone and for 16:9 alike, in either language; never
// blamed on a tile or on the window's refusal, and no companion is offered beside it.
TEST_F(WindowManagerTest, AWindowChangingItsOwnSizeIsSaidSo) {
    manager().start();
    server.resizing = {kEditor};
    for (quint32 key : {123u, 3u}) {
        press(key);
        EXPECT_EQ(manager().lastError(), QString::fromUtf8("The application keeps changing its own size")) << key;
    }
    EXPECT_TRUE(companion.isEmpty());
    ScopedLanguage pl("pl");
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Aplikacja wciąż sama zmienia swój rozmiar"));
}

// A window whose own size hints fix its shape (a video player's aspect ratio) is asked for the
// largest frame of that shape in the zone, centred, and the companion takes what is left beside it;
// one whose least size fits no frame there is told so as the window's limit, and nothing is sent.
TEST_F(WindowManagerTest, AWindowsOwnSizeHintsDecideItsFrameInTheZone) {
    manager().start();
    WindowSizeHints player;
    player.minAspect = player.maxAspect = WindowSizeHints::Ratio{16, 9};
    player.frame = QMargins(0, 25, 0, 0);  // a title bar over a 720 × 405 picture
    server.hints.insert(kEditor, player);
    press(123);
    const QRect fitted(0, 247, 720, 430);
    EXPECT_EQ(server.asked.value(kEditor), fitted);
    EXPECT_FALSE(manager().lastError());
    EXPECT_EQ(manager().arranged().first(), qMakePair(kEditor, fitted));
    ASSERT_EQ(companion.size(), 1);
    EXPECT_EQ(companion[0].first, QRect(720, 25, 720, 875));

    WindowSizeHints wide;
    wide.minimum = QSize(800, 300);
    server.hints.insert(kEditor, wide);
    const qsizetype sent = server.log.size();
    press(124);
    EXPECT_EQ(manager().lastError(),
              QString::fromUtf8("Window does not fit in the zone: its own size limits do not allow it."));
    EXPECT_EQ(server.log.size(), sent) << server.log.join(' ').toStdString();
    EXPECT_EQ(frameOf(kEditor), fitted);
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(manager().lastError(), QString::fromUtf8("Okno nie mieści się w strefie: nie pozwalają na to jego "
                                                       "własne ograniczenia rozmiaru."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    press(126);  // the whole screen has room for it
    EXPECT_EQ(frameOf(kEditor), kVisible);
    EXPECT_FALSE(manager().lastError());
}

TEST_F(WindowManagerTest, HalfSnapAsksForACompanionForTheFreeSide) {
    manager().start();
    press(124);
    ASSERT_EQ(companion.size(), 1);
    EXPECT_EQ(companion[0].first, QRect(0, 25, 720, 875));
    EXPECT_EQ(companion[0].second.id, "100-11");
    EXPECT_EQ(companion[0].second.application, ApplicationKey::ofProcess(100));
    EXPECT_EQ(companion[0].second.window, kEditor);
    press(123);
    EXPECT_EQ(companion[1].first, QRect(720, 25, 720, 875));
    QList<WindowZone> zones = WindowZone::defaults();
    zones[10].shortcut = VaneShortcut{0, kCtrlAlt};
    manager().setZones(zones);
    press(0);  // two thirds is not a half
    EXPECT_EQ(companion.size(), 2);
    manager().setSuggestSameApp(false);
    press(124);
    EXPECT_EQ(companion.size(), 2);
}

// Windows of other machines' clients (ssh -X) have no process here: the companion's source is the
// window's own X client, named by its own class, never "every window without a process", and the
// search it starts offers that client's other windows alone.
TEST_F(WindowManagerTest, ACompanionForAWindowOfAnotherMachineTakesItsOwnClient) {
    const auto remote = [](quint64 window, quint32 client, const char* name) {
        WindowFacts f = FakeWindowServer::window(window, 0, name);
        f.client = client;
        f.className = name;
        f.frame = QRect(200, 200, 600, 400);
        return f;
    };
    const WindowFacts gvim = remote(0x400001, 0x400000, "Gvim");
    server.list = {remote(0x600001, 0x600000, "XClock"), gvim, remote(0x600002, 0x600000, "XClock"),
                   remote(0x400002, 0x400000, "Gvim")};
    server.active = gvim.window;
    manager().start();
    press(124);
    ASSERT_EQ(companion.size(), 1);
    const SwitchableWindow source = companion[0].second;
    EXPECT_EQ(source.application, applicationKey(gvim));
    EXPECT_FALSE(source.application.isNull());
    EXPECT_EQ(source.appName, "Gvim");
    EXPECT_EQ(source.window, gvim.window);

    SnapWindowReader::SearchServices search;
    search.windows = &server;
    const SnapWindowBatch batch = SnapWindowReader::scan(search, source, companion[0].first, {});
    QList<WindowElement> offered;
    for (const SwitchableWindow& w : batch.items) offered << w.window.value_or(0);
    EXPECT_EQ(offered, QList<WindowElement>{0x400002});
    EXPECT_EQ(batch.estimatedCount, 1);
}

TEST_F(WindowManagerTest, StoredSwitchesAndZonesSurviveARestart) {
    QList<WindowZone> zones = WindowZone::defaults().mid(0, 2);
    zones[1].name = "Moja prawa";
    manager().setZones(zones);
    manager().setDragToSnap(false);
    manager().setShiftBypass(false);
    manager().setAutoLayout(true);
    manager().setSuggestSameApp(false);
    manager().setEnabled(false);
    restart();
    EXPECT_EQ(manager().zones(), zones);
    EXPECT_FALSE(manager().dragToSnap());
    EXPECT_FALSE(manager().shiftBypass());
    EXPECT_TRUE(manager().autoLayout());
    EXPECT_FALSE(manager().suggestSameApp());
    EXPECT_FALSE(manager().enabled());
}

TEST_F(WindowManagerTest, LoadingKeepsOnlyValidZonesAndStoresThemBack) {
    WindowZone broken = WindowZone::defaults()[0];
    broken.width = 0;
    defaults.setData("WindowManager.zones", encodeZones({broken}));
    manager().start();
    EXPECT_TRUE(manager().zones().isEmpty());
    EXPECT_EQ(defaults.data("WindowManager.zones"), QByteArray("[]"));
    EXPECT_EQ(manager().registeredIDs(), QList<quint32>{90});
    EXPECT_EQ(defaults.boolean("WindowManager.drag"), true);
    EXPECT_EQ(defaults.boolean("WindowManager.auto"), false);

    restart();
    defaults.setData("WindowManager.zones", QByteArray("[{\"id\":1}]"));
    EXPECT_EQ(manager().zones().size(), 12);
}

TEST_F(WindowManagerTest, RememberKeepsOneEntryPerWindowAndTwentyAtMost) {
    for (quint64 w = 1; w <= 21; ++w) manager().remember(w, QRect(0, 0, int(w), 1));
    manager().remember(5, QRect(1, 2, 3, 4));
    ASSERT_EQ(manager().arranged().size(), 20);
    EXPECT_EQ(manager().arranged().first(), qMakePair(quint64(5), QRect(1, 2, 3, 4)));
    EXPECT_EQ(manager().arranged().count(qMakePair(quint64(5), QRect(0, 0, 5, 1))), 0);
    EXPECT_FALSE(std::any_of(manager().arranged().begin(), manager().arranged().end(),
                             [](const auto& e) { return e.first == 1; }));
}

// ---- dragging ----

class DragTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        pointer.windowsAt = {{QRect(100, 100, 800, 600), kEditor}, {QRect(300, 200, 700, 500), kTerminal}};
        manager().start();
    }
};

struct EdgeCase {
    const char* name;
    QPoint to;
    std::optional<QRect> expected;
};

class DragToEdge : public DragTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(DragToEdge, PreviewsAndSnapsTheEdgesZone) {
    const EdgeCase& c = GetParam();
    drag(QPoint(500, 110), c.to, kEditor);
    EXPECT_EQ(preview, c.expected);
    release(c.to);
    EXPECT_FALSE(preview);
    if (c.expected) EXPECT_EQ(frameOf(kEditor), *c.expected);
    else EXPECT_EQ(frameOf(kEditor), QRect(100, 100, 800, 600).translated(c.to - QPoint(500, 110)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DragToEdge,
    ::testing::Values(EdgeCase{"Left", QPoint(3, 400), QRect(0, 25, 720, 875)},
                      EdgeCase{"LeftBandEndsAt24", QPoint(24, 400), QRect(0, 25, 720, 875)},
                      EdgeCase{"PastTheLeftBand", QPoint(25, 400), std::nullopt},
                      EdgeCase{"Right", QPoint(1439, 400), QRect(720, 25, 720, 875)},
                      EdgeCase{"TopMaximises", QPoint(700, 30), kVisible},
                      EdgeCase{"TopBandCountsFromTheUsableTop", QPoint(700, 49), kVisible},
                      EdgeCase{"Bottom", QPoint(700, 899), QRect(0, 463, 1440, 437)},
                      EdgeCase{"TopLeftCorner", QPoint(2, 27), QRect(0, 25, 720, 438)},
                      EdgeCase{"BottomRightCorner", QPoint(1439, 899), QRect(720, 463, 720, 437)},
                      EdgeCase{"Middle", QPoint(700, 400), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A drop takes the frame the window's own hints allow in the edge's zone too; the preview shows
// the zone.
TEST_F(DragTest, AWindowKeepingItsAspectDroppedAtTheEdgeTakesTheFrameItsHintsAllow) {
    WindowSizeHints player;
    player.minAspect = player.maxAspect = WindowSizeHints::Ratio{16, 9};
    player.frame = QMargins(0, 25, 0, 0);
    server.hints.insert(kEditor, player);
    drag(QPoint(500, 110), QPoint(3, 400), kEditor);
    EXPECT_EQ(preview, QRect(0, 25, 720, 875));
    release(QPoint(3, 400));
    EXPECT_EQ(frameOf(kEditor), QRect(0, 247, 720, 430));
    EXPECT_FALSE(manager().lastError());
}

// Window managers that warp the pointer at the screen's edge (fluxbox's edge warping) take the
// window to the next desktop and the pointer to the opposite edge: that is no drop at the edge.
TEST_F(DragTest, AWarpedPointerOrAWindowTakenToAnotherDesktopDoesNotSnap) {
    const QRect moved(-397, 390, 800, 600);
    const QRect leftHalf(0, 25, 720, 875), rightHalf(720, 25, 720, 875);
    const struct {
        const char* name;
        QList<QPoint> motions;  // after the press at (500, 110), 100 ms apart
        std::optional<quint32> desktopAtRelease;
        std::optional<QRect> snapsTo;
    } cases[] = {
        {"dropped at the left edge", {QPoint(200, 400), QPoint(3, 400)}, 0, leftHalf},
        {"a quick hand from the middle", {QPoint(700, 400), QPoint(3, 400)}, 0, leftHalf},
        {"a quick hand across, through the middle", {QPoint(3, 400), QPoint(500, 400), QPoint(1437, 400)}, 0, rightHalf},
        {"warped from the left edge to the right", {QPoint(3, 400), QPoint(1437, 400)}, 0, std::nullopt},
        {"warped and back at the left edge", {QPoint(3, 400), QPoint(1437, 400), QPoint(3, 400)}, 0, std::nullopt},
        {"warped from the top edge to the bottom", {QPoint(500, 3), QPoint(500, 897)}, 0, std::nullopt},
        {"taken to the next desktop", {QPoint(200, 400), QPoint(3, 400)}, 1, std::nullopt},
        {"taken to every desktop", {QPoint(200, 400), QPoint(3, 400)}, 0xFFFFFFFFu, std::nullopt},
    };
    for (const auto& c : cases) {
        server.list[0].frame = QRect(100, 100, 800, 600);
        server.list[0].desktop = 0;
        pointer.play(PointerEvent::Kind::Press, QPoint(500, 110));
        server.list[0].frame = moved;
        for (const QPoint& at : c.motions) {
            clock += 100;
            pointer.play(PointerEvent::Kind::Motion, at);
        }
        server.list[0].desktop = c.desktopAtRelease;
        clock += 100;
        const QPoint last = c.motions.last();
        if (!c.snapsTo) {
            pointer.play(PointerEvent::Kind::Motion, last + QPoint(0, 1));
            EXPECT_FALSE(preview) << c.name;
        }
        release(last + QPoint(0, 1));
        EXPECT_EQ(frameOf(kEditor), c.snapsTo.value_or(moved)) << c.name;
        EXPECT_FALSE(preview) << c.name;
    }
}

TEST_F(DragTest, ShiftFollowsTheBypassSwitch) {
    drag(QPoint(500, 110), QPoint(3, 400), kEditor, /*shift=*/true);
    EXPECT_FALSE(preview);
    pointer.play(PointerEvent::Kind::Modifiers, QPoint(3, 400), false);  // Shift let go mid-drag
    EXPECT_TRUE(preview);
    release(QPoint(3, 400), /*shift=*/true);
    EXPECT_EQ(frameOf(kEditor), QRect(-397, 390, 800, 600));

    manager().setShiftBypass(false);
    server.setFrame(kEditor, QRect(100, 100, 800, 600));
    drag(QPoint(500, 110), QPoint(3, 400), kEditor);
    EXPECT_FALSE(preview);
    clock += 100;
    pointer.play(PointerEvent::Kind::Modifiers, QPoint(3, 400), true);
    release(QPoint(3, 400), true);
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 720, 875));
}

TEST_F(DragTest, SamplesCloserThanTheThrottleAreDropped) {
    pointer.play(PointerEvent::Kind::Press, QPoint(500, 110));
    server.setFrame(kEditor, QRect(-397, 390, 800, 600));
    clock += 100;
    pointer.play(PointerEvent::Kind::Motion, QPoint(700, 400));  // the middle: nothing
    clock += 60;
    pointer.play(PointerEvent::Kind::Motion, QPoint(3, 400));
    EXPECT_FALSE(preview);
    clock += 1;
    pointer.play(PointerEvent::Kind::Motion, QPoint(3, 400));
    EXPECT_TRUE(preview);
}

TEST_F(DragTest, TheLastDroppedSampleIsLookedAtOnceTheThrottleAllows) {
    // A loaded machine hands the motions over together: the last, at the edge, comes too soon
    // after the one before, and the pointer then rests there.
    const auto dragToTheEdgeTooSoon = [&] {
        server.setFrame(kEditor, QRect(100, 100, 800, 600));
        pointer.play(PointerEvent::Kind::Press, QPoint(500, 110));
        server.setFrame(kEditor, QRect(-397, 390, 800, 600));
        clock += 100;
        pointer.play(PointerEvent::Kind::Motion, QPoint(700, 400));
        clock += 5;
        pointer.play(PointerEvent::Kind::Motion, QPoint(3, 400));
    };
    const auto processEventsFor = [](qint64 ms, const std::function<bool()>& until) {
        const int limitMs = scaledWaitMs(int(ms));
        QElapsedTimer waited;
        waited.start();
        while (!until() && waited.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    dragToTheEdgeTooSoon();
    EXPECT_FALSE(preview);
    processEventsFor(5000, [&] { return bool(preview); });
    EXPECT_TRUE(preview);
    release(QPoint(3, 400));
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 720, 875));

    // Released before the throttle allows: the release itself is looked at, and the dropped sample
    // brings no preview back after it.
    dragToTheEdgeTooSoon();
    release(QPoint(3, 400));
    processEventsFor(3 * LiveWindowManager::kDragSampleMs, [] { return false; });
    EXPECT_FALSE(preview);
    EXPECT_EQ(frameOf(kEditor), QRect(0, 25, 720, 875));
}

TEST_F(DragTest, ClicksAndResizesNeverSnapButAreRemembered) {
    drag(QPoint(500, 110), QPoint(3, 400), kEditor, false, false, /*moves=*/false);
    release(QPoint(3, 400));
    EXPECT_EQ(frameOf(kEditor), QRect(100, 100, 800, 600));
    EXPECT_EQ(manager().arranged().first(), qMakePair(kEditor, QRect(100, 100, 800, 600)));

    pointer.play(PointerEvent::Kind::Press, QPoint(500, 110));
    server.setFrame(kEditor, QRect(50, 100, 855, 600));  // dragged the left border out
    clock += 100;
    pointer.play(PointerEvent::Kind::Motion, QPoint(3, 400));
    EXPECT_FALSE(preview);
    release(QPoint(3, 400));
    EXPECT_EQ(frameOf(kEditor), QRect(50, 100, 855, 600));
}

TEST_F(DragTest, OwnWindowsAreNeverDragged) {
    pointer.windowsAt.prepend({QRect(0, 0, 400, 400), kOwnWindow});
    pointer.play(PointerEvent::Kind::Press, QPoint(10, 10));
    server.setFrame(kOwnWindow, QRect(-200, 0, 800, 600));
    clock += 100;
    pointer.play(PointerEvent::Kind::Motion, QPoint(3, 300));
    EXPECT_FALSE(preview);
    release(QPoint(3, 300));
    EXPECT_EQ(frameOf(kOwnWindow), QRect(-200, 0, 800, 600));
}

TEST_F(DragTest, SuperAimsAtTheFreeSpaceBesideOtherWindows) {
    server.setFrame(kTerminal, QRect(0, 25, 720, 875));
    drag(QPoint(500, 110), QPoint(1000, 400), kEditor, false, /*command=*/true);
    EXPECT_EQ(preview, QRect(720, 25, 720, 875));
    release(QPoint(1000, 400), false, true);
    EXPECT_EQ(frameOf(kEditor), QRect(720, 25, 720, 875));
    EXPECT_EQ(frameOf(kTerminal), QRect(0, 25, 720, 875));
}

TEST_F(DragTest, AWindowFillingTheScreenDoesNotCountAsOccupied) {
    server.setFrame(kTerminal, kVisible);
    drag(QPoint(500, 110), QPoint(1000, 400), kEditor, false, true);
    EXPECT_EQ(preview, kVisible);
}

TEST_F(DragTest, SuperResizeMovesTheArrangedNeighbourAlong) {
    server.setFrame(kEditor, QRect(0, 25, 720, 875));
    server.setFrame(kTerminal, QRect(720, 25, 720, 875));
    manager().remember(kTerminal, QRect(720, 25, 720, 875));
    pointer.windowsAt = {{QRect(0, 25, 720, 875), kEditor}};
    pointer.play(PointerEvent::Kind::Press, QPoint(719, 400));
    server.setFrame(kEditor, QRect(0, 25, 900, 875));
    clock += 100;
    pointer.play(PointerEvent::Kind::Motion, QPoint(899, 400), false, true);
    EXPECT_EQ(frameOf(kTerminal), QRect(900, 25, 540, 875));
    EXPECT_EQ(manager().arranged().first(), qMakePair(kTerminal, QRect(900, 25, 540, 875)));
    release(QPoint(899, 400), false, true);
    EXPECT_FALSE(preview);

    // Without Super the neighbour stays.
    pointer.windowsAt = {{QRect(0, 25, 900, 875), kEditor}};
    pointer.play(PointerEvent::Kind::Press, QPoint(899, 400));
    server.setFrame(kEditor, QRect(0, 25, 700, 875));
    clock += 100;
    pointer.play(PointerEvent::Kind::Motion, QPoint(699, 400));
    release(QPoint(699, 400));
    EXPECT_EQ(frameOf(kTerminal), QRect(900, 25, 540, 875));
}

// Two neighbours following two resizes while their moves wait (a loaded pool), four windows side by
// side: each neighbour lands in its own frame, as its own size hints allow, and neither takes the
// other's.
TEST_F(DragTest, NeighboursFollowingTwoResizesEachLandInTheirOwnFrame) {
    constexpr quint64 kNotes = 31, kMail = 41;
    server.list.append(FakeWindowServer::window(kNotes, 300, "Notes"));
    server.list.append(FakeWindowServer::window(kMail, 400, "Mail"));
    WindowSizeHints cells;  // notes on character cells
    cells.increment = QSize(7, 13);
    server.hints.insert(kNotes, cells);
    const QList<QPair<quint64, int>> columns{{kEditor, 0}, {kTerminal, 360}, {kNotes, 720}, {kMail, 1080}};
    for (const auto& [window, x] : columns) {
        server.setFrame(window, QRect(x, 25, 360, 875));
        manager().remember(window, QRect(x, 25, 360, 875));
    }
    holdMoves = true;
    const auto resize = [&](quint64 window, QPoint from, const QRect& resized) {
        server.active = window;
        pointer.windowsAt = {{*server.frame(window), window}};
        pointer.play(PointerEvent::Kind::Press, from);
        server.setFrame(window, resized);
        clock += 100;
        pointer.play(PointerEvent::Kind::Motion, QPoint(resized.x() == from.x() ? resized.right() : resized.x(), 400),
                     false, true);
        release(QPoint(from.x(), 400), false, true);
    };
    const qsizetype before = server.log.size();
    resize(kEditor, QPoint(359, 400), QRect(0, 25, 400, 875));    // the terminal follows
    resize(kMail, QPoint(1080, 400), QRect(1000, 25, 440, 875));  // the notes follow

    ASSERT_EQ(held.size(), 2);
    while (!held.isEmpty()) held.takeFirst()()();
    EXPECT_EQ(server.log.mid(before).filter("setFrame(21)").size(), 1);
    EXPECT_EQ(server.asked.value(kTerminal), QRect(400, 25, 320, 875));
    EXPECT_EQ(server.asked.value(kNotes), FrameFit::fit(QRect(720, 25, 280, 875), cells).value_or(QRect()));
    EXPECT_NE(server.asked.value(kNotes), QRect(720, 25, 280, 875));
}

TEST_F(DragTest, SwitchingDragOffClearsTheDragAtOnce) {
    drag(QPoint(500, 110), QPoint(3, 400), kEditor);
    ASSERT_TRUE(preview);
    manager().setDragToSnap(false);
    EXPECT_FALSE(preview);
    release(QPoint(3, 400));
    EXPECT_EQ(frameOf(kEditor), QRect(-397, 390, 800, 600));
}

TEST_F(DragTest, PortraitZoneForTheLeftEdgeIsSkippedOnALandscapeScreen) {
    QList<WindowZone> zones = WindowZone::defaults();
    WindowZone third = zones[10];
    third.width = 1.0 / 3.0;
    third.screenRule = WindowZone::ScreenRule::portrait;
    third.edgeTrigger = WindowZone::EdgeTrigger::left;
    zones.append(third);
    manager().setZones(zones);
    drag(QPoint(500, 110), QPoint(3, 400), kEditor);
    EXPECT_EQ(preview, QRect(0, 25, 720, 875));
}

// Window managers that tile a window dropped at the screen's edge themselves (metacity: into its
// own idea of the half, maximised vertically, refusing any other frame) have done the snap: nothing
// is sent to compete and no refusal shown, whether the tiling shows before the release is read or
// only once the manager has handled it; the companion is offered beside the frame it chose.
TEST_F(DragTest, ADropTheWindowManagerTilesItselfIsASnapDone) {
    const QRect tiled(0, 0, 708, 900);
    const struct {
        const char* name;
        QPoint to;
        QRect tiledTo;                    // where the manager puts the window at the drop
        bool maximizedVertically = false;
        bool tiledBeforeTheRelease = false;
        std::optional<QRect> workArea;    // the manager's own
        QRect expected;
        bool sent = false;
        std::optional<QString> error;
        std::optional<QRect> offered;     // the companion's free side
    } cases[] = {
        {"MaximisedVertically", QPoint(3, 400), tiled, true, false, std::nullopt, tiled, false, std::nullopt,
         QRect(708, 25, 732, 875)},
        {"SeenAtTheRelease", QPoint(3, 400), tiled, true, true, std::nullopt, tiled, false, std::nullopt,
         QRect(708, 25, 732, 875)},
        {"FillingItsOwnWorkArea", QPoint(1439, 400), QRect(720, 0, 720, 900), false, false, QRect(0, 0, 1440, 900),
         QRect(720, 0, 720, 900), false, std::nullopt, QRect(0, 25, 720, 875)},
        {"InTheOtherHalf", QPoint(1439, 400), tiled, true, false, std::nullopt, tiled, true,
         QString::fromUtf8("Window does not allow changing position or size."), std::nullopt},
        {"NotTiled", QPoint(3, 400), QRect(), false, false, std::nullopt, QRect(0, 25, 720, 875), true, std::nullopt,
         QRect(720, 25, 720, 875)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        SetUp();
        companion.clear();
        const bool tiles = !c.tiledTo.isEmpty();
        const auto tile = [&] {
            server.list[0].frame = c.tiledTo;
            server.list[0].maximizedVertically = c.maximizedVertically;
        };
        server.managerWorkArea = c.workArea;
        server.refusing.clear();
        server.handlingInput = tiles && !c.tiledBeforeTheRelease ? std::function<void()>(tile) : nullptr;
        drag(QPoint(500, 110), c.to, kEditor);
        if (tiles && c.tiledBeforeTheRelease) tile();
        // A manager that tiled the window keeps it there.
        server.refusing = tiles ? QSet<quint64>{kEditor} : QSet<quint64>{};
        server.log.clear();
        release(c.to);
        EXPECT_EQ(frameOf(kEditor), c.expected);
        EXPECT_EQ(server.log.contains(QStringLiteral("setFrame(%1)").arg(kEditor)), c.sent);
        EXPECT_EQ(manager().lastError(), c.error);
        EXPECT_EQ(companion.isEmpty() ? std::nullopt : std::optional(companion.last().first), c.offered);
    }
}

}  // namespace

// An X client without WM_CLASS names itself nothing: the companion's source gets the program's
// word for it in the interface language ("Search Application window", never Polish in English).
TEST_F(WindowManagerTest, ACompanionForAWindowWithoutAClassNamesItInTheInterfaceLanguage) {
    server.list[0].className.clear();
    for (const auto& [language, name] : {std::pair{AppLanguage::English, "Application"},
                                         std::pair{AppLanguage::Polish, "Aplikacja"}}) {
        LocalizationManager::shared().setLanguage(language);
        companion.clear();
        restart();
        server.setFrame(kEditor, QRect(100, 100, 800, 600));
        manager().start();
        press(124);
        ASSERT_EQ(companion.size(), 1) << name;
        EXPECT_EQ(companion[0].second.appName, name);
    }
}
