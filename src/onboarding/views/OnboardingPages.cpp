/*
 * Builds the widget for a wizard step and tells whether a folder lies where packaged programs
 * live. The factory picks the page class by step, passes on the same model, actions and parent,
 * then names the widget after the step. Nothing is kept between calls, so asking twice for a step
 * gives two separate pages.
 */
#include "onboarding/views/OnboardingPages.h"

#include "onboarding/views/SetupAgentsPage.h"
#include "onboarding/views/SetupAwakePage.h"
#include "onboarding/views/SetupCleanupPage.h"
#include "onboarding/views/SetupClipboardPage.h"
#include "onboarding/views/SetupDeveloperPage.h"
#include "onboarding/views/SetupMenuPage.h"
#include "onboarding/views/SetupPermissionsPage.h"
#include "onboarding/views/SetupProfilePage.h"
#include "onboarding/views/SetupReadyPage.h"
#include "onboarding/views/SetupSwitcherPage.h"
#include "onboarding/views/SetupWelcomePage.h"
#include "onboarding/views/SetupWindowsPage.h"

#include <QDir>

namespace OnboardingPages {

bool isSystemProgramFolder(const QString& folder) {
    // The added slash makes a root match itself but not a longer name: "/opt" becomes "/opt/" and
    // matches, "/optional" becomes "/optional/" and does not. The test works on the text alone, so
    // symbolic links are not followed.
    const QString clean = QDir::cleanPath(folder) + QLatin1Char('/');
    for (const char* root : {"/usr/", "/opt/", "/snap/", "/app/", "/nix/store/"})
        if (clean.startsWith(QLatin1String(root))) return true;
    return false;
}

QWidget* make(SetupStep step, OnboardingModel& model, const Actions& actions, QWidget* parent) {
    // A new step needs its own case below, because page is dereferenced right after the switch.
    QWidget* page = nullptr;
    switch (step) {
    case SetupStep::welcome: page = new SetupWelcomePage(model, actions, parent); break;
    case SetupStep::profile: page = new SetupProfilePage(model, actions, parent); break;
    case SetupStep::switcher: page = new SetupSwitcherPage(model, actions, parent); break;
    case SetupStep::windows: page = new SetupWindowsPage(model, actions, parent); break;
    case SetupStep::clipboard: page = new SetupClipboardPage(model, actions, parent); break;
    case SetupStep::agents: page = new SetupAgentsPage(model, actions, parent); break;
    case SetupStep::awake: page = new SetupAwakePage(model, actions, parent); break;
    case SetupStep::developer: page = new SetupDeveloperPage(model, actions, parent); break;
    case SetupStep::menu: page = new SetupMenuPage(model, actions, parent); break;
    case SetupStep::cleanup: page = new SetupCleanupPage(model, actions, parent); break;
    case SetupStep::permissions: page = new SetupPermissionsPage(model, actions, parent); break;
    case SetupStep::ready: page = new SetupReadyPage(model, actions, parent); break;
    }
    page->setObjectName(QStringLiteral("page-") + SetupSteps::rawValue(step));
    return page;
}

}  // namespace OnboardingPages
