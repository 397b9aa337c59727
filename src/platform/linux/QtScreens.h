#pragma once

#include "platform/Screens.h"

// Screens as Qt sees them.
class QtScreens : public Screens {
public:
    QRect primaryFrame() const override;
};
