// The switcher's settings page over a switcher on fakes: each control writes its own
// WindowSwitcher.* key once with the right value, the page follows the switcher's state (status
// block, shortcut value, hints), and "Show Preview" opens the panel without commit on release.
#include "core/HotKeyManager.h"
#include "support/FakeAccessibilityWindows.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakeSwitcherParts.h"
#include "support/ScopedLanguage.h"
#include "windows/views/ApplicationSwitcherIcon.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"
#include "windows/switcher/views/WindowSwitcherPreferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks a settings page by clicking its Qt controls and looking at what reaches the stored
// defaults, the switcher and the page's own labels. SetUp builds a live switcher on fakes,
// registers its shortcuts, then builds and shows the page over it. Writes go through a defaults
// object that logs the key before storing the value, so a test can count writes as well as compare
// results. The log is cleared at the end of SetUp, which leaves only the writes a test causes. One
// parameterised test runs the same click over a table of controls, while the tile geometry is
// tested without a page.
class LoggingDefaults : public FakeDefaults {
public:
    QStringList log;
    void setValue(const QString& key, const QJsonValue& value) override {
        log << key;
        FakeDefaults::setValue(key, value);
    }
};

using Panel = FakeSwitcherPanel;

using Tap = FakeShortcutTap;

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ax.apps = {{ApplicationKey::ofProcess(10), "Editor", QString("editor")}};
        SwitchableWindow w;
        w.id = "10-1";
        w.application = ApplicationKey::ofProcess(10);
        w.appName = "Editor";
        w.title = "main.cpp";
        w.window = 1;
        ax.listed = {w};
        LiveWindowSwitcherManager::Services s;
        s.windows = &ax;
        s.defaults = &defaults;
        s.hotKeys = &manager;
        s.interceptor = std::make_unique<Tap>();
        // Reads the fixture's flag on each call, so a test can take trust away after the switcher
        // has been built.
        s.trusted = [this] { return trusted; };
        // Runs the work before returning, so nothing here depends on a second thread.
        s.runInBackground = [](std::function<void()> work) { work(); };
        // Ownership goes to the switcher with the returned pointer. The fixture keeps only a plain
        // pointer to look at, null until a panel has been made.
        s.makePanel = [this](LiveWindowSwitcherManager&) {
            auto p = std::make_unique<Panel>();
            panel = p.get();
            return p;
        };
        switcher = std::make_unique<LiveWindowSwitcherManager>(std::move(s));
        switcher->registerShortcuts();
        page = std::make_unique<WindowSwitcherPreferences>(*switcher, [this] { ++shortcutsOpened; }, [this] { ++glassOpened; });
        // A child of a hidden widget is never visible, so without this the check that the
        // disclosure content is hidden would pass whatever its state.
        page->show();
        defaults.log.clear();
    }

    ScopedLanguage english{"en"};
    FakeAccessibilityWindows ax;
    LoggingDefaults defaults;
    FakeHotKeys keys;
    HotKeyManager manager{&keys};
    bool trusted = true;
    Panel* panel = nullptr;
    std::unique_ptr<LiveWindowSwitcherManager> switcher;
    // Declared after the switcher it refers to, so it is destroyed before it; the switcher in turn
    // goes before the fakes it uses.
    std::unique_ptr<WindowSwitcherPreferences> page;
    int shortcutsOpened = 0;
    int glassOpened = 0;
};

struct ControlCase {
    const char* name;
    // A function and not a pointer, because the table is built when no page exists yet; each case
    // looks its control up in its own fixture's page.
    std::function<QAbstractButton*(WindowSwitcherPreferences&)> control;
    const char* key;
    // The value expected after a single click from the starting state: a toggle that starts on
    // must store false.
    QJsonValue stored;
};

