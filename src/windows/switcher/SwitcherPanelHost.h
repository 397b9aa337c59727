#pragma once

#include <QRect>
#include <functional>
#include <optional>

// The switcher's panel window as its controller sees it. The window is a view (widgets
// library); the controller makes it through a factory and drives it through this interface.
class SwitcherPanelHost {
public:
    virtual ~SwitcherPanelHost() = default;

    virtual bool isVisible() const = 0;
    // The usable area of the screen under the mouse pointer, else of the primary screen; none
    // without any screen. Screen coordinates, y downwards.
    virtual std::optional<QRect> screenUnderMouse() const = 0;
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame, int cornerRadius) = 0;
    // Shows the panel in front without activating it and takes the keyboard, so typing and the
    // release of the held modifier reach it while the application in front keeps its focus.
    virtual void present() = 0;
    // Hides it and gives the keyboard back.
    virtual void dismiss() = 0;
    // The modifiers held on the keyboard right now (stored mask, see KeyCodes.h).
    virtual quint32 heldModifiers() const = 0;
    // Runs `then` once the keys already pressed have reached the panel: a release read from the
    // keyboard's state may be ahead of an Escape still on its way. At once by default.
    virtual void afterPendingInput(std::function<void()> then) { then(); }
};
