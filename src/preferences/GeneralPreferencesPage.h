#pragma once

#include <QWidget>

class LaunchAtLogin;
class LaunchAtLoginRow;
class PreferencesModel;
class QComboBox;
class QLabel;
class QPushButton;

// The General tab: launch at login, the interface language, the working profile, the browser for
// local addresses, the way back into the setup wizard and three rows that open other tabs. It
// keeps nothing of its own: every control shows storage and writes it back at once, and the
// page updates in place when the model or the language changes.
class GeneralPreferencesPage : public QWidget {
    Q_OBJECT
public:
    // launch: the shared LaunchAtLogin when none is given.
    explicit GeneralPreferencesPage(PreferencesModel& model, LaunchAtLogin* launch = nullptr,
                                    QWidget* parent = nullptr);

    LaunchAtLoginRow* launchAtLoginRow() const { return m_launchRow; }
    QComboBox* languagePicker() const { return m_language; }
    QComboBox* profilePicker() const { return m_profile; }
    QLabel* profileDetail() const { return m_profileDetail; }
    QComboBox* browserPicker() const { return m_browser; }
    QPushButton* tourButton() const { return m_tour; }

private:
    void refresh();

    PreferencesModel& m_model;
    LaunchAtLoginRow* m_launchRow = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_profile = nullptr;
    QLabel* m_profileDetail = nullptr;
    QComboBox* m_browser = nullptr;
    QPushButton* m_tour = nullptr;
};
