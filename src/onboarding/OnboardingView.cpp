#include "onboarding/OnboardingView.h"

// Inert stand-in: an empty page that never finishes until the onboarding wizard is built.
OnboardingView::OnboardingView(std::function<void()>, QWidget* parent)
    : QWidget(parent) {}