class Controls : public PageTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Controls, EachWritesItsKeyOnce) {
    const ControlCase& c = GetParam();
    QAbstractButton* control = c.control(*page);
    ASSERT_TRUE(control);
    QTest::mouseClick(control, Qt::LeftButton);
    // A count of 0 means the click wrote nothing under this key; 2 would mean the page wrote
    // again, for instance on hearing of its own change.
    EXPECT_EQ(defaults.log.count(c.key), 1) << defaults.log.join(", ").toStdString();
    EXPECT_EQ(defaults.values.value(c.key), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Controls,
    ::testing::Values(
        ControlCase{"Enable", [](auto& p) { return p.enableToggle(); }, "WindowSwitcher.enabled", false},
        ControlCase{"Layout", [](auto& p) { return p.layoutPicker()->button(1); }, "WindowSwitcher.layout", "vertical"},
        ControlCase{"IconStyle", [](auto& p) { return p.iconStylePicker()->button(1); }, "WindowSwitcher.iconStyle", "original"},
        ControlCase{"TypeToSearch", [](auto& p) { return p.typeToSearchToggle(); }, "WindowSwitcher.typeToSearch", false},
        ControlCase{"Minimized", [](auto& p) { return p.minimizedToggle(); }, "WindowSwitcher.minimized", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageTest, ShowPreviewOpensWithoutCommitOnReleaseEvenWhenOff) {
    // The switcher starts enabled, so one click turns it off; the assertion below makes sure the
    // preview is really tried in that state.
    QTest::mouseClick(page->enableToggle(), Qt::LeftButton);
    ASSERT_FALSE(switcher->enabled());
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(switcher->session().commitsOnRelease());
    EXPECT_FALSE(switcher->session().stickySearch());
}

TEST_F(PageTest, FollowsTheSwitcher) {
    // Command-Tab mode, taken over: registered and ready to test.
    EXPECT_EQ(page->shortcutValue()->text(), "Super+Tab");
    EXPECT_EQ(page->statusLines(),
              (QStringList{"Registered shortcut: Super+Tab", "Press Super+Tab to test. Preview opens window without using shortcut."}));
    // Custom mode: the custom shortcut's label.
    switcher->useCustomShortcut();
    EXPECT_EQ(page->shortcutValue()->text(), "Alt+Tab");
    QTest::mouseClick(page->enableToggle(), Qt::LeftButton);
    // Disabling shortens the block from two lines to one. Reading with value(0) gives an empty
    // string on an empty list, so a missing line fails the comparison and does not crash.
    EXPECT_EQ(page->statusLines().value(0), "Switcher disabled");
    EXPECT_EQ(page->statusLines().size(), 1);
    EXPECT_EQ(page->iconDescription()->text(), "Tolvane's own palette and vector symbol icons.");
    QTest::mouseClick(page->iconStylePicker()->button(1), Qt::LeftButton);
    EXPECT_EQ(page->iconDescription()->text(), "Original icons loaded directly from the applications.");
    for (ApplicationSwitcherIcon* icon : page->samples()->findChildren<ApplicationSwitcherIcon*>())
        EXPECT_EQ(icon->look().style, SwitcherIconStyle::original);
    // The miniature follows the layout, with its accessible name.
    QTest::mouseClick(page->layoutPicker()->button(1), Qt::LeftButton);
    EXPECT_TRUE(page->layoutPreview()->isVertical());
    EXPECT_EQ(page->layoutPreview()->accessibleName(), "Vertical");
}

// A choice that did not come forward is told on the page, in either language, until one does.
TEST_F(PageTest, TellsAChoiceThatDidNotComeForward) {
    // Opens the switcher and confirms the entry selected on opening. Events are pumped after each
    // step because queued work may itself queue more, and the status is compared only once that
    // has run.
    auto chooseFirst = [&] {
        switcher->open(false, false, std::nullopt, std::nullopt, false, nullptr, {});
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(switcher->session().selected());
        switcher->session().confirm();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    const QStringList shortcutLines{"Registered shortcut: Super+Tab",
                                    "Press Super+Tab to test. Preview opens window without using shortcut."};
    ax.activationResult = false;
    chooseFirst();
    // The failure is added as a third line below the two shortcut lines, which stay as they were.
    EXPECT_EQ(page->statusLines(), shortcutLines + QStringList{"The selected window is no longer available or the "
                                                               "application prevented activation."});
    // A successful choice must take the third line away again, leaving exactly the two shortcut
    // lines.
    ax.activationResult = true;
    chooseFirst();
    EXPECT_EQ(page->statusLines(), shortcutLines);
    // Last: the language is not restored at the end of an inner scope.
    ScopedLanguage polish{"pl"};
    ax.activationResult = false;
    chooseFirst();
    // Index 2 is the line after the two shortcut lines. The page was built in English, so this
    // also shows that a later message uses the language current by then.
    EXPECT_EQ(page->statusLines().value(2), "Wybrane okno nie jest już dostępne lub aplikacja nie pozwoliła go uaktywnić.");
}

TEST_F(PageTest, ButtonsReachTheirTargets) {
    QTest::mouseClick(page->editShortcutsButton(), Qt::LeftButton);
    QTest::mouseClick(page->glassButton(), Qt::LeftButton);
    EXPECT_EQ(shortcutsOpened, 1);
    EXPECT_EQ(glassOpened, 1);
    // The disclosure group starts collapsed.
    EXPECT_FALSE(page->disclosureContent()->isVisible());
    // Check Access re-reads trust: the lost session shows in the page.
    trusted = false;
    // The switcher was built while the flag was true, so the false result below shows that the
    // click led to a new reading.
    QTest::mouseClick(page->checkAccessButton(), Qt::LeftButton);
    EXPECT_FALSE(switcher->isTrusted());
}

TEST(LayoutPreview, TilesShareTheFrame) {
    const QList<QRectF> row = SwitcherLayoutPreview::tiles(false), column = SwitcherLayoutPreview::tiles(true);
    ASSERT_EQ(row.size(), 3);
    // The tolerance lets the rounded 15.33 match a third such as 46 / 3 = 15.3333.
    EXPECT_NEAR(row[0].width(), 15.33, 0.01);
    EXPECT_NEAR(row[0].height(), 32, 0.01);
    EXPECT_NEAR(column[0].width(), 28, 0.01);
    EXPECT_NEAR(column[0].height(), 10, 0.01);
    // With a width of 15.33 the last tile of the row starts near 41.67; in the column, a height of
    // 10 and a bottom of 38 put the last tile's top at 28.
    EXPECT_NEAR(row[2].right(), 57, 0.01);
    EXPECT_NEAR(column[2].bottom(), 38, 0.01);
}

}  // namespace
