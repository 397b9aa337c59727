#pragma once

#include "system/cleaning/CleaningCovers.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class KeyboardCleanOverlayView;

// One covering window: black, borderless, above every other window (override-redirect and
// kept on top), over one screen's whole frame. It takes clicks; keys never reach it while the
// keyboard is grabbed.
class CleaningWindow : public QWidget {
    Q_OBJECT
public:
    CleaningWindow(KeyboardCleanManager& manager, const QRect& frame);
    KeyboardCleanOverlayView* overlay() const { return m_overlay; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KeyboardCleanOverlayView* m_overlay = nullptr;
};

// The covers as real windows, one per screen in the toolkit's screen order. While shown, key
// events that reach the program anyway are dropped, and Escape ends the mode.
class CleaningWindows : public QObject, public CleaningCovers {
    Q_OBJECT
public:
    CleaningWindows() = default;
    ~CleaningWindows() override;

    void cover(KeyboardCleanManager& manager) override;
    void uncover() override;
    QList<CleaningWindow*> windows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<CleaningWindow>> m_windows;
    QPointer<KeyboardCleanManager> m_manager;
};
