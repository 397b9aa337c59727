// tolvane-test: display
// tolvane-test: managers xfwm4 mutter metacity kwin_x11 i3
// The program's shortcuts while one of its windows holds the keyboard, on a real X server with a
// window manager (openbox unless TOLVANE_TEST_WM names another), with the whole switcher on the
// real services in Super+Tab mode (its take-over runs where the manager leaves Super+Tab and not
// where the manager keeps it) and nothing of the test's own in between. The holders: the snap
// companion, the switcher's panel and the window search; the keys, typed with xdotool while the
// holder holds the keyboard: Super+Tab, a zone key and another shortcut. Each acts once, and the
// holder goes, except where the key is the holder's own (the switcher steps on Super+Tab).
#include "core/HotKeyManager.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/FakeDefaults.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "windows/LiveAccessibilityWindows.h"
#include "windows/companion/SnapCompanionPicker.h"
#include "windows/companion/views/SnapCompanionPanel.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/SwitcherPanelWindow.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <functional>
#include <memory>
#include <tuple>

namespace {

// The companion's controller as its panel sees it, with nothing to offer: a dismissal destroys
// the panel, as the real one does.
class HeldCompanionPicker : public SnapCompanionPicker {
public:
    void dismiss() override {
        ++dismissals;
        panel.reset();
    }
    void start(WindowManager*) override {}
    void stop() override {}
    void suggest(const QRect&, const SwitchableWindow&, const std::optional<SnapWindowMetadata>&) override {}
    const QList<SwitchableWindow>& results() const override { return m_none; }
    int layoutSlotCount() const override { return 1; }
    bool isDiscovering() const override { return false; }
    bool isPlacing() const override { return false; }
    int selectedIndex() const override { return 0; }
    const QString& query() const override { return m_query; }
    SwitcherIconStyle iconStyle() const override { return SwitcherIconStyle::themed; }
    const QString& applicationName() const override { return m_query; }
    bool destinationOnLeft() const override { return false; }
    const std::optional<QString>& error() const override { return m_error; }
    void refreshCandidates() override {}
    void moveSelection(int) override {}
    void chooseSelected() override {}
    void choose(const SwitchableWindow&) override {}
    void setQuery(const QString& query) override { m_query = query; }

    std::unique_ptr<SnapCompanionPanel> panel;
    int dismissals = 0;

private:
    QList<SwitchableWindow> m_none;
    QString m_query;
    std::optional<QString> m_error;
};

void typeKeys(const QString& keys) {
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", QStringList{"key", "--delay", "40"} + keys.split(' ')), 0);
}

enum class Holder { Companion, Switcher, Search };
enum class Key { SuperTab, Zone, Other };

struct HeldCase {
    const char* name;
    Holder holder;
    Key key;
};

class HeldKeyboardShortcutsOnDisplay : public ::testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(hotKeys.isAvailable());
        ASSERT_TRUE(server.isTrusted());
        // mutter grabs its keys once its settings are read: registered before, the switcher would
        // register again then.
        if (testWindowManager() == "mutter") {
            ASSERT_TRUE(
                waitUntil([] { return WindowManagerBindings::current().manager == QStringLiteral("Mutter"); }, 15000));
        }
        LiveWindowSwitcherManager::Services s;
        s.ownedWindows = std::make_unique<LiveAccessibilityWindows>(server, &applications);
        s.windowServer = &server;
        s.defaults = &defaults;
        s.hotKeys = &manager;
        s.interceptor = std::make_unique<LiveSystemShortcutInterceptor>(
            &tap, [] { return true; }, [] { return false; });
        s.trusted = [this] { return server.isTrusted(); };
        s.makePanel = [this](LiveWindowSwitcherManager& m) -> std::unique_ptr<SwitcherPanelHost> {
            auto window = std::make_unique<SwitcherPanelWindow>(m.session(), SwitcherPanelWindow::ContentFactory{},
                                                                SwitcherPanelWindow::CardFactory{}, &manager);
            switcherPanel = window.get();
            return window;
        };
        switcher = std::make_unique<LiveWindowSwitcherManager>(std::move(s));
        switcher->useCommandTabShortcut();
        for (const auto& [id, shortcut, count] :
             {std::tuple{HotKeyIds::WindowZoneGroupBase, VaneShortcut{11, 0x1800}, &zoneRuns},  // Ctrl+Alt+B
              std::tuple{HotKeyIds::ClipboardPanel, VaneShortcut{9, 0x800}, &otherRuns}}) {     // Alt+V
            const qint32 status = manager.registerShortcut(id, shortcut, [count] { ++*count; });
            if (status != HotKeys::NoError) GTEST_SKIP() << shortcut.label().toStdString() << " is not ours here";
        }
    }

    void TearDown() override {
        companion.panel.reset();
        switcher.reset();
    }

    // The holder shown, holding the keyboard; false when it never got it.
    bool hold(Holder holder) {
        switch (holder) {
            case Holder::Companion: {
                const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
                companion.panel =
                    std::make_unique<SnapCompanionPanel>(companion, SnapCompanionView::IconProvider{}, true, &manager);
                companion.panel->present(QRect(screen.center().x(), screen.y(), screen.width() / 2, screen.height()));
                return waitUntil([&] { return companion.panel->holdsKeyboard(); }, 5000);
            }
            case Holder::Switcher:
            case Holder::Search:
                // Opened as a click would, so that no held modifier commits it.
                switcher->session().open(holder == Holder::Search, false, std::nullopt, std::nullopt, false, nullptr,
                                         {});
                return waitUntil([&] { return switcherPanel && switcherPanel->holdsKeyboard(); }, 5000);
        }
        return false;
    }
    bool holderShown(Holder holder) const {
        return holder == Holder::Companion ? companion.panel != nullptr : switcher->session().isShown();
    }

    ScopedLanguage english{"en"};
    XcbHotKeys hotKeys;
    HotKeyManager manager{&hotKeys};
    XcbKeyTap tap;
    XcbWindowServer server;
    XdgApplicationDirectory applications;
    FakeDefaults defaults;
    std::unique_ptr<LiveWindowSwitcherManager> switcher;
    SwitcherPanelWindow* switcherPanel = nullptr;
    HeldCompanionPicker companion;
    int zoneRuns = 0;
    int otherRuns = 0;
};

