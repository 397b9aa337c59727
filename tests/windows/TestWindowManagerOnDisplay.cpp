// tolvane-test: display
// clang-format off
// tolvane-test: managers xfwm4 mutter metacity:EdgeDropOnDisplay,ManagerTileOnDisplay kwin_x11:ManagerTileOnDisplay,LayoutSwitchOnDisplay i3:LayoutSwitchOnDisplay
// clang-format on
// Window layouts on a real X server with a window manager (openbox unless TOLVANE_TEST_WM names
// another) and two xterms: the layout shortcuts and 16:9 through real key grabs pressed with
// xdotool, the manager's own and another client's combinations reported busy, and drag-to-edge
// snapping with its preview while xdotool drags a title bar, a zone asked for a window the manager
// has tiled itself, and the zone shortcuts after a keyboard layout switch.
#include "core/HotKeyManager.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XInputPointerWatch.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/LayoutServicesOnDisplay.h"
#include "support/ManagerRoundTrip.h"
#include "support/ManagerSettings.h"
#include "support/ManagerTiles.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "windows/layouts/LiveWindowManager.h"
#include "windows/layouts/views/SnapPreviewWindow.h"
#include "windows/layouts/views/WindowLayoutPreferences.h"

#include <QLabel>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString runCommand(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(scaledWaitMs(10000))) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void xdotool(const QString& line) { runCommand("xdotool", line.split(' ', Qt::SkipEmptyParts)); }

quint64 focusedWindow() { return runCommand("xdotool", {"getactivewindow"}).trimmed().toULongLong(); }

// The client geometry wmctrl reports for the window.
std::optional<QRect> wmctrlGeometry(quint64 window) {
    const QString id = QString::asprintf("0x%08llx", window);
    for (const QString& line : runCommand("wmctrl", {"-lG"}).split('\n')) {
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f.size() >= 6 && f[0] == id) return QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
    }
    return std::nullopt;
}

bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// The zones with the left half and the left two thirds on Ctrl+Alt+B: the window managers keep
// Ctrl+Alt+arrows for switching desktops (icewm Ctrl+Alt+H too), and none binds Ctrl+Alt+B.
QList<WindowZone> zonesOnAFreeKey() {
    QList<WindowZone> zones = WindowZone::defaults();
    zones[0].shortcut = VaneShortcut{11, 0x1800};
    zones[10].shortcut = VaneShortcut{11, 0x1800};
    return zones;
}

struct Terminal {
    std::unique_ptr<QProcess> process;
    quint64 window = 0;
};

class WindowManagerOnDisplay : public ::testing::Test, protected LayoutServicesOnDisplay {
protected:
    static inline std::vector<Terminal>* terminals = nullptr;

    static void SetUpTestSuite() {
        terminals = new std::vector<Terminal>;
        for (const char* title : {"tolvane-xterm-one", "tolvane-xterm-two"}) {
            Terminal t;
            t.process = std::make_unique<QProcess>();
            t.process->start("xterm", {"-T", title, "-geometry", "80x24+200+150", "-e", "sleep", "600"});
            QString id;
            waitUntil([&] {
                id = runCommand("xdotool", {"search", "--name", title}).trimmed();
                return !id.isEmpty() && !runCommand("wmctrl", {"-l"}).isEmpty() && wmctrlGeometry(id.section('\n', 0, 0).toULongLong());
            }, 10000);
            t.window = id.section('\n', 0, 0).toULongLong();
            terminals->push_back(std::move(t));
        }
    }
    static void TearDownTestSuite() {
        for (Terminal& t : *terminals) {
            t.process->kill();
            t.process->waitForFinished(scaledWaitMs(5000));
        }
        delete terminals;
        terminals = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(terminals->size(), 2u);
        for (const Terminal& t : *terminals) ASSERT_NE(t.window, 0u) << "xterm did not show";
        ASSERT_TRUE(server.isTrusted());
        focus((*terminals)[0].window);
    }

    void TearDown() override {
        // A window move may still be on its way on the pool; it uses the window server.
        QThreadPool::globalInstance()->waitForDone();
    }

