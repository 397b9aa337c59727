#pragma once

#include "core/Project.h"
#include "projects/ProjectTask.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet in which the user edits a project's server command and its build, test and lint
// commands. Nothing runs from here: detection only reads the project's files, and Save hands the
// texts to the owner.
class ProjectCommandsEditor : public QDialog {
    Q_OBJECT
public:
    using SaveHandler = std::function<void(const QString& serverCommand, const ProjectTaskCommands& tasks)>;
    ProjectCommandsEditor(const Project& project, SaveHandler onSave, QWidget* parent = nullptr);

    // The state being edited.
    QString server() const;
    const ProjectTaskCommands& commands() const { return m_commands; }
    bool detecting() const { return m_detecting; }
    std::optional<QString> message() const { return m_message; }

    QPlainTextEdit* serverField() const { return m_serverField; }
    QPlainTextEdit* taskField(ProjectTaskKind kind) const;
    QPushButton* detectButton() const { return m_detect; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Fills the empty task fields from the project's files, on a worker thread.
    void detect();

private:
    void load();
    void applyDetection(const std::optional<ProjectTaskCommands>& detected, const QString& error);
    void updateButtons();

    const Project m_project;
    SaveHandler m_onSave;
    ProjectTaskCommands m_commands;
    bool m_detecting = false;
    std::optional<QString> m_message;

    QPlainTextEdit* m_serverField = nullptr;
    QList<QPlainTextEdit*> m_taskFields;  // build, test, lint
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_detect = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};
