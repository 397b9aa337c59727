// What a screen reader reads of the preferences window, the tray's mini menu and the clipboard's
// quick panel with data in them: every control the keyboard reaches has a name in the language
// shown, and the controls that are one of several say so by their role.
#include "clipboard/ClipboardBrowser.h"
#include "clipboard/views/ClipboardFeaturePreferences.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/ProjectTaskCommands.h"
#include "core/LiquidGlassSettings.h"
#include "platform/Platform.h"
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
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <functional>
#include <memory>

namespace {

// One pass can post further events (layout, retranslation, updates of the highlight), and those
// wait for a later pass, so the loop is run five times. It returns at once when nothing is queued
// and waits for no timer, so work that hangs on a delay is not covered by it.
void settleNames() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// googletest builds a new fixture for each test, so the fakes, the hub and the windows start
// afresh. LocalizationManager::shared() is not part of the fixture, so the language one test
// selects is not undone here; the tests that check both languages select it at the top of their
// loop.
class ScreenReaderNames : public ::testing::Test {
protected:
    void SetUp() override {
        AccessibleControls::install();
        // The tests below expect names that are not set in this file, such as web-prod,
        // shop-frontend and billing-api, so a change to the data of the fakes has to be matched in
        // their tables.
        PageData::fill(hub, *fakes.factory, fakes.home.home());
        // Two screens to dim and a scan's two results: rows whose controls are alike.
        fakes.factory->displayDimmer->setScreens(true, true,
                                                 {DimmableDisplay{1, QStringLiteral("DELL U2720Q"), false},
                                                  DimmableDisplay{2, QStringLiteral("LG 27UL500"), false}});
        // The paths are built under the fake home folder, which is why the tests can expect a row
        // to be read as "~/.cache/pip" whatever machine they run on.
        const QString home = fakes.home.home();
        // The sizes are mebibytes shifted up: 48 << 20 is 50,331,648 and 310 << 20 is 325,058,560.
        // The shift is done in int, so a figure of 2048 or more would no longer fit. The order of
        // the two matters too, as the expected names list thumbnails before pip.
        fakes.factory->diskCleanup->setCandidates(
            {CleanupCandidate{home + QStringLiteral("/.cache/thumbnails"), 48 << 20, false, std::nullopt},
             CleanupCandidate{home + QStringLiteral("/.cache/pip"), 310 << 20, true, std::nullopt}});
    }

    // The settings window and the quick panel at the sizes they open at.
    void showWindows() {
        // Building the windows here and not in SetUp lets the tests that need other settings, or
        // windows of their own, prepare these before a view exists.
        shownView = std::make_unique<PreferencesView>(hub.preferencesModel(), false);
        shownView->resize(780, 620);
        shownView->show();
        // The panel works on shownBrowser, which the test keeps at hand to move the highlight. The
        // callbacks are left empty, so the panel reports nothing back to the test.
        shownPanel = std::make_unique<ClipboardPanelView>(*fakes.factory->clipboardManager, shownBrowser,
                                                          LiquidGlassSettings::shared(),
                                                          ClipboardPanelView::Callbacks{}, std::function<bool()>{});
        shownPanel->resize(440, 640);
        shownPanel->show();
        shownBrowser.reset({});
    }

    // The order of these members is part of the design. hub is taken from fakes, so fakes has to
    // be built first; and as members are destroyed in reverse order, the two windows go before the
    // browser, the hub and the fakes they were built on.
    HubOnFakes fakes;
    AppState& hub = fakes.state();
    ClipboardBrowser shownBrowser;
    std::unique_ptr<PreferencesView> shownView;
    std::unique_ptr<ClipboardPanelView> shownPanel;
};

}  // namespace

