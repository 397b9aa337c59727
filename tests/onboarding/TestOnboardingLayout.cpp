// tolvane-test: display
// Every step of the setup wizard at the window's default size, in both languages: no text of the
// frame or the page is cut off unless its tool tip holds all of it, and none is in the other language.
#include "onboarding/OnboardingRig.h"
#include "onboarding/views/OnboardingView.h"
#include "support/ForeignWords.h"
#include "support/LayoutFaults.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(OnboardingLayout, EveryStepShowsItsTextsWholeInBothLanguages) {
    const ScopedDesktopFont desktopFont;
    OnboardingRig rig;
    rig.mkdir(".claude/projects");
    rig.startEngines();
    OnboardingModel& model = rig.open();
    model.applyProfile(UserProfile::developer);  // the profile with the most steps
    OnboardingPages::Actions actions;
    actions.chooseFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    actions.confirm = [](const QString&, const QString&) { return false; };
    OnboardingView view(model, actions);
    view.resize(980, 760);  // as the program opens it
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        // Walked forward, so every sidebar row already carries its tick where it gets one.
        for (int step = 0; step < model.count(); ++step) {
            model.go(step);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            const QStringList faults = LayoutFaults::cutTexts(&view) +
                                       ForeignWords::check(&view, language == AppLanguage::Polish);
            EXPECT_TRUE(faults.isEmpty()) << (language == AppLanguage::Polish ? "pl " : "en ")
                                          << SetupSteps::rawValue(model.currentStep()).toStdString() << ":\n  "
                                          << faults.join("\n  ").toStdString();
        }
        model.go(0);
    }
}
