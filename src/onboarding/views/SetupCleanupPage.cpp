/*
 * Builds one setup page from a scene driven by the demo clock and a single switch tied to the
 * cleanUninstaller choice, with no state of its own.
 */
#include "onboarding/views/SetupCleanupPage.h"

#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"

using namespace OnboardingRows;


SetupCleanupPage::SetupCleanupPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    Clock* clock = actions.demoClock;
    QWidget* page = this;
    stack(page, 18);
    add(page, CleanupScene::staged(clock, page));
    auto* group = new Group(page);
    // The switch records a choice on the model; nothing on this page removes files.
    group->addRow(choiceRow(model, "Pokaż pozostałości po aplikacji", "Show an app's leftovers",
                            text("Nic nie usuwamy samodzielnie. Ty wybierasz pliki.",
                                 "Nothing is deleted on its own. You choose the files."),
                            &OnboardingChoices::cleanUninstaller));
    add(page, group);
}
