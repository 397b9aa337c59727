// The preferences window's sidebar, page header and page, driven with QTest over a hub on fakes.
#include "preferences/views/LiquidGlassPreferences.h"
#include "preferences/views/PreferencesView.h"
#include "projects/views/ProjectWorkspaceView.h"
#include "support/HubOnFakes.h"
#include "support/TabStops.h"
#include "support/TestEnv.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs several rounds because handling one event may post further ones, such as a layout request
// after a page is built. Deferred deletions are not carried out by processEvents() called this way
// outside an event loop; a test that needs them has to send them itself.
void settleWindow() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Shared base of the window tests. A test calls open() first, then acts through the hub or the
// sidebar and reads the result from the view; before open(), view is null.
class PreferencesWindow : public ::testing::Test {
protected:
    HubOnFakes fakes;
    // Refers into fakes, so fakes must stay declared above it: members are initialised in
    // declaration order.
    AppState& hub = fakes.state();
    std::unique_ptr<PreferencesView> view;

    // Destroys the window while the hub and the fakes it was built on are still alive.
    void TearDown() override { view.reset(); }
    // May be called again within a test. The new window is built before the assignment destroys
    // the old one, so widget pointers taken from the earlier window are invalid afterwards.
    PreferencesView& open(bool developmentControls = false) {
        view = std::make_unique<PreferencesView>(hub.preferencesModel(), developmentControls);
        view->resize(900, 640);
        view->show();
        settleWindow();
        return *view;
    }
    // Selects a row as a user would, with a real mouse click instead of a call on the selection. A
    // null item, which sidebarRow() gives for a tab without a row, fails the assertion and leaves
    // this helper only; the test itself carries on.
    void clickRow(QListWidgetItem* item) {
        ASSERT_NE(item, nullptr);
        QListWidget* list = view->sidebar();
        // Has to come before the rectangle is read: visualItemRect() is in viewport coordinates,
        // and a row scrolled out of sight would put the click outside the viewport.
        list->scrollToItem(item);
        // The click goes to the viewport, the widget that receives an item view's mouse events,
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        settleWindow();
    }
    // Section headers and row titles as the sidebar shows them, top to bottom.
    QStringList sidebarTexts() const {
        QStringList texts;
        QListWidget* list = view->sidebar();
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            // Tells the two kinds of row apart by type: a section header's widget is itself a
            // QLabel, while a tab's row is another widget holding a label named "sidebarRowTitle".
            // Changing either one in the sidebar means changing this too.
            auto* header = qobject_cast<QLabel*>(row);
            texts << (header ? header->text() : row->findChild<QLabel*>("sidebarRowTitle")->text());
        }
        return texts;
    }
    // Checks that hub, page and header agree on one tab. The expected title and subtitle are the
    // English ones, so the interface must be in English when this is called.
    void expectShown(PreferencesTab tab) {
        const std::string name = preferencesTabRawValue(tab).toStdString();
        EXPECT_EQ(hub.selectedPreferencesTab(), tab) << name;
        EXPECT_EQ(view->currentPage(), view->page(tab)) << name;
        EXPECT_EQ(view->pageTitle()->text(), preferencesTabTitle(tab, false)) << name;
        EXPECT_EQ(view->pageSubtitle()->text(), preferencesTabSubtitle(tab, false)) << name;
    }
};

TEST_F(PreferencesWindow, SidebarListsTheSectionsAndTheirRowsInOrder) {
    open();
    // Six headers and fifteen rows, 21 texts in all. "Localhost" appears twice in a row because
    // the section and its only tab share that name.
    EXPECT_EQ(sidebarTexts(),
              (QStringList{"Application", "General", "Menu & Appearance", "Shortcuts", "Localhost", "Localhost",
                           "Tools", "Window Switcher", "Windows & Shortcuts", "Clipboard", "AI Agents",
                           "Servers & SSH", "Ctrl+Q Protection", "System", "System & Battery", "Displays",
                           "Disk Cleanup", "Privacy", "Privacy & Access", "Information", "About"}));
    // Headers are never a selection; rows keep their symbol's name.
    EXPECT_EQ(view->sidebar()->item(0)->flags(), Qt::NoItemFlags);
    // The symbol's name is stored under Qt::UserRole of the item, apart from the visible text.
    EXPECT_EQ(view->sidebarRow(PreferencesTab::servers)->data(Qt::UserRole).toString(), "server.rack");
    EXPECT_NE(view->sidebar()->itemWidget(view->sidebarRow(PreferencesTab::developer))->findChild<QLabel*>("developerBadge"),
              nullptr);
}

