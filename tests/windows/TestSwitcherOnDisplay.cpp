// tolvane-test: display
// tolvane-test: managers xfwm4 mutter
// The switcher on a real X server with a window manager (openbox unless TOLVANE_TEST_WM names
// another), driven by xdotool: the manager's own Alt+Tab refuses the custom shortcut while Super+Tab
// is taken over where the manager leaves it, the key tap reports each step and one
// release and keeps the Tab presses from the focused client, and the whole switcher activates
// the chosen window, lists the window left behind next, searches by typing and closes on Escape
// without moving the focus. The clients are this binary started again as plain X clients.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/FakeDefaults.h"
#include "support/ManagerSettings.h"
#include "support/OutsideText.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "windows/LiveAccessibilityWindows.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/SwitcherListView.h"
#include "windows/switcher/views/WindowSwitcherView.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"
#include "windows/switcher/views/WindowSwitcherPreferences.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Started with TOLVANE_SWITCHER_CLIENT=<title>: one window that prints its id, then one line
// "press <keycode>" or "release <keycode>" for every key event it receives.
int runAsSwitcherClient() {
    const char* title = std::getenv("TOLVANE_SWITCHER_CLIENT");
    if (!title) return 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) std::_Exit(2);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const quint32 values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 200, 150, 500, 350, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    auto intern = [c](const char* n) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(n), n), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_NAME"), intern("UTF8_STRING"), 8,
                        std::strlen(title), title);
    const quint32 pid = quint32(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char wmClass[] = "tolvane-client\0TolvaneClient";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    xcb_map_window(c, w);
    xcb_flush(c);
    std::printf("%u\n", w);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            std::printf("%s %u\n", type == XCB_KEY_PRESS ? "press" : "release", key->detail);
            std::fflush(stdout);
        }
        std::free(event);
    }
    std::_Exit(0);
}
const int kRunAsSwitcherClient = runAsSwitcherClient();

QString runProgram(const QString& program, const QStringList& args) { return runTool(program, args); }

// xdotool's key commands; returns when the server has the events.
void keys(const QString& line) { runProgram("xdotool", line.split(' ')); }

quint64 activeWindowId() { return runProgram("xdotool", {"getactivewindow"}).trimmed().toULongLong(); }

struct Client : WindowClient {
    QByteArray output;  // the key lines it printed
    QString keyLog() {
        output += process->readAllStandardOutput();
        return QString::fromLatin1(output);
    }
};

// The X keycode of Tab on this server's keymap.
QString tabKeycode() {
    const QString map = runProgram("xmodmap", {"-pke"});
    for (const QString& line : map.split('\n'))
        if (line.contains(QStringLiteral("= Tab"))) return line.section('=', 0, 0).section(' ', 1).trimmed();
    return QStringLiteral("23");
}

// What the running window manager does with the switcher's combinations.
struct SwitcherKeysHere {
    bool superTabReaches;  // Super+Tab pressed reaches Tolvane's key tap
    bool superTabTaken;    // the switcher reports Super+Tab taken over
    bool altTabBusy;       // the custom Alt+Tab is reported busy
};
SwitcherKeysHere switcherKeysHere() {
    return perTestWindowManager<SwitcherKeysHere>(
        {
            // xfwm4, metacity and fluxbox cycle windows (or tabs) on both; Tolvane's grabs fail and
            // the switcher says so.
            {"xfwm4", {false, false, true}},
            {"metacity", {false, false, true}},
            {"fluxbox", {false, false, true}},
            {"i3", {true, true, false}},  // the test's config binds no key
            // Today: icewm's own Super key (its start menu) takes the keyboard after the first
            // Tab, while the switcher reports Super+Tab taken over.
            {"icewm", {false, true, true}},
            // mutter keeps both through XInput 2 grabs, which X grants beside Tolvane's; its settings
            // bind both, so both are said kept by the manager.
            {"mutter", {false, false, true}},
        },
        {true, true, true});
}

// Why a test that presses Super+Tab cannot run under this manager, empty where it can.
std::string superTabKeptBy() {
    return switcherKeysHere().superTabReaches ? std::string() : testWindowManager().toStdString() + " keeps Super+Tab";
}

