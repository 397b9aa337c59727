#pragma once

#include "preferences/PreferencesModel.h"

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

private:
    AppState& m_hub;
};
