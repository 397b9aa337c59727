#pragma once

#include <QWidget>

class KeyboardCleanManager;
class QLabel;
class QPushButton;

// The hold-to-unlock control: a ring that draws the manager's unlock progress and a hint below.
// A press starts the countdown, letting go cancels it; moving the pointer meanwhile changes
// nothing.
class CleaningHoldControl : public QWidget {
    Q_OBJECT
public:
    explicit CleaningHoldControl(KeyboardCleanManager& manager, QWidget* parent = nullptr);
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHolding(bool holding);

    KeyboardCleanManager& m_manager;
    bool m_holding = false;
    QLabel* m_hint = nullptr;
};

// What every covering window shows while keyboard-cleaning mode is on: that typing is locked,
// how to leave, the hold-to-unlock control and an unlock button. Texts follow the interface
// language.
class KeyboardCleanOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardCleanOverlayView(KeyboardCleanManager& manager, QWidget* parent = nullptr);

    CleaningHoldControl* holdControl() const { return m_hold; }
    QPushButton* unlockButton() const { return m_unlock; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retitle();

    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    CleaningHoldControl* m_hold = nullptr;
    QPushButton* m_unlock = nullptr;
};
