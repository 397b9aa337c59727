// tolvane-test: display
// tolvane-test: managers metacity mutter:ManagerRestartOnDisplay i3
// The window manager restarted while the program's hot keys hold their registrations (openbox
// --replace and its own restart, metacity and mutter --replace, an i3 restart): a manager that
// starts announces itself before it grabs its keys again, and the program registers again at
// once. What the manager held stays the manager's: the program never grabs it in that moment,
// and once the program has gone the manager holds every key it held before (another client's
// grab is refused) and its own Ctrl+Alt+Right changes the desktop. What was the program's stays
// the program's throughout, the switcher's take-over of Super+Tab included.
#include "core/HotKeyManager.h"
#include "platform/KeyCodes.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbHotKeys.h"
#include "support/KeyboardGroupClient.h"
#include "support/ManagerRoundTrip.h"
#include "support/ReplacingManager.h"
#include "support/TakeOverSwitcher.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <functional>
#include <iterator>
#include <memory>

namespace {

struct RestartCandidate {
    const char* name;
    quint32 keysym;
    VaneShortcut shortcut;
};

// Keys the managers bind by default (openbox, metacity, mutter) or in this test's i3 config, and
// two no manager here binds, which the program holds.
const RestartCandidate kRestartCandidates[] = {
    {"Ctrl+Alt+Left", 0xff51, {123, KeyCodes::kControl | KeyCodes::kOption}},
    {"Ctrl+Alt+Right", 0xff53, {124, KeyCodes::kControl | KeyCodes::kOption}},
    {"Ctrl+Alt+Up", 0xff52, {126, KeyCodes::kControl | KeyCodes::kOption}},
    {"Alt+Tab", 0xff09, {KeyCodes::kKeyTab, KeyCodes::kOption}},
    {"Alt+Shift+Tab", 0xff09, {KeyCodes::kKeyTab, KeyCodes::kOption | KeyCodes::kShift}},
    {"Alt+V", 'v', {9, KeyCodes::kOption}},
    {"Alt+S", 's', {1, KeyCodes::kOption}},
    {"Ctrl+Alt+Y", 'y', {16, KeyCodes::kControl | KeyCodes::kOption}},
    {"Alt+Shift+J", 'j', {38, KeyCodes::kOption | KeyCodes::kShift}},
};

int desktopShown() {
    QProcess xprop;
    xprop.start("/usr/bin/xprop", {"-root", "_NET_CURRENT_DESKTOP"});
    xprop.waitForFinished(scaledWaitMs(5000));
    const QByteArray out = xprop.readAllStandardOutput();
    const qsizetype equals = out.indexOf('=');
    return equals < 0 ? -1 : out.mid(equals + 1).trimmed().toInt();
}

bool succeeds(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// The manager handles requests again: it has grabbed its keys, which it does before its loop.
bool restartSettled() {
    if (testWindowManager() == "i3")
        return waitUntil([] { return succeeds("/usr/bin/i3-msg", {"-t", "get_version"}); }, 30000);
    return waitUntil([] { return managerHasRead(); }, 30000);
}

// The ways the manager of this run is restarted, each run in turn on the one running then.
struct ManagerRestart {
    const char* name;
    std::function<bool(std::unique_ptr<ReplacingManager>&)> start;
};
QList<ManagerRestart> managerRestarts() {
    const auto replacing = [](QString program, QStringList arguments) {
        return [program, arguments](std::unique_ptr<ReplacingManager>& replacement) {
            // The one replaced goes only once the new one runs.
            auto next = std::make_unique<ReplacingManager>();
            if (!next->start(program, arguments)) return false;
            replacement.swap(next);
            return true;
        };
    };
    const QString manager = testWindowManager();
    if (manager == "openbox")
        return {{"openbox --replace", replacing("openbox", {"--replace", "--sm-disable"})},
                {"openbox --restart", [](auto&) { return succeeds("/usr/bin/openbox", {"--restart"}); }}};
    if (manager == "metacity")
        return {{"metacity --replace", replacing("metacity", {"--replace", "--sm-disable", "--no-composite"})}};
    if (manager == "mutter") return {{"mutter --replace", replacing("mutter", {"--x11", "--replace", "--sm-disable"})}};
    // i3 re-executes itself without answering the request: i3-msg's own status says nothing.
    if (manager == "i3")
        return {{"i3 restart", [](auto&) { return QProcess::execute("/usr/bin/i3-msg", {"restart"}) >= 0; }}};
    return {};
}

// i3's config here binds nothing: it gets the bindings of a user's config for the test.
void bindRestartedI3Keys() {
    QFile config(qEnvironmentVariable("TOLVANE_TEST_ROOT") + "/i3.config");
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("bindsym Mod1+v nop\nbindsym Mod1+s nop\nbindsym Ctrl+Mod1+Right nop\nbindsym Ctrl+Mod1+Left nop\n");
    config.close();
    ASSERT_TRUE(succeeds("/usr/bin/i3-msg", {"reload"}));
    ASSERT_TRUE(restartSettled());
}

// The manager a test started in place of the one before is the next test's: it is ended once
// every test has run, while the application still runs.
class RestartedManagerHolder : public ::testing::Environment {
public:
    void TearDown() override { manager.reset(); }
    std::unique_ptr<ReplacingManager> manager;
};
RestartedManagerHolder* const restartedManager =
    static_cast<RestartedManagerHolder*>(::testing::AddGlobalTestEnvironment(new RestartedManagerHolder));

// Each way of restarting the manager here, in turn, while the program's hot keys run: returns
// once the program was told and the manager runs its loop again (its keys grabbed), with
// `check` run after each.
class ManagerRestartOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (testWindowManager() == "i3" && !i3Bound) {
            i3Bound = true;
            ASSERT_NO_FATAL_FAILURE(bindRestartedI3Keys());
        }
    }

