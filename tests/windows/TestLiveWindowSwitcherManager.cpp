// The switcher's controller over fakes: shortcut registration in each mode, registrations made
// while a shortcut is being recorded, the first list and its replacement, stepping, search,
// committing on the release of the held modifier, and the failures of each.
#include "core/HotKeyManager.h"
#include "support/ApplicationKeyPrinter.h"
#include "support/FakeAccessibilityWindows.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakeWindowServer.h"
#include "support/SwitcherSessionProbe.h"
#include "windows/LiveAccessibilityWindows.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 kTab = 48, kCmd = 0x100, kShift = 0x200, kOpt = 0x800, kCtrl = 0x1000;

class FakePanel : public SwitcherPanelHost {
public:
    bool visible = false;
    QRect rect;
    quint32 held = 0x800;  // the switcher's Option is held until a test lets go
    int presents = 0;
    bool isVisible() const override { return visible; }
    std::optional<QRect> screenUnderMouse() const override { return QRect(0, 0, 1440, 900); }
    QRect frame() const override { return rect; }
    void setFrame(const QRect& frame, int) override { rect = frame; }
    void present() override {
        visible = true;
        ++presents;
    }
    void dismiss() override { visible = false; }
    quint32 heldModifiers() const override { return held; }
    // Held while a test has key events "on their way"; run by the test.
    bool holdInput = false;
    std::function<void()> pendingInput;
    void afterPendingInput(std::function<void()> then) override {
        if (holdInput) pendingInput = std::move(then);
        else then();
    }
};

class FakeInterceptor : public SystemShortcutInterceptor {
public:
    bool accepts = true;
    bool running = false;
    QList<VaneShortcut> starts;
    std::function<void()> release;
    std::function<void()> cancel;
    std::function<void(bool)> invoke;
    LocalizedText refusal = LocalizedText::same(QStringLiteral("refused"));

    bool start(const VaneShortcut& shortcut, std::function<void()> r, std::function<void()> c,
               std::function<void(bool)> i) override {
        stop();
        starts << shortcut;
        release = std::move(r);
        cancel = std::move(c);
        invoke = std::move(i);
        running = accepts;
        if (onStatusChange)
            onStatusChange(accepts, accepts ? std::nullopt : std::optional(refusal));
        return accepts;
    }
    void stop() override {
        if (running) ++stops;
        running = false;
        if (onStatusChange) onStatusChange(false, std::nullopt);
    }
    bool isRunning() const override { return running; }
    // Looks again with the grab kept, as the X tap does; refused now when it no longer accepts.
    std::optional<bool> recheck(const VaneShortcut& shortcut) override {
        if (!running || starts.isEmpty() || starts.last() != shortcut) return std::nullopt;
        ++rechecks;
        if (accepts) return true;
        running = false;
        if (onStatusChange) onStatusChange(false, refusal);
        return false;
    }
    int stops = 0;  // of a running take-over
    int rechecks = 0;
};

ApplicationKey process(qint32 pid) { return ApplicationKey::ofProcess(pid); }

SwitchableWindow window(ApplicationKey application, quint64 id, const QString& app, const QString& title) {
    SwitchableWindow w;
    w.id = QStringLiteral("%1-%2").arg(application.number()).arg(id);
    w.application = application;
    w.appName = app;
    w.title = title;
    w.window = id;
    return w;
}
SwitchableWindow window(qint32 pid, quint64 id, const QString& app, const QString& title) {
    return window(process(pid), id, app, title);
}

QStringList ids(const QList<SwitchableWindow>& list) {
    QStringList out;
    for (const SwitchableWindow& w : list) out << w.id;
    return out;
}

QByteArray json(const VaneShortcut& s) { return QJsonDocument(toJson(s)).toJson(QJsonDocument::Compact); }

class SwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ax.apps = {{process(10), "Editor", QString("editor")}, {process(20), "Terminal", QString("term")}, {process(30), "Browser", {}}};
        ax.listed = {window(10, 1, "Editor", "main.cpp"), window(10, 2, "Editor", "notes.md"),
                     window(20, 3, "Terminal", "zsh ~/src"), window(30, 4, "Browser", "Issue tracker")};
        ax.focused = QStringLiteral("10-1");
    }

    void make() {
        LiveWindowSwitcherManager::Services s;
        s.windows = layer ? layer : &ax;
        s.windowServer = windowServer;
        s.defaults = &defaults;
        s.hotKeys = &manager;
        auto tap = std::make_unique<FakeInterceptor>();
        interceptor = tap.get();
        interceptor->accepts = tapAccepts;
        if (tapRefusal) interceptor->refusal = *tapRefusal;
        s.interceptor = std::move(tap);
        s.trusted = [] { return true; };
        // Background work waits until the test lets it run, in order.
        s.runInBackground = [this](std::function<void()> work) { pendingWork.append(std::move(work)); };
        s.makePanel = [this](LiveWindowSwitcherManager&) {
            auto p = std::make_unique<FakePanel>();
            panel = p.get();
            return p;
        };
        s.quitApplication = [this](ApplicationKey application) {
            quitAsked << application;
            return quitAccepted;
        };
        switcher = std::make_unique<LiveWindowSwitcherManager>(std::move(s));
        switcher->registerShortcuts();
        settle();
    }

    // The custom shortcut, with activations followed through `server`, which lists ax's windows.
    void makeFollowing(FakeWindowServer& server) {
        for (const SwitchableWindow& w : ax.listed)
            server.list.append(FakeWindowServer::window(*w.window, w.application.process().value_or(0), w.title));
        windowServer = &server;
        defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
        defaults.setData("WindowSwitcher.shortcut", json(VaneShortcut{kTab, kOpt}));
        make();
    }
    // `window` became active by whatever means.
    void activeBy(FakeWindowServer& server, quint64 window) {
        server.active = window;
        emit server.activeWindowChanged();
        settle();
    }

    void settle() {
        for (int i = 0; i < 5; ++i) {
            while (!pendingWork.isEmpty()) pendingWork.takeFirst()();
            QCoreApplication::processEvents();
        }
    }

    // A press of the custom shortcut as the X backend delivers it.
    void press(quint32 keyCode, quint32 modifiers) {
        ASSERT_TRUE(keys.press(keyCode, modifiers)) << "not grabbed";
        settle();
    }

    std::optional<VaneShortcut> grabbedAs(quint32 id) const {
        for (const auto& r : keys.registrations)
            if (r.id.id == id) return VaneShortcut{r.keyCode, r.modifiers};
        return std::nullopt;
    }

    // Another client holds the combination.
    void takeElsewhere(const VaneShortcut& s) { keys.registrations.insert(999 + keys.registrations.size(), {s.keyCode, s.modifiers, {1, 999}}); }

    ScopedLanguage english{"en"};
    FakeAccessibilityWindows ax;
    FakeDefaults defaults;
    FakeHotKeys keys;
    HotKeyManager manager{&keys};
    FakeInterceptor* interceptor = nullptr;
    WindowServer* windowServer = nullptr;  // follows activations when set before make()
    AccessibilityWindows* layer = nullptr;  // read in place of ax when set before make()
    FakePanel* panel = nullptr;
    bool tapAccepts = true;
    std::optional<LocalizedText> tapRefusal;  // the interceptor's own words when set
    bool quitAccepted = true;
    QList<ApplicationKey> quitAsked;
    QList<std::function<void()>> pendingWork;
    std::unique_ptr<LiveWindowSwitcherManager> switcher;
};

