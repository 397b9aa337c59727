// The project workspace page driven with QTest over a hub on fakes and the real task runner on a
// fake process table.
#include "preferences/views/LiquidGlassPreferences.h"
#include "preferences/views/PreferencesView.h"
#include "projects/LocalProjectTaskRunner.h"
#include "projects/views/ProjectCommandsEditor.h"
#include "projects/views/ProjectTaskLogView.h"
#include "projects/views/ProjectTaskLook.h"
#include "projects/views/ProjectWorkspaceView.h"
#include "support/FakeApplicationDirectory.h"
#include "support/HubTest.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

namespace {

// Fixture that puts a workspace page over the hub's projects and a task runner whose launches go
// to the fake launcher in factory. A test usually calls add(), then page(), then looks widgets up
// by object name inside the view's content. A redraw replaces that content, so a widget pointer is
// good only until the next redraw, and the lookups drain pending events first to find the current
// widgets.
class WorkspacePage : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        makeHub();
        // The expected texts are English, and the language belongs to a shared manager: a test
        // that ends in Polish would otherwise leave it to the next one in the same process.
        LocalizationManager::shared().setLanguage(AppLanguage::English);
    }
    void TearDown() override {
        // The view holds a raw pointer to the runner, so it goes first; both use the hub or the
        // factory, so they go before the base class takes those down.
        view.reset();
        runner.reset();
        HubTest::TearDown();
    }
    // Appends to the hub's list instead of replacing it, so several calls give several projects in
    // call order. Passing std::nullopt gives a project without task commands. The returned copy
    // carries the id that tests compare with.
    Project add(const QString& name, std::optional<ProjectTaskCommands> commands = ProjectTaskCommands{"make", "make test", "make lint"}) {
        Project p = projectAt(home.home() + "/" + name);
        p.taskCommands = commands;
        QList<Project> projects = hub->features().projects.hub->projects();
        projects << p;
        hub->features().projects.hub->setProjects(projects);
        return p;
    }
    // Call it once per test: a second call would replace the runner while the earlier view still
    // points at it. Projects may be added before or after, since the page follows the hub.
    ProjectWorkspaceView& page() {
        runner = std::make_unique<LocalProjectTaskRunner>(
            std::make_shared<ServerControl>(factory.processRunner, Tools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}}),
            LocalProjectTaskRunner::gated(factory.projectLauncher.launcher()), std::chrono::steady_clock::now);
        view = std::make_unique<ProjectWorkspaceView>(hub->features().projects.hub, hub->features().projects.hub, runner.get());
        view->resize(760, 900);
        view->show();
        return *view;
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        // The page redraws from the event loop, so without draining first a lookup would see the
        // widgets from before the last change.
        drainEvents();
        return view->content()->findChild<T*>(name);
    }
    template <typename T = QWidget>
    QList<T*> all(const QString& name) {
        drainEvents();
        return view->content()->findChildren<T*>(name);
    }
    QString text(const QString& name, QWidget* inside = nullptr) {
        drainEvents();
        QLabel* label = (inside ? inside : view->content())->findChild<QLabel*>(name);
        return label ? label->text() : QString("<none>");
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    void click(QPushButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The process of the latest launch. The list must not be empty, so wait for the run to be
    // running before asking.
    qint32 lastPid() { return factory.projectLauncher.servers.last()->pid(); }
    // Looks at the newest run only. start() puts its run at the front before it returns, so an
    // older run that already has the wanted phase cannot satisfy the wait.
    bool runIs(ProjectTaskPhase phase) {
        return waitUntil([&] { return !runner->runs().isEmpty() && runner->runs().first().phase == phase; });
    }

    std::unique_ptr<LocalProjectTaskRunner> runner;
    std::unique_ptr<ProjectWorkspaceView> view;
};

}  // namespace

