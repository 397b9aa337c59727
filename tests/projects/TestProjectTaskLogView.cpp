// The task log sheet's notes and title, over runs set by hand.
#include "projects/views/ProjectTaskLogView.h"
#include "support/FakeProjectTaskRunner.h"
#include "support/ScopedLanguage.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(TaskLogSheet, NotesFollowTheRun) {
    ScopedLanguage english{"en"};
    // The three values after the name are set on the run; the last three tell whether each note
    // and the cancel button must be showing.
    struct Case {
        const char* name;
        ProjectTaskPhase phase;
        bool truncated, streamClosed;
        bool truncatedNote, streamNote, cancel;
    };
    // The stream note needs both a finished run and a stream that was not closed: the last two
    // rows share the open stream and differ in phase, and only the finished one shows the note.
    const Case cases[] = {
        {"finished, all output read", ProjectTaskPhase::succeeded, false, true, false, false, false},
        {"finished, tail cut", ProjectTaskPhase::failed, true, true, true, false, false},
        {"finished, stream left open", ProjectTaskPhase::succeeded, false, false, false, true, false},
        {"running: never the stream note", ProjectTaskPhase::running, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProjectTaskRunner runner;
        ProjectTaskRun run;
        run.projectName = "shop";
        run.kind = ProjectTaskKind::lint;
        run.phase = c.phase;
        run.logTruncated = c.truncated;
        run.logStreamClosed = c.streamClosed;
        run.log = "output";
        runner.fakeRuns = {run};
        ProjectTaskLogView sheet(run.id, &runner);
        EXPECT_EQ(sheet.title(), QString::fromUtf8("shop · Lint"));
        // The sheet is never shown, so isVisible() would be false whatever the run says;
        // isHidden() tells whether the widget itself was hidden.
        EXPECT_EQ(!sheet.truncatedNote()->isHidden(), c.truncatedNote);
        EXPECT_EQ(!sheet.streamNote()->isHidden(), c.streamNote);
        EXPECT_EQ(!sheet.cancelButton()->isHidden(), c.cancel);
        EXPECT_EQ(sheet.shownOutput(), "output");
    }
}

TEST(TaskLogSheet, ARunThatLeftTheHistoryShowsTheTaskLogTitle) {
    ScopedLanguage english{"en"};
    FakeProjectTaskRunner runner;
    ProjectTaskRun run;
    run.phase = ProjectTaskPhase::failed;
    run.log = "last words";
    runner.fakeRuns = {run};
    ProjectTaskLogView sheet(run.id, &runner);
    EXPECT_EQ(sheet.shownOutput(), "last words");
    // The sheet has already shown this run, so what changes below comes from its absence. The list
    // is emptied before publish(), so the update finds no run with the sheet's id.
    runner.fakeRuns.clear();
    runner.publish();
    EXPECT_EQ(sheet.title(), "Task Log");
    EXPECT_TRUE(sheet.summaryLabel()->isHidden());
    EXPECT_TRUE(sheet.cancelButton()->isHidden());
    EXPECT_EQ(sheet.shownOutput(), "No command output.");  // leaving the history reads again: empty
}
