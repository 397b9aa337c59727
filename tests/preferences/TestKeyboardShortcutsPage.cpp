// tolvane-test: display
// The Keyboard Shortcuts page against real X key grabs: a combination a window zone holds is
// refused with a banner naming the zone and nothing is registered; a free one is taken, and
// pressing it with xdotool opens the clipboard panel while the old one no longer does. With
// another program holding Super+Tab and openbox binding Alt+Tab, the page names both keys.
#include "app/HubShortcutsModel.h"
#include "clipboard/LiveClipboardManager.h"
#include "core/HotKeyManager.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "preferences/views/KeyboardShortcutsPage.h"
#include "support/FakeAccessibilityWindows.h"
#include "support/FakeDefaults.h"
#include "support/FakeImageCodec.h"
#include "support/FakePasteboard.h"
#include "support/FakeWindowManager.h"
#include "support/HubOnFakes.h"
#include "support/KeyboardGroupClient.h"
#include "support/TestEnv.h"
#include "ui/ShortcutRecorder.h"
#include "windows/switcher/LiveSystemShortcutInterceptor.h"
#include "windows/switcher/LiveWindowSwitcherManager.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr VaneShortcut kOptionB{11, 0x800};
constexpr VaneShortcut kOptionC{8, 0x800};
constexpr VaneShortcut kOptionV{9, 0x800};

class ZonedWindowManager : public FakeWindowManager {
public:
    QList<VaneShortcut> zones;
    QList<VaneShortcut> zoneShortcuts() const override { return zones; }
};

void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("/usr/bin/xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// Records a combination through the page's recorder as a user would type it.
void recordWith(ShortcutRecorder* recorder, Qt::Key key) {
    recorder->beginRecording();
    QTest::keyClick(recorder, key, Qt::AltModifier);
}

class ShortcutsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hotKeys.isAvailable());
        Platform services = Platform::current();
        services.hotKeys = &hotKeys;
        Platform::install(services);
        HotKeyManager::resetShared();
        LiveClipboardManager::Services s;
        s.pasteboard = &pasteboard;
        s.imageCodec = &codec;
        s.defaults = &hub.defaults;
        s.folder = folder.path();
        s.temporaryFolder = folder.path();
        clipboard = std::make_unique<LiveClipboardManager>(s, 40, false, false);
        QObject::connect(clipboard.get(), &ClipboardManager::panelRequested, [this] { ++panels; });
        clipboard->setShortcut(kOptionB);
        ASSERT_FALSE(clipboard->shortcutError());
        model = std::make_unique<HubShortcutsModel>(hub.state().features().windows.switcher, clipboard.get(), nullptr, &windows);
        page = std::make_unique<KeyboardShortcutsPage>(*model, *hub.preferences());
        page->show();
    }
    void TearDown() override {
        page.reset();
        model.reset();
        clipboard.reset();
        HotKeyManager::resetShared();
    }
    bool opensPanel(const char* keys) {
        const int before = panels;
        xdotool({"key", keys});
        return waitUntil([&] { return panels > before; }, 1500);
    }
    QLabel* banner() const { return page->findChild<QLabel*>("conflictBanner-text"); }

    HubOnFakes hub;
    XcbHotKeys hotKeys;
    FakePasteboard pasteboard;
    FakeImageCodec codec;
    QTemporaryDir folder;
    ZonedWindowManager windows;
    std::unique_ptr<LiveClipboardManager> clipboard;
    std::unique_ptr<HubShortcutsModel> model;
    std::unique_ptr<KeyboardShortcutsPage> page;
    int panels = 0;
};

}  // namespace

TEST_F(ShortcutsPageTest, ZoneCombinationIsRefusedAndAFreeOneReplacesTheOldGrab) {
    windows.zones = {kOptionV};
    ASSERT_TRUE(opensPanel("alt+b"));

    recordWith(page->recorder(ShortcutKind::clipboard), Qt::Key_V);
    QWidget* conflict = page->findChild<QWidget*>("conflictBanner");
    ASSERT_TRUE(conflict->isVisible());
    EXPECT_EQ(banner()->text(), QString::fromUtf8("Alt+V is already used by window zone. Choose another combination."));
    EXPECT_EQ(clipboard->shortcut(), kOptionB);
    EXPECT_EQ(HotKeyManager::shared().definition(HotKeyIds::ClipboardPanel), kOptionB);
    EXPECT_EQ(page->recorder(ShortcutKind::clipboard)->shortcut(), kOptionB);  // shows the stored value again
    EXPECT_FALSE(opensPanel("alt+v"));
    EXPECT_TRUE(opensPanel("alt+b"));

    recordWith(page->recorder(ShortcutKind::clipboard), Qt::Key_C);
    EXPECT_FALSE(conflict->isVisible());
    EXPECT_EQ(clipboard->shortcut(), kOptionC);
    EXPECT_FALSE(page->findChild<QWidget*>("clipboardBanner")->isVisible());
    EXPECT_TRUE(opensPanel("alt+c"));
    EXPECT_FALSE(opensPanel("alt+b"));
}

