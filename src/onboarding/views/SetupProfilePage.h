#pragma once

#include "onboarding/views/OnboardingPages.h"

// The profile step: the student and developer cards; a click applies that profile's defaults.
class SetupProfilePage : public QWidget {
public:
    SetupProfilePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
