#pragma once

#include "onboarding/views/OnboardingPages.h"

// The keep-awake step: the demonstration and when the machine stays awake by itself.
class SetupAwakePage : public QWidget {
public:
    SetupAwakePage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
