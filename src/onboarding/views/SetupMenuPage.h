#pragma once

#include "onboarding/views/OnboardingPages.h"

// The menu step: what the tray panel carries, the projects, servers and agent accounts it lists, beside a live preview of the panel.
// The preview stands beside the choices where the page is wide enough for both, else under them.
class QBoxLayout;

class SetupMenuPage : public QWidget {
public:
    SetupMenuPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent = nullptr);

    // As narrow as the wider of the two columns: the preview then goes under the choices.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_row = nullptr;
    QWidget* m_choices = nullptr;
    QWidget* m_preview = nullptr;
};