TEST_P(HeldKeyboardShortcutsOnDisplay, TheKeyActsOnceAndTheHolderGoesUnlessTheKeyIsItsOwn) {
    const HeldCase& c = GetParam();
    ASSERT_EQ(switcher->lastReceivedShortcut(), std::nullopt);
    ASSERT_TRUE(hold(c.holder)) << "the holder never held the keyboard";
    switch (c.key) {
        case Key::SuperTab:
            typeKeys("super+Tab");
            // The switcher heard it, whether its take-over runs here or the manager keeps the key.
            EXPECT_TRUE(
                waitUntil([&] { return switcher->lastReceivedShortcut() == SwitcherSettings::kCommandTab; }, 5000))
                << "the switcher never heard of it";
            if (c.holder == Holder::Companion) {
                EXPECT_TRUE(waitUntil([&] { return !companion.panel; }, 5000)) << "the companion stayed";
            }
            break;
        case Key::Zone:
        case Key::Other: {
            int& runs = c.key == Key::Zone ? zoneRuns : otherRuns;
            typeKeys(c.key == Key::Zone ? "ctrl+alt+b" : "alt+v");
            EXPECT_TRUE(waitUntil([&] { return runs >= 1; }, 5000)) << "never acted";
            EXPECT_TRUE(waitUntil([&] { return !holderShown(c.holder); }, 5000)) << "the holder stayed";
            // One more once nothing holds the keyboard: the first came once.
            typeKeys(c.key == Key::Zone ? "ctrl+alt+b" : "alt+v");
            EXPECT_TRUE(waitUntil([&] { return runs >= 2; }, 5000));
            EXPECT_EQ(runs, 2);
            EXPECT_EQ(c.key == Key::Zone ? otherRuns : zoneRuns, 0);
            EXPECT_EQ(switcher->lastReceivedShortcut(), std::nullopt);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HoldersAndKeys, HeldKeyboardShortcutsOnDisplay,
                         ::testing::Values(HeldCase{"CompanionSuperTab", Holder::Companion, Key::SuperTab},
                                           HeldCase{"CompanionZoneKey", Holder::Companion, Key::Zone},
                                           HeldCase{"CompanionOtherShortcut", Holder::Companion, Key::Other},
                                           HeldCase{"SwitcherSuperTab", Holder::Switcher, Key::SuperTab},
                                           HeldCase{"SwitcherZoneKey", Holder::Switcher, Key::Zone},
                                           HeldCase{"SwitcherOtherShortcut", Holder::Switcher, Key::Other},
                                           HeldCase{"SearchSuperTab", Holder::Search, Key::SuperTab},
                                           HeldCase{"SearchZoneKey", Holder::Search, Key::Zone},
                                           HeldCase{"SearchOtherShortcut", Holder::Search, Key::Other}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
