#pragma once

#include "platform/DisplayScreens.h"

// Screens a test connects and removes; every change is announced as the system would.
class FakeDisplayScreens : public DisplayScreens {
public:
    QList<ScreenOutput> screens() const override { return list; }
    bool overlaysBlend() const override { return blends; }
    // A compositor comes or goes, announced as the system would.
    void setBlends(bool now) {
        blends = now;
        emit overlaysBlendChanged();
    }
    void set(QList<ScreenOutput> screens) {
        list = std::move(screens);
        emit screensChanged();
    }

    QList<ScreenOutput> list;
    bool blends = true;
};