// ---- registration -------------------------------------------------------------------------

struct RegistrationCase {
    const char* name;
    bool enabled;
    bool preferSystem;
    VaneShortcut shortcut;
    bool tapAccepts;
    QList<VaneShortcut> takenElsewhere;
    std::optional<VaneShortcut> next;      // id 2
    std::optional<VaneShortcut> previous;  // id 3
    bool search;                           // id 4 held
    std::optional<VaneShortcut> active;
    QString errorStart;                    // registrationError begins with it ("" none)
};

class Registration : public SwitcherTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(Registration, RegistersByMode) {
    const RegistrationCase& c = GetParam();
    defaults.setBool("WindowSwitcher.enabled", c.enabled);
    defaults.setBool("WindowSwitcher.preferSystemShortcut", c.preferSystem);
    defaults.setData("WindowSwitcher.shortcut", json(c.shortcut));
    tapAccepts = c.tapAccepts;
    for (const VaneShortcut& s : c.takenElsewhere) takeElsewhere(s);
    make();
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), c.next);
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherPrevious), c.previous);
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherSearch).has_value(), c.search);
    EXPECT_EQ(switcher->activeShortcut(), c.active);
    if (c.errorStart.isEmpty()) EXPECT_EQ(switcher->registrationError(), std::nullopt);
    else EXPECT_TRUE(switcher->registrationError().value_or("").startsWith(c.errorStart)) << switcher->registrationError().value_or("").toStdString();
    EXPECT_EQ(interceptor->running, c.enabled && c.preferSystem && c.tapAccepts && SwitcherSettings::isCommandTab(c.shortcut));
}

const VaneShortcut kCmdTab{kTab, kCmd}, kOptTab{kTab, kOpt}, kOptShiftTab{kTab, kOpt | kShift}, kCtrlSpace{49, kCtrl},
    kCtrlShiftSpace{49, kCtrl | kShift}, kOptS{1, kOpt};

