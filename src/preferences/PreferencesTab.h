#pragma once

#include <QList>
#include <QString>
#include <optional>

// The pages of the preferences window, stored and matched by their raw values.
enum class PreferencesTab {
    general,
    about,
    windowManager,
    windowSwitcher,
    quitProtection,
    clipboardHistory,
    aiAgents,
    servers,
    keyboardShortcuts,
    systemMonitoring,
    processes,
    diskCleanup,
    powerManagement,
    displays,
    developer,
    appearance,
    liquidGlass,
    access,
    helpFeedback,
};

QString preferencesTabRawValue(PreferencesTab tab);
// Exact, case-sensitive match of the raw value; anything else names no tab.
std::optional<PreferencesTab> preferencesTabFromRawValue(const QString& rawValue);
// Every tab in sidebar order.
const QList<PreferencesTab>& allPreferencesTabs();