class SwitcherOnDisplay : public ::testing::Test {
protected:
    static inline std::vector<Client>* clients = nullptr;

    static void SetUpTestSuite() {
        clients = new std::vector<Client>;
        for (const char* title : {"Alpha notes", "Beta build", "Gamma shell"}) {
            Client client;
            client.start("TOLVANE_SWITCHER_CLIENT", QString::fromUtf8(title));
            clients->push_back(std::move(client));
        }
    }
    static void TearDownTestSuite() {
        for (Client& client : *clients) client.stop();
        delete clients;
        clients = nullptr;
    }

    static void focus(const Client& client) {
        runProgram("xdotool", {"windowactivate", "--sync", QString::number(client.window)});
        waitUntil([&] { return activeWindowId() == client.window; }, 5000);
    }

    static QString idOf(const Client& c) {
        return LiveAccessibilityWindows::windowID(ApplicationKey::ofProcess(qint32(c.process->processId())), c.window);
    }
    // The server follows the active window once it is in use.
    void followActivations() {
        server.windows();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    ScopedLanguage english{"en"};
    // The whole switcher on the real services, with its panel window.
    std::unique_ptr<LiveWindowSwitcherManager> makeSwitcher(HotKeyManager* keys = nullptr) {
        LiveWindowSwitcherManager::Services s;
        s.ownedWindows = std::make_unique<LiveAccessibilityWindows>(server, &applications);
        s.windowServer = &server;
        s.defaults = &defaults;
        s.hotKeys = keys ? keys : &manager;
        s.interceptor =
            std::make_unique<LiveSystemShortcutInterceptor>(&tap, [] { return true; }, [] { return false; });
        s.trusted = [this] { return server.isTrusted(); };
        s.makePanel = [this](LiveWindowSwitcherManager& m) -> std::unique_ptr<SwitcherPanelHost> {
            auto window = std::make_unique<SwitcherPanelWindow>(m.session());
            panel = window.get();
            return window;
        };
        return std::make_unique<LiveWindowSwitcherManager>(std::move(s));
    }

    // Following the manager's settings as the program does, where a test may change them.
    XcbHotKeys hotKeys{managerSettingsWatch()};
    HotKeyManager manager{&hotKeys};
    XcbKeyTap tap;
    XcbWindowServer server;
    XdgApplicationDirectory applications;
    FakeDefaults defaults;
    SwitcherPanelWindow* panel = nullptr;
};

TEST_F(SwitcherOnDisplay, KeyTapStepsTwiceReleasesOnceAndTheFocusedClientSeesNoTab) {
    if (!superTabKeptBy().empty()) GTEST_SKIP() << superTabKeptBy();
    Client& alpha = clients->at(0);
    focus(alpha);
    alpha.keyLog();
    alpha.output.clear();
    LiveSystemShortcutInterceptor interceptor(&tap, [] { return true; }, [] { return false; });
    QStringList log;
    ASSERT_TRUE(interceptor.start({KeyCodes::kKeyTab, KeyCodes::kCommand}, [&] { log << "release"; },
                                  [&] { log << "cancel"; }, [&](bool backwards) { log << (backwards ? "previous" : "next"); }));
    keys("keydown super key Tab key Tab keyup super");
    EXPECT_TRUE(waitUntil([&] { return log.size() >= 3; }, 5000)) << log.join(',').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (QStringList{"next", "next", "release"}));

    // Everything up to here has reached the client once a later key does.
    interceptor.stop();
    keys("key x");
    ASSERT_TRUE(waitUntil([&] { return alpha.keyLog().contains("release"); }, 5000));
    waitUntil([&] { return alpha.keyLog().count('\n') >= 4; }, 2000);
    const QString seen = alpha.keyLog();
    EXPECT_FALSE(seen.contains(" " + tabKeycode() + "\n")) << seen.toStdString();
}

