#pragma once

#include "onboarding/DemoLoop.h"
#include "onboarding/OnboardingPages.h"

#include <QGraphicsOpacityEffect>
#include <QList>
#include <QPointer>
#include <QWidget>

class OnboardingModel;
class QLabel;
class QPushButton;
class QScrollArea;

// The setup wizard's window content: the steps in a sidebar, the page of the current step under
// its header, and the footer with progress, Back, Skip and the primary button. Return is the
// primary button and Escape goes back. Everything is drawn from the model.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingModel& model, OnboardingPages::Actions actions, QWidget* parent = nullptr);

    OnboardingModel& model() const { return m_model; }
    QWidget* page() const { return m_page; }
    QList<QPushButton*> sidebarRows() const { return m_sidebarRows; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* primaryButton() const { return m_primary; }
    QLabel* stepChip() const { return m_chip; }
    QLabel* progress() const { return m_progress; }

    // The shown page's opacity: below 1 while it fades in after a page change.
    qreal pageOpacity() const;
    static constexpr qint64 kPageFadeMs = 200;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuildSidebar();
    void showPage();
    void refreshFrame();
    void fadeIn(QWidget* holder);
    void fadeFrame();

    OnboardingModel& m_model;
    OnboardingPages::Actions m_actions;
    QWidget* m_sidebar = nullptr;
    QList<QPushButton*> m_sidebarRows;
    QLabel* m_chip = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_page;
    QLabel* m_progress = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_primary = nullptr;
    QLabel* m_footnote = nullptr;
    int m_shownStep = -1;
    int m_shownProfile = -1;
    // Page fades run on the demo clock and end with the wizard (the loop is its child).
    DemoLoop* m_fadeLoop = nullptr;
    DemoValue m_fade{1};
    QPointer<QGraphicsOpacityEffect> m_fadeEffect;
};
