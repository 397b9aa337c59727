#pragma once

#include "onboarding/views/OnboardingPages.h"

// The menu step: what the tray panel carries, the projects, servers and agent accounts it lists, beside a live preview of the panel.
class SetupMenuPage : public QWidget {
public:
    SetupMenuPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
