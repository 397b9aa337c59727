// tolvane-test: display
// Every step of the setup wizard at the window's default size and at its narrowest, in both
// languages: no text of the frame or the page is cut off unless its tool tip holds all of it, none
// is in the other language, nothing reaches past the window's right edge (the pages scroll only up
// and down) and the progress capsules stand clear of the footer's buttons.
#include "onboarding/OnboardingRig.h"
#include "onboarding/views/OnboardingView.h"
#include "support/ForeignWords.h"
#include "support/LayoutFaults.h"
#include "support/TestEnv.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The footer's shown buttons the progress capsules overlap.
QStringList capsulesOverButtons(OnboardingView& view) {
    QStringList faults;
    const QRect capsules(view.progress()->mapTo(&view, QPoint(0, 0)), view.progress()->size());
    for (QPushButton* button : {view.backButton(), view.skipButton(), view.primaryButton()}) {
        if (!button->isVisibleTo(&view)) continue;
        if (QRect(button->mapTo(&view, QPoint(0, 0)), button->size()).intersects(capsules))
            faults << QStringLiteral("the progress capsules lie over \"%1\"").arg(button->text());
    }
    return faults;
}

}  // namespace

class OnboardingLayout : public ::testing::TestWithParam<QSize> {};

INSTANTIATE_TEST_SUITE_P(DefaultAndNarrowest, OnboardingLayout,
                         ::testing::Values(QSize(980, 760), QSize(780, 620), QSize(760, 620)));

TEST_P(OnboardingLayout, EveryStepShowsItsTextsWholeInBothLanguages) {
    const ScopedDesktopFont desktopFont;
    OnboardingRig rig;
    rig.mkdir(".claude/projects");
    rig.startEngines();
    OnboardingModel& model = rig.open();
    model.applyProfile(UserProfile::developer);  // the profile with the most steps
    OnboardingPages::Actions actions;
    actions.chooseFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    actions.confirm = [](const QString&, const QString&) { return false; };
    // Run from a folder of the user's own: the welcome step shows where the program is kept.
    actions.revealProgram = [] { return true; };
    actions.programFolder = QStringLiteral("/home/ida/Pobrane/Tolvane");
    OnboardingView view(model, actions);
    view.resize(GetParam());  // 980 × 760 as the program opens it; 760 × 620 its minimum
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, scaledWaitMs(5000)));
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        // Walked forward, so every sidebar row already carries its tick where it gets one.
        for (int step = 0; step < model.count(); ++step) {
            model.go(step);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            const QStringList faults = LayoutFaults::cutTexts(&view) +
                                       ForeignWords::check(&view, language == AppLanguage::Polish) +
                                       LayoutFaults::pastRightEdge(&view, &view) + capsulesOverButtons(view);
            EXPECT_TRUE(faults.isEmpty()) << (language == AppLanguage::Polish ? "pl " : "en ")
                                          << SetupSteps::rawValue(model.currentStep()).toStdString() << ":\n  "
                                          << faults.join("\n  ").toStdString();
        }
        model.go(0);
    }
}
