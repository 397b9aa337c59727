#pragma once

#include "ui/SettingsPageKit.h"
#include "system/keepawake/KeepAwakeConfiguration.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SleepPreventer;

// The keep-awake settings page: whether and why the machine stays awake, the switch and timed
// presets, the conditions, the watched applications, the display option, the release delay and
// the lid-closed group. It keeps no state: every control writes the controller's configuration
// or calls it, and every change the controller reports is shown again.
class KeepAwakePreferences : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // Agent monitoring is on (chooses the agents row's detail); whoever owns the monitor calls
        // refresh() when that changes.
        std::function<bool()> agentMonitoringEnabled;
        // Asks the user for an application; its desktop-file id, none when cancelled.
        std::function<std::optional<QString>(QWidget* parent)> chooseApplication;
    };

    KeepAwakePreferences(SleepPreventer& preventer, Inputs inputs, QWidget* parent = nullptr);

    // Shows the controller's configuration and what the inputs say again.
    void refresh();

    // One entry of a picker: the stored value and its label.
    struct PickerOption {
        qint64 value;
        SettingsPageKit::Text label;
    };

    static constexpr int kPresets[] = {15, 30, 60, 120, 240, 480};

    // The default chooser: a file dialog over the installed desktop entries.
    static std::optional<QString> chooseDesktopEntry(QWidget* parent);

private:
    void build();
    void bindSwitch(QCheckBox* box, bool KeepAwakeConfiguration::*field);
    QWidget* pickerRow(const SettingsPageKit::Text& title, const SettingsPageKit::Text& detail,
                       const QList<PickerOption>& options, int width, qint64 KeepAwakeConfiguration::*field,
                       QComboBox*& combo);
    void refreshApps();
    void chooseApp();
    void removeApp(const QString& desktopId);

    SleepPreventer& m_preventer;
    Inputs m_inputs;
    QStringList m_shownApps;
    bool m_appsShown = false;

    QLabel* m_statusSymbol = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusReasons = nullptr;
    QLabel* m_statusProblem = nullptr;
    QCheckBox* m_manual = nullptr;
    QLabel* m_manualDetail = nullptr;
    QCheckBox* m_servers = nullptr;
    QCheckBox* m_agents = nullptr;
    QLabel* m_agentsDetail = nullptr;
    QCheckBox* m_power = nullptr;
    QVBoxLayout* m_appRows = nullptr;
    QCheckBox* m_display = nullptr;
    QComboBox* m_delay = nullptr;

    QCheckBox* m_lidClosed = nullptr;
    QWidget* m_lidDetails = nullptr;
    QWidget* m_setupChecking = nullptr;
    QWidget* m_setupMissing = nullptr;
    QWidget* m_setupDone = nullptr;
    QPushButton* m_setUp = nullptr;
    QPushButton* m_removeSetup = nullptr;
    QLabel* m_lidStatusSymbol = nullptr;
    QLabel* m_lidStatus = nullptr;
    QComboBox* m_floor = nullptr;
    QCheckBox* m_heat = nullptr;
    QWidget* m_recoveryRow = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
};
