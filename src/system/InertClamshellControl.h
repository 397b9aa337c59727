#pragma once

#include "system/ClamshellControl.h"

// Inert stand-in: never touches lid sleep until the lid control is built.
class InertClamshellControl : public ClamshellControl {
public:
    using ClamshellControl::ClamshellControl;
    void start() override;
    void restoreOnTermination() override;
};
