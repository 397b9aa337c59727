#pragma once

#include "preferences/views/PreferencesModel.h"

class AppState;

// The preferences window's view of the hub: the selected tab, and the pages made from the
// features the hub owns.
class HubPreferencesModel : public PreferencesModel {
    Q_OBJECT
public:
    explicit HubPreferencesModel(AppState& hub, QObject* parent = nullptr);

    PreferencesTab selectedPreferencesTab() const override;
    void setSelectedPreferencesTab(PreferencesTab tab) override;
    const VaneSettings& settings() const override;
    void storeSettings(const VaneSettings& settings) override;
    QWidget* makePage(PreferencesTab tab) override;
    void showDevelopmentPanel() override;
    void showOnboardingWindow() override;
    void applyAppIcon() override;
    bool isSystemDarkMode() const override;
    bool previewClipboardEnabled() const override;
    void setPreviewClipboardEnabled(bool enabled) override;

private:
    // Views other features host on the shell's pages; null until they exist.
    QWidget* makeKeepAwakeView();
    QWidget* makeQuitProtectionView();
    QWidget* makeDisplaysView();
    QWidget* makeWindowLayoutView();

    AppState& m_hub;
};