// One view stays open through both languages and all pages, so names have to follow a language
// switched under an open window, not just the language a window was built in. EXPECT rather than
// ASSERT lets a run report the faults of all pages at once.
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
    // Declared before the menu that is given its address, so that it is destroyed after the menu.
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
        // Without this check the scan below could pass just because the buttons of the card were
        // hidden. It is made once per language, after the events have settled.
        ASSERT_TRUE(panel.pinButton()->isVisible());  // a card is highlighted: its buttons are there
        // The element type is spelled out because &menu and &panel are pointers to different
        // classes, from which a plain braced list could deduce no common type.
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
    // One row of the table below. The widgets are given as a function and not as pointers, because
    // a page's controls are looked up on the current page, and that is the right one only after
    // the loop has selected the tab.
    struct Control {
        const char* what;
        std::optional<PreferencesTab> tab;  // none: the quick panel
        std::function<QList<QWidget*>()> find;
        QAccessible::Role role;
        std::optional<std::pair<QString, QString>> name;  // Polish, English; none: any but empty
    };
    // Returns a lookup to be run later: currentPage() is called when the row is checked, not when
    // the table is built. It keeps just the pointer to the name, so it has to be given a string
    // that outlives the table, such as a literal.
    const auto named = [&](const char* name) {
        return [&view, name] { return view.currentPage()->findChildren<QWidget*>(QLatin1String(name)); };
    };
    // Finds a whole family of controls by the start of their object names. The patterns need their
    // "^", since findChildren accepts a match anywhere in a name.
    const auto matching = [&](const char* pattern) {
        return [&view, pattern] { return view.currentPage()->findChildren<QWidget*>(QRegularExpression(pattern)); };
    };
    // A row with the RadioButton role has to find all the buttons of its choice and no others,
    // because the loop expects exactly one checked among what the row finds. Two unrelated choices
    // caught by one pattern would count as two and fail.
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
    // The language is the outer loop, so each page is opened again after the switch and the same
    // live widgets are asked for their Polish and then their English names.
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const bool polish = language == AppLanguage::Polish;
        for (const Control& c : controls) {
            if (c.tab) hub.setSelectedPreferencesTab(*c.tab);
            settleNames();
            const std::string where = std::string(c.what) + (polish ? " pl" : " en");
            const QList<QWidget*> found = c.find();
            // A control whose object name has changed would give an empty list, and the loop over
            // it would then pass without checking anything. This stops the test instead.
            ASSERT_FALSE(found.isEmpty()) << where;
            int checked = 0;
            for (QWidget* w : found) {
                // The interface belongs to Qt, which keeps one per object in its cache, so the
                // test asks for it and never deletes it.
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
                ASSERT_NE(face, nullptr) << where;
                EXPECT_EQ(face->role(), c.role) << where;
                const QString name = face->text(QAccessible::Name);
                // For the row "quick panel pin" the name must be exactly "Odepnij" in the Polish
                // pass and "Unpin" in the English one. A row without names, such as "app icon",
                // just has to give something other than white space.
                if (c.name) EXPECT_EQ(name, polish ? c.name->first : c.name->second) << where;
                else EXPECT_FALSE(name.trimmed().isEmpty()) << where;
                // checked is a one-bit field, 0 or 1, so the sum is the number of checked controls
                // the row found.
                checked += face->state().checked;
            }
            // One of several: exactly one is the choice made.
            if (c.role == QAccessible::RadioButton) {
                // A sum of 0 means a reader hears no choice made, 2 or more that it hears
                // contradictory ones; both fail.
                EXPECT_EQ(checked, 1) << where;
            }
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
    // One language is enough here, as roles and states are what is tested, but it has to be
    // English because the names gathered in choices are compared with English words at the end.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    QStringList choices;
    for (PreferencesTab tab : allPreferencesTabs()) {
        hub.setSelectedPreferencesTab(tab);
        settleNames();
        // A QButtonGroup is not a widget but is still a child object, so it can be found through
        // the page. This picks up groups without the test knowing their names, so long as they
        // have a parent within the page.
        for (QButtonGroup* group : view.currentPage()->findChildren<QButtonGroup*>()) {
            // A group that is not exclusive allows several answers at once, and a group of one
            // button offers no choice; neither has to be read as radio buttons.
            if (!group->exclusive() || group->buttons().size() < 2) continue;
            const std::string where = preferencesTabRawValue(tab).toStdString();
            int checked = 0;
            for (QAbstractButton* button : group->buttons()) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
                ASSERT_NE(face, nullptr) << where;
                const QString name = face->text(QAccessible::Name);
                EXPECT_EQ(face->role(), QAccessible::RadioButton) << where << " " << name.toStdString();
                // A reader announces "checked" or "not checked" for a control that is checkable,
                // so the role alone would not be enough.
                EXPECT_TRUE(face->state().checkable) << where << " " << name.toStdString();
                checked += face->state().checked;
                choices << name;
            }
            EXPECT_EQ(checked, 1) << where;
        }
    }
    // The loop above would pass if it found no groups at all, so the names it gathered are checked
    // against choices known to exist. contains() compares whole strings and respects case:
    // "Custom" is not satisfied by a longer name that begins with it.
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
    // A widget without an accessible interface gives an empty string, so the checks below fail
    // with a message instead of following a null pointer.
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
        // Each kind has one button, found by "runButton." and the raw value of the kind. The
        // expected name is put together after the language is set, from the verb and the title of
        // the kind, so two buttons that both said just "Run" would fail.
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
            // Recorders on a hidden part of the page are passed over. isVisibleTo(&view) asks
            // whether the recorder would show whenever the view does, so the answer does not
            // depend on the state of the window itself.
            if (!recorder->isVisibleTo(&view)) continue;
            // The shortcut may be carried by the name or by the description, as a reader speaks
            // both. Joining them with a space keeps the end of one from running into the start of
            // the other.
            const QString heard = read(recorder, QAccessible::Name) + " " + read(recorder, QAccessible::Description);
            EXPECT_TRUE(heard.contains(recorder->shortcut().label())) << where << " " << heard.toStdString();
        }

        hub.setSelectedPreferencesTab(PreferencesTab::powerManagement);
        settleNames();
        QWidget* presets = view.currentPage()->findChild<QWidget*>(QStringLiteral("presetMenu"));
        ASSERT_TRUE(presets) << where;
        // The ellipsis is the single character "…", not three full stops, and as it lies outside
        // ASCII the text is decoded with fromUtf8.
        EXPECT_EQ(read(presets, QAccessible::Name), polish ? QString::fromUtf8("Na czas…") : QString::fromUtf8("For…"));

        hub.setSelectedPreferencesTab(PreferencesTab::servers);
        settleNames();
        const QList<QWidget*> copies = view.currentPage()->findChildren<QWidget*>(QStringLiteral("copyButton"));
        ASSERT_FALSE(copies.isEmpty()) << where;
        // An empty description would also contain no "...", so both conditions are needed: there
        // has to be a description, and it must not hold the three typed dots.
        for (QWidget* copy : copies) {
            const QString description = read(copy, QAccessible::Description);
            EXPECT_FALSE(description.isEmpty()) << where;
            EXPECT_FALSE(description.contains(QLatin1String("..."))) << where << " " << description.toStdString();
        }
    }
}

