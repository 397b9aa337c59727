/*
 * Lets code written against ProjectActions reach the hub without including AppState's header. The
 * object holds one pointer and no state of its own.
 */
#pragma once

#include "servers/ProjectActions.h"

class AppState;

// The localhost page's project actions, answered by the hub.
class HubProjectActions : public ProjectActions {
public:
    explicit HubProjectActions(AppState* state) : m_state(state) {}
    AppState* state() const { return m_state; }

    bool hasLaunchedProject(const QUuid& id) const override;
    void toggleProject(const QUuid& id) override;
    void restartProject(const QUuid& id) override;
    void openProjectEditor(const QUuid& id) override;
    void reauthorizeProjectFolder(const QUuid& id) override;
    void chooseAndAddProject() override;
    void addProject(const QUrl& folder) override;
    void openInBrowser(const QUrl& url) override;
    void showInFileManager(const QString& folder) override;

private:
    // Not owned. Each action dereferences it unchecked, so it must be non-null and outlive this
    // object.
    AppState* m_state;
};
