#pragma once

#include "onboarding/views/OnboardingPages.h"

// The last step: the checkmark and a tile per feature with what finishing will store.
class SetupReadyPage : public QWidget {
public:
    SetupReadyPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