TEST_F(PreferencesWindow, ClickingARowSelectsTheTabAndShowsItsPageAndHeader) {
    open();
    for (PreferencesTab tab : {PreferencesTab::about, PreferencesTab::developer, PreferencesTab::quitProtection,
                               PreferencesTab::general}) {
        clickRow(view->sidebarRow(tab));
        expectShown(tab);
        // Comparing the whole list also proves that the previously selected row was let go.
        EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem*>{view->sidebarRow(tab)});
    }
    clickRow(view->sidebarRow(PreferencesTab::developer));
    // page() is asked while developer is the selected tab; the page of a tab left behind is no
    // longer available from it.
    EXPECT_NE(view->page(PreferencesTab::developer)->findChild<ProjectWorkspaceView*>(), nullptr);
    clickRow(view->sidebarRow(PreferencesTab::general));
    // A header is not a row: clicking it changes nothing.
    clickRow(view->sidebar()->item(0));
    // General was selected just before the header was clicked, so a click that moved the selection
    // in any way would show here.
    expectShown(PreferencesTab::general);
}

TEST_F(PreferencesWindow, HubTabChangesMoveTheSidebarHighlight) {
    open();
    hub.setSelectedPreferencesTab(PreferencesTab::displays);
    // Nothing is settled between the hub's change and this check, so the view has to follow within
    // the setter call itself.
    expectShown(PreferencesTab::displays);
    EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem*>{view->sidebarRow(PreferencesTab::displays)});
    EXPECT_TRUE(view->sidebarRow(PreferencesTab::displays)->isSelected());

    // A tab reached only from a page shows its page and header with no row highlighted.
    for (PreferencesTab tab : {PreferencesTab::processes, PreferencesTab::liquidGlass}) {
        hub.setSelectedPreferencesTab(tab);
        expectShown(tab);
        // No row exists for these tabs, and sidebarRow() says so with null. The highlight of
        // displays must therefore be cleared, not left standing.
        EXPECT_EQ(view->sidebarRow(tab), nullptr);
        EXPECT_TRUE(view->sidebar()->selectedItems().isEmpty());
    }
    // The loop ended on liquidGlass, so that is the page current here.
    EXPECT_NE(qobject_cast<LiquidGlassPreferences*>(view->currentPage()), nullptr);
    // The list taking the keyboard focus (it then makes a row current by itself) chooses no tab.
    view->activateWindow();
    view->sidebar()->setFocus(Qt::TabFocusReason);
    settleWindow();
    EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::liquidGlass);
    EXPECT_TRUE(view->sidebar()->selectedItems().isEmpty());

    // Choosing a row afterwards works as usual, the row that was highlighted before too.
    clickRow(view->sidebarRow(PreferencesTab::displays));
    expectShown(PreferencesTab::displays);
}

