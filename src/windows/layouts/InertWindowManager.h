#pragma once

#include "windows/layouts/WindowManager.h"

// Inert stand-in: stays off and snaps nothing until window layouts are built.
class InertWindowManager : public WindowManager {
public:
    using WindowManager::WindowManager;
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    bool suggestSameApp() const override;
    void setSuggestSameApp(bool suggest) override;
    bool dragToSnap() const override { return false; }
    void setDragToSnap(bool) override {}
    void remember(WindowElement window, const QRect& frame) override;
    void start() override;
};
