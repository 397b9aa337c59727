#pragma once

#include "windows/switcher/SystemShortcutInterceptor.h"

// Intercepts nothing: where there is no X display to grab keys on.
class InertSystemShortcutInterceptor : public SystemShortcutInterceptor {
public:
    bool start(const VaneShortcut&, std::function<void()>, std::function<void()>,
               std::function<void(bool)>) override;
    void stop() override;
    bool isRunning() const override { return false; }
};
