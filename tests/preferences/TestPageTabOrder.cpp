// Tab goes through each settings page as it is seen, top to bottom and, within a line, left to
// right, and leaves the page only after its last control: a part built later (zone rows, the
// dimming modes, the project rows of the access page, a scan's results, the clipboard page's
// sections made anew) takes its place on the page, not the end of the window's order.
#include "preferences/views/PreferencesView.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"
#include "support/TabStops.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

void settlePage() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class PageTabOrder : public ::testing::TestWithParam<PreferencesTab> {
protected:
    void SetUp() override {
        PageData::fill(fakes.state(), *fakes.factory, fakes.home.home());
        // Two screens to dim, each with its row of presets.
        if (fakes.factory->displayDimmer)
            fakes.factory->displayDimmer->setScreens(true, true,
                                                     {DimmableDisplay{1, QStringLiteral("DELL U2720Q"), false},
                                                      DimmableDisplay{2, QStringLiteral("LG 27UL500"), false}});
        // A scan's results, each a row with its check box and file manager button.
        if (fakes.factory->diskCleanup) {
            const QString home = fakes.home.home();
            fakes.factory->diskCleanup->setCandidates(
                {CleanupCandidate{home + QStringLiteral("/.cache/thumbnails"), 48 << 20, false, std::nullopt},
                 CleanupCandidate{home + QStringLiteral("/.cache/pip"), 310 << 20, true, std::nullopt}});
        }
        // Ctrl+Q protection on, for the applications of its list.
        if (FakeQuitProtectionPreferences* quit = fakes.factory->quitProtectionPreferences) {
            quit->setEnabled(true);
            quit->setScope(QuitProtectionScope::selectedOnly);
            quit->setTargetIds({QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.gnome.TextEditor")});
        }
        view = std::make_unique<PreferencesView>(fakes.preferences(), false);
        view->resize(780, 620);
        view->show();
    }

    HubOnFakes fakes;
    std::unique_ptr<PreferencesView> view;
};

TEST_P(PageTabOrder, TabFollowsThePageFromTopToBottom) {
    for (AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        fakes.state().setSelectedPreferencesTab(GetParam());
        settlePage();
        const QStringList faults =
            TabStops::backwardSteps(view->currentPage()) + TabStops::stepsOutOfThePage(view->currentPage());
        EXPECT_TRUE(faults.isEmpty()) << preferencesTabRawValue(GetParam()).toStdString()
                                      << (language == AppLanguage::Polish ? " pl" : " en") << ":\n  "
                                      << faults.join("\n  ").toStdString();
        // Away and back: the page built again keeps its order.
        fakes.state().setSelectedPreferencesTab(PreferencesTab::general);
        settlePage();
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTabOrder,
                         ::testing::Values(PreferencesTab::windowManager, PreferencesTab::quitProtection,
                                           PreferencesTab::clipboardHistory,
                                           PreferencesTab::displays, PreferencesTab::systemMonitoring,
                                           PreferencesTab::access, PreferencesTab::diskCleanup),
                         [](const ::testing::TestParamInfo<PreferencesTab>& info) {
                             QString name = preferencesTabRawValue(info.param);
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

}  // namespace
