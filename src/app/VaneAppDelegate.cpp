/*
 * Turns a quit into an immediate exit or a held one. A Quit event is swallowed by the filter and
 * handed to requestQuit(), which ends the event loop at once while no project task is active and
 * otherwise has the runner shut down, its answer arriving in reply(). m_finishingTasks covers the
 * time between the two, and m_quitAllowed stays set once a quit has been granted. install() needs
 * the application object to exist, since the filter and the aboutToQuit connection both hang on
 * it.
 */
#include "app/VaneAppDelegate.h"

#include "tray/StatusPanelModel.h"

#include "app/AppState.h"
#include "core/Localization.h"
#include "tray/DevelopmentWindowController.h"
#include "projects/ProjectTaskRunner.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

namespace {

void showUnfinishedAlert(const QString& message, const QString& information) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolvane"), QString(), QMessageBox::Ok);
    PlainText::setTexts(*alert, message, information);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Shown without exec(), so reply() returns to the runner at once; the box therefore lives on
    // the heap and deletes itself when closed.
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
    alert->raise();
    alert->activateWindow();
}

}  // namespace

VaneAppDelegate::VaneAppDelegate(ProjectTaskRunner& runner, DevelopmentWindowController* developmentWindow,
                                 QObject* parent)
    : QObject(parent), m_runner(runner), m_developmentWindow(developmentWindow) {
    showAlert = showUnfinishedAlert;
    // Not quit(): Qt would first close every window and call the quit off when one stays open.
    terminate = [] { QCoreApplication::exit(0); };
}

VaneAppDelegate::~VaneAppDelegate() {
    if (m_installed && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void VaneAppDelegate::install() {
    QCoreApplication* app = QCoreApplication::instance();
    // A second connection to aboutToQuit would run onWillTerminate twice.
    if (!app || m_installed) return;
    m_installed = true;
    app->installEventFilter(this);
    connect(app, &QCoreApplication::aboutToQuit, this, &VaneAppDelegate::applicationWillTerminate);
}

bool VaneAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
    // Decided here alone: a window left open (a message box without an escape button) would
    // otherwise call off a quit the user asked for.
    event->ignore();
    requestQuit();
    return true;
}

void VaneAppDelegate::requestQuit() {
    // Once granted, a repeated request skips the task check and just ends the loop again.
    if (m_quitAllowed || applicationShouldTerminate() == TerminateReply::now) {
        m_quitAllowed = true;
        if (terminate) terminate();
    }
    // Otherwise held: the pending shutdown decides.
}

VaneAppDelegate::TerminateReply VaneAppDelegate::applicationShouldTerminate() {
    // A second request during the shutdown is held too, without starting another one.
    if (m_finishingTasks) return TerminateReply::later;
    if (!m_runner.hasActiveTasks()) return TerminateReply::now;
    m_finishingTasks = true;
    QPointer<VaneAppDelegate> self(this);
    // The shutdown may answer at once; the reply then still comes after this one.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // The runner may answer after the delegate is gone, hence the guarded pointer in the
            // callback as well.
            self->m_runner.shutdown([self](bool stopped) {
                if (self) self->reply(stopped);
            });
        },
        Qt::QueuedConnection);
    return TerminateReply::later;
}

void VaneAppDelegate::reply(bool stopped) {
    // Cleared whatever the answer: after a failed stop the next request must start a new shutdown
    // instead of being held for good.
    m_finishingTasks = false;
    if (stopped) {
        m_quitAllowed = true;
        if (terminate) terminate();
        return;
    }
    if (showAlert)
        showAlert(
            locDirect(QString::fromUtf8("Nie zakończono wszystkich zadań"), "Not all tasks have finished"),
            locDirect(QString::fromUtf8("Aplikacja pozostaje otwarta. Sprawdź zadania w Ustawieniach -> Localhost i "
                                        "ponów zamknięcie. Serwery uruchomione z panelu (Localhost) działają "
                                        "dalej także po zamknięciu aplikacji."),
                      "Application remains open. Check tasks in Settings -> Localhost and try quitting again. "
                      "Servers started from the panel (Localhost) keep running after quitting too."));
}

void VaneAppDelegate::applicationWillTerminate() {
    if (onWillTerminate) onWillTerminate();
}

bool VaneAppDelegate::applicationShouldHandleReopen(bool) {
    // Without a window or its model the answer is true and nothing is shown; run() hands the
    // window a model only in its development branch.
    StatusPanelModel* state = m_developmentWindow ? m_developmentWindow->state() : nullptr;
    if (!state) return true;
    state->showPreferencesWindow(state->selectedPreferencesTab());
    return false;
}
