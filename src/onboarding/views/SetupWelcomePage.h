#pragma once

#include "onboarding/views/OnboardingPages.h"

// The welcome step: the glass scene, three promise cards and where the program should stay installed.
class SetupWelcomePage : public QWidget {
public:
    SetupWelcomePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
