/*
 * Carries project actions from the page to the hub. Most calls go to AppState as they are;
 * hasLaunchedProject() asks its process manager instead, and addProject() converts its argument
 * first.
 */
#include "app/HubProjectActions.h"

#include "app/AppState.h"
#include "servers/ProcessManager.h"

bool HubProjectActions::hasLaunchedProject(const QUuid& id) const {
    return m_state->processManager()->hasLaunchedProject(id);
}
void HubProjectActions::toggleProject(const QUuid& id) { m_state->toggleProject(id); }
void HubProjectActions::restartProject(const QUuid& id) { m_state->restartProject(id); }
void HubProjectActions::openProjectEditor(const QUuid& id) { m_state->openProjectEditor(id); }
void HubProjectActions::reauthorizeProjectFolder(const QUuid& id) { m_state->reauthorizeProjectFolder(id); }
void HubProjectActions::chooseAndAddProject() { m_state->chooseAndAddProject(); }
void HubProjectActions::addProject(const QUrl& folder) { m_state->addProject(folder.toLocalFile()); }
void HubProjectActions::openInBrowser(const QUrl& url) { m_state->openInBrowser(url); }
void HubProjectActions::showInFileManager(const QString& folder) { m_state->openInFinder(folder); }
