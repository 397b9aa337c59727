#pragma once

#include "core/ApplicationChoices.h"

#include <QWidget>

class ApplicationDirectory;
class LaunchAtLogin;
class LaunchAtLoginRow;
class PreferencesModel;
class QComboBox;
class QLabel;
class QPushButton;

// The General tab: launch at login, the interface language, the working profile, the browser for
// local addresses and the terminal for project folders (the installed ones, read off the main
// thread when the page is made), the way back into the setup wizard and three rows that open
// other tabs. It
// keeps nothing of its own: every control shows storage and writes it back at once, and the
// page updates in place when the model or the language changes.
class GeneralPreferencesPage : public QWidget {
    Q_OBJECT
public:
    // launch: the shared LaunchAtLogin when none is given; applications: where the installed
    // browsers and terminals are read, none offering only the system's own.
    explicit GeneralPreferencesPage(PreferencesModel& model, LaunchAtLogin* launch = nullptr,
                                    ApplicationDirectory* applications = nullptr, QWidget* parent = nullptr);

    LaunchAtLoginRow* launchAtLoginRow() const { return m_launchRow; }
    QComboBox* languagePicker() const { return m_language; }
    QComboBox* profilePicker() const { return m_profile; }
    QLabel* profileDetail() const { return m_profileDetail; }
    QComboBox* browserPicker() const { return m_browser; }
    QComboBox* terminalPicker() const { return m_terminal; }
    QPushButton* tourButton() const { return m_tour; }

private:
    void refresh();

    PreferencesModel& m_model;
    LaunchAtLoginRow* m_launchRow = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_profile = nullptr;
    QLabel* m_profileDetail = nullptr;
    QComboBox* m_browser = nullptr;
    QComboBox* m_terminal = nullptr;
    ApplicationChoices m_browsers;
    ApplicationChoices m_terminals;
    QPushButton* m_tour = nullptr;
};
