// Quitting through the application delegate: held while tasks run, let go when they stop, called
// off with an alert when they do not; reopen requests.
#include "app/VaneAppDelegate.h"
#include "preferences/PreferencesTab.h"
#include "support/FakeDevelopmentWindowController.h"
#include "support/FakeProjectTaskRunner.h"
#include "support/ForeignWords.h"
#include "support/HubTest.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <gtest/gtest.h>

namespace {

struct Quitting {
    ScopedLanguage english{"en"};
    FakeProjectTaskRunner runner;
    FakeDevelopmentWindowController developmentWindow;
    VaneAppDelegate delegate{runner, &developmentWindow};
    QStringList events;
    QStringList alerts;

    Quitting() {
        delegate.onWillTerminate = [this] { events << "willTerminate"; };
        delegate.showAlert = [this](const QString& message, const QString& information) {
            alerts << message << information;
        };
        delegate.install();
    }
    // Runs the application's loop: `steps` run one after the other, each once the loop has handled
    // everything queued before it. Returns when the application quits.
    void runLoop(QList<std::function<void()>> steps) {
        // Owned here alone: a step still queued when the loop ends finds it gone and does nothing.
        auto next = std::make_shared<std::function<void()>>();
        const std::weak_ptr<std::function<void()>> weak = next;
        const auto runNext = [weak] {
            if (const auto step = weak.lock()) (*step)();
        };
        *next = [steps, runNext, index = 0]() mutable {
            if (index >= steps.size()) return;
            steps[index++]();
            QTimer::singleShot(0, runNext);
        };
        QTimer::singleShot(0, runNext);
        QCoreApplication::exec();
        events << "exec returned";
    }
};

}  // namespace

TEST(AppDelegate, QuitsAtOnceWithoutActiveTasks) {
    Quitting q;
    q.runLoop({[] { QCoreApplication::quit(); }});
    EXPECT_EQ(q.events, (QStringList{"willTerminate", "exec returned"}));
    EXPECT_TRUE(q.runner.log.calls().isEmpty());  // no shutdown needed
    EXPECT_TRUE(q.alerts.isEmpty());
}

TEST(AppDelegate, HoldsTheQuitUntilTheTasksHaveStopped) {
    Quitting q;
    const QUuid project = QUuid::createUuid();
    q.runner.setBusy(project, true);
    q.runner.holdShutdown = true;
    q.runLoop({
        [] { QCoreApplication::quit(); },  // the tray's Quit, or SIGTERM
        [&] {
            EXPECT_TRUE(q.delegate.finishingTasks());
            EXPECT_EQ(q.runner.log.calls(), QStringList{"shutdown()"});
            QCoreApplication::quit();  // a second request starts nothing new
        },
        [&] {
            EXPECT_EQ(q.runner.log.calls(), QStringList{"shutdown()"});
            EXPECT_TRUE(q.events.isEmpty());
            q.runner.setBusy(project, false);
            q.runner.finishShutdown(true);
        },
    });
    EXPECT_EQ(q.events, (QStringList{"willTerminate", "exec returned"}));
    EXPECT_FALSE(q.delegate.finishingTasks());
    EXPECT_TRUE(q.alerts.isEmpty());
}

TEST(AppDelegate, StaysOpenWithAnAlertWhenTasksDoNotStopAndTriesAgainLater) {
    Quitting q;
    q.runner.setBusy(QUuid::createUuid(), true);
    q.runner.shutdownResult = false;
    q.runLoop({
        [] { QCoreApplication::quit(); },
        [] {},
        [&] {
            EXPECT_EQ(
                q.alerts,
                (QStringList{"Not all tasks have finished",
                             "Application remains open. Check tasks in Settings -> Localhost and try quitting "
                             "again. Servers started from the panel (Localhost) keep running after quitting too."}));
            EXPECT_FALSE(q.delegate.finishingTasks());
            EXPECT_TRUE(q.events.isEmpty());  // still running
            q.runner.shutdownResult = true;
            QCoreApplication::quit();  // a later quit tries again
        },
    });
    EXPECT_EQ(q.runner.log.calls(), (QStringList{"shutdown()", "shutdown()"}));
    EXPECT_EQ(q.events, (QStringList{"willTerminate", "exec returned"}));
}

