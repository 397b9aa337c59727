#pragma once

#include "onboarding/views/OnboardingPages.h"

// The clipboard step: the history demonstration and the clipboard switches.
class SetupClipboardPage : public QWidget {
public:
    SetupClipboardPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);
};