// The names a reader hears, control by control, in both languages: fields read by the label above
// them, controls every row has read with their row, a "+" drawn before a word never read, a picker
// read by its row's title, a switch by its label with its help as the description.
TEST_F(ScreenReaderNames, ControlsAreReadByTheirLabelAndTheirRow) {
    showWindows();
    PreferencesView& view = *shownView;
    ClipboardPanelView& panel = *shownPanel;
    // Serves just as the parent of the application picker, so that its dialog can be found and
    // deleted through it. It is never shown.
    QWidget pickerParent;
    struct Control {
        const char* what;
        std::optional<PreferencesTab> tab;  // none: a window of its own
        std::function<QList<QWidget*>()> find;
        // The names are compared as a list, in the order the lookup returns the widgets, so a row
        // added, lost or moved is a failure as well as a wrong word.
        QStringList polish, english;  // the names, in the order found
    };
    // Unlike a plain search by name, this leaves out hidden widgets: the lists in the table are
    // exact, and a hidden control would add a name nobody hears.
    const auto named = [&](const char* name) {
        return [&view, name] {
            QList<QWidget*> shown;
            for (QWidget* w : view.currentPage()->findChildren<QWidget*>(QLatin1String(name)))
                if (w->isVisibleTo(&view)) shown << w;
            return shown;
        };
    };
    // The second argument is a null pointer that is never followed; it carries just the widget
    // class to search for, through decltype. Searching row by row keeps the results in the order
    // of the rows, each row's widgets together.
    const auto inRows = [&](const char* row, auto type) {
        return [&view, row, type] {
            QList<QWidget*> found;
            for (QWidget* r : view.currentPage()->findChildren<QWidget*>(QLatin1String(row)))
                for (auto* w : r->findChildren<decltype(type)>()) found << w;
            return found;
        };
    };
    // The preset buttons are told from the page's other buttons by the "%" that ends their text.
    // With the two screens of SetUp, four presets each (0, 25, 50 and 70) make the eight names of
    // the table.
    const auto presets = [&] {
        QList<QWidget*> found;
        for (QPushButton* b : view.currentPage()->findChildren<QPushButton*>())
            if (b->text().endsWith(QLatin1Char('%'))) found << b;
        return found;
    };
    const QString fileManagerPl = QString::fromUtf8("Pokaż w menedżerze plików: ");
    const QList<Control> controls{
        {"key file name", PreferencesTab::servers, named("newKeyName"), {"Nazwa pliku"}, {"Filename"}},
        {"key comment", PreferencesTab::servers, named("newKeyEmail"), {"E-mail / Komentarz"}, {"Email / Comment"}},
        {"SSH connect", PreferencesTab::servers, named("connectButton"),
         {QString::fromUtf8("Połącz z web-prod"), QString::fromUtf8("Połącz z build-box"), QString::fromUtf8("Połącz z home-nas")},
         {"Connect to web-prod", "Connect to build-box", "Connect to home-nas"}},
        {"cleanup result", PreferencesTab::diskCleanup, inRows("candidateRow", static_cast<QCheckBox*>(nullptr)),
         {"~/.cache/thumbnails", "~/.cache/pip"}, {"~/.cache/thumbnails", "~/.cache/pip"}},
        {"cleanup result's folder", PreferencesTab::diskCleanup, inRows("candidateRow", static_cast<QToolButton*>(nullptr)),
         {fileManagerPl + "~/.cache/thumbnails", fileManagerPl + "~/.cache/pip"},
         {"Show in File Manager: ~/.cache/thumbnails", "Show in File Manager: ~/.cache/pip"}},
        {"add location", PreferencesTab::diskCleanup, named("addLocation"), {QString::fromUtf8("Dodaj lokalizację")},
         {"Add Location"}},
        {"dimming presets", PreferencesTab::displays, presets,
         {"0%: DELL U2720Q", "25%: DELL U2720Q", "50%: DELL U2720Q", "70%: DELL U2720Q", "0%: LG 27UL500",
          "25%: LG 27UL500", "50%: LG 27UL500", "70%: LG 27UL500"},
         {"0%: DELL U2720Q", "25%: DELL U2720Q", "50%: DELL U2720Q", "70%: DELL U2720Q", "0%: LG 27UL500",
          "25%: LG 27UL500", "50%: LG 27UL500", "70%: LG 27UL500"}},
        {"verify access", PreferencesTab::access, named("verifyAccessButton"),
         {QString::fromUtf8("Sprawdź odczyt: shop-frontend"), QString::fromUtf8("Sprawdź odczyt: billing-api")},
         {"Verify Access: shop-frontend", "Verify Access: billing-api"}},
        {"choose folder again", PreferencesTab::access, named("chooseFolderAgainButton"),
         {QString::fromUtf8("Wskaż folder ponownie…: shop-frontend"), QString::fromUtf8("Wskaż folder ponownie…: billing-api")},
         {QString::fromUtf8("Choose Folder Again…: shop-frontend"), QString::fromUtf8("Choose Folder Again…: billing-api")}},
        {"workflow", PreferencesTab::general, named("profilePicker"), {QString::fromUtf8("Sposób pracy")}, {"Workflow"}},
        {"browser", PreferencesTab::general, named("browserPicker"), {QString::fromUtf8("Przeglądarka dla Localhost")},
         {"Browser for Localhost"}},
        {"quick panel list", std::nullopt, [&] { return QList<QWidget*>{panel.list()}; }, {"Historia schowka"},
         {"Clipboard history"}},
        {"quick panel paste mode", std::nullopt, [&] { return QList<QWidget*>{panel.modeButton()}; },
         {QString::fromUtf8("Enter i kliknięcie wklejają")}, {"Enter and click paste"}},
        {"application picker search", std::nullopt,
         [&] { return pickerParent.findChildren<QWidget*>(QStringLiteral("applicationSearch")); }, {"Szukaj aplikacji"},
         {"Search applications"}},
        {"application picker list", std::nullopt,
         [&] { return pickerParent.findChildren<QWidget*>(QStringLiteral("applicationList")); },
         {"Zainstalowane aplikacje"}, {"Installed applications"}},
    };
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const bool polish = language == AppLanguage::Polish;
        // The picker is opened in the language shown.
        qDeleteAll(pickerParent.findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
        // The call returns with the dialog still open, which is what lets the rows below look into
        // it. The dialog of the previous language is deleted first, or its search field and list
        // would be found as well and each name heard twice. Taking direct children only keeps a
        // nested dialog out of the list, since its parent deletes it.
        ClipboardFeaturePreferences::chooseInstalledApplication(Platform::current().applications, &pickerParent, [](const QString&) {});
        for (const Control& c : controls) {
            if (c.tab) hub.setSelectedPreferencesTab(*c.tab);
            settleNames();
            // The form for a new key may be hidden, and the lookup by name skips hidden fields.
            // Three rows per language use this page, so the button is clicked only while the field
            // is hidden, and a form already open is left alone. newKeyName has to exist on the
            // page, hidden or not, whenever newKeyButton does.
            if (c.tab == PreferencesTab::servers)
                if (auto* newKey = view.currentPage()->findChild<QAbstractButton*>(QStringLiteral("newKeyButton"));
                    newKey && !view.currentPage()->findChild<QWidget*>(QStringLiteral("newKeyName"))->isVisibleTo(&view)) {
                    newKey->click();
                    settleNames();
                }
            // A widget without an interface adds "(none)" and keeps its place, so the failure
            // shows which of the controls it was.
            QStringList heard;
            for (QWidget* w : c.find()) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
                heard << (face ? face->text(QAccessible::Name) : QStringLiteral("(none)"));
            }
            // Both lists become one line, such as "Connect to web-prod | Connect to build-box |
            // Connect to home-nas". One comparison thus covers number, order and wording, and a
            // lookup that found nothing gives an empty line, which fails.
            EXPECT_EQ(heard.join(" | ").toStdString(), (polish ? c.polish : c.english).join(" | ").toStdString())
                << c.what << (polish ? " pl" : " en");
        }
        // The switch's help, no longer its name, is what it says beside it.
        QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(panel.modeButton());
        ASSERT_TRUE(mode);
        // Only the lengths are compared, so the wording of the help can change freely. "Enter and
        // click paste" has 21 characters, so the English description needs at least 22.
        EXPECT_GT(mode->text(QAccessible::Description).size(), mode->text(QAccessible::Name).size());
    }
}

