#pragma once

#include "core/DemoLoop.h"
#include "onboarding/OnboardingDesign.h"
#include "onboarding/views/OnboardingPages.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class OnboardingModel;
class MotionEffect;
class QGridLayout;
class QLabel;
class QScrollArea;

// One step in the wizard's sidebar: its symbol on a tile, its title and, once passed, a check.
// Steps ahead show the bare symbol in a faint frame.
class OnboardingSidebarRow : public QPushButton {
    Q_OBJECT
public:
    enum class Phase { passed, current, ahead };
    OnboardingSidebarRow(const QString& symbol, QWidget* parent = nullptr);
    QString symbol() const { return m_symbol; }
    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Phase m_phase = Phase::ahead;
};

// The footer's progress: one capsule per step, the current one long and in the accent colour.
// Assistive tools hear it as one element, "Step 3 of 12".
class OnboardingProgress : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingProgress(QWidget* parent = nullptr);
    void setSteps(int count, int current, double position);
    int count() const { return m_count; }
    int current() const { return m_current; }
    // Where each capsule is drawn, in the widget's coordinates.
    QList<QRectF> capsuleRects() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
    int m_current = 0;
    double m_position = 0;
};

// The setup wizard's window content: the program's icon and the steps in a sidebar, the page of
// the current step under its header, and the footer with the progress capsules, Back, Skip and the
// primary button. Return is the primary button and Escape goes back. Everything is drawn from the
// model. A step change slides the new page in from the side it lies on while the old one drifts
// away, and moves the sidebar's highlight and the long capsule along; under reduced motion the
// page only fades and the rest changes at once.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingModel& model, OnboardingPages::Actions actions, QWidget* parent = nullptr);

    OnboardingModel& model() const { return m_model; }
    QWidget* page() const { return m_page; }
    // The header and the scrolling page: what moves on a step change.
    QWidget* pageArea() const { return m_pageArea; }
    QList<OnboardingSidebarRow*> sidebarRows() const { return m_sidebarRows; }
    QLabel* brandIcon() const { return m_brandIcon; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* primaryButton() const { return m_primary; }
    OnboardingProgress* progress() const { return m_progress; }

    // How the shown page looks now: moved, faded and scaled while it comes in after a step change.
    OnboardingDesign::OnboardingPageMotion pageMotion() const;
    qreal pageOpacity() const { return pageMotion().opacity; }
    // Where the sidebar's highlight stands, in the sidebar's coordinates.
    QRectF highlightRect() const;
    bool moving() const { return m_motionLoop->animating(); }
    // The plain fade that stands in for the slide under reduced motion.
    static constexpr qint64 kPageFadeMs = 200;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildSidebar();
    void showPage();
    void refreshFrame();
    void startPageChange(const QPixmap& leaving);
    void motionFrame();
    void paintHighlight(QPainter& painter);
    void placeProgress();

    OnboardingModel& m_model;
    OnboardingPages::Actions m_actions;
    QWidget* m_sidebar = nullptr;
    QLabel* m_brandIcon = nullptr;
    QList<OnboardingSidebarRow*> m_sidebarRows;
    QWidget* m_pageArea = nullptr;
    QLabel* m_chip = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_subtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_page;
    OnboardingProgress* m_progress = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_primary = nullptr;
    QLabel* m_footnote = nullptr;
    QWidget* m_footerHost = nullptr;
    QGridLayout* m_footerGrid = nullptr;
    int m_progressRow = -1;  // 1: in the buttons' row; 0: on a line of its own above it
    int m_shownStep = -1;
    int m_shownProfile = -1;
    // Every motion of the frame runs on the demo clock and ends with the wizard (the loop is its
    // child): the page change, the sidebar highlight and the capsules follow one step cursor.
    DemoLoop* m_motionLoop = nullptr;
    DemoValue m_pageProgress{1};
    DemoValue m_cursor{0};
    bool m_forward = true;
    bool m_reduced = false;
    QPointer<MotionEffect> m_pageEffect;
};
