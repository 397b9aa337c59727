/*
 * Both calls return at once without using their arguments, so neither leads to an alert.
 */
#include "system/power/InertSystemHealthNotifier.h"

void InertSystemHealthNotifier::evaluateSystemHealth(const VaneSettings& settings, bool isOnBattery,
                                                     bool isPolish) {}
void InertSystemHealthNotifier::sendTestNotification(SystemAlertType type, bool isPolish) {}
