/*
 * Lays out one setup page in its constructor: a demonstration scene, a group of two switches and a
 * closing hint. The page holds no state of its own; each row gets the model and a pointer to the
 * OnboardingChoices field it stands for.
 */
#include "onboarding/views/SetupAwakePage.h"

#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"

using namespace OnboardingRows;


SetupAwakePage::SetupAwakePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    Clock* clock = actions.demoClock;
    QWidget* page = this;
    stack(page, 18);
    add(page, AwakeScene::staged(clock, page));
    auto* group = new Group(page);
    group->addRow(choiceRow(model, "Gdy działa serwer localhost", "While a localhost server runs",
                            text("Długie buildy i serwery dev nie zostaną przerwane uśpieniem.",
                                 "Long builds and dev servers are not cut off by sleep."),
                            &OnboardingChoices::awakeServers));
    group->addRow(choiceRow(
        model, "Gdy pracuje agent AI", "While an AI agent works",
        [&model] {
            // Picked inside a callback rather than passed as fixed text, because aiEnabled can
            // change on another step after this page is built. The row's last argument tests the
            // same field, so the "Requires watching" sentence goes with that test being true.
            return model.choices().aiEnabled
                       ? locDirect("Komputer poczeka, aż agent skończy zadanie.",
                                   "The computer waits until the agent finishes its task.")
                       : locDirect("Wymaga obserwowania agentów AI z poprzedniego kroku.",
                                   "Requires watching AI agents from the previous step.");
        },
        &OnboardingChoices::awakeAgents, [&model] { return !model.choices().aiEnabled; }));
    add(page, group);
    add(page, hint(locDirect("Praca z zamkniętą klapą, timer i inne warunki są w Ustawieniach → System i bateria.",
                             "Lid-closed mode, a timer and more conditions are in Settings → System & Battery."),
                   page));
}