TEST_F(SwitcherOnDisplay, TheManagersAltTabIsBusyAndSuperTabIsTakenOverWhereFree) {
    const SwitcherKeysHere here = switcherKeysHere();
    // mutter grabs its keys once its settings are read; once ours are, they decide.
    if (testWindowManager() == "mutter") {
        ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); },
                              15000));
    }
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;

    switcher.useCustomShortcut();  // Option-Tab: Alt+Tab, the window manager's own
    if (here.altTabBusy) {
        // Refused outright, or granted and never delivered (then the manager is named).
        const QString error = switcher.registrationError().value_or(QString());
        EXPECT_TRUE(error.startsWith("Shortcut Alt+Tab is busy or unavailable") &&
                    error.endsWith("Choose a different shortcut."))
            << error.toStdString();
        EXPECT_EQ(switcher.activeShortcut(), std::nullopt);
    } else {
        EXPECT_EQ(switcher.registrationError(), std::nullopt);
        EXPECT_EQ(switcher.activeShortcut(), (VaneShortcut{KeyCodes::kKeyTab, KeyCodes::kOption}));
    }

    switcher.useCommandTabShortcut();
    if (here.superTabTaken) {
        EXPECT_TRUE(switcher.isSystemShortcutActive());
        EXPECT_EQ(switcher.activeShortcut(), (VaneShortcut{KeyCodes::kKeyTab, KeyCodes::kCommand}));
        EXPECT_EQ(switcher.registrationError(), std::nullopt);
        EXPECT_EQ(switcher.systemShortcutError(), std::nullopt);
    } else {
        EXPECT_FALSE(switcher.isSystemShortcutActive());
        EXPECT_EQ(switcher.activeShortcut(), std::nullopt);
        // The manager is named where it names itself (_NET_WM_NAME): outright where its settings
        // bind the key (mutter), as an example where only another client's grab was seen.
        const QString error = switcher.systemShortcutError().value_or(QString());
        const QString holder = testWindowManager() == "mutter"
                                   ? QStringLiteral("the window manager Mutter holds it. Free it in the window "
                                                    "manager's keyboard settings and refresh status.")
                                   : QStringLiteral("another program, such as the window manager ");
        EXPECT_TRUE(error.startsWith("The key grab for Super+Tab could not start: ") && error.contains(holder) &&
                    error.endsWith(" The Alt+Tab fallback is busy too."))
            << error.toStdString();
    }
}

// What the switcher's page says of Super+Tab, with the take-over chosen.
struct SuperTabPage {
    explicit SuperTabPage(LiveWindowSwitcherManager& switcher) : page(switcher, {}, {}) {}
    bool says(const char* text) const { return page.statusLines().join('\n').contains(QString::fromUtf8(text)); }
    std::string lines() const { return page.statusLines().join('\n').toStdString(); }
    WindowSwitcherPreferences page;
};
constexpr const char* kSaidRegistered = "Registered shortcut: Super+Tab";
constexpr const char* kSaidHeldByMutter = "the window manager Mutter holds it";

// The user frees mutter's Super+Tab (and Super alone, its overview key) while the program runs,
// then gives them back with `gsettings reset`: each time the page and a real press agree, with
// no restart and no refresh. When it is said held, the press reaches nothing of ours: a shortcut
// of ours pressed after it arrives, and the take-over saw nothing.
TEST_F(SwitcherOnDisplay, SuperTabFollowsMuttersSettingsChangedWhileRunning) {
    if (!managerSettingsChangeable()) GTEST_SKIP() << "only mutter's settings are changed while a test runs";
    const MuttersKeysGivenBackAtEnd givenBack;
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 15000));
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    switcher.useCommandTabShortcut();
    const SuperTabPage page(switcher);
    EXPECT_TRUE(page.says(kSaidHeldByMutter)) << page.lines();

    ASSERT_TRUE(freeMuttersKeys(true));
    ASSERT_TRUE(waitUntil([&] { return switcher.isSystemShortcutActive() && page.says(kSaidRegistered); }, 20000))
        << page.lines();
    EXPECT_FALSE(page.says(kSaidHeldByMutter)) << page.lines();
    focus(clients->at(0));
    keys("key super+Tab");
    EXPECT_TRUE(waitUntil([&] { return switcher.lastReceivedShortcut() == SwitcherSettings::kCommandTab; }, 10000))
        << "said registered, never arrived";

    ASSERT_TRUE(freeMuttersKeys(false));
    ASSERT_TRUE(waitUntil([&] { return !switcher.isSystemShortcutActive() && page.says(kSaidHeldByMutter); }, 20000))
        << page.lines();
    EXPECT_FALSE(page.says(kSaidRegistered)) << page.lines();
    int searches = 0;
    ASSERT_EQ(manager.registerShortcut(900, {1, 0x1800}, [&] { ++searches; }), 0);  // Ctrl+Alt+S
    keys("key super+Tab");
    keys("key ctrl+alt+s");
    EXPECT_TRUE(waitUntil([&] { return searches == 1; }, 10000));
    EXPECT_EQ(switcher.lastReceivedShortcut(), std::nullopt);
}

