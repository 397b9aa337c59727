// What a screen reader reads of the preferences window, the tray's mini menu and the clipboard's
// quick panel with data in them: every control the keyboard reaches has a name in the language
// shown, and the controls that are one of several say so by their role.
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/ProjectTaskCommands.h"
#include "core/LiquidGlassSettings.h"
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/UnnamedControls.h"
#include "tray/SimpleStatusMenu.h"
#include "ui/AccessibleControls.h"
#include "ui/ShortcutRecorder.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QLineEdit>
#include <QRegularExpression>
#include <functional>
#include <memory>

namespace {

void settleNames() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class ScreenReaderNames : public ::testing::Test {
protected:
    void SetUp() override {
        AccessibleControls::install();
        PageData::fill(hub, *fakes.factory, fakes.home.home());
    }

    HubOnFakes fakes;
    AppState& hub = fakes.state();
};

}  // namespace

TEST_F(ScreenReaderNames, EveryControlOfEveryPreferencesPageIsNamedInBothLanguages) {
    PreferencesView view(hub.preferencesModel(), false);
    view.resize(780, 620);
    view.show();
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        for (PreferencesTab tab : allPreferencesTabs()) {
            hub.setSelectedPreferencesTab(tab);
            settleNames();
            const QStringList faults = UnnamedControls::find(&view);
            EXPECT_TRUE(faults.isEmpty())
                << preferencesTabRawValue(tab).toStdString() << (language == AppLanguage::Polish ? " pl" : " en")
                << ":\n  " << faults.join("\n  ").toStdString();
        }
    }
}

TEST_F(ScreenReaderNames, TheTrayMenuAndTheQuickPanelAreNamedInBothLanguages) {
    RecordingProjectActions actions;
    SimpleStatusMenu menu(hub.panelModel(), false, nullptr, &actions);
    menu.show();
    ClipboardBrowser browser;
    ClipboardPanelView panel(*fakes.factory->clipboardManager, browser, LiquidGlassSettings::shared(), {}, {});
    panel.resize(440, 640);
    panel.show();
    browser.reset({});
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        settleNames();
        ASSERT_TRUE(panel.pinButton()->isVisible());  // a card is highlighted: its buttons are there
        for (QWidget* window : std::initializer_list<QWidget*>{&menu, &panel}) {
            const QStringList faults = UnnamedControls::find(window);
            EXPECT_TRUE(faults.isEmpty())
                << window->metaObject()->className() << (language == AppLanguage::Polish ? " pl" : " en") << ":\n  "
                << faults.join("\n  ").toStdString();
        }
    }
}