// A window that stays open does not call the quit off: a message box without an escape button
// refuses to close, and Qt's own quit would give up on its account.
TEST(AppDelegate, AWindowThatRefusesToCloseDoesNotHoldTheQuit) {
    Quitting q;
    QMessageBox box;
    box.addButton(QStringLiteral("A"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("B"), QMessageBox::AcceptRole);
    box.show();
    for (const bool signalled : {false, true}) {
        q.events.clear();
        q.runLoop({
            [&] {
                if (signalled) q.delegate.requestQuit();  // a termination signal
                else QCoreApplication::quit();            // the panel's Quit
            },
            [&] {
                q.events << "still running";
                QCoreApplication::exit(1);
            },
        });
        EXPECT_EQ(q.events, (QStringList{"willTerminate", "exec returned"})) << signalled;
    }
}

// The alert sends the user to the page that lists running tasks, by the title that page has, and
// says what a quit leaves running, in each language.
TEST(AppDelegate, TheAlertNamesThePageOfTheTasksByItsTitle) {
    for (const char* language : {"pl", "en"}) {
        ScopedLanguage shown(language);
        const bool polish = QString(language) == "pl";
        FakeProjectTaskRunner runner;
        VaneAppDelegate delegate{runner, nullptr};
        QString information;
        delegate.showAlert = [&](const QString&, const QString& text) { information = text; };
        runner.setBusy(QUuid::createUuid(), true);
        runner.shutdownResult = false;
        delegate.applicationShouldTerminate();
        ASSERT_TRUE(waitUntil([&] { return !information.isEmpty(); })) << language;
        const QRegularExpression named(polish ? QStringLiteral("w Ustawieniach -> (\\S+) ")
                                              : QStringLiteral("in Settings -> (\\S+) "));
        const QRegularExpressionMatch page = named.match(information);
        ASSERT_TRUE(page.hasMatch()) << information.toStdString();
        EXPECT_EQ(page.captured(1), preferencesTabTitle(PreferencesTab::developer, polish)) << language;
        EXPECT_EQ(ForeignWords::foreignIn(information, polish) + ForeignWords::untrueIn(information), QStringList())
            << language;
        EXPECT_TRUE(information.contains(polish ? QString::fromUtf8("działają dalej") : QString("keep running")))
            << information.toStdString();
    }
}

class AppDelegateReopen : public HubTest {};

TEST_F(AppDelegateReopen, OpensThePreferencesOnTheLastTabOnlyInDevelopmentPreview) {
    AppState& state = makeHub(true);
    FakeProjectTaskRunner runner;
    FakeDevelopmentWindowController developmentWindow;
    VaneAppDelegate delegate(runner, &developmentWindow);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));  // no hub: nothing done
    EXPECT_EQ(state.preferencesWindow(), nullptr);

    developmentWindow.setState(state.panelModel());
    state.setSelectedPreferencesTab(PreferencesTab::displays);
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));
    ASSERT_NE(state.preferencesWindow(), nullptr);
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::displays);
}

TEST_F(AppDelegateReopen, ASecondLaunchGoesThroughTheReopenQuestion) {
    AppState& state = makeHub();
    std::optional<bool> asked;
    bool handleHere = false;
    state.shouldHandleReopen = [&](bool visible) {
        asked = visible;
        return !handleHere;
    };
    const QVariantMap secondLaunch{{"tab", "Window Switcher"}, {AppState::kReopenKey, true}};
    handleHere = true;
    distributed.deliver("tolvane.openPreferences", secondLaunch);
    drainEvents();
    EXPECT_EQ(asked, false);
    EXPECT_EQ(state.preferencesWindow(), nullptr);  // answered by the delegate

    handleHere = false;
    distributed.deliver("tolvane.openPreferences", secondLaunch);
    drainEvents();
    ASSERT_NE(state.preferencesWindow(), nullptr);
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::windowSwitcher);

    // A request from a shell is not a reopen.
    asked.reset();
    distributed.deliver("tolvane.openPreferences", {{"tab", "Displays"}});
    drainEvents();
    EXPECT_FALSE(asked.has_value());
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::displays);
}
