#pragma once

#include "core/ActivePortProcess.h"
#include "core/LocalizedText.h"
#include "core/Project.h"
#include "core/ProjectTaskCommands.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

// Where a project's server stands now, as the project views draw it.
struct ProjectServerState {
    bool busy = false;         // a start, stop or restart is under way
    bool failed = false;       // the last message is an error
    bool accessIssue = false;  // the folder could not be opened
    bool launched = false;     // the program holds a server it launched for it
    std::optional<QString> message;
};

// What the project views read of the registered projects and the unclaimed listeners, and the
// few requests they make besides the project actions. Main thread; changed() after every change.
class ProjectBoard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Project>& projects() const = 0;
    virtual std::optional<QUuid> focusedProjectID() const = 0;
    virtual void setFocusedProjectID(std::optional<QUuid> id) = 0;
    virtual ProjectServerState serverState(const QUuid& id) const = 0;
    // Listeners in no project's folder and on no running project's port.
    virtual QList<ActivePortProcess> unassignedDevProcesses() const = 0;
    virtual int activeDevServersCount() const = 0;
    virtual bool isListenerBusy(qint32 pid) const = 0;
    virtual std::optional<QString> listenerMessage(qint32 pid) const = 0;
    virtual std::optional<QString> scanError() const = 0;
    // A one-time word about the stored list (kept aside because it could not be read). Taking it
    // clears it: the page that shows it first is the only one, and keeps both wordings to follow
    // a language switch.
    virtual std::optional<LocalizedText> takeStoreNoticeText() { return std::nullopt; }
    std::optional<QString> takeStoreNotice() { return currentText(takeStoreNoticeText()); }
    // Why the last save of the list did not reach the disk (the change lives only until the
    // program quits); none once a save succeeds.
    std::optional<LocalizedText> saveNoticeText() const { return m_saveNotice; }

    virtual void scanNow() = 0;
    virtual void stopListener(const ActivePortProcess& listener) = 0;
    virtual void saveProjectCommands(const QUuid& id, const QString& serverCommand,
                                     const ProjectTaskCommands& tasks) = 0;
    virtual void chooseProjectEditor(const QUuid& id) = 0;
    // Makes the application (a desktop entry file or a program) the project's editor.
    virtual void setProjectEditor(const QUuid& id, const QString& application) = 0;
    virtual void openInTerminal(const QString& path) = 0;
    // Opens the developer page of the preferences window.
    virtual void openDeveloperSettings() = 0;

signals:
    void changed();

protected:
    // Set by the board that saves the list, when a save fails or succeeds again.
    std::optional<LocalizedText> m_saveNotice;
};