// Where nothing announces the change (a settings store without change notices), Refresh reads
// the settings again: the page's advice, free it in the manager's settings and refresh, works.
TEST_F(SwitcherOnDisplay, RefreshReadsMuttersSettingsAgain) {
    if (!managerSettingsChangeable()) GTEST_SKIP() << "only mutter's settings are changed while a test runs";
    const MuttersKeysGivenBackAtEnd givenBack;
    XcbHotKeys unwatched{std::unique_ptr<SettingsWatch>()};
    HotKeyManager keysOfIts{&unwatched};
    ASSERT_TRUE(waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 15000));
    const auto made = makeSwitcher(&keysOfIts);
    LiveWindowSwitcherManager& switcher = *made;
    switcher.useCommandTabShortcut();
    const SuperTabPage page(switcher);
    EXPECT_TRUE(page.says(kSaidHeldByMutter)) << page.lines();

    ASSERT_TRUE(freeMuttersKeys(true));
    keysOfIts.reloadWindowManagerSettings();
    ASSERT_TRUE(waitUntil([&] { return switcher.isSystemShortcutActive() && page.says(kSaidRegistered); }, 20000))
        << page.lines();
    focus(clients->at(0));
    keys("key super+Tab");
    EXPECT_TRUE(waitUntil([&] { return switcher.lastReceivedShortcut() == SwitcherSettings::kCommandTab; }, 10000))
        << "said registered, never arrived";
}

TEST_F(SwitcherOnDisplay, ReleaseActivatesTheChoiceAndTheNextOpeningOffersTheWindowLeftBehind) {
    if (!superTabKeptBy().empty()) GTEST_SKIP() << superTabKeptBy();
    const Client& alpha = clients->at(0);
    const Client& beta = clients->at(1);
    const Client& gamma = clients->at(2);
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    switcher.registerShortcuts();
    ASSERT_TRUE(switcher.isSystemShortcutActive()) << switcher.systemShortcutError().value_or("").toStdString();

    // Gamma in front, then Beta, then Alpha.
    followActivations();
    // One activation at a time, as a user makes them: each is seen before the next.
    for (const Client* c : {&gamma, &alpha, &beta, &gamma}) {
        if (activeWindowId() == c->window) continue;
        focus(*c);
        ASSERT_TRUE(waitUntil([&] { return switcher.recents().recentApplications().value(0) == ApplicationKey::ofProcess(qint32(c->process->processId())); }, 5000));
    }
    ASSERT_EQ(switcher.recents().recentApplications().size(), 3);

    keys("keydown super key Tab");
    ASSERT_TRUE(waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000));
    QStringList listed;
    for (const SwitchableWindow& w : switcher.session().items()) listed << w.id;
    ASSERT_GE(listed.size(), 3);
    EXPECT_EQ(listed.mid(0, 3), (QStringList{idOf(gamma), idOf(beta), idOf(alpha)}));
    EXPECT_EQ(switcher.session().selected()->id, idOf(beta));
    EXPECT_EQ(activeWindowId(), gamma.window);  // showing the panel moved no focus

    keys("key Tab");
    ASSERT_TRUE(waitUntil([&] { return switcher.session().selected() && switcher.session().selected()->id == idOf(alpha); }, 5000));
    keys("keyup super");
    EXPECT_TRUE(waitUntil([&] { return !switcher.session().isShown(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return activeWindowId() == alpha.window; }, 5000));

    // The next opening: Alpha (focused) first, Gamma (left behind) next and selected.
    ASSERT_TRUE(waitUntil([&] { return !switcher.recents().recentApplications().isEmpty() && switcher.recents().recentApplications().first() == ApplicationKey::ofProcess(qint32(alpha.process->processId())); }, 5000));
    keys("keydown super key Tab");
    ASSERT_TRUE(waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000));
    listed.clear();
    for (const SwitchableWindow& w : switcher.session().items()) listed << w.id;
    EXPECT_EQ(listed.mid(0, 2), (QStringList{idOf(alpha), idOf(gamma)}));
    EXPECT_EQ(switcher.session().selected()->id, idOf(gamma));

    // Typing searches, still holding Super; Escape closes and the focus stays.
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->holdsKeyboard(); }, 5000));
    keys("key g key a key m");
    ASSERT_TRUE(waitUntil([&] { return switcher.session().query() == "gam"; }, 5000)) << switcher.session().query().toStdString();
    ASSERT_EQ(switcher.session().results().size(), 1);
    EXPECT_EQ(switcher.session().results().first().id, idOf(gamma));
    keys("key Escape keyup super");
    EXPECT_TRUE(waitUntil([&] { return !switcher.session().isShown(); }, 5000));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(activeWindowId(), alpha.window);
}

}  // namespace

