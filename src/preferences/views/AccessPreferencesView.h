#pragma once

#include "preferences/AccessStatus.h"

#include <QWidget>
#include <functional>

class PreferencesModel;
class ProjectActions;
class ProjectBoard;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The Privacy & Access page: for each kind of access, what it is for and whether the running
// program has it, from silent checks only; and a read test of every project folder.
class AccessPreferencesView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        AccessProbe* probe = nullptr;
        BackgroundRunner runInBackground;              // the shared pool when empty
        std::function<bool()> clipboardRecording;      // the history records now
    };
    AccessPreferencesView(Inputs inputs, PreferencesModel& preferences, ProjectBoard& board, ProjectActions& actions,
                          QWidget* parent = nullptr);

    FolderChecks& folderChecks() { return m_folders; }
    void refresh() { m_reader.refresh(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        QLabel* statusIcon = nullptr;
        QLabel* status = nullptr;
    };
    Group addGroup(QVBoxLayout* column, const QString& name, const QString& symbol, const char* titlePl,
                   const char* titleEn, const char* purposePl, const char* purposeEn, const char* notePl,
                   const char* noteEn, QVBoxLayout** controls);
    void setStatus(const Group& group, const QString& text, bool positive);
    void refreshStatuses();
    void rebuildProjects();
    QWidget* projectRow(const Project& project);

    Inputs m_inputs;
    PreferencesModel& m_preferences;
    ProjectBoard& m_board;
    ProjectActions& m_actions;
    AccessStatusReader m_reader;
    FolderChecks m_folders;
    Group m_windows;
    Group m_notifications;
    Group m_files;
    Group m_clipboard;
    Group m_keyboard;
    QVBoxLayout* m_projects = nullptr;
    QPushButton* m_checkAgain = nullptr;
};