INSTANTIATE_TEST_SUITE_P(
    Table, Registration,
    ::testing::Values(
        RegistrationCase{"CommandTabModeTapRuns", true, true, kCmdTab, true, {}, {}, {}, true, kCmdTab, ""},
        RegistrationCase{"TapRefusedFallsBackToOptionTab", true, true, kCmdTab, false, {}, kOptTab, kOptShiftTab,
                         true, kOptTab, ""},
        RegistrationCase{"TapRefusedAndFallbackBusy", true, true, kCmdTab, false, {kOptShiftTab}, {}, {}, true, {},
                         "Shortcut Alt+Shift+Tab is busy"},
        RegistrationCase{"CustomModeWithCommandTabGivesOptionTab", true, false, kCmdTab, true, {}, kOptTab,
                         kOptShiftTab, true, kOptTab, "Super+Tab is handled by the desktop"},
        RegistrationCase{"CustomShortcutAndItsShiftVariant", true, false, kCtrlSpace, true, {}, kCtrlSpace,
                         kCtrlShiftSpace, true, kCtrlSpace, ""},
        RegistrationCase{"ShiftedCustomStepsBackWithoutShift", true, false, kOptShiftTab, true, {}, kOptShiftTab,
                         kOptTab, true, kOptShiftTab, ""},
        RegistrationCase{"BusyCustomLeavesNoHalfPair", true, false, kCtrlSpace, true, {kCtrlShiftSpace}, {}, {},
                         true, {}, "Shortcut Ctrl+Shift+Space is busy"},
        RegistrationCase{"BusySearchShowsOnlyTheSearchText", true, false, kCtrlSpace, true, {kOptS}, kCtrlSpace,
                         kCtrlShiftSpace, false, kCtrlSpace, "Search shortcut is busy"},
        RegistrationCase{"DisabledRegistersNothing", false, true, kCmdTab, true, {}, {}, {}, false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A combination another client's grab holds: X does not say whose, so the window manager is named
// as the likely holder where it gives its name, in both languages, and no name is made up.
TEST_F(SwitcherTest, AShortcutAnotherClientHoldsNamesTheManagerAsTheLikelyHolder) {
    defaults.setBool("WindowSwitcher.enabled", true);
    defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
    defaults.setData("WindowSwitcher.shortcut", json(kCtrlSpace));
    takeElsewhere(kCtrlSpace);
    keys.windowManager = QStringLiteral("Xfwm4");
    make();
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Ctrl+Space is busy or unavailable: another program holds it, such as the "
                             "window manager Xfwm4. Choose a different shortcut."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(switcher->registrationError(),
              QString::fromUtf8("Skrót Ctrl+Space jest zajęty lub niedostępny: trzyma go inny program, na przykład "
                                "menedżer okien Xfwm4. Wybierz inny skrót."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    keys.windowManager.clear();
    switcher->shortcuts().registerShortcuts();
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Ctrl+Space is busy or unavailable. Choose a different shortcut."));
}

// The busy banner names the keys as the recorder shows them: no key by a number.
TEST_F(SwitcherTest, ABusyShortcutIsNamedByItsKeysInBothLanguages) {
    const struct {
        VaneShortcut shortcut;
        const char* en;
        const char* pl;
    } cases[] = {
        {{50, kOpt}, "Shortcut Alt+` is busy or unavailable. Choose a different shortcut.",
         "Skrót Alt+` jest zajęty lub niedostępny. Wybierz inny skrót."},
        {{96, kCtrl}, "Shortcut Ctrl+F5 is busy or unavailable. Choose a different shortcut.",
         "Skrót Ctrl+F5 jest zajęty lub niedostępny. Wybierz inny skrót."},
        {{116, kOpt}, "Shortcut Alt+Page Up is busy or unavailable. Choose a different shortcut.",
         "Skrót Alt+Page Up jest zajęty lub niedostępny. Wybierz inny skrót."},
    };
    defaults.setBool("WindowSwitcher.enabled", true);
    defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
    for (const auto& c : cases) takeElsewhere(c.shortcut);
    for (const auto& c : cases) {
        switcher.reset();
        defaults.setData("WindowSwitcher.shortcut", json(c.shortcut));
        make();
        EXPECT_EQ(switcher->registrationError(), QString::fromUtf8(c.en));
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
        EXPECT_EQ(switcher->registrationError(), QString::fromUtf8(c.pl));
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    }
}

TEST_F(SwitcherTest, RecordedCommandShiftTabSwitchesToCommandTabModeAndKeepsCustom) {
    make();
    switcher->useCustomShortcut();
    EXPECT_EQ(switcher->shortcutPreset(), SwitcherShortcutPreset::custom);
    EXPECT_EQ(switcher->settings().shortcut, kOptTab);
    switcher->shortcuts().setCustomShortcut({kTab, kCmd | kShift});
    EXPECT_EQ(switcher->shortcutPreset(), SwitcherShortcutPreset::commandTab);
    EXPECT_EQ(switcher->settings().customShortcut, kOptTab);
    EXPECT_TRUE(interceptor->running);
    EXPECT_EQ(defaults.boolean("WindowSwitcher.preferSystemShortcut"), true);
}

TEST_F(SwitcherTest, TapStoppingOnItsOwnAddsTheFallback) {
    make();
    ASSERT_TRUE(interceptor->running);
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherNext));
    interceptor->running = false;
    interceptor->onStatusChange(false, LocalizedText::same(QStringLiteral("lost")));
    EXPECT_EQ(switcher->systemShortcutError(), QStringLiteral("lost The Alt+Tab fallback remains available."));
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kOptTab);
}

// The take-over's failure tells what became of the fallback, never that a busy one is available.
struct FallbackCase {
    const char* name;
    const char* language;
    bool fallbackBusy;
    const char* error;
};
class FallbackTold : public SwitcherTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTold, AfterTheRefusal) {
    const FallbackCase& c = GetParam();
    ScopedLanguage language{c.language};
    tapAccepts = false;
    if (c.fallbackBusy) takeElsewhere(kOptTab);
    make();
    EXPECT_EQ(switcher->systemShortcutError(), QString::fromUtf8(c.error));
    EXPECT_EQ(switcher->activeShortcut().has_value(), !c.fallbackBusy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FallbackTold,
    ::testing::Values(FallbackCase{"Held", "en", false, "refused The Alt+Tab fallback remains available."},
                      FallbackCase{"Busy", "en", true, "refused The Alt+Tab fallback is busy too."},
                      FallbackCase{"HeldPolish", "pl", false, "refused Skrót awaryjny Alt+Tab pozostaje dostępny."},
                      FallbackCase{"BusyPolish", "pl", true, "refused Skrót awaryjny Alt+Tab też jest zajęty."}),
    [](const auto& info) { return std::string(info.param.name); });

// Under mutter X grants every grab, yet Super+Tab and Alt+Tab never reach us: the tap is refused
// and the fallback comes back HeldElsewhere. Nothing is said registered, and the error names the
// window manager as it names itself.
TEST_F(SwitcherTest, AFallbackTheWindowManagerTakesIsNeverSaidRegisteredAndNamesTheManager) {
    tapAccepts = false;
    keys.takenElsewhere = {{kTab, kOpt}, {kTab, kOpt | kShift}};
    keys.windowManager = QStringLiteral("Mutter (Certified)");
    make();
    EXPECT_EQ(switcher->activeShortcut(), std::nullopt);
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherNext));
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherPrevious));
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+Tab is busy or unavailable: its presses are taken by another program, "
                             "such as the window manager Mutter (Certified), and never reach Tolvane. Choose a "
                             "different shortcut."));
    EXPECT_EQ(switcher->systemShortcutError(), QStringLiteral("refused The Alt+Tab fallback is busy too."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(switcher->registrationError(),
              QString::fromUtf8("Skrót Alt+Tab jest zajęty lub niedostępny: jego naciśnięcia przejmuje inny program, "
                                "na przykład menedżer okien Mutter (Certified), i nie docierają do Tolvane. Wybierz "
                                "inny skrót."));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

// A manager started or replaced after the program: the take-over and its fallback are tried again,
// and Super+Tab is no longer said taken over where the new manager keeps it.
TEST_F(SwitcherTest, AManagerReplacedLaterHasTheShortcutsTriedAgain) {
    make();
    ASSERT_TRUE(switcher->isSystemShortcutActive());
    ASSERT_EQ(interceptor->starts.size(), 1);
    interceptor->accepts = false;
    keys.replaceManager(QStringLiteral("Mutter"), {{kTab, kOpt}, {kTab, kOpt | kShift}});
    settle();
    // Looked at again, with its grab kept until the look refused it.
    EXPECT_EQ(interceptor->starts.size(), 1);
    EXPECT_EQ(interceptor->rechecks, 1);
    EXPECT_FALSE(switcher->isSystemShortcutActive());
    EXPECT_EQ(switcher->activeShortcut(), std::nullopt);
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherNext));
    EXPECT_EQ(switcher->systemShortcutError(), QStringLiteral("refused The Alt+Tab fallback is busy too."));
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+Tab is busy or unavailable: the window manager Mutter binds it in its own "
                             "settings and its presses never reach Tolvane. Choose a different shortcut."));
}

// Layout switches and the manager's settings read again (three times for each change) keep the
// take-over of Super+Tab as the other shortcuts are kept: looked at, never let go in between; only
// another combination lets it go.
TEST_F(SwitcherTest, TheTakeOverKeepsItsGrabThroughLayoutSwitchesAndSettingsChanges) {
    make();
    ASSERT_TRUE(switcher->isSystemShortcutActive());
    keys.switchLayout({9});
    keys.switchLayout({});
    for (int i = 0; i < 3; ++i) keys.replaceManager(QStringLiteral("Mutter"), {});
    settle();
    EXPECT_EQ(interceptor->starts.size(), 1);
    EXPECT_EQ(interceptor->stops, 0);
    EXPECT_EQ(interceptor->rechecks, 5);
    EXPECT_TRUE(switcher->isSystemShortcutActive());
    EXPECT_EQ(switcher->activeShortcut(), VaneShortcut({kTab, kCmd}));
    EXPECT_FALSE(switcher->systemShortcutError());
    switcher->shortcuts().useCustomShortcut();
    settle();
    EXPECT_EQ(interceptor->stops, 1);
    EXPECT_FALSE(switcher->isSystemShortcutActive());
}