namespace {

// Escape pressed and Super let go in the same instant: the cancel wins every time, however
// the release is read first (the panel's modifier poll, the key tap's state, the key events).
TEST_F(SwitcherOnDisplay, EscapeWithTheReleaseCancelsEveryTime) {
    if (!superTabKeptBy().empty()) GTEST_SKIP() << superTabKeptBy();
    const Client& alpha = clients->at(0);
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    switcher.registerShortcuts();
    ASSERT_TRUE(switcher.isSystemShortcutActive());
    followActivations();
    focus(alpha);
    for (int trial = 0; trial < 10; ++trial) {
        keys("keydown super key Tab");
        ASSERT_TRUE(waitUntil([&] {
            return switcher.session().isShown() && !switcher.session().isRefreshing() && panel && panel->holdsKeyboard();
        }, 5000)) << "trial " << trial;
        keys("keydown --delay 0 Escape keyup --delay 0 super keyup Escape");
        ASSERT_TRUE(waitUntil([&] { return !switcher.session().isShown(); }, 5000)) << "trial " << trial;
        // Long enough for a wrongly started activation to have come through.
        QElapsedTimer settled;
        settled.start();
        const int settleMs = scaledWaitMs(300);
        while (settled.elapsed() < settleMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(activeWindowId(), alpha.window) << "trial " << trial << " activated the selection";
    }
}

// Windows activated by xdotool (as by a click or the window manager) count as much as a choice
// in the switcher: choose A in it, then activate B, C, B, and Super+Tab goes to C.
TEST_F(SwitcherOnDisplay, SuperTabGoesToTheWindowActiveBeforeWhateverActivatedIt) {
    if (!superTabKeptBy().empty()) GTEST_SKIP() << superTabKeptBy();
    const Client& alpha = clients->at(0);
    const Client& beta = clients->at(1);
    const Client& gamma = clients->at(2);
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    switcher.registerShortcuts();
    ASSERT_TRUE(switcher.isSystemShortcutActive());
    followActivations();
    focus(gamma);
    switcher.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
    ASSERT_TRUE(waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000));
    SwitchableWindow chosen;
    for (const SwitchableWindow& w : switcher.session().items())
        if (w.id == idOf(alpha)) chosen = w;
    ASSERT_EQ(chosen.id, idOf(alpha));
    switcher.session().choose(chosen);
    ASSERT_TRUE(waitUntil([&] { return activeWindowId() == alpha.window; }, 5000));
    for (const Client* c : {&beta, &gamma, &beta}) {
        focus(*c);
        ASSERT_TRUE(waitUntil([&] { return switcher.recents().recentWindowIDs().value(0) == idOf(*c); }, 5000))
            << c->title.toStdString();
    }

    keys("keydown super key Tab");
    ASSERT_TRUE(waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000));
    ASSERT_TRUE(switcher.session().selected());
    EXPECT_EQ(switcher.session().selected()->id, idOf(gamma));
    keys("keyup super");
    EXPECT_TRUE(waitUntil([&] { return activeWindowId() == gamma.window; }, 5000));
}