// Controls a reader must say more of than a name: what they are, the label they are read by, and
// for a choice of several that it is one (a radio button, checked when chosen).
TEST_F(ScreenReaderNames, ControlsSayWhatTheyAreAndAreReadByTheirLabels) {
    PreferencesView view(hub.preferencesModel(), false);
    view.resize(780, 620);
    view.show();
    ClipboardBrowser browser;
    ClipboardPanelView panel(*fakes.factory->clipboardManager, browser, LiquidGlassSettings::shared(), {}, {});
    panel.show();
    browser.reset({});
    struct Control {
        const char* what;
        std::optional<PreferencesTab> tab;  // none: the quick panel
        std::function<QList<QWidget*>()> find;
        QAccessible::Role role;
        std::optional<std::pair<QString, QString>> name;  // Polish, English; none: any but empty
    };
    const auto named = [&](const char* name) {
        return [&view, name] { return view.currentPage()->findChildren<QWidget*>(QLatin1String(name)); };
    };
    const auto matching = [&](const char* pattern) {
        return [&view, pattern] { return view.currentPage()->findChildren<QWidget*>(QRegularExpression(pattern)); };
    };
    const QList<Control> controls{
        {"quick panel search", std::nullopt, [&] { return QList<QWidget*>{panel.searchField()}; },
         QAccessible::EditableText, std::pair{QStringLiteral("Szukaj w schowku"), QStringLiteral("Search clipboard")}},
        // The newest entry of the page data is pinned.
        {"quick panel pin", std::nullopt, [&] { return QList<QWidget*>{panel.pinButton()}; }, QAccessible::Button,
         std::pair{QStringLiteral("Odepnij"), QStringLiteral("Unpin")}},
        {"quick panel preview", std::nullopt, [&] { return QList<QWidget*>{panel.previewButton()}; },
         QAccessible::Button, std::pair{QStringLiteral("Podgląd"), QStringLiteral("Preview")}},
        {"quick panel paste mode", std::nullopt, [&] { return QList<QWidget*>{panel.modeButton()}; },
         QAccessible::CheckBox, std::nullopt},
        {"quick panel close", std::nullopt, [&] { return QList<QWidget*>{panel.closeButton()}; }, QAccessible::Button,
         std::pair{QStringLiteral("Zamknij historię schowka"), QStringLiteral("Close clipboard history")}},
        {"Processes search", PreferencesTab::processes, named("processSearch"), QAccessible::EditableText,
         std::nullopt},
        {"CPU chart", PreferencesTab::processes, named("cpuChart"), QAccessible::Client,
         std::pair{QStringLiteral("Wykorzystanie procesora"), QStringLiteral("CPU Usage")}},
        {"cleanup reminder", PreferencesTab::diskCleanup, named("reminderSwitch"), QAccessible::CheckBox, std::nullopt},
        {"keep-awake delay", PreferencesTab::powerManagement, named("releaseDelay"), QAccessible::ComboBox,
         std::pair{QStringLiteral("Opóźnienie po warunkach"), QStringLiteral("Delay after conditions")}},
        {"Ctrl+Q scope", PreferencesTab::quitProtection, matching("^scope_"), QAccessible::RadioButton, std::nullopt},
        {"app icon", PreferencesTab::appearance, matching("^iconCard-"), QAccessible::RadioButton, std::nullopt},
        {"memory figure", PreferencesTab::systemMonitoring, matching("^memoryCard-"), QAccessible::RadioButton,
         std::nullopt},
    };
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const bool polish = language == AppLanguage::Polish;
        for (const Control& c : controls) {
            if (c.tab) hub.setSelectedPreferencesTab(*c.tab);
            settleNames();
            const std::string where = std::string(c.what) + (polish ? " pl" : " en");
            const QList<QWidget*> found = c.find();
            ASSERT_FALSE(found.isEmpty()) << where;
            int checked = 0;
            for (QWidget* w : found) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
                ASSERT_NE(face, nullptr) << where;
                EXPECT_EQ(face->role(), c.role) << where;
                const QString name = face->text(QAccessible::Name);
                if (c.name) EXPECT_EQ(name, polish ? c.name->first : c.name->second) << where;
                else EXPECT_FALSE(name.trimmed().isEmpty()) << where;
                checked += face->state().checked;
            }
            // One of several: exactly one is the choice made.
            if (c.role == QAccessible::RadioButton) EXPECT_EQ(checked, 1) << where;
        }
    }
}

