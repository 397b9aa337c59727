#include "preferences/PreferencesTab.h"

#include <gtest/gtest.h>

TEST(PreferencesTab, RawValuesInDeclarationOrderAndBack) {
    const std::pair<PreferencesTab, QString> expected[] = {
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
    ASSERT_EQ(allPreferencesTabs().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& [tab, raw] = expected[i];
        EXPECT_EQ(allPreferencesTabs()[i], tab) << i;
        EXPECT_EQ(preferencesTabRawValue(tab), raw);
        EXPECT_EQ(preferencesTabFromRawValue(raw), tab) << raw.toStdString();
    }
}

TEST(PreferencesTab, OnlyAnExactRawValueNamesATab) {
    // Case names, other casing, stray spaces and the sidebar's own label are not raw values.
    for (const QString& raw : {QString(), QStringLiteral("general"), QStringLiteral("GENERAL"),
                               QStringLiteral(" General"), QStringLiteral("General "),
                               QStringLiteral("systemMonitoring"), QStringLiteral("Localhost"),
                               QStringLiteral("Servers &amp; SSH"), QStringLiteral("Servers")})
        EXPECT_EQ(preferencesTabFromRawValue(raw), std::nullopt) << raw.toStdString();
}
