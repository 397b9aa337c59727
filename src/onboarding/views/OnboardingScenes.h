#pragma once

#include "onboarding/views/OnboardingKit.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QList>
#include <array>

// The demonstrations of the first wizard pages. Each scene paints itself; stageFor() puts it on
// its stage. None of them changes anything outside itself.

// The product name with six feature chips that fly out around it; no loop.
class WelcomeScene : public DemoScene {
    Q_OBJECT
public:
    explicit WelcomeScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    bool assembled() const { return m_assembled; }
    QSize minimumSizeHint() const override { return {600, 280}; }

protected:
    void appear() override;
    void paintScene(QPainter& painter) override;
    // The chips' ring is laid out for the minimum width.
    qreal naturalWidth() const override { return minimumSizeHint().width(); }

private:
    bool m_assembled = false;
    DemoValue m_frames;
    DemoValue m_title;
    std::array<DemoValue, 6> m_chips;
};

// A miniature window switcher whose selection steps forward while keycaps show the shortcut.
class SwitcherScene : public DemoScene {
    Q_OBJECT
public:
    SwitcherScene(WindowSwitcherLayout layout, const QString& shortcut, QList<OnboardingDesign::SwitcherItem> items,
                  Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(SwitcherScene* scene, QWidget* parent = nullptr);
    static constexpr qint64 kIntervalMs = 1100;
    static constexpr qint64 kReleaseMs = 160;

    void setLayout(WindowSwitcherLayout layout);
    void setShortcut(const QString& shortcut);
    WindowSwitcherLayout layout() const { return m_layout; }
    QString shortcut() const { return m_shortcut; }
    int selected() const { return m_selected; }
    bool pressed() const { return m_pressed; }
    QSize minimumSizeHint() const override { return {460, 250}; }

protected:
    void tick() override;
    void paintScene(QPainter& painter) override;
    QRegion animatedArea() const override;

private:
    void paintHorizontal(QPainter& painter, const QRectF& area);
    void paintVertical(QPainter& painter, const QRectF& area);
    void setPressed(bool pressed, DemoCurve curve);

    WindowSwitcherLayout m_layout;
    QString m_shortcut;
    QList<OnboardingDesign::SwitcherItem> m_items;
    int m_selected = 1;
    bool m_pressed = false;
    DemoValue m_press;
    QList<DemoValue> m_emphasis;  // per item: 1 while highlighted
    QRect m_drawn;                // the keycaps and the imitation as last laid out
};

// Two windows on a miniature screen that snap into the halves and back.
class WindowsScene : public DemoScene {
    Q_OBJECT
public:
    explicit WindowsScene(Clock* clock = nullptr, QWidget* parent = nullptr);
    static OnboardingStage* staged(Clock* clock = nullptr, QWidget* parent = nullptr);
    static constexpr qint64 kIntervalMs = 2200;
    bool snapped() const { return m_snapped; }
    QSize minimumSizeHint() const override { return {480, 250}; }

protected:
    void appear() override;
    void tick() override;
    void paintScene(QPainter& painter) override;
    qreal naturalWidth() const override { return contentWidth() + 48; }

private:
    // The screen, the gap and the column of key caps and labels.
    qreal contentWidth() const;

    bool m_snapped = false;
    DemoValue m_snap;
};
