#pragma once

#include "core/SystemMetrics.h"
#include "core/VaneSettings.h"
#include "ui/ShellPageParts.h"

#include <QPointer>
#include <QWidget>

class BatteryVane;
class PreferencesModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class SystemHealthNotifier;

// The figures the memory cards show while nothing real is read (and without a battery vane).
SystemMetrics placeholderSystemMetrics();

// The gauges block: which memory figure the gauge shows (two cards with the current figures),
// whether the gauges are shown, whether figures are collected, and the refresh rate.
class MonitoringSection : public QWidget {
    Q_OBJECT
public:
    // vane: none in the development preview; the cards then show the placeholder figures, under
    // the line that says they are samples.
    MonitoringSection(PreferencesModel& model, BatteryVane* vane, bool showsDevelopmentControls,
                      QWidget* parent = nullptr);

    ShellPageParts::ChoiceCard* memoryCard(RAMDisplayMode mode) const;
    QLabel* memoryFigure(RAMDisplayMode mode) const;
    QCheckBox* showGaugesSwitch() const { return m_showGauges.toggle; }

    // What a memory card shows in place of its figure: the vane's reading, or what stands for
    // the reading it does not have (readings off, a first reading under way); sample figures
    // only where the preview says they are samples.
    static QString figureText(const VaneSettings& settings, const BatteryVane* vane, bool showsSamples,
                              RAMDisplayMode mode);

private:
    void refresh();
    void chooseMemory(RAMDisplayMode mode);

    PreferencesModel& m_model;
    QPointer<BatteryVane> m_vane;
    bool m_showsSamples = false;
    struct Card {
        ShellPageParts::ChoiceCard* card = nullptr;
        QLabel* mark = nullptr;
        QLabel* figure = nullptr;
    };
    Card m_physical;
    Card m_pressure;
    ShellPageParts::SwitchRow m_showGauges;
    QCheckBox* m_collect = nullptr;
};

// The four health alert switches, the uptime threshold and the test menu.
class SystemAlertsSection : public QWidget {
    Q_OBJECT
public:
    SystemAlertsSection(PreferencesModel& model, SystemHealthNotifier* notifier, QWidget* parent = nullptr);

    QCheckBox* uptimeSwitch() const { return m_uptime.toggle; }
    QLabel* uptimeDetail() const { return m_uptime.label.detail; }
    QWidget* thresholdRow() const { return m_thresholdRow; }
    QComboBox* thresholdPicker() const { return m_threshold; }
    QToolButton* testButton() const { return m_test; }

private:
    void refresh();

    PreferencesModel& m_model;
    QPointer<SystemHealthNotifier> m_notifier;
    ShellPageParts::SwitchRow m_uptime;
    QWidget* m_thresholdDivider = nullptr;
    QWidget* m_thresholdRow = nullptr;
    QComboBox* m_threshold = nullptr;
    QToolButton* m_test = nullptr;
};

// Keep-awake (hosted), the four server auto-stop switches and the notification explanation.
class PowerSection : public QWidget {
    Q_OBJECT
public:
    // keepAwake: the keep-awake settings view, placed first as it is; none leaves it out.
    PowerSection(PreferencesModel& model, QWidget* keepAwake, QWidget* parent = nullptr);

    QLabel* lowBatteryDetail() const { return m_lowBattery.label.detail; }

private:
    void refresh();

    PreferencesModel& m_model;
    ShellPageParts::SwitchRow m_lowBattery;
};

// The System & Battery tab: gauges, health alerts, power, displays (hosted) and a collapsed
// "More System Tools" block leading to the process dashboard.
class SystemBatteryPage : public QWidget {
    Q_OBJECT
public:
    struct Hosted {
        QWidget* keepAwake = nullptr;
        QWidget* displays = nullptr;
    };
    SystemBatteryPage(PreferencesModel& model, BatteryVane* vane, SystemHealthNotifier* notifier,
                      bool showsDevelopmentControls, Hosted hosted, QWidget* parent = nullptr);

    QToolButton* moreToolsToggle() const { return m_moreToggle; }
    QWidget* moreToolsContent() const { return m_moreContent; }

private:
    QToolButton* m_moreToggle = nullptr;
    QWidget* m_moreContent = nullptr;
};

// The Battery Vane tab: the power block alone.
class PowerManagementPage : public QWidget {
    Q_OBJECT
public:
    PowerManagementPage(PreferencesModel& model, QWidget* keepAwake, QWidget* parent = nullptr);
};