    static void restartEachWay(HotKeyManager& keys, const int& told, const std::function<void()>& check) {
        const QList<ManagerRestart> ways = managerRestarts();
        ASSERT_FALSE(ways.isEmpty()) << "no restart for " << testWindowManager().toStdString();
        const bool namesItselfAgain = perTestWindowManager<bool>({{"mutter", false}}, true);
        for (const ManagerRestart& way : ways) {
            SCOPED_TRACE(way.name);
            const int toldBefore = told;
            ASSERT_TRUE(way.start(restartedManager->manager));
            // The manager going and the new one coming change the root's check window (i3's new
            // one may have the old one's id). A mutter replaced by mutter takes the property with
            // it as it goes, after the new one set it: no manager names itself there then.
            ASSERT_TRUE(waitUntil(
                [&] { return told > toldBefore && (!namesItselfAgain || !keys.windowManagerName().isEmpty()); }, 30000))
                << "the restart was never told";
            ASSERT_TRUE(restartSettled()) << "the restarted manager never answered";
            // Whatever it tells the program by now (its settings read) is followed too.
            ASSERT_TRUE(
                waitUntil([&] { return WindowManagerBindings::current().manager == keys.windowManagerName(); }, 15000));
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            check();
        }
    }
    // The manager's own settings read first, as they are a moment after the program starts (none
    // where a mutter replaced by mutter left no name).
    static void waitForSettings(HotKeyManager& keys) {
        const QString name = keys.windowManagerName();
        ASSERT_TRUE(waitUntil([&] { return WindowManagerBindings::current().manager == name; }, 15000));
    }

    static inline bool i3Bound = false;
};

// mutter's own grab of Super takes Super+Tab's presses first, whoever holds the combination: the
// take-over gives way there by design, restart or not.
class TakeOverRestartOnDisplay : public ManagerRestartOnDisplay {};

}  // namespace

