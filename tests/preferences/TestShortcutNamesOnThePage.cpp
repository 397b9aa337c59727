// The Keyboard Shortcuts page with the clipboard history on Ctrl+F5 and the switcher on Alt+`:
// every key is named in words or by its symbol, never by a number, on the recorders, in what a
// screen reader hears of them and in the banners, in both languages.
#include "core/HotKeyManager.h"
#include "preferences/views/KeyboardShortcutsPage.h"
#include "support/FakeShortcutsModel.h"
#include "support/HubOnFakes.h"
#include "ui/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr VaneShortcut kAltGrave{50, 0x800};
constexpr VaneShortcut kAltShiftGrave{50, 0xA00};
constexpr VaneShortcut kAltS{1, 0x800};
constexpr VaneShortcut kCtrlF5{96, 0x1000};

// The custom mode with the switcher on Alt+` and the clipboard on Ctrl+F5.
RegisteredShortcuts registered() {
    RegisteredShortcuts r;
    r.switcher = r.custom = kAltGrave;
    r.systemShortcutMode = false;
    r.search = kAltS;
    r.clipboard = kCtrlF5;
    return r;
}

// Every text the page shows or hands a screen reader, from the widgets shown.
QStringList shownTexts(QWidget* page) {
    QStringList texts;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w))
            texts << face->text(QAccessible::Name) << face->text(QAccessible::Description);
    }
    return texts;
}

}  // namespace

TEST(ShortcutNamesOnThePage, NoKeyIsNamedByANumberInEitherLanguage) {
    HubOnFakes hub;
    const HotKeyManager& manager = HotKeyManager::shared();
    // The clipboard's banner is the hot keys' own text for a key the layout lacks: it names the shortcut.
    FakeShortcutsModel model;
    model.current = registered();
    KeyboardShortcutsPage page(model, *hub.preferences());
    page.show();
    const QRegularExpression number(QStringLiteral("#\\d"));
    const struct {
        AppLanguage language;
        const char* current;  // the recorder's description of Ctrl+F5
        const char* used;     // the banner of Ctrl+F5 recorded for the search
        const char* waits;    // the clipboard's banner
    } cases[] = {
        {AppLanguage::English, "Current shortcut: Ctrl+F5",
         "Ctrl+F5 is already used by clipboard history. Choose another combination.",
         "Shortcut Ctrl+F5 waits: its key is not on the keyboard layout in use. It works once a layout has it."},
        {AppLanguage::Polish, "Obecny skrót: Ctrl+F5",
         "Skrót Ctrl+F5 jest już używany przez historia schowka. Wybierz inną kombinację.",
         "Skrót Ctrl+F5 czeka: jego klawisza nie ma w używanym układzie klawiatury. Zadziała, gdy układ go poda."},
    };
    for (const auto& c : cases) {
        LocalizationManager::shared().setSelectedLanguage(c.language);
        model.clipboardError = manager.keyboardLayoutText(HotKeys::KeyNotOnLayout, kCtrlF5)->current();
        page.record(ShortcutKind::search, kCtrlF5);
        ASSERT_TRUE(page.conflict());

        ShortcutRecorder* clipboard = page.recorder(ShortcutKind::clipboard);
        EXPECT_EQ(clipboard->text(), "Ctrl+F5");
        EXPECT_EQ(clipboard->accessibleDescription(), QString::fromUtf8(c.current));
        EXPECT_EQ(page.recorder(ShortcutKind::switcher)->text(), "Alt+`");
        EXPECT_EQ(*page.conflict(), QString::fromUtf8(c.used));
        EXPECT_EQ(page.findChild<QLabel*>("clipboardBanner-text")->text(), QString::fromUtf8(c.waits));
        const QStringList texts = shownTexts(&page);
        for (const QString& text : texts) EXPECT_FALSE(text.contains(number)) << text.toStdString();
        // The switcher's key is there by its symbol.
        EXPECT_TRUE(texts.contains(QStringLiteral("Alt+`")));
    }
    // The recorded switcher shortcut with Shift, refused as the switcher's own backward step.
    page.record(ShortcutKind::clipboard, kAltShiftGrave);
    ASSERT_TRUE(page.conflict());
    EXPECT_TRUE(page.conflict()->contains(QStringLiteral("Alt+Shift+`"))) << page.conflict()->toStdString();
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}