namespace {

// The focus events seen so far, as the object and the index of its child. It is a static behind a
// function because Qt takes the update handler as a plain function pointer, so the lambda that
// fills it can capture nothing from the test.
QList<std::pair<QObject*, int>>& toldFocus() {
    static QList<std::pair<QObject*, int>> told;
    return told;
}

}  // namespace

// The quick panel keeps the keyboard in its search field while Down and Up move the highlight:
// the highlighted card is the list's selected and focused item, told to a reader as it moves, so
// a reader says what Return will copy.
TEST_F(ScreenReaderNames, TheQuickPanelsHighlightedCardIsSelectedFocusedAndToldAsItMoves) {
    showWindows();
    ClipboardPanelView& panel = *shownPanel;
    ClipboardBrowser& browser = shownBrowser;
    panel.opened();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus) toldFocus().append({event->object(), event->child()});
    });
    QAccessible::setActive(true);
    const QList<ClipboardEntry> entries = fakes.factory->clipboardManager->history();
    // The steps below go as far as index 2, which takes three entries.
    ASSERT_GE(entries.size(), 3);
    // Two steps down and two up, ending on the first card. Neighbouring values differ, so each
    // step really moves the highlight from one card to another.
    for (const int chosen : {1, 2, 1, 0}) {
        // Row 1 is visited twice. Without clearing, the event of the first visit would satisfy the
        // check of the second even if nothing was told then.
        toldFocus().clear();
        // As Down and Up do.
        browser.actionMode = true;
        browser.setSelectedID(entries[chosen].id);
        settleNames();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(panel.list());
        ASSERT_TRUE(list && list->tableInterface());
        // The rows are compared with the history by index, so the list has to show every entry, in
        // the order of the history.
        ASSERT_EQ(list->tableInterface()->rowCount(), entries.size());
        for (int row = 0; row < entries.size(); ++row) {
            QAccessibleInterface* card = list->tableInterface()->cellAt(row, 0);
            ASSERT_TRUE(card) << row;
            // All rows are checked, not just the chosen one: with chosen at 2, rows 0 and 1 have
            // to have lost both states, or a reader would hear two current cards.
            EXPECT_EQ(bool(card->state().selected), row == chosen) << "chosen " << chosen << " row " << row;
            EXPECT_EQ(bool(card->state().focused), row == chosen) << "chosen " << chosen << " row " << row;
            EXPECT_FALSE(card->text(QAccessible::Name).isEmpty()) << row;
        }
        // Events reach a reader only where the platform has an accessibility bridge to switch on.
        if (QAccessible::isActive()) {
            // A focus event names the list and the index of the card among the list's accessible
            // children. That index is asked of the list itself rather than taken to be the row
            // number.
            const int child = list->indexOfChild(list->tableInterface()->cellAt(chosen, 0));
            EXPECT_TRUE(toldFocus().contains(std::pair<QObject*, int>{panel.list(), child})) << "chosen " << chosen;
        }
    }
    // The handler and the active flag belong to the whole process, not to this fixture, so both
    // are reset for the tests that follow.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(false);
}

