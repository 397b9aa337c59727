#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

// What the localhost page asks of the project servers: start, stop, restart and the project
// actions. The hub answers once the project servers are in; until then DefaultProjectActions
// opens addresses and folders and does nothing else.
class ProjectActions {
public:
    virtual ~ProjectActions() = default;
    // True while the program holds a still-running server it launched for the project.
    virtual bool hasLaunchedProject(const QUuid& id) const = 0;
    // Stops an active project, starts an inactive one; ignored while it is busy or restarting.
    virtual void toggleProject(const QUuid& id) = 0;
    virtual void restartProject(const QUuid& id) = 0;
    virtual void openProjectEditor(const QUuid& id) = 0;
    virtual void reauthorizeProjectFolder(const QUuid& id) = 0;
    // The next launch reads the user's shell environment afresh (a file its start-up files
    // source changed). Never waits. Every launch reads the one shared environment, so the hub
    // keeps this answer.
    virtual void reloadShellEnvironment();
    virtual void chooseAndAddProject() = 0;
    virtual void addProject(const QUrl& folder) = 0;
    virtual void openInBrowser(const QUrl& url) = 0;
    // Opens a file manager on the folder.
    virtual void showInFileManager(const QString& folder) = 0;
};

class DefaultProjectActions : public ProjectActions {
public:
    bool hasLaunchedProject(const QUuid&) const override { return false; }
    void toggleProject(const QUuid&) override {}
    void restartProject(const QUuid&) override {}
    void openProjectEditor(const QUuid&) override {}
    void reauthorizeProjectFolder(const QUuid&) override {}
    void chooseAndAddProject() override {}
    void addProject(const QUrl&) override {}
    void openInBrowser(const QUrl& url) override;
    void showInFileManager(const QString& folder) override;
};
