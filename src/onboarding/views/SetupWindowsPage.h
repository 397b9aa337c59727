#pragma once

#include "onboarding/views/OnboardingPages.h"

// The window layouts step: the windows demonstration and the layout switches.
class SetupWindowsPage : public QWidget {
public:
    SetupWindowsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