    void focus(quint64 window) {
        runCommand("xdotool", {"windowactivate", "--sync", QString::number(window)});
        waitUntil([&] { return focusedWindow() == window; }, 5000);
    }

    QRect visible() const { return screens.areas().first().visible; }
    QRect frameOf(quint64 window) const { return server.frame(window).value_or(QRect()); }

    // The outer frame reached the expected rectangle: a terminal takes whole character cells,
    // centred in what the zone leaves over, so its corner may lie up to half a step inside.
    bool settlesAt(quint64 window, const QRect& expected, int tolerance = 20) {
        const auto startsAt = [tolerance](int reached, int asked) {
            return reached >= asked - 2 && reached <= asked + tolerance / 2;
        };
        return waitUntil([&] {
            const QRect f = frameOf(window);
            return startsAt(f.x(), expected.x()) && startsAt(f.y(), expected.y()) &&
                   near(f.width(), expected.width(), tolerance) && near(f.height(), expected.height(), tolerance);
        }, scaledWaitMs(5000));
    }

    ScopedLanguage english{"en"};
};

TEST_F(WindowManagerOnDisplay, AZoneShortcutPutsTheActiveTerminalInTheLeftHalf) {
    auto manager = makeManager();
    QList<WindowZone> zones = zonesOnAFreeKey();
    zones[10].shortcut.reset();
    manager->setZones(zones);
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    xdotool("key ctrl+alt+b");
    const QRect half(area.x(), area.y(), area.width() / 2, area.height());
    ASSERT_TRUE(settlesAt(one, half)) << frameOf(one).x() << "," << frameOf(one).width();
    const std::optional<QRect> reported = wmctrlGeometry(one);
    ASSERT_TRUE(reported);
    // wmctrl reports the client inside its decorations, less than half a character cell further
    // in (the cells left over are shared on both sides).
    EXPECT_LE(reported->x(), area.x() + 10 + 4);
    EXPECT_TRUE(near(reported->x() + reported->width(), area.x() + area.width() / 2, 20)) << reported->width();
    EXPECT_FALSE(manager->lastError());
    EXPECT_EQ(frameOf((*terminals)[1].window).x() > 100, true) << "the other terminal stayed";
}

TEST_F(WindowManagerOnDisplay, SharedShortcutCyclesAndControlAltFGivesSixteenByNine) {
    auto manager = makeManager();
    manager->setZones(zonesOnAFreeKey());
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    xdotool("key ctrl+alt+b");
    ASSERT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() / 2, area.height())));
    xdotool("key ctrl+alt+b");
    EXPECT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() * 2 / 3, area.height())))
        << frameOf(one).width();

    xdotool("key ctrl+alt+f");
    EXPECT_TRUE(waitUntil([&] {
        const QRect f = frameOf(one);
        return f.height() > 0 && near(f.width() * 9, f.height() * 16, 16 * 20);
    }, 5000)) << frameOf(one).width() << "x" << frameOf(one).height();
    EXPECT_TRUE(area.contains(frameOf(one)));
}

// Whether another client may grab Ctrl+Alt+<keysym> outright: nothing of ours holds it.
bool noGrabOfOursOnControlAlt(quint32 keysym) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    constexpr quint16 kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, kControlAlt, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = code && !error;
    std::free(error);
    xcb_disconnect(c);  // lets go of the grab
    return free;
}