// Every choice of one among several a page offers (the buttons of an exclusive group) is a radio
// button to a screen reader, exactly one of its group checked: the switcher's mode, the Ctrl+Q
// confirmation, the glass configuration, the process sort, the switcher's layout and icons.
TEST_F(ScreenReaderNames, EveryOneOfManyChoiceIsARadioButton) {
    PreferencesView view(hub.preferencesModel(), false);
    view.resize(780, 620);
    view.show();
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    QStringList choices;
    for (PreferencesTab tab : allPreferencesTabs()) {
        hub.setSelectedPreferencesTab(tab);
        settleNames();
        for (QButtonGroup* group : view.currentPage()->findChildren<QButtonGroup*>()) {
            if (!group->exclusive() || group->buttons().size() < 2) continue;
            const std::string where = preferencesTabRawValue(tab).toStdString();
            int checked = 0;
            for (QAbstractButton* button : group->buttons()) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
                ASSERT_NE(face, nullptr) << where;
                const QString name = face->text(QAccessible::Name);
                EXPECT_EQ(face->role(), QAccessible::RadioButton) << where << " " << name.toStdString();
                EXPECT_TRUE(face->state().checkable) << where << " " << name.toStdString();
                checked += face->state().checked;
                choices << name;
            }
            EXPECT_EQ(checked, 1) << where;
        }
    }
    for (const char* expected : {"Super+Tab", "Custom", "Hold Shortcut", "Double Press", "All components", "Advanced",
                                 "Sort: CPU", "Sort: Memory", "Horizontal", "Vertical", "Tolvane Theme", "App Icons"})
        EXPECT_TRUE(choices.contains(QLatin1String(expected))) << expected << " in " << choices.join(", ").toStdString();
}

// Controls alike on one page are told apart by what they act on, and a name reads as the control
// shows it: the three task buttons by their task, the shortcut recorders with the shortcut they
// hold, the duration menu with its ellipsis, the copy button described without a literal "ssh ...".
TEST_F(ScreenReaderNames, ControlsAlikeAreToldApartAndReadAsShown) {
    PreferencesView view(hub.preferencesModel(), false);
    view.resize(780, 620);
    view.show();
    const auto read = [](QWidget* w, QAccessible::Text t) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        return face ? face->text(t) : QString();
    };
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const bool polish = language == AppLanguage::Polish;
        const std::string where = polish ? "pl" : "en";

        hub.setSelectedPreferencesTab(PreferencesTab::developer);
        settleNames();
        for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) {
            const QList<QWidget*> runs =
                view.currentPage()->findChildren<QWidget*>(QStringLiteral("runButton.") + ProjectTaskKinds::rawValue(kind));
            ASSERT_EQ(runs.size(), 1) << where;
            EXPECT_EQ(read(runs.first(), QAccessible::Name),
                      (polish ? QStringLiteral("Uruchom zadanie: ") : QStringLiteral("Run ")) + ProjectTaskKinds::title(kind))
                << where;
        }

        hub.setSelectedPreferencesTab(PreferencesTab::keyboardShortcuts);
        settleNames();
        const QList<ShortcutRecorder*> recorders = view.currentPage()->findChildren<ShortcutRecorder*>();
        ASSERT_FALSE(recorders.isEmpty()) << where;
        for (ShortcutRecorder* recorder : recorders) {
            if (!recorder->isVisibleTo(&view)) continue;
            const QString heard = read(recorder, QAccessible::Name) + " " + read(recorder, QAccessible::Description);
            EXPECT_TRUE(heard.contains(recorder->shortcut().label())) << where << " " << heard.toStdString();
        }

        hub.setSelectedPreferencesTab(PreferencesTab::powerManagement);
        settleNames();
        QWidget* presets = view.currentPage()->findChild<QWidget*>(QStringLiteral("presetMenu"));
        ASSERT_TRUE(presets) << where;
        EXPECT_EQ(read(presets, QAccessible::Name), polish ? QString::fromUtf8("Na czas…") : QString::fromUtf8("For…"));

        hub.setSelectedPreferencesTab(PreferencesTab::servers);
        settleNames();
        const QList<QWidget*> copies = view.currentPage()->findChildren<QWidget*>(QStringLiteral("copyButton"));
        ASSERT_FALSE(copies.isEmpty()) << where;
        for (QWidget* copy : copies) {
            const QString description = read(copy, QAccessible::Description);
            EXPECT_FALSE(description.isEmpty()) << where;
            EXPECT_FALSE(description.contains(QLatin1String("..."))) << where << " " << description.toStdString();
        }
    }
}
