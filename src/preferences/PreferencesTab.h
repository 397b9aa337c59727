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
// Every tab in declaration order.
const QList<PreferencesTab>& allPreferencesTabs();

// The texts of the tab in the given language; the window shows these, never the raw values.
QString preferencesTabTitle(PreferencesTab tab, bool isPolish);
QString preferencesTabSubtitle(PreferencesTab tab, bool isPolish);
// The same in the current language.
QString preferencesTabTitle(PreferencesTab tab);
QString preferencesTabSubtitle(PreferencesTab tab);
// The name of the tab's symbol (SymbolIcons).
QString preferencesTabSymbol(PreferencesTab tab);

// One header of the window's sidebar with its rows. Tabs in no section (processes, liquid glass,
// power management, help) are reached only from pages or from an open request.
struct PreferencesSidebarSection {
    QString englishTitle;
    QString polishTitle;
    QList<PreferencesTab> tabs;
    QString title(bool isPolish) const { return isPolish ? polishTitle : englishTitle; }
};
const QList<PreferencesSidebarSection>& preferencesSidebarSections();