TEST_F(ManagerRestartOnDisplay, TheManagersKeysStayItsOwnAndTheProgramsStayTheProgramsThroughRestarts) {
    // What a user expects of the manager here, before any restart.
    const bool changesDesktop = perTestWindowManager<bool>({{"openbox", true}, {"metacity", true}}, false);
    KeyboardGroupClient checker;
    // Held by the manager before the program starts: another client's grab is refused.
    QSet<int> held;
    for (int i = 0; i < int(std::size(kRestartCandidates)); ++i) {
        const xcb_keycode_t key = checker.keyOf(kRestartCandidates[i].keysym);
        ASSERT_NE(key, 0) << kRestartCandidates[i].name;
        if (checker.heldElsewhere(key, KeyCodes::xModifiersFor(kRestartCandidates[i].shortcut.modifiers)))
            held.insert(i);
    }

    QSet<int> busy;
    {
        XcbHotKeys service;
        ASSERT_TRUE(service.isAvailable());
        HotKeyManager keys{&service};
        ASSERT_NO_FATAL_FAILURE(waitForSettings(keys));
        QHash<int, qint32> statuses;
        int told = 0;
        // Every feature registers all it has again when told, as the program's do.
        const auto registerAll = [&] {
            for (int i = 0; i < int(std::size(kRestartCandidates)); ++i)
                statuses[i] = keys.registerShortcut(quint32(1000 + i), kRestartCandidates[i].shortcut, [] {});
        };
        QObject::connect(&keys, &HotKeyManager::windowManagerChanged, [&] {
            ++told;
            registerAll();
        });
        registerAll();
        for (int i = 0; i < int(std::size(kRestartCandidates)); ++i) {
            if (statuses[i] != HotKeys::NoError) busy.insert(i);
            if (held.contains(i)) {
                EXPECT_NE(statuses[i], HotKeys::NoError) << kRestartCandidates[i].name;
            }
        }
        // Ctrl+Alt+Right is the manager's everywhere here; the last two candidates are ours.
        ASSERT_TRUE(busy.contains(1)) << "the manager leaves Ctrl+Alt+Right";
        ASSERT_FALSE(busy.contains(7) || busy.contains(8)) << "Ctrl+Alt+Y or Alt+Shift+J is held already";

        ASSERT_NO_FATAL_FAILURE(restartEachWay(keys, told, [&] {
            for (int i = 0; i < int(std::size(kRestartCandidates)); ++i) {
                EXPECT_EQ(keys.isGrabbed(quint32(1000 + i)), !busy.contains(i)) << kRestartCandidates[i].name;
                if (busy.contains(i)) {
                    EXPECT_NE(statuses[i], HotKeys::NoError) << kRestartCandidates[i].name;
                }
            }
        }));
    }
    // The program has gone: every key the manager held is its own again, and the program's are free.
    for (int i = 0; i < int(std::size(kRestartCandidates)); ++i) {
        const xcb_keycode_t key = checker.keyOf(kRestartCandidates[i].keysym);
        EXPECT_EQ(checker.heldElsewhere(key, KeyCodes::xModifiersFor(kRestartCandidates[i].shortcut.modifiers)),
                  held.contains(i))
            << kRestartCandidates[i].name << (held.contains(i) ? ": the manager lost it" : ": left held");
    }
    if (changesDesktop) {
        const int desktop = desktopShown();
        ASSERT_GE(desktop, 0);
        ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", {"key", "ctrl+alt+Right"}), 0);
        EXPECT_TRUE(waitUntil([&] { return desktopShown() != desktop; }, 5000))
            << "Ctrl+Alt+Right did not change the desktop";
    }
}

// The switcher's take-over of Super+Tab reads the same memory: where the manager holds Super+Tab
// (metacity refuses it outright) it is not tried while the manager grabs again, and the manager
// holds it once the program has gone; where the manager leaves it, the take-over keeps it
// throughout and lets it go at the end.
TEST_F(TakeOverRestartOnDisplay, SuperTabStaysWithWhoeverHeldItThroughRestarts) {
    constexpr quint16 kSuper = XCB_MOD_MASK_4;
    KeyboardGroupClient checker;
    const xcb_keycode_t tab = checker.keyOf(0xff09);
    ASSERT_NE(tab, 0);
    const bool managersBefore = checker.heldElsewhere(tab, kSuper);
    {
        XcbHotKeys service;
        ASSERT_TRUE(service.isAvailable());
        HotKeyManager keys{&service};
        ASSERT_NO_FATAL_FAILURE(waitForSettings(keys));
        TakeOverSwitcher takeOver(keys);
        SwitcherShortcuts& switcher = takeOver.shortcuts;
        int told = 0;
        QObject::connect(&keys, &HotKeyManager::windowManagerChanged, [&] { ++told; });
        switcher.setEnabled(true);
        switcher.useCommandTabShortcut();
        const bool takenOver = switcher.isSystemShortcutActive();
        if (managersBefore) {
            EXPECT_FALSE(takenOver);
        }
        ASSERT_NO_FATAL_FAILURE(restartEachWay(keys, told, [&] {
            EXPECT_EQ(switcher.isSystemShortcutActive(), takenOver);
            if (takenOver) {
                EXPECT_TRUE(checker.heldElsewhere(tab, kSuper)) << "the take-over let go";
            }
        }));
    }
    EXPECT_EQ(checker.heldElsewhere(tab, kSuper), managersBefore)
        << (managersBefore ? "the window manager lost Super+Tab" : "Super+Tab was left held");
}