// A slider reads the value its page shows: dimming in percent (not thousandths), the Ctrl+Q
// hold in milliseconds (not 50 ms steps); a value set by a reader lands as the same figure.
TEST_F(ScreenReaderNames, SlidersReadTheValueTheirPageShows) {
    // The values are set before the view is built, and chosen so that a raw slider position cannot
    // pass for them: 0.35 has to read as 35 and not 350, and 800 ms as 800 and not as 16 steps of
    // 50.
    fakes.factory->displayDimmer->setDimLevel(0.35);
    fakes.factory->quitProtectionPreferences->setEnabled(true);
    fakes.factory->quitProtectionPreferences->setHoldDurationMs(800);
    PreferencesView view(hub.preferencesModel(), false);
    view.resize(780, 620);
    view.show();
    const struct {
        PreferencesTab tab;
        QString sliderName;  // empty: the page's last slider (the master dimming slider)
        double value, minimum, maximum;
        QString text;
        double setTo;
        // Reads the setting back from the fake behind the page, so a slider that moved without
        // storing anything is noticed.
        std::function<double()> stored;
    } cases[] = {
        {PreferencesTab::displays, QString(), 35, 0, 70, "35%", 50, [&] { return fakes.factory->displayDimmer->dimLevel() * 100; }},
        {PreferencesTab::quitProtection, "Hold key duration", 800, 300, 1500, "800 ms", 1200,
         [&] { return fakes.factory->quitProtectionPreferences->holdDurationMs(); }},
    };
    for (const auto& c : cases) {
        const std::string where = preferencesTabRawValue(c.tab).toStdString();
        hub.setSelectedPreferencesTab(c.tab);
        settleNames();
        QSlider* slider = nullptr;
        // There is no break, so the last match wins. With an empty name every slider matches,
        // which makes it the last one on the page.
        for (QSlider* s : view.currentPage()->findChildren<QSlider*>())
            if (c.sliderName.isEmpty() || s->accessibleName() == c.sliderName) slider = s;
        ASSERT_TRUE(slider) << where;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(slider);
        ASSERT_TRUE(face && face->valueInterface()) << where;
        EXPECT_EQ(face->role(), QAccessible::Slider) << where;
        // The interface gives bare numbers in the page's unit, and the sign or "ms" is looked for
        // in the text below. EXPECT_DOUBLE_EQ allows the tiny rounding a product such as 0.35 *
        // 100 can bring.
        EXPECT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), c.value) << where;
        EXPECT_DOUBLE_EQ(face->valueInterface()->minimumValue().toDouble(), c.minimum) << where;
        EXPECT_DOUBLE_EQ(face->valueInterface()->maximumValue().toDouble(), c.maximum) << where;
        EXPECT_EQ(face->text(QAccessible::Value), c.text) << where;
        // This is the way an assistive tool moves a slider. Both targets lie in range and can be
        // reached exactly: 50 lies between 0 and 70, and 1200 is 18 steps of 50 above the minimum
        // of 300.
        face->valueInterface()->setCurrentValue(c.setTo);
        settleNames();
        EXPECT_DOUBLE_EQ(c.stored(), c.setTo) << where;
    }
}