TEST_F(PreferencesWindow, APageLivesWhileItsTabStaysSelectedAndIsMadeAnewOnATabChange) {
    open();
    hub.setSelectedPreferencesTab(PreferencesTab::servers);
    settleWindow();
    // A QPointer turns null when its widget is destroyed, which lets the test see the deletion
    // further down without touching freed memory.
    QPointer<QWidget> servers = view->currentPage();
    ASSERT_NE(servers, nullptr);
    // Changes the hub publishes (settings, scans, the language) update the page in place.
    VaneSettings settings = hub.settings();
    // Any value that makes the settings differ would do; the point is to have the hub publish a
    // change.
    settings.clipboardMaxItems = 77;
    hub.setSettings(settings);
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    // Selecting the tab that is already selected must not count as a change and rebuild the page.
    hub.setSelectedPreferencesTab(PreferencesTab::servers);
    settleWindow();
    // The same pointer means the same widget, so whatever state it held survived the settings
    // change, the language switch and the repeated selection.
    EXPECT_EQ(view->currentPage(), servers.data());

    hub.setSelectedPreferencesTab(PreferencesTab::about);
    settleWindow();
    // The view gives up the page at the tab change, before the widget itself is destroyed.
    EXPECT_EQ(view->page(PreferencesTab::servers), nullptr);
    // Carries out the pending deleteLater() calls, which settleWindow() leaves waiting. Without
    // this the QPointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(servers.isNull()) << "the page of a tab left behind is not kept";
    hub.setSelectedPreferencesTab(PreferencesTab::servers);
    settleWindow();
    ASSERT_NE(view->currentPage(), nullptr);
    // The interface is still in Polish here, where the title would read "Serwery i SSH". The
    // object name is the tab's raw key and does not follow the language.
    EXPECT_EQ(view->currentPage()->objectName(), "Servers & SSH");
}

TEST_F(PreferencesWindow, ClearingTheListSelectionKeepsTheTab) {
    open();
    clickRow(view->sidebarRow(PreferencesTab::servers));
    // Leaves the list without a current row. The view must not read that as a choice of tab and
    // has to put the highlight back on the hub's tab.
    view->sidebar()->setCurrentItem(nullptr);
    settleWindow();
    expectShown(PreferencesTab::servers);
    EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem*>{view->sidebarRow(PreferencesTab::servers)});
}

TEST_F(PreferencesWindow, LanguageSwitchRetitlesEverythingAndKeepsTheTab) {
    open();
    clickRow(view->sidebarRow(PreferencesTab::servers));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleWindow();
    EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::servers);
    EXPECT_EQ(view->pageTitle()->text(), "Serwery i SSH");
    EXPECT_EQ(view->pageSubtitle()->text(), "Zarządzanie połączeniami VPS, serwerami zdalnymi i kluczami Git.");
    const QStringList texts = sidebarTexts();
    // The first four texts are one header and its three rows, so both kinds are seen to be
    // retitled.
    EXPECT_EQ(texts.mid(0, 4), (QStringList{"Aplikacja", "Ogólne", "Menu i wygląd", "Skróty klawiszowe"}));
    EXPECT_EQ(texts.last(), "O aplikacji");
    EXPECT_EQ(view->sidebar()->itemWidget(view->sidebarRow(PreferencesTab::developer))
                  ->findChild<QLabel*>("developerBadge")->text(),
              "Dla programistów");
    EXPECT_EQ(view->sidebar()->selectedItems(), QList<QListWidgetItem*>{view->sidebarRow(PreferencesTab::servers)});

    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    settleWindow();
    // Works only after the return to English, since expectShown() compares with the English texts.
    expectShown(PreferencesTab::servers);
    EXPECT_EQ(sidebarTexts().first(), "Application");
}

TEST_F(PreferencesWindow, TheSidebarAndThePageAreaAreNamedForAssistiveTechnology) {
    open();
    clickRow(view->sidebarRow(PreferencesTab::servers));
    // Asks the accessibility interface for the name, as a screen reader does, so a name that Qt
    // derives by itself counts as well as one set on the widget.
    const auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    QScrollArea* page = view->pageArea();
    ASSERT_TRUE(page);
    EXPECT_EQ(name(view->sidebar()), "Settings sections");
    // The page area takes its name from the page title, so it has to change with the tab as well
    // as with the language; both are tried below.
    EXPECT_EQ(name(page), view->pageTitle()->text());
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleWindow();
    EXPECT_EQ(name(view->sidebar()), QString::fromUtf8("Sekcje ustawień"));
    EXPECT_EQ(name(page), "Serwery i SSH");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    clickRow(view->sidebarRow(PreferencesTab::displays));
    EXPECT_EQ(name(page), view->pageTitle()->text());
}

