/*
 * Answers every query with fixed values and discards whatever the setters are given, so reading a
 * choice back after setting it shows no change.
 */
#pragma once

#include "quit/QuitProtectionPreferences.h"

// Inert stand-in: stays off, shows the default choices and stores nothing.
class InertQuitProtectionPreferences : public QuitProtectionPreferences {
public:
    using QuitProtectionPreferences::QuitProtectionPreferences;
    bool enabled() const override;
    void setEnabled(bool enabled) override;
    // Gives the default rules with enabled forced to false, the same object on each call.
    const QuitProtectionRules& rules() const override;
    void setScope(QuitProtectionScope) override {}
    void setMode(QuitProtectionMode) override {}
    void setHoldDurationMs(double) override {}
    void setDoublePressIntervalMs(double) override {}
    void setTargetIds(const QStringList&) override {}
    void setShowFeedbackHUD(bool) override {}
    void setUseEnglishHUDText(bool) override {}
    void addTarget(const QString&) override {}
    void removeTarget(const QString&) override {}
};
