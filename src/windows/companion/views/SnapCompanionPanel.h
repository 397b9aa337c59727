#pragma once

#include "core/VaneShortcut.h"
#include "windows/companion/SnapCompanionPanelHost.h"
#include "windows/companion/views/SnapCompanionView.h"
#include "windows/views/KeyboardHold.h"

#include <QWidget>

class HotKeyManager;
class SnapCompanionPicker;

// The companion's window over the free half: unmanaged, above the others, never activated. It
// holds the keyboard while shown, so typing searches while the snapped window stays active;
// Return, Tab, the arrows and Escape steer the list, every other key goes to the search field.
// The program's own shortcuts, whose grabs see nothing while the panel holds the keyboard, act as
// without it and close the companion (a zone key moves the active window; KeyboardHold).
// Without a compositor to blend it the dimmed backdrop would be an opaque block over the free
// half: the window is then cut to the card and a thin outline of the half.
class SnapCompanionPanel : public QWidget, public SnapCompanionPanelHost {
    Q_OBJECT
public:
    // keys: the program's shortcuts, told while the panel holds the keyboard and handed the
    // presses of theirs that come here (none: every key is the panel's).
    explicit SnapCompanionPanel(SnapCompanionPicker& controller, SnapCompanionView::IconProvider icons = {},
                                bool blends = true, HotKeyManager* keys = nullptr);
    ~SnapCompanionPanel() override;

    void present(const QRect& frame) override;
    QRect frame() const override { return geometry(); }

    SnapCompanionView* view() const { return m_view; }
    bool holdsKeyboard() const { return m_hold.holds(); }
    // The panel's reaction to one key; true when it was one of its own.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cutToCard();

    SnapCompanionPicker& m_controller;
    SnapCompanionView* m_view = nullptr;
    bool m_forwarding = false;
    bool m_blends = true;
    KeyboardHold m_hold;
};
