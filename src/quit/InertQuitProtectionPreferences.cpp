#include "quit/InertQuitProtectionPreferences.h"

bool InertQuitProtectionPreferences::enabled() const { return false; }
void InertQuitProtectionPreferences::setEnabled(bool enabled) {}