// The user frees mutter's Ctrl+Alt+Left/Right (its desktop switching) while the program runs,
// then gives them back with `gsettings reset`: each time the zones page and a real press agree,
// with no restart and no refresh.
TEST_F(WindowManagerOnDisplay, ZoneShortcutsFollowMuttersSettingsChangedWhileRunning) {
    if (!managerSettingsChangeable()) GTEST_SKIP() << "only mutter's settings are changed while a test runs";
    const MuttersKeysGivenBackAtEnd givenBack;
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 15000));
    auto manager = makeManager();
    WindowLayoutPreferences page(*manager, [] { return true; }, &hotKeyManager);
    // The arrows said kept by mutter's own settings.
    const auto busyArrows = [&page] {
        QStringList arrows;
        for (const QLabel* line : page.busyLines())
            for (const QString& arrow : {QString::fromUtf8("←"), QString::fromUtf8("→")})
                if (line->text().contains("Ctrl+Alt+" + arrow + " is busy") &&
                    line->text().contains("binds it in its own settings"))
                    arrows << arrow;
        return arrows;
    };
    EXPECT_EQ(busyArrows(), (QStringList{QString::fromUtf8("←"), QString::fromUtf8("→")}));

    ASSERT_TRUE(freeMuttersKeys(true));
    const auto anyArrowBusy = [&page] {
        for (const QLabel* line : page.busyLines())
            if (line->text().contains(QString::fromUtf8("Ctrl+Alt+←")) || line->text().contains(QString::fromUtf8("Ctrl+Alt+→")))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return !anyArrowBusy(); }, 20000)) << busyArrows().join(',').toStdString();
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    xdotool("key ctrl+alt+Right");
    EXPECT_TRUE(settlesAt(one, QRect(area.x() + area.width() / 2, area.y(), area.width() / 2, area.height())))
        << "Ctrl+Alt+Right said free, the terminal did not move";
    xdotool("key ctrl+alt+Left");
    EXPECT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() / 2, area.height())))
        << "Ctrl+Alt+Left said free, the terminal did not move";

    ASSERT_TRUE(freeMuttersKeys(false));
    ASSERT_TRUE(waitUntil([&] { return busyArrows().size() == 2; }, 20000)) << busyArrows().join(',').toStdString();
    // Said busy, and nothing of ours holds them: their presses are mutter's.
    EXPECT_TRUE(noGrabOfOursOnControlAlt(0xff51));
    EXPECT_TRUE(noGrabOfOursOnControlAlt(0xff53));
}

