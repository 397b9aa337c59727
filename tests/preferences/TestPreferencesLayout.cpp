// tolvane-test: display
// The preferences window laid out on a real display, at its default size and at its narrowest, in
// both languages: no card or row is squeezed below its content, and no text is cut off unless the
// tool tip holds all of it.
#include "preferences/views/PreferencesView.h"
#include "projects/ProjectHub.h"
#include "support/HubOnFakes.h"
#include "support/ForeignWords.h"
#include "support/LayoutFaults.h"

#include <QDir>
#include <QRegularExpression>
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
    // The rows really are there to be measured.
    const QList<QWidget*> rows = view->currentPage()->findChildren<QWidget*>(
        QRegularExpression(QStringLiteral("^projectAccessRow-")));
    EXPECT_EQ(rows.size(), 2);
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
            tab, [&](QWidget* window) { return ForeignWords::check(window, LocalizationManager::shared().isPolish()); },
            true);
}

}  // namespace
