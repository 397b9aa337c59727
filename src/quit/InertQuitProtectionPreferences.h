#pragma once

#include "quit/QuitProtectionPreferences.h"

// Inert stand-in: stays off and stores nothing until quit protection is built.
class InertQuitProtectionPreferences : public QuitProtectionPreferences {
public:
    using QuitProtectionPreferences::QuitProtectionPreferences;
    bool enabled() const override;
    void setEnabled(bool enabled) override;
};
