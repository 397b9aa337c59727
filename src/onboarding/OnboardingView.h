#pragma once

#include <QWidget>
#include <functional>


// Content of the onboarding window; calls onComplete when the wizard finishes.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(std::function<void()> onComplete, QWidget* parent = nullptr);
};
