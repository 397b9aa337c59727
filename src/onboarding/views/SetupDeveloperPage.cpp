/*
 * Builds one setup page: a scene, two switches for cards of the menu and a gauges row. The
 * switches read and write fields in choices().menu, the same ones the menu page's Localhost and
 * servers cards use, so both pages edit one shared value.
 */
#include "onboarding/views/SetupDeveloperPage.h"

#include "core/Localization.h"
#include "onboarding/views/FeatureScenes.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"

using namespace OnboardingRows;


SetupDeveloperPage::SetupDeveloperPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    Clock* clock = actions.demoClock;
    QWidget* page = this;
    stack(page, 18);
    add(page, DeveloperScene::staged(clock, page));
    auto* group = new Group(page);
    // Made directly as an OptionRow with a getter and a setter, because the field sits in the
    // nested menu struct, while choiceRow() is handed direct members of OnboardingChoices. The
    // setter goes through edit() and captures `on` by value.
    group->addRow(new OptionRow(model, text("Localhost w menu", "Localhost in the menu"),
                                text("Uruchamiaj projekty i zatrzymuj serwery. Dodawaj tylko zaufane foldery.",
                                     "Start projects and stop servers. Add only folders you trust."),
                                {[&model] { return model.choices().menu.localhost; },
                                 [&model](bool on) { model.edit([on](OnboardingChoices& c) { c.menu.localhost = on; }); }}));
    group->addRow(new OptionRow(model, text("Serwery SSH w menu", "SSH servers in the menu"),
                                text("Połączenie z VPS jednym kliknięciem.", "Connect to a VPS in one click."),
                                {[&model] { return model.choices().menu.sshServers; },
                                 [&model](bool on) { model.edit([on](OnboardingChoices& c) { c.menu.sshServers = on; }); }}));
    group->addRow(gaugesRow(model, "Wskaźniki CPU, pamięci i dysku", "CPU, memory and disk gauges",
                            text("Odczyt na bieżąco, bez zapisywania historii.", "Live readings, no stored history.")));
    add(page, group);
}
