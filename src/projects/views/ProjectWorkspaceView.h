#pragma once

#include "core/ApplicationChoices.h"
#include "core/Project.h"
#include "projects/ProjectTask.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class ApplicationDirectory;
class ProjectActions;
class ProjectBoard;
class ProjectCommandsEditor;
class ProjectTaskLogView;
class ProjectTaskRunner;
class QMenu;
class QVBoxLayout;

// The project workspace page of the preferences window: one project at a time with its server
// card, its tasks card, the runner's notice and the results of this session's task runs. Every
// action goes to the hub or the task runner; the page keeps only which project it shows and which
// sheet is open. It is rebuilt from fresh values after every change the hub publishes.
class ProjectWorkspaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownResults = 12;

    ProjectWorkspaceView(ProjectBoard* state, ProjectActions* actions, ProjectTaskRunner* runner,
                         QWidget* parent = nullptr);
    ~ProjectWorkspaceView() override;

    std::optional<QUuid> selectedID() const { return m_selectedID; }
    // The project shown: the selected one, else the first; absent only without projects.
    std::optional<Project> project() const;
    // The shown project's runs, newest first.
    QList<ProjectTaskRun> history() const;

    void openCommandsEditor(const Project& project);
    void openLog(const ProjectTaskRun& run);
    ProjectCommandsEditor* commandsEditor() const;
    ProjectTaskLogView* logView() const;

    // Where the installed editors are read (off the main thread, now and at each showing of the
    // page); none: the editor choice offers only a file of the user's choosing.
    void setApplications(ApplicationDirectory* applications);
    // The installed editors as last read, and the stored editors found missing then.
    const ApplicationChoices& editors() const { return m_editors; }

    // What is drawn now.
    QWidget* content() const;
    // Redraws now instead of at the next turn of the event loop.
    void redrawNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRedraw();
    void readEditors();
    void addEditorChoices(QMenu* menu, const Project& project);
    // Everything the page draws from, so a change the page does not show redraws nothing.
    QByteArray fingerprint() const;
    void followFocus();
    QWidget* serverCard(const Project& project);
    QWidget* tasksCard(const Project& project);
    QWidget* taskRow(const Project& project, ProjectTaskKind kind);
    QWidget* resultsCard(const QList<ProjectTaskRun>& runs);
    QWidget* resultRow(const ProjectTaskRun& run);

    ProjectBoard* m_state;
    ProjectActions* m_actions;
    ProjectTaskRunner* m_runner;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_seenFocus;
    bool m_redrawPending = false;
    QByteArray m_drawn;
    QPointer<ProjectCommandsEditor> m_editor;
    QPointer<ProjectTaskLogView> m_logView;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;  // what is drawn now
    ApplicationDirectory* m_applications = nullptr;
    ApplicationChoices m_editors;
    QStringList m_missingEditors;  // stored editor files not there when last read
};
