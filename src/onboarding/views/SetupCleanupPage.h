#pragma once

#include "onboarding/views/OnboardingPages.h"

// The cleanup step: the leftovers demonstration and its one switch.
class SetupCleanupPage : public QWidget {
public:
    SetupCleanupPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
