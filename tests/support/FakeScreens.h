#pragma once

#include "platform/Screens.h"

// A primary screen of the test's choosing.
class FakeScreens : public Screens {
public:
    QRect primary{0, 0, 1440, 900};
    QRect primaryFrame() const override { return primary; }
};