TEST_F(WindowManagerOnDisplay, CombinationsAnotherClientHoldsAreReportedBusy) {
    // The manager's own desktop switching holds Ctrl+Alt+arrows: every one the zones use is
    // reported, in label order, and no action's failure is made of them.
    QStringList held = perTestWindowManager<QStringList>(
        {
            {"icewm", {"←", "→"}},  // their Ctrl+Alt+Up is free
            {"fluxbox", {"←", "→"}},
            {"i3", {}},             // the test's config binds no key
        },
        {"←", "↑", "→"});
    // xfwm4 grabs its keys from its settings, which on a loaded machine may come late or only in
    // part: there the combinations it holds are the ones another client is refused once it has
    // settled, and exactly those must be reported.
    if (testWindowManager() == "xfwm4") {
        XcbHotKeys probe;
        HotKeyManager probeManager{&probe};
        const QList<std::pair<QString, quint32>> arrows{
            {QString::fromUtf8("←"), 123}, {QString::fromUtf8("↑"), 126}, {QString::fromUtf8("→"), 124}};
        const auto refused = [&] {
            QStringList out;
            for (const auto& [arrow, key] : arrows) {
                if (probeManager.registerShortcut(1000, VaneShortcut{key, 0x1800}, [] {}) != 0) out << arrow;
                else probeManager.unregister(1000);
            }
            return out;
        };
        if (!waitUntil([&] { return refused() == held; }, 10000)) held = refused();
    }
    auto manager = makeManager();
    const auto texts = [&manager] {
        QStringList all;
        for (const BusyShortcut& busy : manager->busyShortcuts()) all << busy.text;
        return all;
    };
    // mutter takes its keys through XInput 2 grabs, which refuse no other client's grab; its
    // settings bind them, and the text names it. Its grabs may come late: its settings decide.
    const bool takenThroughXInput = testWindowManager() == "mutter";
    if (takenThroughXInput) {
        ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); },
                              15000));
    }
    // Another client's grab: X does not say whose, so the manager, where it gives its name, is named
    // as the likely holder ("{manager}" in the texts below).
    const QString name = hotKeyManager.windowManagerName();
    const auto refused = [&name](const char* unnamed, const char* named) {
        return name.isEmpty() ? QString::fromUtf8(unnamed)
                              : QString::fromUtf8(named).replace(QStringLiteral("{manager}"), name);
    };
    QStringList expected;
    for (const QString& arrow : held)
        expected << (takenThroughXInput
                         ? QString::fromUtf8("Shortcut Ctrl+Alt+%1 is busy or unavailable: the window manager Mutter "
                                             "binds it in its own settings and its presses never reach Tolvane. Change "
                                             "it in the zone editor.")
                         : refused("Shortcut Ctrl+Alt+%1 is busy or unavailable. Change it in the zone editor.",
                                   "Shortcut Ctrl+Alt+%1 is busy or unavailable: another program holds it, such as "
                                   "the window manager {manager}. Change it in the zone editor."))
                        .arg(arrow);
    EXPECT_EQ(texts(), expected);
    EXPECT_FALSE(manager->lastError());
    // Eight zone combinations and 16:9.
    EXPECT_EQ(manager->registeredIDs().size(), 9 - held.size());
    EXPECT_TRUE(manager->registeredIDs().contains(90));
    for (quint32 id : manager->registeredIDs()) hotKeyManager.unregister(id);
    manager.reset();

    XcbHotKeys other;  // a connection of its own: another client to the server
    HotKeyManager otherManager{&other};
    ASSERT_EQ(otherManager.registerShortcut(7, VaneShortcut{3, 0x1800}, [] {}), 0);
    english.defaults.setString(LocalizationManager::kLanguageKey, "pl");
    LocalizationManager::resetShared();
    manager = makeManager();
    expected = QStringList{refused("Skrót Ctrl+Alt+F jest zajęty.",
                                   "Skrót Ctrl+Alt+F jest zajęty: trzyma go inny program, na przykład menedżer okien "
                                   "{manager}.")};
    for (const QString& arrow : held)
        expected << (takenThroughXInput
                         ? QString::fromUtf8("Skrót Ctrl+Alt+%1 jest zajęty lub niedostępny: menedżer okien Mutter ma go "
                                             "w swoich ustawieniach i jego naciśnięcia nie docierają do Tolvane. Zmień "
                                             "go w edytorze strefy.")
                         : refused("Skrót Ctrl+Alt+%1 jest zajęty lub niedostępny. Zmień go w edytorze strefy.",
                                   "Skrót Ctrl+Alt+%1 jest zajęty lub niedostępny: trzyma go inny program, na przykład "
                                   "menedżer okien {manager}. Zmień go w edytorze strefy."))
                        .arg(arrow);
    EXPECT_EQ(texts(), expected);
    ASSERT_EQ(manager->busyShortcuts().size(), held.size() + 1);
    EXPECT_TRUE(manager->busyShortcuts().first().widescreen);
    EXPECT_EQ(manager->registeredIDs().size(), 8 - held.size());
    EXPECT_FALSE(manager->registeredIDs().contains(90));
}

