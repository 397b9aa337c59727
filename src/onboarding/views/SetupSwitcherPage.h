#pragma once

#include "onboarding/views/OnboardingPages.h"

// The switcher step: the switcher demonstration, its layout and its shortcut choices.
class SetupSwitcherPage : public QWidget {
public:
    SetupSwitcherPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