TEST_F(PreferencesWindow, TheSidebarShowsTheDeveloperBadgeWholeInBothLanguages) {
    // Reads view at each call, so it measures the window that is open at that moment even after
    // open() has replaced it. The trace text tells which of the three situations failed.
    const auto badgeFits = [&](const char* when) {
        SCOPED_TRACE(when);
        QListWidget* list = view->sidebar();
        auto* badge = list->itemWidget(view->sidebarRow(PreferencesTab::developer))->findChild<QLabel*>("developerBadge");
        ASSERT_NE(badge, nullptr);
        // Uses the size the badge asks for, not the one it was given: a squeezed label would lie
        // inside the viewport with its text cut off.
        const QRect shown(badge->mapTo(list->viewport(), QPoint()), badge->sizeHint());
        // QRect::right() is the last column inside the rectangle, hence the - 1. In a viewport 200
        // wide, a badge at x 120 that asks for 80 ends at column 199 and just fits; one pixel more
        // fails.
        EXPECT_LE(shown.right(), list->viewport()->width() - 1) << badge->text().toStdString();
        EXPECT_GE(list->parentWidget()->width(), 205) << "never narrower than its ideal";
    };
    for (const AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        // Set before open(), so the sidebar's first width is already worked out for this language.
        LocalizationManager::shared().setSelectedLanguage(language);
        open();
        badgeFits(language == AppLanguage::Polish ? "opened in Polish" : "opened in English");
        // The upper limit is asked of English alone; in Polish the badge reads "Dla programistów",
        // and showing it whole takes precedence over the usual width.
        if (language == AppLanguage::English) {
            EXPECT_LE(view->sidebar()->parentWidget()->width(), 240) << "within the usual widths when the rows allow";
        }
    }
    // The window still open is the one built in English, so the sidebar has to make room for the
    // longer badge without being built anew.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleWindow();
    badgeFits("switched to Polish while open");
}