class DragOnDisplay : public WindowManagerOnDisplay {
protected:
    // Drags the window's title bar to `to` in small steps, each stage waited for as the manager and
    // the program show it: the window on top where the press lands; each motion read by the manager
    // before the next (one that reads two at once may take them as one, the first of which only
    // begins its move); the modifiers down once the frame has moved (openbox starts a title-bar move
    // only without modifiers); the program's watch at `to` with them held. `during` runs before the
    // release, the modifiers go up once the watch has read the release, and whatever the program
    // does about the drop has been carried out when it returns.
    void dragTitleBar(quint64 window, QPoint to, const QString& modifiers, const std::function<void()>& during = {}) {
        const QRect f = frameOf(window);
        // The title bar's middle: its top edge is a resize border under mutter and metacity.
        const std::optional<WindowSizeHints> hints = server.sizeHints(window);
        const int title = hints && hints->frame.top() > 4 ? hints->frame.top() : 16;
        QPoint grip(f.x() + f.width() / 2, f.y() + title / 2);
        // Two presses at one spot in quick succession are a double click to the manager (mutter and
        // openbox maximise the window on it): each drag takes its title bar elsewhere than the last.
        if (lastGrip && (grip - *lastGrip).manhattanLength() < 32) grip.rx() += f.width() / 4;
        lastGrip = grip;
        // Raised a moment ago, the window may still lie under another one where the press lands.
        if (pointer.windowAt(grip) != window) focus(window);
        ASSERT_TRUE(waitUntil([&] { return pointer.windowAt(grip) == window; }, 5000))
            << "another window lies over the title bar at " << grip.x() << "," << grip.y();
        QSignalSpy events(&pointer, &PointerWatch::event);
        const auto seen = [&events](const std::function<bool(const PointerEvent&)>& match) {
            return waitUntil(
                [&] {
                    for (const QList<QVariant>& args : std::as_const(events))
                        if (match(args.at(0).value<PointerEvent>())) return true;
                    return false;
                },
                5000);
        };
        // Moved as a whole: a frame that also changed its size was maximised or tiled, not moved.
        const auto moved = [&] {
            const QRect now = frameOf(window);
            return (now.topLeft() - f.topLeft()).manhattanLength() > 8 &&
                   std::abs(now.width() - f.width()) + std::abs(now.height() - f.height()) < 5;
        };
        HeldInput held{modifiers};
        const auto pressModifiers = [&] {
            xdotool("keydown " + modifiers);
            held.keys = true;
            return waitUntil([] { return heldModifiers(); }, 5000);
        };
        xdotool(QString("mousemove %1 %2").arg(grip.x()).arg(grip.y()));
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == grip; }, 5000));
        xdotool("mousedown 1");
        held.button = true;
        ASSERT_TRUE(seen([](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Press; }));
        for (int step = 1; step <= 10; ++step) {
            const QPoint p = grip + (to - grip) * step / 10;
            xdotool(QString("mousemove %1 %2").arg(p.x()).arg(p.y()));
            ASSERT_TRUE(managerHasRead());
            if (!modifiers.isEmpty() && !held.keys && moved()) {
                ASSERT_TRUE(pressModifiers());
            }
        }
        ASSERT_TRUE(waitUntil(moved, 5000)) << "the window manager never began moving the window";
        if (!modifiers.isEmpty() && !held.keys) {
            ASSERT_TRUE(pressModifiers());
        }
        const bool shift = modifiers == "shift", super = modifiers == "super";
        ASSERT_TRUE(seen([&](const PointerEvent& e) {
            return e.kind != PointerEvent::Kind::Press && e.position == to && e.shift == shift && e.command == super;
        })) << "the pointer watch never saw the drag reach its end";
        if (during) during();
        events.clear();
        xdotool("mouseup 1");
        held.button = false;
        // The release is read from this process's event loop, with the modifiers held then.
        ASSERT_TRUE(seen([](const PointerEvent& e) { return e.kind == PointerEvent::Kind::Release; }));
        held.release();
        ASSERT_TRUE(waitUntil([] { return !heldModifiers(); }, 5000));
        QThreadPool::globalInstance()->waitForDone();
    }
    static inline std::optional<QPoint> lastGrip;
    // Whether Shift or Super is held now, as the X server has it.
    static bool heldModifiers() {
        return QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::MetaModifier);
    }
    // The button and keys of a drag that stopped halfway go up, so the next test starts with none.
    struct HeldInput {
        QString modifiers;
        bool button = false;
        bool keys = false;
        void release() {
            if (button) xdotool("mouseup 1");
            if (keys) xdotool("keyup " + modifiers);
            button = keys = false;
        }
        ~HeldInput() { release(); }
    };
    // The preview is listed once made; shown means mapped.
    bool previewShown() {
        for (const QString& line : runCommand("xwininfo", {"-root", "-tree"}).split('\n'))
            if (line.contains("Tolvane snap preview"))
                return runCommand("xwininfo", {"-id", line.trimmed().section(' ', 0, 0)}).contains("IsViewable");
        return false;
    }
    // The window back in the middle, settled there: a manager taking it out of a tile or a maximised
    // state of its own may still move it after the first frame at the place asked for.
    void reset(quint64 window) {
        server.setFrame(window, QRect(300, 200, 500, 350));
        ASSERT_TRUE(managerHasRead());
        ASSERT_TRUE(settlesAt(window, QRect(300, 200, 500, 350)))
            << frameOf(window).x() << "," << frameOf(window).y() << " " << frameOf(window).width() << "x"
            << frameOf(window).height();
    }
};