// The program's own windows are windows to a reader (a plain widget is read as a "filler"); Qt's
// dialogs stay dialogs. The settings sidebar's chosen row is focused only while the sidebar has
// the keyboard.
TEST_F(ScreenReaderNames, WindowsAreWindowsAndTheSidebarIsFocusedOnlyWithTheKeyboard) {
    showWindows();
    PreferencesView& view = *shownView;
    ClipboardPanelView& panel = *shownPanel;
    RecordingProjectActions actions;
    SimpleStatusMenu menu(hub.panelModel(), false, nullptr, &actions);
    menu.show();
    QWidget pickerParent;
    ClipboardFeaturePreferences::chooseInstalledApplication(Platform::current().applications, &pickerParent, [](const QString&) {});
    settleNames();
    for (QWidget* window : std::initializer_list<QWidget*>{&view, &panel, &menu}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Window) << window->metaObject()->className();
    }
    QDialog* picker = pickerParent.findChild<QDialog*>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker)->role(), QAccessible::Dialog);

    hub.setSelectedPreferencesTab(PreferencesTab::diskCleanup);
    view.activateWindow();
    // A widget gets the keyboard focus only in the active window, and the window system may grant
    // activation late. The wait is bounded: at most 200 passes of up to 10 ms each, about two
    // seconds, before the test gives up below.
    for (int i = 0; i < 200 && !view.isActiveWindow(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(view.isActiveWindow());
    auto* sidebar = view.findChild<QListWidget*>(QStringLiteral("preferencesSidebar"));
    ASSERT_TRUE(sidebar);
    // Collects the names of the focused rows rather than a count, so a failed comparison with the
    // empty list prints which row claimed the focus.
    const auto focusedRows = [&] {
        QStringList rows;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar);
        for (int i = 0; list && i < list->childCount(); ++i)
            if (QAccessibleInterface* row = list->child(i); row && row->state().focused) rows << row->text(QAccessible::Name);
        return rows;
    };
    // Any focusable control outside the sidebar would do; this one is on the disk cleanup page
    // selected above, which has to be current for it to be found.
    QWidget* field = view.currentPage()->findChild<QAbstractButton*>(QStringLiteral("addLocation"));
    ASSERT_TRUE(field);
    field->setFocus(Qt::TabFocusReason);
    settleNames();
    EXPECT_EQ(focusedRows(), QStringList());
    sidebar->setFocus(Qt::TabFocusReason);
    settleNames();
    EXPECT_EQ(focusedRows().size(), 1);
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
    // The selected row and the current row are separate notions in Qt. They have to agree, or the
    // arrow keys would start from another row than the one shown as chosen.
    EXPECT_EQ(sidebar->selectedItems().first(), sidebar->item(sidebar->currentRow()));
    field->setFocus(Qt::TabFocusReason);
    settleNames();
    EXPECT_EQ(focusedRows(), QStringList());
    // A tab chosen elsewhere moves the selection, still with no row focused.
    hub.setSelectedPreferencesTab(PreferencesTab::displays);
    settleNames();
    // Changing the page hides the button that had the focus, and Qt may then pass the focus on,
    // possibly to the sidebar. The expected number therefore follows where the focus really went:
    // one row if the sidebar has it, otherwise none.
    EXPECT_EQ(focusedRows().size(), sidebar->hasFocus() ? 1 : 0);
    ASSERT_EQ(sidebar->selectedItems().size(), 1);
}
