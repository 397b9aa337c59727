#pragma once

#include "core/VaneSettings.h"

#include <QList>
#include <QWidget>

class PreferencesModel;
class QComboBox;
class QLabel;
namespace ShellPageParts {
class ChoiceCard;
}

// The Menu & Appearance tab: the nine mini-menu modules, the glass settings (hosted), the app
// icon cards and what the tray item shows beside its icon. Every choice is stored at once.
class AppearancePage : public QWidget {
    Q_OBJECT
public:
    // glass: the glass settings view placed as it is between the modules and the icon; may be null.
    AppearancePage(PreferencesModel& model, QWidget* glass, QWidget* parent = nullptr);

    // The card of a module, in the record's field order (0 = systemMonitoring … 8 = sshServers).
    ShellPageParts::ChoiceCard* moduleCard(int index) const { return m_modules.value(index).card; }
    ShellPageParts::ChoiceCard* iconCard(AppIconChoice choice) const;
    QLabel* detectedAppearanceBadge() const { return m_detected; }
    QComboBox* labelPicker() const { return m_labelPicker; }

    // The module toggle: flips one flag; the gauges go off with the system monitoring module.
    static VaneSettings toggledModule(VaneSettings settings, bool MiniMenuConfiguration::*flag);

private:
    void refresh();

    PreferencesModel& m_model;
    struct Module {
        bool MiniMenuConfiguration::*flag = nullptr;
        ShellPageParts::ChoiceCard* card = nullptr;
        QLabel* mark = nullptr;
    };
    QList<Module> m_modules;
    struct Icon {
        AppIconChoice choice = AppIconChoice::dynamic;
        ShellPageParts::ChoiceCard* card = nullptr;
        QLabel* mark = nullptr;
    };
    QList<Icon> m_icons;
    QLabel* m_detected = nullptr;
    QComboBox* m_labelPicker = nullptr;
};