TEST_F(PreferencesWindow, SectionHeadersAreNamedForScreenReadersInTheLanguageShown) {
    open();
    // Collects the names from the items' accessible text role. The header labels are item widgets,
    // and their text is not part of the item's own data.
    const auto headerNames = [&] {
        QStringList names;
        QListWidget* list = view->sidebar();
        for (int i = 0; i < list->count(); ++i)
            if (qobject_cast<QLabel*>(list->itemWidget(list->item(i))))
                names << list->item(i)->data(Qt::AccessibleTextRole).toString();
        return names;
    };
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    settleWindow();
    // value(0) gives an empty string for an empty list, so finding no headers fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(headerNames().value(0), "Application");
    // An item without the role yields an empty string, which this finds; a header added without a
    // name is caught wherever it stands.
    EXPECT_FALSE(headerNames().contains(QString()));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleWindow();
    EXPECT_EQ(headerNames().value(0), "Aplikacja");
    EXPECT_FALSE(headerNames().contains(QString()));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

TEST_F(PreferencesWindow, HeaderAndRowsShowTextAsItIs) {
    open();
    hub.setSelectedPreferencesTab(PreferencesTab::windowManager);
    settleWindow();
    // A QLabel's default format guesses whether its text is rich text; plain text takes that guess
    // away.
    EXPECT_EQ(view->pageTitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->pageSubtitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->pageTitle()->text(), "Windows & Shortcuts");
}

// Qt reads a single "&" in a button's or menu item's text as a mnemonic mark and drops it
// ("Access statuses & settings…" showed as "Access statuses _settings…").
TEST_F(PreferencesWindow, EveryButtonAndMenuItemShowsItsAmpersandInBothLanguages) {
    open();
    // Takes out the escaped pairs first, so an ampersand that remains is a single one. "A && B"
    // leaves none and passes, while "A & B" is reported.
    const auto marked = [](QString text) { return text.remove(QStringLiteral("&&")).contains('&'); };
    // Keeps each text that has an ampersand at all, to prove at the end that the loops met real
    // cases and did not pass on pages without any.
    QStringList shown;
    for (AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        for (PreferencesTab tab : allPreferencesTabs()) {
            hub.setSelectedPreferencesTab(tab);
            // A page is built anew on each tab change, so its buttons and actions are looked up
            // again for every tab, once the page has settled.
            settleWindow();
            QWidget* page = view->currentPage();
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (button->text().contains('&')) shown << button->text();
                EXPECT_FALSE(marked(button->text())) << preferencesTabRawValue(tab).toStdString() << ": "
                                                     << button->text().toStdString();
            }
            // Menu items are QAction objects, not buttons, so the search above does not find them.
            for (QAction* action : page->findChildren<QAction*>()) {
                if (action->text().contains('&')) shown << action->text();
                EXPECT_FALSE(marked(action->text())) << preferencesTabRawValue(tab).toStdString() << ": "
                                                     << action->text().toStdString();
            }
        }
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    // The block that named the fault is among those checked.
    EXPECT_TRUE(shown.contains(QStringLiteral("Access statuses && settings…"))) << shown.join(" | ").toStdString();
}

TEST_F(PreferencesWindow, DevelopmentControlsOnlyInTheDevelopmentPreview) {
    open(false);
    EXPECT_EQ(view->findChild<QLabel*>("developmentStatus"), nullptr);
    // Replaces the first window, so the lookups below search the new one only.
    open(true);
    auto* status = view->findChild<QLabel*>("developmentStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Development Preview");
    EXPECT_NE(view->findChild<QWidget*>("panelPreviewButton"), nullptr);
}

TEST_F(PreferencesWindow, Screenshot) {
    open();
    clickRow(view->sidebarRow(PreferencesTab::developer));
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    // QPixmap::save() does not create directories; without this the save fails on a first run.
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grab().save(dir + "/preferences-window.png"));
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the keyboard tests a suite name of their own.
class PreferencesKeys : public PreferencesWindow {};

}  // namespace

// Escape closes the window from the sidebar and from a control of the page that has no use for it.
TEST_F(PreferencesKeys, EscapeClosesTheWindow) {
    // Holds functions instead of widgets because each round opens a new window: the widget must be
    // looked up in that window, after its page has been built.
    const QList<std::pair<const char*, std::function<QWidget*()>>> places{
        {"sidebar", [&] { return view->sidebar(); }},
        {"a switch of the page", [&] { return view->currentPage()->findChild<QAbstractButton*>(); }},
        {"the page area", [&] { return view->pageArea(); }},
    };
    for (const auto& [place, focus] : places) {
        // The Escape of the previous round closed its window, so each place starts with a fresh
        // one.
        open();
        hub.setSelectedPreferencesTab(PreferencesTab::general);
        settleWindow();
        QWidget* target = focus();
        ASSERT_NE(target, nullptr) << place;
        // keyClick() delivers the key to the given widget directly. The widget ignores it, and Qt
        // passes an ignored key on to the parents.
        QTest::keyClick(target, Qt::Key_Escape);
        settleWindow();
        EXPECT_FALSE(view->isVisible()) << place;
    }
    // A shortcut recorder that is recording takes Escape as the end of its recording.
    open();
    hub.setSelectedPreferencesTab(PreferencesTab::keyboardShortcuts);
    settleWindow();
    auto* recorder = view->currentPage()->findChild<ShortcutRecorder*>();
    ASSERT_NE(recorder, nullptr);
    recorder->setFocus();
    // Started by a direct call, so the check does not depend on how a user begins a recording.
    recorder->beginRecording();
    QTest::keyClick(recorder, Qt::Key_Escape);
    settleWindow();
    EXPECT_FALSE(recorder->isRecording());
    // Both results matter: the recorder ends its recording and also keeps the key from travelling
    // on to the window.
    EXPECT_TRUE(view->isVisible());
}