TEST_F(DragOnDisplay, DraggingToTheLeftEdgePreviewsAndSnaps) {
    auto manager = makeManager();
    ASSERT_TRUE(pointer.isRunning());
    const quint64 one = (*terminals)[0].window;
    ASSERT_NO_FATAL_FAILURE(reset(one));
    const QRect area = visible();
    bool shownMidDrag = false;
    dragTitleBar(one, QPoint(area.x() + 2, area.y() + area.height() / 2), {}, [&] {
        shownMidDrag = waitUntil([&] { return previewShown(); }, 3000);
    });
    EXPECT_TRUE(shownMidDrag);
    EXPECT_TRUE(settlesAt(one, QRect(area.x(), area.y(), area.width() / 2, area.height())))
        << frameOf(one).x() << "," << frameOf(one).width();
    EXPECT_TRUE(waitUntil([&] { return !previewShown(); }, 3000));
}

TEST_F(DragOnDisplay, WithShiftHeldNothingSnaps) {
    auto manager = makeManager();
    const quint64 one = (*terminals)[0].window;
    ASSERT_NO_FATAL_FAILURE(reset(one));
    const QRect area = visible();
    dragTitleBar(one, QPoint(area.x() + 2, area.y() + area.height() / 2), "shift");
    EXPECT_LT(frameOf(one).x(), 100) << "the window moved with the pointer";
    EXPECT_FALSE(near(frameOf(one).width(), area.width() / 2, 20) && frameOf(one).x() == area.x())
        << frameOf(one).x() << "," << frameOf(one).width();
}

TEST_F(DragOnDisplay, SuperTargetsTheFreeSpaceBesideTheOtherWindow) {
    auto manager = makeManager();
    const quint64 one = (*terminals)[0].window;
    const quint64 two = (*terminals)[1].window;
    const QRect area = visible();
    server.setFrame(two, QRect(area.x(), area.y(), area.width() / 2, area.height()));
    ASSERT_TRUE(settlesAt(two, QRect(area.x(), area.y(), area.width() / 2, area.height())));
    focus(one);
    ASSERT_NO_FATAL_FAILURE(reset(one));
    // Released once the program has aimed at the free space.
    dragTitleBar(one, QPoint(area.x() + area.width() * 3 / 4, area.y() + area.height() / 2), "super",
                 [&] { EXPECT_TRUE(waitUntil([&] { return previewShown(); }, 3000)); });
    EXPECT_TRUE(settlesAt(one, QRect(frameOf(two).x() + frameOf(two).width(), area.y(),
                                     area.x() + area.width() - (frameOf(two).x() + frameOf(two).width()),
                                     area.height())))
        << frameOf(one).x() << "," << frameOf(one).width();
}

// Window managers that tile a window dropped at the screen's edge themselves (metacity, mutter and
// xfwm4, each into its own idea of the half): the drop ends in the half as a snap done, the
// companion offered beside it, and no refusal.
class EdgeDropOnDisplay : public DragOnDisplay {};

TEST_F(EdgeDropOnDisplay, ADropTheManagerTilesItselfIsNoRefusal) {
    auto manager = makeManager();
    ASSERT_TRUE(pointer.isRunning());
    QSignalSpy offered(manager.get(), &WindowManager::companionRequested);
    const quint64 one = (*terminals)[0].window;
    ASSERT_NO_FATAL_FAILURE(reset(one));
    const QRect area = visible();
    // Released once the program has aimed at the half: a release read after the manager has tiled
    // the window is measured against the aim taken before it.
    dragTitleBar(one, QPoint(area.x() + 2, area.y() + area.height() / 2), {},
                 [&] { EXPECT_TRUE(waitUntil([&] { return previewShown(); }, 3000)); });
    // Decided either way: the companion offered, or the refusal shown.
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty() || manager->lastError(); }, 5000));
    EXPECT_FALSE(manager->lastError()) << manager->lastError().value_or(QString()).toStdString();
    const QRect work = server.workArea().value_or(area);
    const QRect f = frameOf(one);
    EXPECT_TRUE(near(f.x(), work.x(), 2) && near(f.width(), work.width() / 2, 24))
        << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
}

