#pragma once

#include "windows/switcher/SwitcherPanelHost.h"
#include "windows/switcher/SystemShortcutInterceptor.h"

// Stand-ins for the switcher's panel and its take-over of the system shortcut.

// A switcher panel with no window: it remembers whether it is shown and the frame it was given,
// and reports no modifier held.
class FakeSwitcherPanel : public SwitcherPanelHost {
public:
    bool visible = false;
    QRect rect;
    bool isVisible() const override { return visible; }
    std::optional<QRect> screenUnderMouse() const override { return QRect(0, 0, 1440, 900); }
    QRect frame() const override { return rect; }
    void setFrame(const QRect& frame, int) override { rect = frame; }
    void present() override { visible = true; }
    void dismiss() override { visible = false; }
    quint32 heldModifiers() const override { return 0; }
};

// A take-over of the system shortcut that always starts.
class FakeShortcutTap : public SystemShortcutInterceptor {
public:
    bool running = false;
    bool start(const VaneShortcut&, std::function<void()>, std::function<void()>, std::function<void(bool)>) override {
        running = true;
        if (onStatusChange) onStatusChange(true, std::nullopt);
        return true;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
};
