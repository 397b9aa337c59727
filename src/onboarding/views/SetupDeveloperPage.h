#pragma once

#include "onboarding/views/OnboardingPages.h"

// The developer step: the servers demonstration and the localhost, SSH and gauge switches.
class SetupDeveloperPage : public QWidget {
public:
    SetupDeveloperPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