TEST_F(WorkspacePage, AnEmptyListShowsOnlyTheInvitationUntilAProjectArrives) {
    page();
    EXPECT_EQ(text("emptyState"), "Add a project to configure server and build/test/lint tasks.");
    EXPECT_EQ(find("projectPicker"), nullptr);
    EXPECT_EQ(find("footer"), nullptr);
    // The project comes after the page is on screen, so the picker can only appear through a
    // redraw caused by the hub's change.
    const Project p = add("shop");
    EXPECT_EQ(find("emptyState"), nullptr);
    ASSERT_NE(find<QComboBox>("projectPicker"), nullptr);
    EXPECT_EQ(find<QComboBox>("projectPicker")->currentText(), "shop");
}

TEST_F(WorkspacePage, RunsATaskAndShowsItsRowFromRunningToSucceeded) {
    const Project p = add("shop");
    factory.projectLauncher.output = "built in 3 steps\n";
    page();
    click(find<QPushButton>("runButton.build"));
    ASSERT_TRUE(runIs(ProjectTaskPhase::running));
    QWidget* row = find("taskRow.build");
    EXPECT_EQ(text("taskResult", row), QString::fromUtf8("Running · Waiting for result"));
    for (const char* kind : {"runButton.build", "runButton.test", "runButton.lint"})
        EXPECT_FALSE(find<QPushButton>(kind)->isEnabled()) << kind;  // one task per project
    ASSERT_EQ(all("resultRow").size(), 1);
    EXPECT_EQ(text("resultLabel"), QString::fromUtf8("Build · Running"));
    EXPECT_NE(find<QPushButton>("cancelButton"), nullptr);

    // The fake process lives until it is told to exit, which is why the running state above can be
    // checked without a race. Code 0 makes the run succeed; the log test below ends with 3 and
    // fails.
    factory.projectLauncher.exit(lastPid(), 0);
    ASSERT_TRUE(runIs(ProjectTaskPhase::succeeded));
    // Looked up again because the change of phase has redrawn the page and the earlier row belongs
    // to the old content.
    row = find("taskRow.build");
    const QString result = text("taskResult", row);
    EXPECT_TRUE(result.startsWith(QString::fromUtf8("Succeeded · "))) << result.toStdString();
    EXPECT_TRUE(result.endsWith(" s")) << result.toStdString();  // the duration
    // The expected colour is worked out from the view's own palette, so the check holds under a
    // light or a dark theme.
    EXPECT_EQ(row->findChild<QLabel*>("taskResult")->palette().color(QPalette::WindowText),
              ProjectTaskLook::phaseColour(ProjectTaskPhase::succeeded, view->palette()));
    // find() without a type returns a plain QWidget, so the text is read through the Qt property.
    EXPECT_TRUE(find("resultFacts")->property("text").toString().endsWith("Exit code: 0"));
    EXPECT_EQ(find<QPushButton>("cancelButton"), nullptr);
    EXPECT_TRUE(find<QPushButton>("runButton.test")->isEnabled());
}

TEST_F(WorkspacePage, TheLogSheetShowsAndCopiesTheOutput) {
    add("shop");
    factory.projectLauncher.output = "line one\n<b>not markup</b>\n";
    page();
    click(find<QPushButton>("runButton.test"));
    ASSERT_TRUE(runIs(ProjectTaskPhase::running));
    click(find<QPushButton>("logButton"));
    ProjectTaskLogView* log = view->logView();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->title(), QString::fromUtf8("shop · Tests"));
    // The final line break is dropped, while the tags come through as literal characters.
    EXPECT_EQ(log->shownOutput(), "line one\n<b>not markup</b>");
    EXPECT_TRUE(log->cancelButton()->isVisible());

    factory.projectLauncher.exit(lastPid(), 3);
    ASSERT_TRUE(runIs(ProjectTaskPhase::failed));
    // The sheet stays open across the end of the run; its summary and buttons are updated in
    // place, so the same log pointer is still used here.
    drainEvents();
    EXPECT_EQ(log->summaryLabel()->text(), QString::fromUtf8("Failed · Exit code: 3"));
    EXPECT_FALSE(log->cancelButton()->isVisible());
    EXPECT_FALSE(log->streamNote()->isVisible());

    // A known text goes in first, so that a copy button that does nothing cannot pass on what the
    // clipboard held before.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(log->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log->shownOutput());

    QTest::keyClick(log, Qt::Key_Escape);
    drainEvents();
    // Closing takes effect once events are handled, and logView() is then null; log must not be
    // used after this.
    EXPECT_EQ(view->logView(), nullptr);
}

