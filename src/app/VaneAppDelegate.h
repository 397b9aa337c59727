#pragma once

#include <QObject>
#include <functional>

class DevelopmentWindowController;
class ProjectTaskRunner;

// The one road out of the program. Every quit request (the tray's Quit, SIGTERM and SIGINT, the
// session ending: all reach the application as a quit event) passes here first; while project
// tasks run, the quit waits until the task runner has stopped them, and is called off with an
// alert when they do not stop. Also answers reopen requests (a second launch). Main thread only.
class VaneAppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { now, later };

    VaneAppDelegate(ProjectTaskRunner& runner, DevelopmentWindowController* developmentWindow,
                    QObject* parent = nullptr);
    ~VaneAppDelegate() override;

    // Watches the application's quit events and its end.
    void install();
    // A quit asked for outside a quit event (a termination signal): ends the program now, or once
    // the project tasks have stopped. No window can call it off.
    void requestQuit();

    // Whether a quit may go ahead now; `later` holds it until the runs have stopped.
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // False when the request was handled here (the preferences window was brought up).
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    bool finishingTasks() const { return m_finishingTasks; }

    // Removes the tray item; set by the entry.
    std::function<void()> onWillTerminate;
    // Tells the user that the quit was called off; tests replace it.
    std::function<void(const QString& message, const QString& information)> showAlert;
    // Ends the program once the held quit may go ahead; tests replace it.
    std::function<void()> terminate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reply(bool terminate);

    ProjectTaskRunner& m_runner;
    DevelopmentWindowController* m_developmentWindow;
    bool m_finishingTasks = false;
    bool m_quitAllowed = false;
    bool m_installed = false;
};
