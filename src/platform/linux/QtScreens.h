#pragma once

#include "platform/Screens.h"

#include <xcb/xcb.h>

// Screens as Qt sees them. The usable part of each screen comes from the docks' struts, since
// the X11 work area is one rectangle for the whole desktop and wrong beside a second monitor.
class QtScreens : public Screens {
public:
    QtScreens() = default;
    ~QtScreens() override;
    QRect primaryFrame() const override;
    QList<ScreenArea> areas() const override;

private:
    mutable xcb_connection_t* m_connection = nullptr;
    mutable xcb_window_t m_root = 0;
    mutable bool m_triedConnection = false;
};