TEST_F(WorkspacePage, TheLogSheetReadsTheOutputOnlyWhenOpenedThePhaseChangesOrRefreshIsPressed) {
    add("shop");
    page();
    click(find<QPushButton>("runButton.lint"));
    ASSERT_TRUE(runIs(ProjectTaskPhase::running));
    click(find<QPushButton>("logButton"));
    ProjectTaskLogView* log = view->logView();
    // The launcher was given no output, so the sheet shows a placeholder, and there is nothing to
    // copy.
    EXPECT_EQ(log->shownOutput(), "No command output.");
    EXPECT_FALSE(log->copyButton()->isEnabled());
    // The text is added straight to the process's tail, without a change of phase. The redraw that
    // follows must leave the sheet as it is, and only the refresh button brings "watching" in.
    factory.projectLauncher.servers.last()->tail()->append("watching");
    runner->changed();  // a redraw that is not a phase change
    drainEvents();
    EXPECT_EQ(log->shownOutput(), "No command output.");
    QTest::mouseClick(log->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(log->shownOutput(), "watching");
    // The button is checked right after the click with no events handled between; after a drain
    // the stop could be through and the button hidden instead of disabled.
    QTest::mouseClick(log->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(log->cancelButton()->isEnabled());  // cancelling
    ASSERT_TRUE(runIs(ProjectTaskPhase::cancelled));
    drainEvents();
    EXPECT_FALSE(log->cancelButton()->isVisible());
}

TEST_F(WorkspacePage, CancelFromTheResultsRow) {
    add("shop");
    page();
    click(find<QPushButton>("runButton.lint"));
    ASSERT_TRUE(runIs(ProjectTaskPhase::running));
    click(find<QPushButton>("cancelButton"));
    drainEvents();
    // The stop and the exit may already be through; a cancelling row shows its button disabled.
    // The row and the phase are read together, without another turn of the event loop, in which
    // the stop could end and the row go.
    QPushButton* cancelling = view->content()->findChild<QPushButton*>("cancelButton");
    if (runner->runs().first().phase == ProjectTaskPhase::cancelling) {
        ASSERT_NE(cancelling, nullptr);
        EXPECT_FALSE(cancelling->isEnabled());
    }
    // However the race above went, the end must be the same: the run is cancelled, its cancel
    // button is gone and the result row stays.
    ASSERT_TRUE(runIs(ProjectTaskPhase::cancelled));
    EXPECT_EQ(find<QPushButton>("cancelButton"), nullptr);
    EXPECT_EQ(text("resultLabel"), QString::fromUtf8("Lint · Cancelled"));
}

TEST_F(WorkspacePage, TheCommandsEditorStoresNormalisedCommandsInTheProjectsFile) {
    // Without any commands the run buttons are disabled. A command that is present but blank
    // behaves differently, as the test of the runner's notice shows.
    const Project p = add("shop", std::nullopt);
    page();
    for (const char* kind : {"runButton.build", "runButton.test", "runButton.lint"})
        EXPECT_FALSE(find<QPushButton>(kind)->isEnabled());
    EXPECT_EQ(text("taskCommand", find("taskRow.test")), QString::fromUtf8("No command - select 'Commands…'"));
    click(find<QPushButton>("commandsButton"));
    ProjectCommandsEditor* editor = view->commandsEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->serverField()->toPlainText(), "npm run dev");  // the detected command

    // The field starts with the detected command, so it is emptied before blanks are typed;
    // otherwise they would only be added to "npm run dev".
    editor->serverField()->clear();
    QTest::keyClicks(editor->serverField(), "  ");
    QTest::keyClicks(editor->taskField(ProjectTaskKind::build), "   ");
    QTest::keyClicks(editor->taskField(ProjectTaskKind::test), " npm test ");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(view->commandsEditor(), nullptr);  // closed by the save

    QFile file(projectsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).array().first().toObject();
    // Blank commands are left out, but others are not trimmed: "   " for build leaves no key,
    // while " npm test " is stored with its spaces. The blank server command likewise leaves no
    // customCommand.
    EXPECT_EQ(stored.value("taskCommands").toObject(), (QJsonObject{{"test", " npm test "}}));
    EXPECT_FALSE(stored.contains("customCommand"));
    EXPECT_TRUE(find<QPushButton>("runButton.test")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("runButton.build")->isEnabled());

    // Cancel stores nothing.
    click(find<QPushButton>("commandsButton"));
    editor = view->commandsEditor();
    QTest::keyClicks(editor->serverField(), " --port 1");
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(hub->features().projects.hub->projects().first().customCommand, std::nullopt);
}

TEST_F(WorkspacePage, FollowsThePickerAndTheFocusedProject) {
    const Project a = add("alpha"), b = add("beta"), c = add("gamma");
    page();
    QComboBox* picker = find<QComboBox>("projectPicker");
    EXPECT_EQ(picker->currentText(), "alpha");
    // Raises the signal of a choice made by the user; setCurrentIndex() would change the box
    // without emitting activated(). Index 2 is gamma, the third project added.
    picker->activated(2);
    EXPECT_EQ(view->selectedID(), c.id);
    EXPECT_EQ(hub->features().projects.hub->focusedProjectID(), c.id);
    EXPECT_EQ(find<QComboBox>("projectPicker")->currentText(), "gamma");

    hub->features().projects.hub->setFocusedProjectID(b.id);
    EXPECT_EQ(find<QComboBox>("projectPicker")->currentText(), "beta");
    // With no project in focus the page falls back to the first in the list, and it does the same
    // below when the focused project is removed.
    hub->features().projects.hub->setFocusedProjectID(std::nullopt);
    EXPECT_EQ(find<QComboBox>("projectPicker")->currentText(), "alpha");

    hub->features().projects.hub->setFocusedProjectID(c.id);
    hub->features().projects.hub->setProjects({a, b});  // the shown project removed
    EXPECT_EQ(find<QComboBox>("projectPicker")->currentText(), "alpha");
}

TEST_F(WorkspacePage, ListsTheTwelveNewestRunsOfTheShownProjectOnly) {
    const Project p = add("shop"), other = add("other");
    page();
    // Each launch now ends at once with code 1, so a run fails without a call to exit().
    factory.projectLauncher.exitAtOnce = 1;
    runner->start(other, ProjectTaskKind::build);
    ASSERT_TRUE(runIs(ProjectTaskPhase::failed));
    for (int i = 0; i < 13; ++i) {
        runner->start(p, ProjectTaskKind::test);
        // The wait is needed in every round: a project runs one task at a time, so the next start
        // would be refused while this run is active.
        ASSERT_TRUE(runIs(ProjectTaskPhase::failed));
    }
    // There are 14 runs in all, one of another project and 13 of this one. The page draws the
    // newest 12 with 11 dividers between them, while history() still holds all 13 of the shown
    // project.
    EXPECT_EQ(all("resultRow").size(), 12);
    EXPECT_EQ(all("divider").size(), 11);
    EXPECT_EQ(all("resultRow").first()->property("runID").toUuid(), runner->runs().first().id);
    EXPECT_EQ(view->history().size(), 13);
}

TEST_F(WorkspacePage, ARunWhoseFolderWasUnreadableOffersToChooseItAgain) {
    const Project p = add("shop");
    factory.projectLauncher.failure = "Could not open folder " + p.path + ": Permission denied.";
    factory.projectLauncher.failureKind = ProjectCommandLauncher::Failure::folderUnreadable;
    page();
    std::optional<OpenPanelRequest> asked;
    // Stands in for the folder dialog: it records the request and answers as if the user had
    // cancelled, so the project's path stays as it was.
    hub->features().projects.hub->runOpenPanel = [&](const OpenPanelRequest& r) -> std::optional<QString> {
        asked = r;
        return std::nullopt;
    };
    click(find<QPushButton>("runButton.build"));
    ASSERT_TRUE(runIs(ProjectTaskPhase::failed));
    EXPECT_TRUE(text("resultNote").startsWith("Unable to read project folder.")) << text("resultNote").toStdString();
    // The command never started, so the failed run has no exit code to show, unlike one that ran
    // and returned non-zero.
    EXPECT_EQ(text("taskResult", find("taskRow.build")), QString::fromUtf8("Failed · No command exit code"));
    // Worded when shown: the switch words the same run again.
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_TRUE(text("resultNote").startsWith(QString::fromUtf8("Nie można odczytać folderu projektu.")))
        << text("resultNote").toStdString();
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    click(find<QPushButton>("chooseFolderAgain"));
    EXPECT_TRUE(asked.has_value());
}

TEST_F(WorkspacePage, TheEditorChoiceListsTheInstalledEditorsAndAGoneOneAsNotInstalled) {
    QTemporaryDir entries;
    // Creates an empty file so that the entry's path exists on disk; gone-editor.desktop gets none
    // and therefore counts as not installed.
    auto installedEntry = [&](const QString& file) {
        QFile f(entries.filePath(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    };
    FakeApplicationDirectory applications;
    applications.installed = {
        {"code.desktop", "Visual Studio Code", installedEntry("code.desktop"), {"Development", "IDE"}, false},
        {"firefox-esr.desktop", "Firefox ESR", installedEntry("firefox-esr.desktop"), {"WebBrowser"}, false},
        {"org.gnome.TextEditor.desktop", "Text Editor", installedEntry("org.gnome.TextEditor.desktop"),
         {"Utility", "TextEditor"}, false},
    };
    Project p = add("shop");
    p.editorApplicationPath = entries.filePath("gone-editor.desktop");  // removed since it was picked
    hub->features().projects.hub->setProjects({p});
    page().setApplications(&applications);
    // The pool is emptied before the events are drained, so that whatever a worker thread posts
    // back is already queued when the page is looked at.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();

    auto* more = find<QToolButton>("moreButton");
    ASSERT_NE(more, nullptr);
    auto* editors = more->menu()->findChild<QMenu*>("editorChoices");
    ASSERT_NE(editors, nullptr);
    QStringList shown;
    for (QAction* a : editors->actions())
        shown << (a->isSeparator() ? "--" : a->text() + (a->isChecked() ? " *" : ""));
    // Firefox, whose only category is WebBrowser, is not offered. The two editors come in order of
    // name, then the project's missing one, checked, and after the separator the entry for
    // choosing another.
    EXPECT_EQ(shown, (QStringList{"Text Editor", "Visual Studio Code", "gone-editor (not installed) *", "--",
                                  QString::fromUtf8("Other…")}));

    editors->actions().at(1)->trigger();
    drainEvents();
    EXPECT_EQ(hub->features().projects.hub->projects().first().editorApplicationPath, entries.filePath("code.desktop"));
    // The project's editor is now the one checked, and nothing is marked missing.
    editors = find<QToolButton>("moreButton")->menu()->findChild<QMenu*>("editorChoices");
    ASSERT_NE(editors, nullptr);
    EXPECT_TRUE(editors->actions().at(1)->isChecked());
    // Two editors, the separator and "Other…" make 4; there were 5 while the missing editor was
    // listed.
    EXPECT_EQ(editors->actions().size(), 4);
}

TEST_F(WorkspacePage, ANoticeOfTheRunnerIsShownAndTheLanguageSwitchRedraws) {
    // Three different states: build has a command, test has a blank one and lint has none.
    add("shop", ProjectTaskCommands{"make", "  ", std::nullopt});
    page();
    click(find<QPushButton>("runButton.test"));  // blank: enabled, refused
    EXPECT_EQ(text("notice"), "Configure command first: Tests.");
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_EQ(text("notice"), QString::fromUtf8("Najpierw skonfiguruj polecenie: Testy."));  // worded when read
    EXPECT_EQ(find<QPushButton>("runButton.build")->text(), "Uruchom");
    // A refused start leaves no run behind, so there is no result row with a log button.
    EXPECT_EQ(find<QPushButton>("logButton"), nullptr);
}

TEST_F(WorkspacePage, TheServerCardFollowsTheServersState) {
    struct Case {
        const char* name;
        bool running;
        // port is the one set in the project, activePort the one the fake process listens on. When
        // both are known the active one is shown: 3000 and 5173 give ":5173".
        std::optional<qint64> port, activePort;
        const char* label;
        const char* button;
        const char* portText;  // null: none shown, and no browser button
    };
    // The listening case comes first, so the next one also proves that the card drops a server
    // that has gone.
    const Case cases[] = {
        {"listening on another port", true, 3000, 5173, "Server listening", "Stop", ":5173"},
        {"stopped with a port", false, 3000, std::nullopt, "Server stopped", "Start Server", ":3000"},
        {"no port at all", false, std::nullopt, std::nullopt, "Server stopped", "Start Server", nullptr},
    };
    page();
    const QString folder = home.home() + "/shop";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub->features().projects.hub->setProjects({projectAt(folder, c.port)});
        // What the scan finds decides whether it listens, and where.
        if (c.running) factory.processRunner->add(fakeProcess(500, 1, "node vite", {int(*c.activePort)}, folder));
        else factory.processRunner->remove(500);
        // The hub learns of the changed process table only through a scan.
        scan();
        EXPECT_EQ(text("serverState"), c.label);
        EXPECT_EQ(find<QPushButton>("serverButton")->text(), c.button);
        EXPECT_EQ(text("serverPort"), c.portText ? QString(c.portText) : QString("<none>"));
        EXPECT_EQ(find<QPushButton>("browserButton") != nullptr, c.portText != nullptr);
    }
}

TEST_F(WorkspacePage, ACommandTheProgramLaunchedAndARestartShowInTheServerCard) {
    const Project p = add("shop");
    page();
    bool started = false;
    hub->features().projects.processes->startProject(p, [&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    // The command has been launched, but no listening port has been found for it, so the card
    // words this apart from "Server listening".
    EXPECT_EQ(text("serverState"), "Server command running");
    EXPECT_EQ(find<QPushButton>("serverButton")->text(), "Stop");

    // The flag and the message are set separately: the flag decides the colour, and clearing it
    // below recolours the same message. The tags in the text check that it is shown as plain text.
    hub->features().projects.processes->setProjectError(p.id, true);
    hub->features().projects.processes->setProjectMessage(p.id, QString("Could not launch command: <b>boom</b>"));
    QLabel* message = find<QLabel>("serverMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->palette().color(QPalette::WindowText),
              ProjectTaskLook::phaseColour(ProjectTaskPhase::failed, view->palette()));
    hub->features().projects.processes->setProjectError(p.id, false);
    EXPECT_NE(find<QLabel>("serverMessage")->palette().color(QPalette::WindowText),
              ProjectTaskLook::phaseColour(ProjectTaskPhase::failed, view->palette()));

    hub->features().projects.hub->restartProject(p.id);
    view->redrawNow();  // before the restart, quick on the fake table, is through
    // The buttons are searched for directly, as find() would handle events and could let the
    // restart finish before they are checked.
    QWidget* drawn = view->content();
    EXPECT_FALSE(drawn->findChild<QPushButton*>("serverButton")->isEnabled());
    EXPECT_FALSE(drawn->findChild<QPushButton*>("restartButton")->isEnabled());
    EXPECT_TRUE(drawn->findChild<QPushButton*>("editorButton")->isEnabled());
    // The restart is waited for so that it does not run on into the teardown.
    ASSERT_TRUE(waitUntil([&] { return hub->features().projects.hub->restartingProjects().isEmpty(); }));
}

TEST_F(WorkspacePage, RedrawsOnlyWhenSomethingItShowsChanged) {
    add("shop");
    page();
    drainEvents();
    // A redraw makes a new content widget, so comparing this pointer tells whether one happened.
    // Events were drained first to get the page's initial redraws out of the way.
    QWidget* drawn = view->content();
    emit hub->features().projects.hub->changed();  // every scan ends with one, mostly changing nothing here
    drainEvents();
    EXPECT_EQ(view->content(), drawn);
    hub->features().projects.processes->setProjectMessage(hub->features().projects.hub->projects().first().id, QString("Server stopped."));
    drainEvents();
    EXPECT_NE(view->content(), drawn);
    EXPECT_EQ(text("serverMessage"), "Server stopped.");
}

TEST_F(WorkspacePage, ThePreferencesWindowShowsThePageOnTheDeveloperTab) {
    // The window makes its own workspace page, so the fixture's view stays null here and find()
    // and text() cannot be used.
    PreferencesView preferences(hub->preferencesModel(), false);
    hub->setSelectedPreferencesTab(PreferencesTab::developer);
    EXPECT_NE(preferences.currentPage()->findChild<ProjectWorkspaceView*>(), nullptr);
    hub->setSelectedPreferencesTab(PreferencesTab::displays);
    EXPECT_EQ(preferences.currentPage(), preferences.page(PreferencesTab::displays));
    EXPECT_EQ(preferences.currentPage()->findChild<ProjectWorkspaceView*>(), nullptr);
    hub->setSelectedPreferencesTab(PreferencesTab::liquidGlass);
    EXPECT_NE(qobject_cast<LiquidGlassPreferences*>(preferences.currentPage()), nullptr);
}

// A redraw makes new widgets, which join the end of the window's Tab order: the page's controls
// must stay between what comes before and after them, and the focused control keeps the focus.
TEST_F(WorkspacePage, ARedrawKeepsThePagesTabOrderAndTheFocusedControl) {
    const Project p = add("shop");
    PreferencesView preferences(hub->preferencesModel(), false);
    hub->setSelectedPreferencesTab(PreferencesTab::developer);
    preferences.show();
    auto* workspace = preferences.currentPage()->findChild<ProjectWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    // Walks the circular focus chain once, from the window back to itself, and keeps what Tab can
    // reach: visible, enabled and accepting Tab focus. The page's controls get a prefix, as in
    // "workspace.runButton.lint"; other buttons are listed by their text.
    const auto tabOrder = [&] {
        drainEvents();
        QStringList order;
        QWidget* w = &preferences;
        do {
            w = w->nextInFocusChain();
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&preferences) && w->isEnabled())
                order << (workspace->isAncestorOf(w) ? "workspace." + w->objectName()
                          : qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text()
                                                          : w->objectName());
        } while (w != &preferences);
        return order;
    };
    const QStringList before = tabOrder();
    const qsizetype lint = before.indexOf("workspace.runButton.lint");
    ASSERT_GE(lint, 0) << before.join(", ").toStdString();
    // Lint is the page's last control in the order and the next one lies outside the page. New
    // widgets left at the end of the chain would break exactly this pair.
    ASSERT_TRUE(before.value(lint + 1).startsWith("Access statuses")) << before.join(", ").toStdString();

    QWidget* drawn = workspace->content();
    drawn->findChild<QPushButton*>("runButton.lint")->setFocus();
    hub->features().projects.processes->setProjectMessage(p.id, QString("Server stopped."));  // something the page shows
    const QStringList after = tabOrder();
    // Makes sure a redraw really took place; without one, the equal orders would prove nothing.
    ASSERT_NE(workspace->content(), drawn);
    EXPECT_EQ(after, before);
    // The window is asked for its own focus widget, which does not depend on the window being the
    // active one.
    ASSERT_NE(preferences.focusWidget(), nullptr);
    EXPECT_EQ(preferences.focusWidget()->objectName(), "runButton.lint");
    // The name alone could also match the button of the replaced content, so the focus must be
    // inside the new one.
    EXPECT_TRUE(workspace->content()->isAncestorOf(preferences.focusWidget()));
}
