#pragma once

#include "clipboard/ClipboardQuickPanel.h"
#include "ui/ClosedWindowWait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

class LiquidGlassSettings;
class ClipboardPanelView;

// The quick panel's window: frameless, above other windows, 440 × 640, taking the keyboard when
// shown so the search field can be typed into. While shown, keys typed into it go to the
// controller first; losing the keyboard tells the controller.
class ClipboardPanelWindow : public QWidget, public ClipboardPanelSurface {
    Q_OBJECT
public:
    // activate: asks the window manager to give this window the keyboard (by its X window id);
    // holdsKeyboard: whether the display server has the keyboard in it. Either may be empty.
    ClipboardPanelWindow(ClipboardQuickPanel& controller, ClipboardManager& manager, ClipboardBrowser& browser,
                         LiquidGlassSettings& glass, std::function<bool()> pasteAvailable,
                         std::function<void(quint64 windowId)> activate = {},
                         std::function<bool(quint64 windowId)> holdsKeyboard = {});
    ~ClipboardPanelWindow() override;

    ClipboardPanelView* panel() const { return m_panel; }

    bool isShown() const override { return isVisible() || m_reopen.isWaiting(); }
    void present(std::optional<QPoint> topLeft) override;
    void dismiss() override;
    bool searchHasSelectedText() const override;
    void prepare() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Asks for the keyboard again until the window has it, for a short while after presenting:
    // the key of the global shortcut may still be held (its grab blocks focus changes), and a
    // window manager may hand the focus back to the previous window once.
    void claimKeyboard();
    void showNow(std::optional<QPoint> topLeft);

    // Showing waits while Qt still holds the hidden panel as its focus window (see present()).
    ClosedWindowWait m_reopen;

    ClipboardQuickPanel& m_controller;
    QElapsedTimer m_presented;
    int m_claims = 0;
    ClipboardPanelView* m_panel = nullptr;
    std::function<void(quint64)> m_activate;
    std::function<bool(quint64)> m_holdsKeyboard;
    bool m_filtering = false;
};
