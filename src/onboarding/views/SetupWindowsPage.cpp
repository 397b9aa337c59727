/*
 * Puts the windows demonstration above a group of three switches, each tied to one field of the
 * model's choices. The page keeps no state of its own, and its callbacks refer to the model, which
 * must outlive it.
 */
#include "onboarding/views/SetupWindowsPage.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "onboarding/views/OnboardingScenes.h"

using namespace OnboardingRows;


SetupWindowsPage::SetupWindowsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    stack(page, 18);
    add(page, WindowsScene::staged(actions.demoClock, page));
    auto* group = new Group(page);
    // True while window layouts are switched off. It is evaluated against the model at each call,
    // and goes to the two rows that refine layouts but not to the layouts row itself, which is the
    // switch it reads.
    auto layoutsOff = [&model] { return !model.choices().snapEnabled; };
    group->addRow(choiceRow(model, "Układanie okien", "Window layouts",
                            text("Skróty Ctrl+Alt+← i Ctrl+Alt+→ oraz własne strefy.", "Ctrl+Alt+← and Ctrl+Alt+→ shortcuts plus custom zones."),
                            &OnboardingChoices::snapEnabled));
    group->addRow(choiceRow(model, "Przeciągnij do krawędzi", "Drag to an edge",
                            text("Upuść okno przy krawędzi ekranu, aby je dopasować.",
                                 "Drop a window at a screen edge to fit it."),
                            &OnboardingChoices::dragToSnap, layoutsOff));
    group->addRow(choiceRow(model, "Zaproponuj drugie okno", "Suggest a second window",
                            text("Po ułożeniu połówki podpowiemy okno na drugą stronę.",
                                 "After snapping one half, we suggest a window for the other."),
                            &OnboardingChoices::suggestSameApp, layoutsOff));
    add(page, group);
}
