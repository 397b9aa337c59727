/*
 * Reports protection as off and ignores attempts to enable it.
 */
#include "quit/InertQuitProtectionPreferences.h"

bool InertQuitProtectionPreferences::enabled() const { return false; }
void InertQuitProtectionPreferences::setEnabled(bool enabled) {}

const QuitProtectionRules& InertQuitProtectionPreferences::rules() const {
    // Built once; the returned reference stays valid after the call.
    static const QuitProtectionRules off = [] {
        QuitProtectionRules rules;
        rules.enabled = false;
        return rules;
    }();
    return off;
}
