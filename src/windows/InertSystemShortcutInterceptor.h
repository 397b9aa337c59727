#pragma once

#include "windows/SystemShortcutInterceptor.h"

// Inert stand-in: intercepts nothing until the window switcher is built.
class InertSystemShortcutInterceptor : public SystemShortcutInterceptor {
public:
    void stop() override;
};