// A terminal the window manager has tiled itself (metacity's edge tile, kwin's quick tiles) and a
// zone asked for it: kwin lets go of its tile and the terminal lands in the zone; metacity keeps it,
// and the page says the manager holds it, never that the window refuses.
// A keyboard layout that moves letters, switched to and back while the program runs: each zone
// shortcut still moves the active window (under a tiling manager, a floating one), whichever key
// its letter sits on.
class LayoutSwitchOnDisplay : public WindowManagerOnDisplay {
protected:
    void TearDown() override {
        runCommand("setxkbmap", {"us"});
        WindowManagerOnDisplay::TearDown();
    }
    // The first terminal, active (under a tiling manager, floating).
    quint64 floatingTerminal() {
        const quint64 one = (*terminals)[0].window;
        if (testWindowManager() == "i3") {
            runCommand("i3-msg", {QStringLiteral("[id=%1] floating enable").arg(one)});
            focus(one);
        }
        return one;
    }
    // Each letter zone shortcut and Ctrl+Alt+F moves the window where it should go.
    void everyZoneShortcutMoves(quint64 one) {
        const QRect area = visible();
        const int halfWidth = area.width() / 2, halfHeight = area.height() / 2;
        struct Press {
            const char* keys;
            QRect zone;
        };
        const Press presses[] = {
            {"ctrl+alt+j", QRect(area.x(), area.y() + halfHeight, halfWidth, area.height() - halfHeight)},
            {"ctrl+alt+i", QRect(area.x() + halfWidth, area.y(), area.width() - halfWidth, halfHeight)},
            {"ctrl+alt+k",
             QRect(area.x() + halfWidth, area.y() + halfHeight, area.width() - halfWidth, area.height() - halfHeight)},
            {"ctrl+alt+u", QRect(area.x(), area.y(), halfWidth, halfHeight)},
        };
        for (const Press& press : presses) {
            xdotool(QStringLiteral("key ") + press.keys);
            EXPECT_TRUE(settlesAt(one, press.zone)) << press.keys << " left it at " << frameOf(one).x() << ","
                                                    << frameOf(one).y() << " " << frameOf(one).width();
        }
        xdotool("key ctrl+alt+f");
        EXPECT_TRUE(waitUntil(
            [&] {
                const QRect f = frameOf(one);
                return f.height() > 0 && near(f.width() * 9, f.height() * 16, 16 * 20);
            },
            5000))
            << "Ctrl+Alt+F: " << frameOf(one).width() << "x" << frameOf(one).height();
    }
};

TEST_F(LayoutSwitchOnDisplay, ZoneShortcutsMoveTheWindowAfterDvorakAndBack) {
    const quint64 one = floatingTerminal();
    auto manager = makeManager();
    QSignalSpy told(&hotKeyManager, &HotKeyManager::windowManagerChanged);
    for (const QString& layout : {QStringLiteral("us -variant dvorak"), QStringLiteral("us")}) {
        SCOPED_TRACE(layout.toStdString());
        const qsizetype before = told.count();
        runCommand("setxkbmap", layout.split(' '));
        // Ctrl+Alt+K held on the key K sits on now, which nothing of ours held before in either
        // layout: the switch is followed.
        ASSERT_TRUE(waitUntil([&] { return told.count() > before && !noGrabOfOursOnControlAlt('k'); }))
            << "the layout switch was never followed";
        everyZoneShortcutMoves(one);
    }
}

// Whether the zones page says the shortcut's key is not on the layout in use.
bool saysNotOnLayoutIn(const LiveWindowManager& manager, const VaneShortcut& shortcut) {
    for (const BusyShortcut& busy : manager.busyShortcuts())
        if (busy.shortcut == shortcut) return busy.text.contains(QStringLiteral("not on the keyboard layout in use"));
    return false;
}

