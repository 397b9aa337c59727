#pragma once

#include "platform/Screens.h"

// A primary screen of the test's choosing; `list` gives several screens with their usable parts.
class FakeScreens : public Screens {
public:
    QRect primary{0, 0, 1440, 900};
    QList<ScreenArea> list;
    QRect primaryFrame() const override { return primary; }
    QList<ScreenArea> areas() const override { return list.isEmpty() ? Screens::areas() : list; }
};
