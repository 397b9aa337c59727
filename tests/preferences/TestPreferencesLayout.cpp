// tolvane-test: display
// The preferences window laid out on a real display, at its default size and at its narrowest, in
// both languages: no card or row is squeezed below its content, and no text is cut off unless the
// tool tip holds all of it.
#include "preferences/views/PreferencesView.h"
#include "projects/views/ProjectWorkspaceView.h"
#include "projects/ProjectHub.h"
#include "support/HubOnFakes.h"
#include "support/ForeignWords.h"
#include "support/LayoutFaults.h"
#include "support/PageDataFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// The window's default size (as the hub opens it) and its minimum.
const QList<QSize> kSizes{{780, 620}, {740, 560}};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class PreferencesLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Pages with rows in them: projects with tasks, servers, keys and a clipboard history.
        PageData::fill(hub, *fakes.factory, fakes.home.home());
        view = std::make_unique<PreferencesView>(hub.preferencesModel(), false);
        view->show();
    }
    void TearDown() override { view.reset(); }

    // Runs `check` on the shown tab's page (or the whole window) in both languages at both sizes;
    // a fault says where it was seen.
    void everywhere(PreferencesTab tab, const std::function<QStringList(QWidget*)>& check, bool wholeWindow) {
        for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
            LocalizationManager::shared().setSelectedLanguage(language);
            hub.setSelectedPreferencesTab(tab);
            for (const QSize& size : kSizes) {
                view->resize(size);
                settle();
                ASSERT_NE(view->currentPage(), nullptr);
                const QStringList faults = check(wholeWindow ? view.get() : view->currentPage());
                EXPECT_TRUE(faults.isEmpty())
                    << preferencesTabRawValue(tab).toStdString() << (language == AppLanguage::Polish ? " pl " : " en ")
                    << size.width() << "x" << size.height() << ":\n  " << faults.join("\n  ").toStdString();
            }
        }
    }

    const ScopedDesktopFont desktopFont;
    HubOnFakes fakes;
    AppState& hub = fakes.state();
    std::unique_ptr<PreferencesView> view;
};

TEST_F(PreferencesLayout, PrivacyCardsAndProjectRowsAreAsTallAsTheirContent) {
    // Two projects, one with a long path, give the folder card its rows and buttons.
    QTemporaryDir folders;
    const QString shop = folders.filePath("shop");
    const QString deep = folders.filePath("clients/northwind/very-long-project-folder-name/web");
    ASSERT_TRUE(QDir().mkpath(shop));
    ASSERT_TRUE(QDir().mkpath(deep));
    fakes.projects()->addProject(shop);
    fakes.projects()->addProject(deep);
    everywhere(PreferencesTab::access, &LayoutFaults::squeezed, false);
    // The rows really are there to be measured: these two and the page data's.
    const QList<QWidget*> rows = view->currentPage()->findChildren<QWidget*>(
        QRegularExpression(QStringLiteral("^projectAccessRow-")));
    EXPECT_EQ(rows.size(), fakes.projects()->projects().size());
    EXPECT_GE(rows.size(), 4);
}

// The project workspace is one block of the page's column, as tall as its content: scrolling the
// page to any of its controls shows that control whole (a box of its own would keep most of them
// out of sight behind its own scroll bars).
TEST_F(PreferencesLayout, ScrollingThePageShowsEveryControlOfTheProjectWorkspaceWhole) {
    everywhere(
        PreferencesTab::developer,
        [&](QWidget* page) {
            auto* workspace = page->findChild<ProjectWorkspaceView*>();
            if (!workspace) return QStringList{QStringLiteral("no project workspace")};
            QStringList faults;
            int shown = 0;
            for (QAbstractButton* button : workspace->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(page)) continue;  // an old content waiting to be deleted
                ++shown;
                view->pageArea()->ensureWidgetVisible(button, 0, 0);
                settle();
                const QRect seen = button->visibleRegion().boundingRect();
                if (button->visibleRegion() != QRegion(button->rect()))
                    faults << QStringLiteral("%1 \"%2\": %3x%4 of %5x%6 shown")
                                  .arg(button->objectName(), button->text())
                                  .arg(seen.width())
                                  .arg(seen.height())
                                  .arg(button->width())
                                  .arg(button->height());
            }
            // The server card's five and the tasks card's four: the data is there to be seen.
            if (shown < 9) faults << QStringLiteral("only %1 buttons in the workspace").arg(shown);
            return faults;
        },
        false);
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    view->resize(kSizes.first());
    view->pageArea()->ensureWidgetVisible(view->currentPage()->findChild<QWidget*>("runButton.lint"));
    settle();
    view->grab().save(artefacts + "/preferences-developer-with-projects.png");
}

TEST_F(PreferencesLayout, EveryPageShowsItsTextsWhole) {
    QList<PreferencesTab> tabs;
    for (const PreferencesSidebarSection& section : preferencesSidebarSections()) tabs << section.tabs;
    for (PreferencesTab tab : allPreferencesTabs())
        if (!tabs.contains(tab)) tabs << tab;
    for (PreferencesTab tab : tabs) everywhere(tab, &LayoutFaults::cutTexts, true);
}

TEST_F(PreferencesLayout, EveryPageFitsTheWindowsWidth) {
    for (PreferencesTab tab : allPreferencesTabs())
        if (tab != PreferencesTab::servers)  // measured by its own width test
            everywhere(
                tab, [&](QWidget* window) { return LayoutFaults::pastRightEdge(view->currentPage(), window); }, true);
}

TEST_F(PreferencesLayout, EveryPageSpeaksTheInterfaceLanguageOnly) {
    for (PreferencesTab tab : allPreferencesTabs())
        everywhere(
            tab,
            [&](QWidget* window) {
                return ForeignWords::check(window, LocalizationManager::shared().isPolish(), {},
                                           PageData::shownData(hub, *fakes.factory, fakes.home.home()));
            },
            true);
}

}  // namespace