// A layout without Latin letters (ru, as every Cyrillic, Greek or Georgian user switches to) and
// back: there the letter shortcuts wait and the page says their key is not on the layout; back on
// a Latin layout every zone shortcut moves the window again, without a restart. Also when the
// program started under ru, and when ru was a second group before.
TEST_F(LayoutSwitchOnDisplay, ZoneShortcutsComeBackAfterALayoutWithoutTheirLetters) {
    const quint64 one = floatingTerminal();
    const VaneShortcut controlAltU{32, 0x1800};
    struct Sequence {
        const char* atStart;
        QStringList steps;  // the last one has Latin letters
    };
    const Sequence sequences[] = {
        {"us", {"ru", "us"}},
        {"ru", {"us"}},
        {"us,ru", {"ru", "us -variant dvorak", "us"}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(
            QStringLiteral("from %1 through %2").arg(sequence.atStart, sequence.steps.join(", ")).toStdString());
        runCommand("setxkbmap", QString(sequence.atStart).split(' '));
        // The program starts once the layout is read, as it starts under a layout.
        const bool latinAtStart = QString(sequence.atStart) != u"ru";
        ASSERT_TRUE(waitUntil([&] {
            const qint32 status = hotKeyManager.registerShortcut(999, {9, 0x1a00}, [] {});
            hotKeyManager.unregister(999);
            return (status == HotKeys::KeyNotOnLayout) != latinAtStart;
        }));
        auto manager = makeManager();
        EXPECT_NE(saysNotOnLayoutIn(*manager, controlAltU), latinAtStart);
        for (const QString& layout : sequence.steps) {
            runCommand("setxkbmap", layout.split(' '));
            const bool latin = layout != u"ru";
            // Followed, and the page says what the layout holds: Ctrl+Alt+K grabbed where K is now.
            ASSERT_TRUE(waitUntil([&] {
                return saysNotOnLayoutIn(*manager, controlAltU) != latin && (!latin || !noGrabOfOursOnControlAlt('k'));
            })) << layout.toStdString()
                << " never followed";
        }
        for (const BusyShortcut& busy : manager->busyShortcuts())
            EXPECT_FALSE(busy.text.contains(QStringLiteral("not on the keyboard layout in use")))
                << busy.text.toStdString();
        everyZoneShortcutMoves(one);
        manager.reset();
        runCommand("setxkbmap", {"us"});
    }
}

class ManagerTileOnDisplay : public WindowManagerOnDisplay {};

TEST_F(ManagerTileOnDisplay, AZoneShortcutTakesTheWindowOutOrSaysTheManagerKeepsIt) {
    const QStringList tiles = managerTiles();
    if (tiles.isEmpty()) GTEST_SKIP() << testWindowManager().toStdString() << " tiles no window of itself";
    auto manager = makeManager();
    QList<WindowZone> zones = zonesOnAFreeKey();
    zones[0].shortcut.reset();
    zones[10].shortcut.reset();
    zones[1].shortcut = VaneShortcut{11, 0x1800};  // the right half alone on Ctrl+Alt+B
    manager->setZones(zones);
    const quint64 one = (*terminals)[0].window;
    const QRect area = visible();
    const QRect right(area.x() + area.width() / 2, area.y(), area.width() - area.width() / 2, area.height());
    const bool kept = testWindowManager() == "metacity";
    for (const QString& tile : tiles) {
        SCOPED_TRACE(tile.toStdString());
        ASSERT_TRUE(tileByManager(one, tile));
        const QRect tiled = frameOf(one);
        focus(one);
        xdotool("key ctrl+alt+b");
        if (kept) {
            ASSERT_TRUE(waitUntil([&] { return manager->lastError().has_value(); }, 5000));
            EXPECT_EQ(manager->lastError().value_or(QString()),
                      QString::fromUtf8("The window manager keeps the window tiled. Drag it away from the screen "
                                        "edge (in a tiling manager, make it floating), then try again."));
            EXPECT_EQ(frameOf(one), tiled);
        } else {
            EXPECT_TRUE(settlesAt(one, right)) << frameOf(one).x() << "," << frameOf(one).width();
            EXPECT_FALSE(manager->lastError());
        }
    }
}

}  // namespace
