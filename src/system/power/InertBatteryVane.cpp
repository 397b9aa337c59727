/*
 * Answers each query with a default value or false, and ignores new settings and refresh requests.
 */
#include "system/power/InertBatteryVane.h"

BatteryStatus InertBatteryVane::batteryStatus() const { return {}; }
SystemMetrics InertBatteryVane::systemMetrics() const { return {}; }
bool InertBatteryVane::hasSystemMetrics() const { return false; }
void InertBatteryVane::setSettings(const VaneSettings& settings) {}
void InertBatteryVane::refreshNow() {}