// Home and End move the sidebar to its first and last tab, past the section headers.
TEST_F(PreferencesKeys, HomeAndEndMoveToTheFirstAndLastTabOfTheSidebar) {
    open();
    // A tab from the middle of the list, so that End and Home both have to move the selection.
    hub.setSelectedPreferencesTab(PreferencesTab::clipboardHistory);
    settleWindow();
    view->sidebar()->setFocus();
    const QList<PreferencesSidebarSection> sections = preferencesSidebarSections();
    QTest::keyClick(view->sidebar(), Qt::Key_End);
    settleWindow();
    // The expected tabs come from the section list, not from fixed names, so reordering the
    // sections does not break this test. Home must land on the second item, as the first is the
    // header "Application".
    expectShown(sections.last().tabs.last());
    QTest::keyClick(view->sidebar(), Qt::Key_Home);
    settleWindow();
    expectShown(sections.first().tabs.first());
}

// The rows of Quick Access, reached with Tab, show which of them has the focus.
TEST_F(PreferencesKeys, TheQuickAccessRowsShowTheirFocus) {
    open();
    hub.setSelectedPreferencesTab(PreferencesTab::general);
    view->activateWindow();
    // A widget has the keyboard focus only in the active window; without this wait hasFocus()
    // could be false further down for reasons unrelated to the rows.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), scaledWaitMs(5000)));
    const QList<SettingsPageKit::ClickableRow*> rows =
        view->currentPage()->findChildren<SettingsPageKit::ClickableRow*>();
    ASSERT_FALSE(rows.isEmpty());
    for (SettingsPageKit::ClickableRow* row : rows) {
        view->pageArea()->ensureWidgetVisible(row);
        // Takes the focus away from the rows before the first picture, so that it shows the row at
        // rest.
        view->sidebar()->setFocus();
        settleWindow();
        const QImage resting = row->grab().toImage();
        // The Tab reason stands for arrival by keyboard, which a widget may draw differently from
        // focus gained by a click.
        row->setFocus(Qt::TabFocusReason);
        settleWindow();
        ASSERT_TRUE(row->hasFocus()) << row->accessibleName().toStdString();
        // Compares whole pictures, so any visible change counts as showing the focus; the test
        // does not prescribe its look.
        EXPECT_NE(row->grab().toImage(), resting) << row->accessibleName().toStdString();
    }
}

// The page's scroll area is no Tab stop (a reader announced it as a "filler" before every page):
// Tab goes from the sidebar to the page's first control.
TEST_F(PreferencesWindow, TabGoesFromTheSidebarToThePagesFirstControl) {
    open();
    // NoFocus keeps the scroll area out of the Tab chain; the loop then confirms the effect on
    // each page.
    EXPECT_EQ(view->pageArea()->focusPolicy(), Qt::NoFocus);
    for (PreferencesTab tab : allPreferencesTabs()) {
        hub.setSelectedPreferencesTab(tab);
        settleWindow();
        // Each round starts from the sidebar again, since the previous one may have left the focus
        // on a page that has since been replaced.
        view->sidebar()->setFocus(Qt::TabFocusReason);
        settleWindow();
        QTest::keyClick(view->sidebar(), Qt::Key_Tab);
        settleWindow();
        // Read from the application, not from the view, because Tab may have taken the focus
        // anywhere.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << preferencesTabRawValue(tab).toStdString();
        EXPECT_NE(focused, view->pageArea()) << preferencesTabRawValue(tab).toStdString();
        // A page of text alone (Help & Feedback) has no stop: Tab comes round to the sidebar.
        if (TabStops::inOrder(view->currentPage()).isEmpty()) continue;
        // isAncestorOf() accepts a control at any depth within the page but not the page widget
        // itself.
        EXPECT_TRUE(view->currentPage()->isAncestorOf(focused))
            << preferencesTabRawValue(tab).toStdString() << ": " << focused->metaObject()->className() << " "
            << focused->objectName().toStdString();
    }
}