TEST_F(ShortcutsPageTest, SwitcherFallbackAndQuitAreRefusedForTheClipboardInTheirWords) {
    // The stand-in switcher is in the Super+Tab preset, whose fallback grabs Alt+Tab.
    recordWith(page->recorder(ShortcutKind::clipboard), Qt::Key_Tab);
    EXPECT_EQ(banner()->text(), QString::fromUtf8("Alt+Tab is already used by window switcher. Choose another combination."));
    // A refusal replaces the earlier one.
    page->record(ShortcutKind::clipboard, VaneShortcut{12, 0x1000});
    EXPECT_EQ(banner()->text(), QString::fromUtf8("Ctrl+Q is already used by Ctrl+Q Protection. Choose another combination."));
    EXPECT_EQ(clipboard->shortcut(), kOptionB);
    // An accepted recording of another kind clears it.
    page->record(ShortcutKind::search, VaneShortcut{1, 0x800});
    EXPECT_FALSE(page->conflict());
    EXPECT_FALSE(page->findChild<QWidget*>("conflictBanner")->isVisible());
}

TEST_F(ShortcutsPageTest, PresetModeShowsItsStatusAndTheFixedKeysStay) {
    // The stand-in switcher: Super+Tab preset, not intercepting.
    EXPECT_TRUE(page->findChild<QWidget*>("refreshStatusButton")->isVisible());
    EXPECT_FALSE(page->recorder(ShortcutKind::switcher)->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>("interceptionStatus")->text(),
              QString::fromUtf8("Super+Tab is not currently intercepted"));
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Fixed Shortcuts"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Ctrl+Q")));
    EXPECT_TRUE(texts.contains("Esc"));
}

TEST_F(ShortcutsPageTest, EachRecorderIsNamedAfterItsShortcutInTheLanguageShown) {
    const struct {
        AppLanguage language;
        QStringList names;  // switcher, search, clipboard
    } cases[] = {
        {AppLanguage::English, {"Window Switcher", "Search windows and tabs", "Clipboard History"}},
        {AppLanguage::Polish, {"Przełącznik okien", "Wyszukiwanie okien i kart", "Historia schowka"}},
    };
    for (const auto& c : cases) {
        LocalizationManager::shared().setSelectedLanguage(c.language);
        QStringList names;
        for (const char* recorder : {"switcherRecorder", "searchRecorder", "clipboardRecorder"})
            names << page->findChild<QWidget*>(recorder)->accessibleName();
        EXPECT_EQ(names, c.names);
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

// Under openbox, which binds Alt+Tab itself, while another program holds Super+Tab: the take-over
// cannot start and its fallback is busy too, and the page says each busy key, not only the last.
TEST_F(ShortcutsPageTest, EveryBusySwitcherKeyIsNamed) {
    KeyboardGroupClient holder;
    const xcb_keycode_t tab = holder.keyOf(0xff09);
    ASSERT_NE(tab, 0);
    ASSERT_TRUE(holder.grab(tab, XCB_MOD_MASK_4)) << "Super+Tab is held already";
    XcbKeyTap tap;
    FakeDefaults defaults;
    FakeAccessibilityWindows accessible;
    LiveWindowSwitcherManager::Services s;
    s.windows = &accessible;
    s.defaults = &defaults;
    s.interceptor = std::make_unique<LiveSystemShortcutInterceptor>(
        &tap, [] { return true; }, [] { return false; });
    s.trusted = [] { return true; };
    LiveWindowSwitcherManager switcher(std::move(s));
    switcher.setEnabled(true);
    HubShortcutsModel shortcuts(&switcher, clipboard.get(), nullptr, &windows);
    KeyboardShortcutsPage shown(shortcuts, *hub.preferences());
    shown.show();
    shortcuts.useCommandTab();
    QCoreApplication::processEvents();

    auto* text = shown.findChild<QLabel*>("switcherBanner-text");
    ASSERT_TRUE(text);
    ASSERT_TRUE(shown.findChild<QWidget*>("switcherBanner")->isVisible());
    const QStringList lines = text->text().split('\n');
    ASSERT_EQ(lines.size(), 2) << text->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("The key grab for Super+Tab could not start: ") &&
                lines[0].endsWith(" The Alt+Tab fallback is busy too."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Shortcut Alt+Tab is busy or unavailable") && lines[1].contains("Openbox") &&
                lines[1].endsWith("Choose a different shortcut."))
        << lines[1].toStdString();
    // The holder lets go and the user asks to look again: Super+Tab is the program's, nothing is said busy.
    holder.ungrab(tab, XCB_MOD_MASK_4);
    shown.findChild<QPushButton*>("refreshStatusButton")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shortcuts.isSystemShortcutActive());
    EXPECT_FALSE(shown.findChild<QWidget*>("switcherBanner")->isVisible()) << text->text().toStdString();
}
