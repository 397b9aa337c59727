#pragma once

#include "onboarding/views/OnboardingPages.h"

// The permissions step: window access, notifications, the login item and, for developers, file access.
class SetupPermissionsPage : public QWidget {
public:
    SetupPermissionsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