// The keyboard layout keeps a switcher shortcut from working. With the Alt+Shift layout toggle the
// fallback Alt+Tab still steps forward and the page says why Alt+Shift+Tab cannot step back; a
// letter the layout in use lacks (search's Alt+S under ru) stays registered and the page says its
// key is not on the layout, until a layout has it.
TEST_F(SwitcherTest, TheKeyboardLayoutsReasonsAreSaidAndWhatWorksStays) {
    tapAccepts = false;
    keys.refusedWith.insert({kTab, kOpt | kShift}, HotKeys::AltShiftSwitchesLayout);
    make();
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kOptTab);
    EXPECT_EQ(switcher->activeShortcut(), kOptTab);
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+Shift+Tab cannot work: Alt+Shift switches the keyboard layout (the option "
                             "grp:alt_shift_toggle), so no program receives a combination with Alt and Shift. Choose "
                             "another shortcut."));
    keys.refusedWith.clear();
    keys.switchLayout({1});
    settle();
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherSearch));
    EXPECT_TRUE(manager.definition(HotKeyIds::SwitcherSearch));
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+S waits: its key is not on the keyboard layout in use. It works once a "
                             "layout has it."));
    keys.switchLayout({});
    settle();
    EXPECT_TRUE(grabbedAs(HotKeyIds::SwitcherSearch));
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherPrevious), kOptShiftTab);
    EXPECT_EQ(switcher->registrationError(), std::nullopt);
}

// A window of the program holding the keyboard (the snap companion) keeps Super+Tab from every
// grab: the take-over's, and the window manager's where the take-over could not start. Chosen as
// the switcher's key, its press, handed on, opens the switcher either way (with Shift, stepping
// back from the start); in custom mode the combination is not the program's.
TEST_F(SwitcherTest, SuperTabFromAWindowHoldingTheKeyboardOpensTheSwitcherWithOrWithoutTheTakeOver) {
    for (const bool takeOver : {true, false}) {
        SCOPED_TRACE(takeOver ? "the take-over runs" : "the take-over was refused");
        tapAccepts = takeOver;
        defaults.setBool("WindowSwitcher.preferSystemShortcut", true);
        defaults.setData("WindowSwitcher.shortcut", json(VaneShortcut{kTab, kCmd}));
        make();
        switcher->applicationActivated(process(10));
        ASSERT_EQ(switcher->isSystemShortcutActive(), takeOver);
        // Made ahead by the registration; Super stays held, so no release commits meanwhile.
        ASSERT_TRUE(panel);
        panel->held = kCmd;
        manager.setKeyboardHeld(true);
        const auto own = manager.pressOwn({kTab, kCmd | kShift});
        ASSERT_TRUE(own);
        EXPECT_TRUE(own->switcherKey);
        settle();
        ASSERT_TRUE(panel && panel->visible);
        EXPECT_EQ(switcher->session().selected()->id, "30-4");  // backwards from the anchor wraps to the last
        EXPECT_EQ(switcher->lastReceivedShortcut(), VaneShortcut({kTab, kCmd}));
        EXPECT_FALSE(manager.pressOwn({kTab, kOpt | kCtrl}));
        manager.setKeyboardHeld(false);
        switcher->session().hide();
        switcher->shortcuts().useCustomShortcut();
        settle();
        ASSERT_FALSE(interceptor->isRunning());
        EXPECT_FALSE(manager.pressOwn({kTab, kCmd}));
        switcher.reset();
        panel = nullptr;
    }
}

// A custom switcher shortcut waiting for a layout with its key is named beside the search
// shortcut's: neither text takes the other's place.
TEST_F(SwitcherTest, AWaitingSwitcherShortcutIsNamedBesideTheSearchShortcut) {
    defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
    defaults.setData("WindowSwitcher.shortcut", json(VaneShortcut{14, kOpt}));  // Alt+E
    keys.absentKeys = {14, 1};  // E and S: a layout without Latin letters
    make();
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+E waits: its key is not on the keyboard layout in use. It works once a "
                             "layout has it. Shortcut Alt+S waits: its key is not on the keyboard layout in use. It "
                             "works once a layout has it."));
    keys.switchLayout({});
    settle();
    EXPECT_EQ(switcher->registrationError(), std::nullopt);
}

// mutter binding only the backward step (Shift+Alt+Tab): the line names that combination, not the
// one that was free.
TEST_F(SwitcherTest, TheFallbackLineNamesTheCombinationTheManagerBinds) {
    tapAccepts = false;
    keys.windowManager = QStringLiteral("Mutter");
    keys.keptByManager = {{kTab, kOpt | kShift}};
    make();
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherNext));
    EXPECT_EQ(switcher->registrationError(),
              QStringLiteral("Shortcut Alt+Shift+Tab is busy or unavailable: the window manager Mutter binds it in "
                             "its own settings and its presses never reach Tolvane. Choose a different shortcut."));
}

// The manager's settings read again: the fallback and the search shortcut that stay are only
// looked at, their grabs kept; one the manager binds now goes.
TEST_F(SwitcherTest, RegisteringAgainLetsGoOfNothingThatStays) {
    tapAccepts = false;
    make();
    ASSERT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kOptTab);
    const int released = keys.unregisterCalls;
    keys.replaceManager(QStringLiteral("Mutter"), {});
    settle();
    EXPECT_EQ(keys.unregisterCalls, released);
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kOptTab);
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherPrevious), kOptShiftTab);
    EXPECT_TRUE(grabbedAs(HotKeyIds::SwitcherSearch));
    keys.replaceManager(QStringLiteral("Mutter"), {{1, kOpt}});
    settle();
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherSearch));
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kOptTab);
    EXPECT_TRUE(switcher->registrationError().value_or("").startsWith("Search shortcut is busy"));
}