TEST_F(SwitcherOnDisplay, AClickOnARowChoosesItAndAClickOutsideCloses) {
    const Client& alpha = clients->at(0);
    const Client& beta = clients->at(1);
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    focus(alpha);

    // A preview: it stays open without any modifier held.
    auto openPreview = [&] {
        switcher.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
        return waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing() && panel->holdsKeyboard(); }, 5000);
    };
    ASSERT_TRUE(openPreview());
    auto* view = qobject_cast<WindowSwitcherView*>(panel->content());
    ASSERT_TRUE(view);
    QCoreApplication::processEvents();
    const QList<SwitchableWindow> shown = switcher.session().results();
    int betaRow = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].window == beta.window) betaRow = i;
    ASSERT_GE(betaRow, 0);
    ASSERT_LT(betaRow, view->rows().size());
    SwitcherRow* betaItem = view->rows()[betaRow];
    const QPoint row = betaItem->mapToGlobal(betaItem->rect().center());
    keys(QStringLiteral("mousemove %1 %2 click 1").arg(row.x()).arg(row.y()));
    EXPECT_TRUE(waitUntil([&] { return !switcher.session().isShown(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return activeWindowId() == beta.window; }, 5000));

    ASSERT_TRUE(openPreview());
    const QRect frame = panel->frame();
    keys(QStringLiteral("mousemove %1 %2 click 1").arg(frame.right() + 40).arg(frame.bottom() + 40));
    EXPECT_TRUE(waitUntil([&] { return !switcher.session().isShown(); }, 5000));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(activeWindowId(), beta.window);
}

// Each layout of the real panel over the three clients: what the widgets show, and a screenshot
// of each in the test's artefacts folder.
TEST_F(SwitcherOnDisplay, EveryLayoutShowsTheClientsWithSelectionAndCounter) {
    const Client& alpha = clients->at(0);
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    focus(alpha);
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    auto settle = [] {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    };
    auto openPreview = [&] {
        switcher.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
        return waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000);
    };
    auto shoot = [&](const QString& name) {
        settle();
        EXPECT_TRUE(panel->grab().save(artefacts + "/switcher-" + name + ".png"));
    };
    auto clientRows = [&](const WindowSwitcherView& view) {
        QStringList titles;
        for (SwitcherRow* row : view.rows()) titles << row->entry().title;
        return titles;
    };

    struct Case {
        const char* name;
        WindowSwitcherLayout layout;
        WindowSwitcherView::Presentation presentation;
    };
    for (const Case& c : {Case{"strip", WindowSwitcherLayout::horizontal, WindowSwitcherView::Presentation::strip},
                          Case{"vertical", WindowSwitcherLayout::vertical, WindowSwitcherView::Presentation::vertical}}) {
        SCOPED_TRACE(c.name);
        switcher.setLayout(c.layout);
        ASSERT_TRUE(openPreview());
        auto* view = qobject_cast<WindowSwitcherView*>(panel->content());
        ASSERT_TRUE(view);
        settle();
        EXPECT_EQ(view->presentation(), c.presentation);
        const QStringList titles = clientRows(*view);
        for (const char* title : {"Alpha notes", "Beta build", "Gamma shell"})
            EXPECT_TRUE(titles.contains(title)) << titles.join(", ").toStdString();
        const int count = int(view->rows().size());
        EXPECT_EQ(count, switcher.session().results().size());
        switcher.session().setSelectedIndex(1);
        settle();
        EXPECT_EQ(view->selectedRow(), 1);
        EXPECT_EQ(view->counterText(), QStringLiteral("2 / %1").arg(count));
        if (c.presentation == WindowSwitcherView::Presentation::strip) {
            // The track stands behind the second item.
            ASSERT_TRUE(view->selectionTrack());
            EXPECT_EQ(view->trackIndex(), 1);
            EXPECT_TRUE(waitUntil([&] { return view->selectionTrack()->geometry().left() == view->rows()[1]->geometry().left(); }, 3000));
        } else {
            // The highlight moves over to the selected row and leaves the first entirely.
            EXPECT_TRUE(waitUntil([&] { return view->rows()[1]->highlight() == 1 && view->rows()[0]->highlight() == 0; }, 3000));
        }
        shoot(c.name);
        switcher.session().hide();
        settle();
    }

    // The search layout: typing filters to one row; a query that matches nothing shows the
    // empty state with its clear button, which brings every row back.
    switcher.setLayout(WindowSwitcherLayout::horizontal);
    ASSERT_TRUE(openPreview());
    switcher.session().beginSearch();
    settle();
    auto* view = qobject_cast<WindowSwitcherView*>(panel->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->presentation(), WindowSwitcherView::Presentation::search);
    switcher.session().setQuery("Beta");
    settle();
    ASSERT_TRUE(view->searchField());
    EXPECT_EQ(view->searchField()->text(), "Beta");
    EXPECT_EQ(clientRows(*view), QStringList{"Beta build"});
    EXPECT_EQ(view->selectedRow(), 0);
    shoot("search");
    switcher.session().setQuery("no such window");
    settle();
    ASSERT_TRUE(view->emptyState());
    EXPECT_TRUE(view->rows().isEmpty());
    EXPECT_EQ(view->emptyState()->findChild<QLabel*>("emptyTitle")->text(), "No matches found");
    shoot("empty");
    auto* clear = view->emptyState()->findChild<QAbstractButton*>("emptyClear");
    ASSERT_TRUE(clear);
    // A click arrives through the panel, which holds the pointer.
    const QPoint at = clear->mapToGlobal(clear->rect().center());
    keys(QStringLiteral("mousemove %1 %2 click 1").arg(at.x()).arg(at.y()));
    EXPECT_TRUE(waitUntil([&] { return switcher.session().query().isEmpty(); }, 5000));
    settle();
    EXPECT_GE(view->rows().size(), 3);
    EXPECT_TRUE(switcher.session().isShown());
    switcher.session().hide();
}

