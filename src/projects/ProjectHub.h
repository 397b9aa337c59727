#pragma once

#include "core/VaneSettings.h"
#include "platform/LaunchFailure.h"
#include "projects/ProjectActions.h"
#include "projects/ProjectBoard.h"

#include <functional>
#include <memory>
#include <optional>

class DesktopOpener;
class ProcessManager;
class ProjectStore;
class ProjectTaskRunner;
class Terminal;

// A modal open panel the project actions ask the user through.
struct OpenPanelRequest {
    bool chooseFiles = false;  // else folders
    QString directory;         // where it starts; empty for the panel's own choice
    QString buttonText;
    QString message;
};

// The registered projects: their list and projects.json, adding and removing, the status sync after
// every scan, the listeners no project claims, the tray title, and start, stop, restart, stop-all and
// the editor, browser, terminal and file-manager actions. Main thread only.
class ProjectHub : public ProjectBoard, public ProjectActions {
    Q_OBJECT
public:
    struct Services {
        ProcessManager* processManager = nullptr;
        ProjectTaskRunner* taskRunner = nullptr;
        DesktopOpener* opener = nullptr;  // may be null: nothing is opened
        Terminal* terminal = nullptr;     // may be null
        std::function<void()> openDeveloperSettings;  // the developer page of the preferences
    };
    // `settings` is the hub's record, read at each use (display mode, browser).
    ProjectHub(Services services, const VaneSettings& settings, const QString& projectsFile, bool isDevelopmentPreview,
               QObject* parent = nullptr);
    ~ProjectHub() override;

    // ProjectBoard
    const QList<Project>& projects() const override { return m_projects; }
    std::optional<QUuid> focusedProjectID() const override { return m_focusedProjectID; }
    void setFocusedProjectID(std::optional<QUuid> id) override;
    ProjectServerState serverState(const QUuid& id) const override;
    QList<ActivePortProcess> unassignedDevProcesses() const override;
    int activeDevServersCount() const override;
    bool isListenerBusy(qint32 pid) const override;
    std::optional<QString> listenerMessage(qint32 pid) const override;
    std::optional<QString> scanError() const override;
    std::optional<LocalizedText> takeStoreNoticeText() override;
    void scanNow() override;
    void stopListener(const ActivePortProcess& listener) override;
    void saveProjectCommands(const QUuid& id, const QString& serverCommand, const ProjectTaskCommands& tasks) override;
    void chooseProjectEditor(const QUuid& id) override;
    void setProjectEditor(const QUuid& id, const QString& application) override;
    void openInTerminal(const QString& path) override;
    void openDeveloperSettings() override;

    // ProjectActions
    bool hasLaunchedProject(const QUuid& id) const override;
    void toggleProject(const QUuid& id) override;
    void restartProject(const QUuid& id) override;
    void openProjectEditor(const QUuid& id) override;
    void reauthorizeProjectFolder(const QUuid& id) override;
    void chooseAndAddProject() override;
    void addProject(const QUrl& folder) override { addProject(folder.toLocalFile()); }
    void openInBrowser(const QUrl& url) override;
    void showInFileManager(const QString& folder) override;

    void setProjects(const QList<Project>& projects);
    const QSet<QUuid>& restartingProjects() const { return m_restartingProjects; }
    void loadProjects();

    // Adds the folder (its path as given) as a new project, or renews the one registered there.
    void addProject(const QString& folderPath);
    void addDiscoveredProcessAsProject(const ActivePortProcess& listener);
    // Stops the project's server when one runs, then removes it (kept when the stop fails).
    void removeProject(const QUuid& id);
    void toggleFavorite(const QUuid& id);

    // Matches the last scan's listeners to the projects.
    void syncProjectStatus();
    QString menuBarTitle() const;
    // Stops every active project whose stop-on-sleep switch is on, one after the other; `done`
    // runs once all have settled. Unregistered listeners are left alone.
    void killAll(std::function<void()> done = {});

    // Shows an open panel modally and gives the chosen path; the hub sets the real one, tests their own.
    std::function<std::optional<QString>(const OpenPanelRequest&)> runOpenPanel;

private:
    void saveProjects();
    // Running by the last sync, or its launched server still runs.
    bool isProjectActive(const Project& project) const;
    const Project* findProject(const QUuid& id) const;
    Project* findProject(const QUuid& id);
    // Whether the next scan matters even if it finds what the last one did (a settled project
    // message it would clear, projects the last sync did not see); the scan hears it.
    bool waitsForScan() const;
    void followScanWaiters();
    struct KillAllRun;
    void continueKillAll(const std::shared_ptr<KillAllRun>& run);
    void finishRestart(const QUuid& id);
    void reportEditorFailure(const QUuid& id, const LaunchFailure& failure);

    Services m_services;
    const VaneSettings& m_settings;
    const QString m_projectsFile;
    const bool m_isDevelopmentPreview;
    std::unique_ptr<ProjectStore> m_store;
    QList<Project> m_projects;
    // What the last status sync saw and gave, so a scan that changed nothing costs no disk look.
    struct Sync {
        QList<ActivePortProcess> listeners;
        QList<Project> projects;
        QList<QUuid> runningByFolder;
    };
    std::optional<Sync> m_lastSync;
    std::optional<QUuid> m_focusedProjectID;
    QSet<QUuid> m_restartingProjects;
    std::optional<LocalizedText> m_storeNotice;
};
