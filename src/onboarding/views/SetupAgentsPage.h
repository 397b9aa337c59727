#pragma once

#include "onboarding/views/OnboardingPages.h"

#include "agents/AIAgentKind.h"

// The AI agents step: the agents demonstration, the kinds watched, their accounts and where usage shows.
class SetupAgentsPage : public QWidget {
public:
    SetupAgentsPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);

    // Asks for an account folder of the kind and adds it; a refused folder shows its error.
    static void chooseAccount(OnboardingModel& model, const OnboardingPages::Actions& actions, AIAgentKind kind);
};
