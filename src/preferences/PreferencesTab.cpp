#include "preferences/PreferencesTab.h"

#include <utility>

namespace {

// The one table converting both ways.
const std::pair<PreferencesTab, const char*> kRawValues[] = {
    {PreferencesTab::general, "General"},
    {PreferencesTab::about, "About"},
    {PreferencesTab::windowManager, "Window Manager"},
    {PreferencesTab::windowSwitcher, "Window Switcher"},
    {PreferencesTab::quitProtection, "Quit Protection"},
    {PreferencesTab::clipboardHistory, "Clipboard History"},
    {PreferencesTab::aiAgents, "AI Agents"},
    {PreferencesTab::servers, "Servers & SSH"},
    {PreferencesTab::keyboardShortcuts, "Keyboard Shortcuts"},
    {PreferencesTab::systemMonitoring, "System Monitoring"},
    {PreferencesTab::processes, "Process Dashboard"},
    {PreferencesTab::diskCleanup, "Disk Cleanup"},
    {PreferencesTab::powerManagement, "Power Management"},
    {PreferencesTab::displays, "Displays"},
    {PreferencesTab::developer, "Developer"},
    {PreferencesTab::appearance, "Appearance"},
    {PreferencesTab::liquidGlass, "Liquid Glass"},
    {PreferencesTab::access, "Privacy & Access"},
    {PreferencesTab::helpFeedback, "Help & Feedback"},
};

} // namespace

QString preferencesTabRawValue(PreferencesTab tab) {
    for (const auto& [value, raw] : kRawValues)
        if (value == tab) return QString::fromUtf8(raw);
    return {};
}

std::optional<PreferencesTab> preferencesTabFromRawValue(const QString& rawValue) {
    for (const auto& [value, raw] : kRawValues)
        if (rawValue == QLatin1String(raw)) return value;
    return std::nullopt;
}

const QList<PreferencesTab>& allPreferencesTabs() {
    static const QList<PreferencesTab> tabs = [] {
        QList<PreferencesTab> list;
        for (const auto& entry : kRawValues) list << entry.first;
        return list;
    }();
    return tabs;
}