// A window title is any client's to choose: markup in it is shown as written, and an image it
// names is never opened, in the caption and in every row, in every layout.
TEST_F(SwitcherOnDisplay, AWindowTitleWithMarkupIsShownAsWritten) {
    OutsideTextProbe probe;
    const auto made = makeSwitcher();
    LiveWindowSwitcherManager& switcher = *made;
    for (const QString& title : probe.texts()) {
        SCOPED_TRACE(title.toStdString());
        Client client;
        client.start("TOLVANE_SWITCHER_CLIENT", title);
        focus(client);
        for (const WindowSwitcherLayout layout : {WindowSwitcherLayout::horizontal, WindowSwitcherLayout::vertical}) {
            switcher.setLayout(layout);
            switcher.open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
            ASSERT_TRUE(waitUntil([&] { return switcher.session().isShown() && !switcher.session().isRefreshing(); }, 5000));
            auto* view = qobject_cast<WindowSwitcherView*>(panel->content());
            ASSERT_TRUE(view);
            int row = -1;
            for (int i = 0; i < switcher.session().results().size(); ++i)
                if (switcher.session().results()[i].title == title) row = i;
            ASSERT_GE(row, 0);
            switcher.session().setSelectedIndex(row);
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
            panel->grab();  // lays out and paints every label
            if (layout == WindowSwitcherLayout::horizontal) {
                auto* caption = view->findChild<QLabel*>("switcherCaptionTitle");
                ASSERT_TRUE(caption);
                EXPECT_FALSE(caption->text().isEmpty());
                EXPECT_EQ(caption->textFormat(), Qt::PlainText);  // the caption may shorten the title
                if (title.size() < 20) {
                    EXPECT_EQ(caption->text(), title);
                }
            }
            EXPECT_EQ(showsAsMarkup(panel, title), QStringList());
            EXPECT_FALSE(probe.fileWasOpened());
            switcher.session().hide();
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        }
        client.stop();
    }
}

}  // namespace