// A registration made while another shortcut is being recorded is only remembered: its outcome
// is known when the recording ends, and a refusal then is reported as busy.
struct PendingCase {
    const char* name;
    bool takenWhileRecording;
    bool busyAfter;
};
class PendingRegistration : public SwitcherTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingRegistration, ReportsTheOutcomeWhenRecordingEnds) {
    make();
    manager.beginRecording();
    switcher->shortcuts().setCustomShortcut(kCtrlSpace);
    EXPECT_TRUE(switcher->shortcuts().registrationPending());
    EXPECT_EQ(switcher->registrationError(), std::nullopt);
    if (GetParam().takenWhileRecording) takeElsewhere(kCtrlShiftSpace);
    manager.endRecording();
    EXPECT_FALSE(switcher->shortcuts().registrationPending());
    if (GetParam().busyAfter) {
        EXPECT_TRUE(switcher->registrationError().value_or("").startsWith("Shortcut Ctrl+Space is busy"));
        EXPECT_EQ(switcher->activeShortcut(), std::nullopt);
        EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherNext));
    } else {
        EXPECT_EQ(switcher->registrationError(), std::nullopt);
        EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherNext), kCtrlSpace);
        EXPECT_EQ(switcher->activeShortcut(), kCtrlSpace);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PendingRegistration,
                         ::testing::Values(PendingCase{"Grabbed", false, false}, PendingCase{"Refused", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the presentation ---------------------------------------------------------------------

class Presentation : public SwitcherTest {
protected:
    void SetUp() override {
        SwitcherTest::SetUp();
        defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
        defaults.setData("WindowSwitcher.shortcut", json(kOptTab));
        make();
        switcher->applicationActivated(process(10));
    }
    void pressNext() { press(kTab, kOpt); }
};

TEST_F(Presentation, FirstListComesFromTheCacheThenTheReadKeepsTheSelection) {
    // The cache holds the windows read at start; Terminal has since opened a second window.
    ax.listed.insert(2, window(20, 5, "Terminal", "htop"));
    ax.log.clear();
    switcher->open(false, false, std::nullopt, std::nullopt, true, &kOptTab, {});
    // Shown at once: the front application's windows, then the others; the next one selected.
    EXPECT_EQ(ids(switcher->session().items()), (QStringList{"10-1", "10-2", "20-3", "30-4"}));
    EXPECT_EQ(switcher->session().selected()->id, "10-2");
    EXPECT_TRUE(switcher->session().isRefreshing());
    // A row pointed at (not stepped to by keys) stays chosen across the read.
    switcher->session().select(ax.listed[3]);
    EXPECT_EQ(switcher->session().selected()->id, "20-3");
    settle();
    EXPECT_FALSE(switcher->session().isRefreshing());
    EXPECT_EQ(ids(switcher->session().items()), (QStringList{"10-1", "10-2", "20-5", "20-3", "30-4"}));
    EXPECT_EQ(switcher->session().selected()->id, "20-3");  // the same window, at its new place
}

TEST_F(Presentation, SelectionFallsBackToTheSameApplicationWhenItsWindowWent) {
    switcher->open(false, true, std::nullopt, std::nullopt, true, &kOptTab, {});
    EXPECT_EQ(switcher->session().selected()->id, "30-4");  // backwards from the anchor wraps to the last
    switcher->session().move(-1);
    ASSERT_EQ(switcher->session().selected()->id, "20-3");
    ax.listed.removeAt(2);
    ax.listed.append(window(20, 6, "Terminal", "new"));
    settle();
    EXPECT_EQ(switcher->session().selected()->id, "20-6");
}

TEST_F(Presentation, ExcludedWindowAndItsTabsLeaveTheList) {
    ax.listed.append(window(10, 11, "Editor", "similar id"));
    SwitchableWindow tab = window(10, 1, "Editor", "tab");
    tab.id = "10-1-tab-7";
    tab.tab = 7;
    ax.listed.append(tab);
    switcher->open(true, false, QString("10-1"), QString("Pick"), true, nullptr, [](const SwitchableWindow&) {});
    settle();
    EXPECT_FALSE(ids(switcher->session().items()).contains("10-1"));
    EXPECT_FALSE(ids(switcher->session().items()).contains("10-1-tab-7"));
    EXPECT_TRUE(ids(switcher->session().items()).contains("10-11"));
}

SwitchableWindow tabOf(const SwitchableWindow& window, quint64 node, const QString& title) {
    SwitchableWindow tab = window;
    tab.id = window.id + QStringLiteral("-tab-") + QString::number(node);
    tab.title = title;
    tab.tab = node;
    return tab;
}

TEST_F(Presentation, SearchReadsTheTabsOnceAndKeepsTheSelection) {
    const SwitchableWindow browser = ax.listed[3];
    ax.tabsOf.insert("30-4", {tabOf(browser, 41, "Issue 12"), tabOf(browser, 42, "Pull requests")});
    pressNext();
    switcher->session().move(1);
    ASSERT_EQ(switcher->session().selected()->id, "20-3");
    ax.log.clear();
    switcher->session().beginSearch();
    settle();
    EXPECT_EQ(ax.log.calls(), (QStringList{"tabs(10-1)", "tabs(10-2)", "tabs(20-3)", "tabs(30-4)"}));
    EXPECT_EQ(ids(switcher->session().items()), (QStringList{"10-1", "10-2", "20-3", "30-4", "30-4-tab-41", "30-4-tab-42"}));
    EXPECT_EQ(switcher->session().selected()->id, "20-3");
    switcher->session().setQuery("pull");
    EXPECT_EQ(ids(switcher->session().results()), QStringList{"30-4-tab-42"});
    // A second start of the search in the same presentation reads nothing again.
    ax.log.clear();
    switcher->session().beginSearch();
    settle();
    EXPECT_EQ(ax.log.count("tabs"), 0);
}

// A client that names neither its application nor its window is found by the word it is shown by,
// in the language shown; a titled one by its title too.
TEST_F(Presentation, AWindowWithoutNameIsFoundByTheWordItIsShownBy) {
    ax.apps.append({process(40), "", {}});
    ax.listed.append(window(40, 7, "", ""));
    ax.listed.append(window(40, 8, "", "Scratchpad"));
    pressNext();
    switcher->session().beginSearch();
    settle();
    const struct {
        const char* language;
        const char* query;
        QStringList found;
    } cases[] = {{"pl", "apl", {"40-7", "40-8"}},
                 {"en", "appl", {"40-7", "40-8"}},
                 {"en", "scratch", {"40-8"}},
                 {"pl", "zzz", {}}};
    for (const auto& c : cases) {
        ScopedLanguage language{c.language};
        switcher->session().setQuery(c.query);
        EXPECT_EQ(ids(switcher->session().results()), c.found) << c.language << " " << c.query;
    }
}

TEST_F(Presentation, RightArrowShowsAWindowsTabsAndLeftArrowGoesBackToIt) {
    constexpr quint32 kLeft = 123, kRight = 124;
    const SwitchableWindow browser = ax.listed[3];
    ax.tabsOf.insert("30-4", {tabOf(browser, 41, "Issue 12"), tabOf(browser, 42, "Pull requests"),
                              tabOf(browser, 43, "Docs")});
    pressNext();
    switcher->session().beginSearch();
    settle();
    switcher->session().setQuery("tracker");
    switcher->session().setSelectedIndex(0);
    ASSERT_TRUE(switcher->session().selected());
    ASSERT_EQ(switcher->session().selected()->id, "30-4");
    EXPECT_TRUE(switcher->session().handleKey({kRight, 0, {}}));
    settle();
    EXPECT_EQ(switcher->session().query(), "");
    EXPECT_EQ(switcher->session().selected()->id, "30-4-tab-41");
    EXPECT_FALSE(switcher->session().tabNotice());
    // Already a tab: Right does nothing; Left goes to its window.
    EXPECT_TRUE(switcher->session().handleKey({kRight, 0, {}}));
    settle();
    EXPECT_EQ(switcher->session().selected()->id, "30-4-tab-41");
    EXPECT_TRUE(switcher->session().handleKey({kLeft, 0, {}}));
    EXPECT_EQ(switcher->session().selected()->id, "30-4");
    // A window without tabs says so.
    switcher->session().select(ax.listed[2]);
    EXPECT_TRUE(switcher->session().handleKey({kRight, 0, {}}));
    settle();
    EXPECT_EQ(switcher->session().selected()->id, "20-3");
    EXPECT_EQ(switcher->session().tabNotice(), "This app does not provide tabs for this window.");
}

TEST_F(Presentation, ReleaseCommitsOnceAndALateTickOfAnEarlierOpeningDoesNothing) {
    pressNext();
    ASSERT_TRUE(panel->visible);
    panel->held = kOpt;
    const quint64 first = SwitcherSessionProbe::generation(switcher->session());
    SwitcherSessionProbe::tick(switcher->session(), first);
    EXPECT_TRUE(panel->visible);
    pressNext();  // steps the shown presentation
    EXPECT_EQ(switcher->session().selected()->id, "20-3");
    switcher->session().hide();
    pressNext();  // a new presentation
    panel->held = 0;
    ax.log.clear();
    SwitcherSessionProbe::tick(switcher->session(), first);
    EXPECT_EQ(ax.log.count("beginActivation"), 0);
    EXPECT_TRUE(panel->visible);
    SwitcherSessionProbe::tick(switcher->session());
    EXPECT_EQ(ax.log.calls(), (QStringList{"beginActivation(10-2)"}));
    EXPECT_FALSE(panel->visible);
    SwitcherSessionProbe::tick(switcher->session());
    switcher->session().modifierReleased();
    EXPECT_EQ(ax.log.count("beginActivation"), 1);
}

TEST_F(Presentation, CommittedWindowLeadsTheNextOpeningAfterTheFocusedOne) {
    pressNext();
    switcher->session().move(1);
    switcher->session().confirm();  // Terminal's window
    EXPECT_EQ(switcher->recents().recentWindowIDs(), QStringList{});  // not before it came forward
    settle();
    EXPECT_EQ(switcher->recents().recentWindowIDs(), QStringList{"20-3"});
    ax.focused = "20-3";
    pressNext();
    settle();
    EXPECT_EQ(ids(switcher->session().items()).mid(0, 2), (QStringList{"20-3", "10-1"}));
    EXPECT_EQ(switcher->session().selected()->id, "10-1");
}

// Windows brought forward by a click or the window manager count as much as the switcher's own
// choices: choose A, then B, C, B by other means, and the next step goes to C.
TEST_F(SwitcherTest, ActiveWindowLeadsTheOrderWhateverActivatedIt) {
    FakeWindowServer server;
    makeFollowing(server);
    activeBy(server, 1);
    press(kTab, kOpt);  // A: the Editor's second window, chosen in the switcher
    ASSERT_EQ(switcher->session().selected()->id, "10-2");
    switcher->session().confirm();
    activeBy(server, 2);  // the window manager carried the choice out
    activeBy(server, 3);  // then B, C, B by other means
    activeBy(server, 4);
    activeBy(server, 3);
    EXPECT_EQ(switcher->recents().recentWindowIDs().mid(0, 3), (QStringList{"20-3", "30-4", "10-2"}));
    ax.focused = "20-3";
    press(kTab, kOpt);
    settle();
    EXPECT_EQ(ids(switcher->session().items()).mid(0, 3), (QStringList{"20-3", "30-4", "10-2"}));
    EXPECT_EQ(switcher->session().selected()->id, "30-4");
}

// Windows opened since the last opening are missing from the cached first list: a press counts its
// steps from the window active at the press, in the order the read finds, whether the modifier
// is let go before the read is back or after it.
struct StaleCase {
    const char* name;
    int extraSteps;        // further presses of the shortcut before the read is back
    bool releaseEarly;     // the modifier let go before the read is back
    const char* selected;  // after the read
};

class StaleCache : public SwitcherTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleCache, StepsCountFromTheRealRecentOrder) {
    const StaleCase& c = GetParam();
    defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
    defaults.setData("WindowSwitcher.shortcut", json(kOptTab));
    make();  // caches the three applications' windows
    switcher->windowActivated(process(10), "10-1");
    // Two new applications' windows open; N5 is activated, then N6.
    ax.apps.prepend({process(50), "N6", {}});
    ax.apps.prepend({process(40), "N5", {}});
    ax.listed << window(40, 5, "N5", "five") << window(50, 6, "N6", "six");
    switcher->windowActivated(process(40), "40-5");
    switcher->windowActivated(process(50), "50-6");
    ax.focused = "50-6";
    ax.log.clear();

    // Presses delivered, the read not yet run.
    for (int i = 0; i <= c.extraSteps; ++i) {
        ASSERT_TRUE(keys.press(kTab, kOpt));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(switcher->session().isRefreshing());
    if (c.releaseEarly) {
        panel->held = 0;
        switcher->session().modifierReleased();
        EXPECT_EQ(ax.log.count("beginActivation"), 0) << "committed from the cached list";
    }
    settle();
    if (c.releaseEarly) {
        EXPECT_EQ(ax.log.calls().filter("beginActivation"), QStringList{QString("beginActivation(%1)").arg(c.selected)});
        EXPECT_FALSE(panel->visible);
    } else {
        EXPECT_EQ(ids(switcher->session().items()).mid(0, 3), (QStringList{"50-6", "40-5", "10-1"}));
        ASSERT_TRUE(switcher->session().selected());
        EXPECT_EQ(switcher->session().selected()->id, c.selected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StaleCache,
                         ::testing::Values(StaleCase{"OnePressHeld", 0, false, "40-5"},
                                           StaleCase{"OnePressLetGoAtOnce", 0, true, "40-5"},
                                           StaleCase{"TwoPressesHeld", 1, false, "10-1"},
                                           StaleCase{"TwoPressesLetGoAtOnce", 1, true, "10-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window closed while the panel is up leaves the list; choosing a window that then fails to come
// forward leaves the order as it was, so the next opening still starts from the real front window.
TEST_F(SwitcherTest, ClosedWindowLeavesTheListAndAFailedChoiceMovesNothingForward) {
    FakeWindowServer server;
    makeFollowing(server);
    activeBy(server, 1);
    press(kTab, kOpt);
    switcher->session().move(1);
    ASSERT_EQ(switcher->session().selected()->id, "20-3");

    ax.listed.removeAt(2);  // Terminal's window closes
    server.list.removeAt(2);
    emit server.stackingChanged(0);
    settle();
    EXPECT_EQ(ids(switcher->session().items()), (QStringList{"10-1", "10-2", "30-4"}));

    // The window closes between the choice and its activation.
    switcher->session().setSelectedIndex(2);
    ax.activationResult = false;
    switcher->session().confirm();
    settle();
    EXPECT_TRUE(switcher->session().activationError());
    EXPECT_EQ(switcher->recents().recentWindowIDs(), QStringList{"10-1"});
    ax.activationResult = true;
    ax.log.clear();
    press(kTab, kOpt);
    EXPECT_EQ(switcher->session().selected()->id, "10-2");
}

// A window that names no process (_NET_WM_PID unset, as Xt programs leave it) is followed by its
// window like any other, keyed by its X client as the window layer lists it: activated by other
// means, it leads the next opening.
TEST_F(SwitcherTest, WindowWithoutAProcessIsFollowedWhenActivated) {
    FakeWindowServer server;
    const ApplicationKey client = ApplicationKey::ofClient(0x600000);
    ax.apps.append({client, "XLogo", {}});
    ax.listed.append(window(client, 9, "XLogo", "xlogo"));
    makeFollowing(server);
    server.list.last().pid = 0;
    server.list.last().client = 0x600000;
    activeBy(server, 9);
    activeBy(server, 1);
    const QString logo = LiveAccessibilityWindows::windowID(client, 9);
    EXPECT_EQ(switcher->recents().recentWindowIDs(), (QStringList{"10-1", logo}));
    ax.focused = "10-1";
    press(kTab, kOpt);
    ASSERT_TRUE(switcher->session().selected());
    EXPECT_EQ(switcher->session().selected()->id, logo);
}

// Two clients of another machine (ssh -X), neither with a process here, read by the real window
// layer: each is an application of its own, its windows together under its name, remembered apart
// when activated, and Q on one client's window asks to close that client alone.
TEST_F(SwitcherTest, TwoClientsOfAnotherMachineAreTwoApplications) {
    const ApplicationKey gvim = ApplicationKey::ofClient(0x400000), xterm = ApplicationKey::ofClient(0x600000);
    const auto remote = [](quint64 window, quint32 client, const char* title) {
        WindowFacts f = FakeWindowServer::window(window, 0, title);
        f.client = client;
        f.className = client == 0x400000 ? "Gvim" : "XTerm";
        return f;
    };
    FakeWindowServer server;
    server.list = {remote(0x400001, 0x400000, "a.txt"), remote(0x600001, 0x600000, "remote shell"),
                   remote(0x400002, 0x400000, "b.txt"), remote(0x600002, 0x600000, "top"),
                   FakeWindowServer::window(1, 10, "main.cpp")};
    QList<qint32> askedToRun;
    LiveAccessibilityWindows live(server, nullptr, [](int) {}, [&](qint32 pid) {
        askedToRun << pid;
        return true;
    });
    layer = &live;
    windowServer = &server;
    defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
    defaults.setBool("WindowSwitcher.typeToSearch", false);  // Alt+Q quits rather than types
    defaults.setData("WindowSwitcher.shortcut", json(kOptTab));
    make();

    activeBy(server, 0x600001);
    activeBy(server, 0x400002);
    EXPECT_EQ(switcher->recents().recentApplications(), (QList<ApplicationKey>{gvim, xterm}));
    EXPECT_EQ(switcher->recents().recentWindowIDs(),
              (QStringList{LiveAccessibilityWindows::windowID(gvim, 0x400002),
                           LiveAccessibilityWindows::windowID(xterm, 0x600001)}));

    press(kTab, kOpt);
    ASSERT_FALSE(switcher->session().isRefreshing());
    QMap<qint32, QStringList> byApplication;
    for (const SwitchableWindow& entry : switcher->session().items())
        byApplication[entry.application.number()] << entry.appName + ": " + entry.title;
    for (QStringList& titles : byApplication) titles.sort();
    EXPECT_EQ(byApplication, (QMap<qint32, QStringList>{{gvim.number(), {"Gvim: a.txt", "Gvim: b.txt"}},
                                                         {xterm.number(), {"XTerm: remote shell", "XTerm: top"}},
                                                         {10, {"App10: main.cpp"}}}));

    for (const SwitchableWindow& entry : switcher->session().items())
        if (entry.window == 0x600002) switcher->session().select(entry);
    switcher->session().handleKey({12, kOpt, "q"});
    settle();
    EXPECT_EQ(quitAsked, QList<ApplicationKey>{xterm});
    EXPECT_EQ(askedToRun, QList<qint32>());
}

TEST_F(Presentation, FailedActivationIsAnActivationErrorNotARegistrationError) {
    ax.activationResult = false;
    pressNext();
    switcher->session().confirm();
    settle();
    EXPECT_TRUE(switcher->session().activationError().value_or("").startsWith("The selected window is no longer available"));
    EXPECT_EQ(switcher->registrationError(), std::nullopt);
}

// The switcher's kept messages are worded when read: each, made in English, reads in Polish after
// a switch.
enum class Kept { activationError, noTabs, quitRefused, takeOverRefused };
struct KeptCase {
    const char* name;
    Kept kept;
    const char* english;
    const char* polish;
};
class KeptMessage : public SwitcherTest, public ::testing::WithParamInterface<KeptCase> {
protected:
    void present() {
        defaults.setBool("WindowSwitcher.preferSystemShortcut", false);
        defaults.setData("WindowSwitcher.shortcut", json(kOptTab));
        make();
        switcher->applicationActivated(process(10));
        press(kTab, kOpt);
    }
    void cause(Kept kept) {
        switch (kept) {
        case Kept::activationError:
            ax.activationResult = false;
            present();
            switcher->session().confirm();
            break;
        case Kept::noTabs:
            present();
            switcher->session().select(ax.listed[2]);
            SwitcherSessionProbe::expandTabs(switcher->session());
            break;
        case Kept::quitRefused:
            quitAccepted = false;
            defaults.setBool("WindowSwitcher.typeToSearch", false);  // Alt+Q quits rather than types
            present();
            switcher->session().handleKey({12, kOpt, "q"});
            break;
        case Kept::takeOverRefused:
            tapAccepts = false;
            tapRefusal = LiveSystemShortcutInterceptor::couldNotStartText(kCmdTab);
            make();
            break;
        }
        settle();
    }
    std::optional<QString> read(Kept kept) const {
        switch (kept) {
        case Kept::activationError: return switcher->session().activationError();
        case Kept::noTabs:
        case Kept::quitRefused: return switcher->session().tabNotice();
        case Kept::takeOverRefused: return switcher->systemShortcutError();
        }
        return std::nullopt;
    }
};

TEST_P(KeptMessage, MadeInOneLanguageReadsInTheOtherAfterASwitch) {
    const KeptCase& c = GetParam();
    cause(c.kept);
    ASSERT_EQ(read(c.kept), QString::fromUtf8(c.english));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(read(c.kept), QString::fromUtf8(c.polish));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptMessage,
    ::testing::Values(
        KeptCase{"ActivationError", Kept::activationError,
                 "The selected window is no longer available or the application prevented activation.",
                 "Wybrane okno nie jest już dostępne lub aplikacja nie pozwoliła go uaktywnić."},
        KeptCase{"NoTabs", Kept::noTabs, "This app does not provide tabs for this window.",
                 "Ta aplikacja nie udostępnia kart tego okna."},
        KeptCase{"QuitRefused", Kept::quitRefused, "The application did not allow quitting.",
                 "Aplikacja nie pozwoliła zakończyć działania."},
        KeptCase{"TakeOverRefused", Kept::takeOverRefused,
                 "The key grab for Super+Tab could not start: another program, such as the window manager, holds it. "
                 "Free it there and refresh status. The Alt+Tab fallback remains available.",
                 "Nie udało się przechwycić Super+Tab: trzyma go inny program, na przykład menedżer okien. Zwolnij go "
                 "tam i odśwież status. Skrót awaryjny Alt+Tab pozostaje dostępny."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Presentation, TypingSearchesApplicationsAndTitlesAndEscapeClosesWithoutActivating) {
    pressNext();
    // Typed while still holding the switcher's modifier.
    EXPECT_TRUE(switcher->session().handleKey({std::nullopt, kOpt, "T"}));
    EXPECT_TRUE(switcher->session().stickySearch());
    EXPECT_TRUE(switcher->session().handleKey({std::nullopt, 0, "e"}));
    // "notes.md" by its title, "Terminal" by its application, whatever the case.
    EXPECT_EQ(ids(switcher->session().results()), (QStringList{"10-2", "20-3"}));
    EXPECT_TRUE(switcher->session().handleKey({std::nullopt, 0, "r"}));
    EXPECT_EQ(ids(switcher->session().results()), (QStringList{"20-3"}));
    // Releasing the modifier commits nothing in search mode.
    panel->held = 0;
    SwitcherSessionProbe::tick(switcher->session());
    switcher->session().modifierReleased();
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(switcher->session().handleKey({std::nullopt, kCtrl, "s"}));  // a shortcut, not typing
    EXPECT_TRUE(switcher->session().handleKey({51, 0, ""}));
    EXPECT_EQ(switcher->session().query(), "Te");
    ax.log.clear();
    EXPECT_TRUE(switcher->session().handleKey({53, 0, ""}));
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(ax.log.count("beginActivation"), 0);
}

TEST_F(Presentation, SpacesOnlyQueryShowsEverythingAndEmojiIsNotTyped) {
    pressNext();
    switcher->session().setQuery("   ");
    EXPECT_EQ(switcher->session().results().size(), switcher->session().items().size());
    EXPECT_FALSE(switcher->session().handleKey({std::nullopt, 0, QString::fromUcs4(U"\U0001F600")}));
}

TEST_F(Presentation, QuitKeyActsOnlyWithoutTypeToSearch) {
    switcher->setTypeToSearch(false);
    pressNext();
    EXPECT_TRUE(switcher->session().handleKey({12, kOpt, "q"}));
    EXPECT_EQ(quitAsked, QList<ApplicationKey>{process(10)});
    EXPECT_FALSE(panel->visible);
    quitAccepted = false;
    pressNext();
    EXPECT_TRUE(switcher->session().handleKey({12, kOpt, "q"}));
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(switcher->session().tabNotice().has_value());
}

TEST_F(Presentation, PickerWithoutAWindowKeepsThePanelOpen) {
    ax.listed.last() = applicationEntry({process(30), "Browser", {}});  // Browser shows no window
    std::optional<SwitchableWindow> chosen;
    switcher->open(true, false, std::nullopt, std::nullopt, true, nullptr,
                   [&](const SwitchableWindow& w) { chosen = w; });
    settle();
    switcher->session().setQuery("Browser");
    ASSERT_EQ(switcher->session().results().size(), 1);
    switcher->session().confirm();
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(switcher->session().tabNotice(), "Failed to read windows of this application.");
    switcher->session().setQuery("zsh");
    switcher->session().confirm();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "20-3");
    EXPECT_FALSE(panel->visible);
}

TEST_F(Presentation, EscapeHotKeysOnlyWhileCyclingWithAModifier) {
    pressNext();
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherCancel), (VaneShortcut{53, kOpt}));
    EXPECT_EQ(grabbedAs(HotKeyIds::SwitcherCancelShifted), (VaneShortcut{53, kOpt | kShift}));
    press(53, kOpt);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(grabbedAs(HotKeyIds::SwitcherCancel));
}

TEST_F(Presentation, RecentWindowsKeepEighty) {
    for (int i = 0; i < 81; ++i) ax.listed.append(window(40, 100 + i, "Many", QString::number(i)));
    ax.apps.append({process(40), "Many", {}});
    for (int i = 0; i < 81; ++i) {
        switcher->open(true, false, std::nullopt, std::nullopt, false, nullptr, {});
        settle();
        switcher->session().setQuery("Many");
        switcher->session().setSelectedIndex(0);
        const auto entries = switcher->session().results();
        for (int k = 0; k < entries.size(); ++k)
            if (entries[k].title == QString::number(i)) switcher->session().setSelectedIndex(k);
        switcher->session().confirm();
    }
    settle();  // the last activation's outcome
    EXPECT_EQ(switcher->recents().recentWindowIDs().size(), 80);
    EXPECT_EQ(switcher->recents().recentWindowIDs().first(), "40-180");
    EXPECT_FALSE(switcher->recents().recentWindowIDs().contains("40-100"));
}

// Escape pressed and the modifier let go in the same instant: however the release is read first
// (the poll, the interceptor or hot key release, the panel's own key release), an Escape that was
// already on its way cancels, and without one the release commits.
TEST_F(Presentation, AnEscapeOnItsWayWinsOverARelease) {
    enum class Release { poll, reported, panelKey };
    enum class Escape { none, panelKey, hotKey };
    for (const Release release : {Release::poll, Release::reported, Release::panelKey})
        for (const Escape escape : {Escape::none, Escape::panelKey, Escape::hotKey}) {
            const std::string name = "release " + std::to_string(int(release)) + ", escape " + std::to_string(int(escape));
            panel->held = kOpt;
            pressNext();
            ASSERT_TRUE(panel->visible) << name;
            ax.log.clear();
            panel->holdInput = true;
            panel->held = 0;
            switch (release) {
            case Release::poll: SwitcherSessionProbe::tick(switcher->session()); break;
            case Release::reported: switcher->session().modifierReleased(); break;
            case Release::panelKey: switcher->session().handleModifiers(0); break;
            }
            EXPECT_EQ(ax.log.count("beginActivation"), 0) << name << ": committed before the input arrived";
            if (escape == Escape::panelKey) switcher->session().handleKey({53, 0, ""});
            if (escape == Escape::hotKey) press(53, kOpt);
            panel->holdInput = false;
            ASSERT_TRUE(panel->pendingInput) << name;
            std::exchange(panel->pendingInput, {})();
            EXPECT_EQ(ax.log.count("beginActivation"), escape == Escape::none ? 1 : 0) << name;
            EXPECT_FALSE(panel->visible) << name;
            settle();
        }
}

}  // namespace
