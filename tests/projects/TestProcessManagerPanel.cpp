/*
 * Drives the localhost page as a user would, over fake processes and recorded project actions, and
 * tests how ElidedLabel fits text into lines. A test usually adds processes to the fake runner,
 * scans so that the manager takes them in, opens the panel and finds its widgets by object name; a
 * row is named by its entry's id. Changes reach the page through the event loop, so events have to
 * be processed between a change and a look at the widgets. Work on other threads needs a real wait
 * instead.
 */
#include "platform/SafeFile.h"
#include "projects/ProjectHub.h"
#include "projects/views/ProcessManagerPanel.h"
#include "servers/ProcessManager.h"
#include "support/HubOnFakes.h"
#include "support/ScopedLanguage.h"
#include "support/TabStops.h"
#include "ui/ElidedLabel.h"
#include "ui/PanelWidgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The order of the members matters. state refers into fakes, so it comes after it; panel comes
// last and is therefore destroyed first, while the hub and the actions it was given still exist.
class LocalhostPage : public ::testing::Test {
protected:
    HubOnFakes fakes;
    AppState& state = fakes.state();
    RecordingProjectActions actions;
    int backs = 0;
    std::unique_ptr<ProcessManagerPanel> panel;

    // The clipboard belongs to the whole test program, so a text left by an earlier test could
    // make a copy check pass.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    // May be called again within a test. The new panel is made before the old one is destroyed,
    // and widgets found in the old one must not be used after that.
    ProcessManagerPanel& open() {
        panel = std::make_unique<ProcessManagerPanel>(state.features().projects.hub, false, [this] { ++backs; }, &actions);
        panel->show();
        settle();
        return *panel;
    }
    // One event may post another, such as rows being made again after a change, hence several
    // rounds. This does not wait for threads or timers that are still to come.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Changes only the fake runner; the manager and the page know nothing of the process before
    // scan().
    void listen(qint32 pid, int port, const QString& cwd = "/tmp/site") {
        fakes.factory->processRunner->add(fakeProcess(pid, 1, "node serve.js", {port}, cwd));
    }
    // A failed assertion here leaves only this helper, so the test itself goes on.
    void scan() {
        state.features().projects.processes->scanActivePorts();
        ASSERT_TRUE(waitUntil([&] { return !state.features().projects.processes->isScanning(); }));
        settle();
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return panel->findChild<T*>(name);
    }
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        // A missing label gives a text that fails the comparison instead of a crash.
        return label ? label->text() : QString("<none>");
    }
    // The texts and enabled flags of the menu a row's button opens.
    QStringList menuOf(QWidget* row, const QString& trigger = {}) {
        QStringList items;
        // The click further down does not return while the menu is open, so the work is queued
        // beforehand and runs inside the menu's own event loop. It notes the items, triggers the
        // wanted one and closes the menu, which lets the click return. If no menu opened, the list
        // stays empty and the caller's comparison fails.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) items << a->text() + (a->isEnabled() ? "" : " (off)");
            for (QAction* a : menu->actions())
                if (a->text() == trigger) a->trigger();
            menu->close();
        });
        row->findChild<QToolButton*>("actionsMenu")->click();
        settle();
        return items;
    }
    // What a tool tip shows: rich text as rendered, anything else as it is.
    static QString shownToolTip(const QWidget* widget) {
        const QString tip = widget->toolTip();
        // Going through a document turns escaped markup back into the characters a user sees, so a
        // test can compare with the raw text however the tip was built.
        if (!Qt::mightBeRichText(tip)) return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    }
    // The folder lies below the home folder, so the page shows it as ~/code/ and the name.
    static Project project(const QString& name, std::optional<qint64> port = std::nullopt) {
        Project p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.path = QDir::homePath() + "/code/" + name;
        p.port = port;
        return p;
    }
};

}  // namespace

TEST_F(LocalhostPage, AFailedSaveIsShownWithTheEndOfItsPathUntilASaveSucceeds) {
    ProjectHub& projects = *state.features().projects.hub;
    projects.setProjects({});
    open();
    EXPECT_FALSE(find("storeNote"));
    {
        // Makes the flush fail as if the disk were full. The block ends before the next save, so
        // only the one made by addProject() is hit.
        SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
        projects.addProject("/home/u/shop");
    }
    settle();
    ASSERT_TRUE(find("storeNote"));
    auto* text = find("storeNote")->findChild<ElidedLabel*>("noteText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fullText(), projects.saveNoticeText()->current());
    // The narrow panel wraps the path; what it shows still ends where the path ends.
    EXPECT_TRUE(text->text().endsWith("projects.json")) << text->text().toStdString();
    EXPECT_TRUE(text->fullText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));

    // The project stayed in the list although saving it failed, so first() is the shop. Changing
    // its favorite mark saves again, this time with success, and the note goes away.
    projects.toggleFavorite(projects.projects().first().id);
    settle();
    EXPECT_FALSE(find("storeNote"));
}

TEST_F(LocalhostPage, EmptyStatesForNoEntriesAndForNoResults) {
    open();
    EXPECT_EQ(find<QLabel>("emptySymbol")->property("symbol"), "terminal");
    EXPECT_EQ(text("emptyTitle"), "Your project starts here");
    // The two are hidden in different ways: the page buttons are not made at all, while the clear
    // button exists and is hidden.
    EXPECT_FALSE(find("pagination"));
    EXPECT_TRUE(find("clearButton")->isHidden());

    // Spaces filter nothing out, yet the page goes by the text as typed: any text in the field
    // turns the empty page into one without results and brings up the clear button.
    panel->setQuery("   ");
    settle();
    EXPECT_EQ(find<QLabel>("emptySymbol")->property("symbol"), "magnifyingglass");
    EXPECT_EQ(text("emptyTitle"), "No results");
    EXPECT_FALSE(find("clearButton")->isHidden());
    find<QToolButton>("clearButton")->click();
    EXPECT_EQ(panel->query(), "");
}

TEST_F(LocalhostPage, PagesOfThreeFollowSearchAndVanishingEntries) {
    // Pids 600 to 603 on ports 5170 to 5173: three fill the first page and 603 is alone on the
    // second.
    for (int i = 0; i < 4; ++i) listen(600 + i, 5170 + i);
    scan();
    open();
    EXPECT_EQ(text("pageText"), "1 / 2");
    EXPECT_FALSE(find("previousPage")->isEnabled());
    EXPECT_TRUE(find("nextPage")->isEnabled());
    EXPECT_EQ(panel->visibleEntries().size(), 3);

    find<QToolButton>("nextPage")->click();
    settle();
    EXPECT_EQ(text("pageText"), "2 / 2");
    EXPECT_FALSE(find("nextPage")->isEnabled());
    ASSERT_EQ(panel->visibleEntries().size(), 1);
    EXPECT_EQ(panel->visibleEntries()[0].id(), "listener-603-5173");
    EXPECT_TRUE(find("rows")->findChildren<QFrame*>("divider").isEmpty());  // no divider after the last row

    // A trailing space leaves the filter alone but starts again on the first page.
    panel->setQuery(" ");
    settle();
    EXPECT_EQ(panel->page(), 0);
    EXPECT_EQ(text("pageText"), "1 / 2");

    // The only entry of the second page vanishes while that page is shown, so the page has to fall
    // back to the first.
    find<QToolButton>("nextPage")->click();
    fakes.factory->processRunner->remove(603);
    scan();
    EXPECT_EQ(panel->page(), 0);
    EXPECT_FALSE(find("pagination"));
    EXPECT_EQ(find("rows")->findChildren<QFrame*>("divider").size(), 2);  // dividers between three rows
}

TEST_F(LocalhostPage, ProjectRowsShowStateAndCallTheProjectActions) {
    // Markup in the name must come out as typed in the label, the path, the tool tip and the
    // button's name.
    Project site = project("<b>site</b>", 3000);
    Project plain = project("plain");
    Project failed = project("failed");
    state.features().projects.hub->setProjects({site, plain, failed});
    // The project's isRunning flag stays false; this set alone makes its row read Started and
    // offer Stop.
    actions.launched.insert(site.id);
    state.features().projects.processes->setProjectMessage(failed.id, "Command exited with code 1. <b>Error</b>\n<img src=x>");
    open();

    QWidget* row = find(LocalhostEntry{site}.id());
    ASSERT_TRUE(row);
    // Found by position, as the second label in the row; a label added before it would shift the
    // index.
    auto* name = row->findChildren<QLabel*>()[1];
    EXPECT_EQ(name->text(), "<b>site</b>");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->findChild<QLabel*>("stateText")->text(), "Started");
    EXPECT_EQ(row->findChild<QLabel*>("portText")->text(), ":3000");
    EXPECT_EQ(row->findChild<QLabel*>("pathText")->text(), "~/code/<b>site</b>");
    EXPECT_EQ(shownToolTip(row->findChild<QLabel*>("pathText")), site.path);
    auto* button = row->findChild<QToolButton*>("actionButton");
    EXPECT_EQ(button->property("symbol"), "stop.fill");
    EXPECT_EQ(button->accessibleName(), "Stop <b>site</b>");
    EXPECT_EQ(button->toolTip(), "Stop server");
    button->click();
    EXPECT_EQ(actions.calls.last(), "toggle " + site.id.toString());

    // site has a port but is not seen running yet, so Open localhost is listed and switched off.
    // plain, which has no port, does not get that item at all.
    EXPECT_EQ(menuOf(row, "Show in File Manager"),
              (QStringList{"Open localhost (off)", "Restart", "Details and tasks…", "Open editor", "Show in File Manager",
                           "Read Shell Environment Again"}));
    EXPECT_EQ(actions.calls.last(), "show " + site.path);

    QWidget* plainRow = find(LocalhostEntry{plain}.id());
    EXPECT_FALSE(plainRow->findChild<QLabel*>("portText"));
    EXPECT_EQ(plainRow->findChild<QLabel*>("stateText")->text(), "Stopped");
    EXPECT_EQ(plainRow->findChild<QToolButton*>("actionButton")->accessibleName(), "Start plain");
    EXPECT_EQ(shownToolTip(find(LocalhostEntry{failed}.id())->findChild<QLabel*>("messageText")),
              "Command exited with code 1. <b>Error</b>\n<img src=x>");
    // Choosing the details must also make this project the focused one in the hub, which is
    // checked next.
    EXPECT_EQ(menuOf(plainRow, "Details and tasks…"),
              (QStringList{"Restart", "Details and tasks…", "Open editor", "Show in File Manager",
                           "Read Shell Environment Again"}));
    EXPECT_EQ(state.features().projects.hub->focusedProjectID(), plain.id);
    menuOf(plainRow, "Read Shell Environment Again");
    EXPECT_EQ(actions.calls.last(), "reloadShellEnvironment");
}

TEST_F(LocalhostPage, LongTextsKeepToTheirLinesAndEveryListenerHasATitle) {
    Project failed = project("failed");
    failed.path = QDir::homePath() + "/" + QString("deeply/nested/").repeated(12) + "failed";
    // 28 characters and 26 times 33 make 886, far more than two lines can hold at the width used
    // here.
    const QString error = "Command exited with code 1. " + QString("npm ERR! code ELIFECYCLE errno 1 ").repeated(26);
    ASSERT_GT(error.size(), 850);
    state.features().projects.hub->setProjects({failed});
    state.features().projects.processes->setProjectError(failed.id, true);
    state.features().projects.processes->setProjectMessage(failed.id, error);
    // The root folder has no name to use as a title. The ending (deleted) is what Linux adds to
    // the working folder of a process once that folder has been removed.
    listen(700, 5173, "/");
    listen(701, 5174, "/srv/gone (deleted)");
    scan();
    open();
    // A fixed narrow width forces both the message and the path to be shortened.
    panel->resize(380, 600);
    settle();

    QWidget* row = find(LocalhostEntry{failed}.id());
    ASSERT_TRUE(row);
    auto* message = row->findChild<ElidedLabel*>("messageText");
    ASSERT_TRUE(message);
    const int line = message->fontMetrics().lineSpacing();
    // Two lines of text, with 2 pixels to spare for rounding. The size hint is checked as well as
    // the height, because a layout works from the hint and a long message would stretch the whole
    // panel.
    EXPECT_LE(message->sizeHint().height(), 2 * line + 2);
    EXPECT_LE(message->height(), 2 * line + 2);
    // One line break means two lines, and the character 0x2026 at the end is the ellipsis. The
    // full message is still there in the tool tip and for a screen reader.
    EXPECT_EQ(message->text().count('\n'), 1);
    EXPECT_TRUE(message->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(shownToolTip(message), error);
    EXPECT_EQ(message->accessibleName(), error);
    EXPECT_LT(panel->sizeHint().height(), 600);

    auto* path = row->findChild<ElidedLabel*>("pathText");
    ASSERT_TRUE(path);
    // The path is cut in the middle, so its start and the project's own folder both stay readable.
    EXPECT_TRUE(path->text().startsWith("~/deeply/")) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith("/failed")) << path->text().toStdString();
    EXPECT_TRUE(path->text().contains(QChar(0x2026)));
    EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->contentsRect().width());
    EXPECT_EQ(shownToolTip(path), failed.path);

    // A server working in the root folder is titled by its command; a deleted folder says so.
    QWidget* root = find("listener-700-5173");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->findChild<QLabel*>("listenerTitle")->text(), "node");
    QWidget* gone = find("listener-701-5174");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->findChild<QLabel*>("listenerTitle")->text(), "gone");
    EXPECT_EQ(gone->findChild<QLabel*>("listenerDetail")->text(), QString::fromUtf8(":5174 · PID 701 · folder deleted"));
    // A folder that no longer exists cannot become a project, so that item is switched off.
    EXPECT_EQ(menuOf(gone), (QStringList{"Open localhost", "Add as project (off)", "Copy details"}));
}

TEST(ElidedLabel, FitsAnyTextIntoItsLines) {
    const QFontMetrics metrics{QFont()};
    // The width is measured in letters of the font in use, so the cases hold whatever font the
    // machine has.
    const int width = metrics.horizontalAdvance("wwwwwwwwwwwwwwwwwwww");
    // lines is the limit given to fitLines(), shownLines the number it should really use, and cut
    // tells whether an ellipsis must appear. Twelve w, a space and twelve more exceed the width of
    // twenty, so they take two lines without a cut. The 300 x have no space to break at and must
    // be split inside the word.
    const struct {
        const char* name;
        QString text;
        int lines;
        Qt::TextElideMode mode;
        int shownLines;
        bool cut;
    } cases[] = {
        {"short", "Stopped.", 2, Qt::ElideRight, 1, false},
        {"two lines exactly", QString(12, QChar('w')) + " " + QString(12, QChar('w')), 2, Qt::ElideRight, 2, false},
        {"long", QString("word ").repeated(200), 2, Qt::ElideRight, 2, true},
        {"line breaks are spaces", "first\nsecond\nthird", 2, Qt::ElideRight, 1, false},
        {"one unbroken word", QString(300, 'x'), 2, Qt::ElideRight, 2, true},
        {"path in the middle", "/home/u/" + QString("nested/").repeated(20) + "app", 1, Qt::ElideMiddle, 1, true},
    };
    for (const auto& c : cases) {
        const QStringList shown = ElidedLabel::fitLines(c.text, metrics, width, c.lines, c.mode);
        EXPECT_EQ(shown.size(), c.shownLines) << c.name;
        // No line may be wider than the label, the one with the ellipsis included.
        for (const QString& l : shown) EXPECT_LE(metrics.horizontalAdvance(l), width) << c.name;
        EXPECT_EQ(shown.join(' ').contains(QChar(0x2026)), c.cut) << c.name;
    }
    EXPECT_TRUE(ElidedLabel::fitLines("/home/u/" + QString("nested/").repeated(20) + "app", metrics, width, 1,
                                      Qt::ElideMiddle)
                    .first()
                    .endsWith("/app"));
    // A notice that ends in a path keeps the path's end on its last line.
    const QString notice = "The list was kept as /home/u/" + QString("nested/").repeated(20) + "servers.json.unreadable";
    const QStringList kept = ElidedLabel::fitLines(notice, metrics, width, 3, Qt::ElideMiddle);
    EXPECT_EQ(kept.size(), 3);
    EXPECT_TRUE(kept.last().endsWith("unreadable")) << kept.last().toStdString();
}

TEST_F(LocalhostPage, ListenerRowsStopCopyAndAdd) {
    listen(4242, 5173, "/srv/my site");
    fakes.factory->processRunner->add(fakeProcess(4343, 1, "node other.js", {5174}, ""));
    // The builder takes a folder as text, so the missing folder is made afterwards. Such a
    // listener is titled by its command, cannot be added as a project, and its copied details end
    // after the port's line break.
    fakes.factory->processRunner->update(4343, [](FakeProcess& p) { p.cwd.reset(); });
    scan();
    open();

    QWidget* row = find("listener-4242-5173");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel*>("listenerTitle")->text(), "my site");
    EXPECT_EQ(row->findChild<QLabel*>("listenerDetail")->text(), QString::fromUtf8(":5173 · PID 4242"));
    EXPECT_EQ(menuOf(row, "Copy details"), (QStringList{"Open localhost", "Add as project", "Copy details"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "node\nPID: 4242\nPort: 5173\n/srv/my site");
    menuOf(row, "Add as project");
    EXPECT_EQ(actions.calls.last(), "add file:///srv/my site");
    menuOf(row, "Open localhost");
    EXPECT_EQ(actions.calls.last(), "open http://localhost:5173");

    QWidget* bare = find("listener-4343-5174");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->findChild<QLabel*>("listenerTitle")->text(), "node");
    EXPECT_EQ(menuOf(bare, "Copy details"), (QStringList{"Open localhost", "Add as project (off)", "Copy details"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "node\nPID: 4343\nPort: 5174\n");

    // Stop and the actions are named by the command, the folder and the port: two servers of one
    // command are told apart. The pid note follows the manager's message for that pid.
    EXPECT_EQ(bare->findChild<QToolButton*>("actionButton")->accessibleName(), "Stop node, port 5174");
    auto* stop = row->findChild<QToolButton*>("actionButton");
    EXPECT_EQ(stop->accessibleName(), "Stop node (my site), port 5173");
    const struct {
        QWidget* row;
        const char* actions;
    } named[] = {{row, "Actions for node (my site), port 5173"}, {bare, "Actions for node, port 5174"}};
    // Collects every button in the row with such a name, so a second one would fail the check as
    // much as a wrong name.
    for (const auto& n : named) {
        QStringList names;
        for (QToolButton* button : n.row->findChildren<QToolButton*>())
            if (button->accessibleName().startsWith("Actions for ")) names << button->accessibleName();
        EXPECT_EQ(names, QStringList{n.actions});
    }
    stop->click();
    // The pid is noted at the click itself, before the stop has finished.
    EXPECT_EQ(panel->lastProcessPID(), 4242);
    // The stop runs on the pool: the note may show before the process is gone.
    ASSERT_TRUE(waitUntil([&] { return !fakes.factory->processRunner->exists(4242); }));
    // The note is looked up anew in each round, since the page may replace its widgets while the
    // test waits. Its text is compared with the manager's current message, which may change as the
    // stop goes on.
    ASSERT_TRUE(waitUntil([&] {
        return find("processNote")
            && find("processNote")->findChild<QLabel*>("noteText")->text()
                   == state.features().projects.processes->processMessages().value(4242);
    }));
}

// Servers of one command in two folders, and two of them in one folder, each have buttons of their
// own name for a reader, in either language.
TEST_F(LocalhostPage, ServersOfOneCommandAreToldApartByFolderAndPort) {
    listen(801, 8000, "/srv/api");
    listen(802, 8001, "/srv/web");
    listen(803, 8002, "/srv/web");
    scan();
    const struct {
        const char* language;
        const char* stop;
        const char* actions;
    } languages[] = {{"en", "Stop node (%1), port %2", "Actions for node (%1), port %2"},
                     {"pl", "Zatrzymaj node (%1), port %2", "Działania procesu node (%1), port %2"}};
    const struct {
        const char* id;
        const char* folder;
        int port;
    } rows[] = {
        {"listener-801-8000", "api", 8000}, {"listener-802-8001", "web", 8001}, {"listener-803-8002", "web", 8002}};
    for (const auto& l : languages) {
        // Set before open(), so that the new panel makes its texts in this language.
        ScopedLanguage language{l.language};
        open();
        QSet<QString> heard;
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(l.language) + " " + r.id);
            QWidget* row = find(r.id);
            ASSERT_TRUE(row);
            const QString stop = row->findChild<QToolButton*>("actionButton")->accessibleName();
            const QString actions = row->findChild<QToolButton*>("actionsMenu")->accessibleName();
            EXPECT_EQ(stop, QString::fromUtf8(l.stop).arg(r.folder).arg(r.port));
            EXPECT_EQ(actions, QString::fromUtf8(l.actions).arg(r.folder).arg(r.port));
            heard << stop << actions;
        }
        // Three rows with two buttons each. The set drops equal names, so fewer than 6 means that
        // two buttons could not be told apart.
        EXPECT_EQ(heard.size(), 6);
    }
}

TEST_F(LocalhostPage, APageClosedWhileARowMenuIsOpenIsLeftAlone) {
    // The tray panel closes (a screen change, a dialog an action opened) while a row's menu is
    // open: the page is retired and deleted inside the menu's loop, under the button's handler.
    listen(4242, 5173);
    scan();
    open();
    // Turns null by itself when the panel is deleted, which is how the test notices the deletion
    // without touching the panel.
    QPointer<ProcessManagerPanel> page(panel.get());
    bool deletedWhileOpen = false;
    // Runs inside the menu's event loop, because the click below blocks while the menu is open.
    // The inner timer fires one step later, notes whether the panel is already gone and closes the
    // menu if it is still there. Only then does the click return, into a handler whose button no
    // longer exists.
    QTimer::singleShot(0, [&] {
        state.features().projects.hub->setProjects({project("late")});  // a change the open menu holds back
        // release() gives up the ownership, so the fixture does not delete the panel a second
        // time. From here on panel is null and find() must not be used.
        PanelWidgets::retire(panel.release());
        QTimer::singleShot(0, [&] {
            deletedWhileOpen = page.isNull();
            if (auto* menu = QApplication::activePopupWidget()) menu->close();
        });
    });
    page->findChild<QWidget*>("listener-4242-5173")->findChild<QToolButton*>("actionsMenu")->click();
    settle();
    EXPECT_TRUE(deletedWhileOpen);
}

TEST_F(LocalhostPage, HeaderFooterAndBottomRowActions) {
    open();
    find<QToolButton>("backButton")->click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(find<QToolButton>("addProjectButton")->accessibleName(), "Add project");  // the "+" is not read
    find<QToolButton>("addProjectButton")->click();
    EXPECT_EQ(actions.calls, QStringList{"chooseAndAdd"});
    // Some project is focused first, so the check below proves that the button clears the focus
    // and opens the developer tab for no project in particular.
    state.features().projects.hub->setFocusedProjectID(QUuid::createUuid());
    find<QToolButton>("tasksButton")->click();
    EXPECT_FALSE(state.features().projects.hub->focusedProjectID());
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::developer);
    const int runs = fakes.factory->processRunner->runsOf("/usr/bin/lsof", "-nP");
    find<QToolButton>("refreshButton")->click();
    // The scan may still be running or may already be over, so either sign will do: the scanning
    // flag, or one more run of lsof than before.
    EXPECT_TRUE(state.features().projects.processes->isScanning() || fakes.factory->processRunner->runsOf("/usr/bin/lsof", "-nP") > runs);
    EXPECT_EQ(text("activeCount"), "Active: 0");
}

// Tab goes down the page as it is seen: the header, the search field, the rows and the pages'
// buttons, then Add project, Tasks… and Settings; also once the rows are made again.
TEST_F(LocalhostPage, TabReachesTheRowsBeforeTheButtonsBelowThem) {
    for (int i = 0; i < 4; ++i) listen(700 + i, 5270 + i);
    scan();
    open();
    // The steps build on each other. At first 700 to 702 are shown, then 703 alone on the second
    // page; once 703 is removed the page falls back to the first three.
    for (const char* moment : {"opened", "next page", "a row gone"}) {
        if (QString(moment) == "next page") find<QToolButton>("nextPage")->click();
        if (QString(moment) == "a row gone") {
            fakes.factory->processRunner->remove(703);
            scan();
        }
        settle();
        const QList<QWidget*> stops = TabStops::inOrder(panel.get());
        ASSERT_FALSE(stops.isEmpty()) << moment;
        const qsizetype add = stops.indexOf(find("addProjectButton"));
        ASSERT_GE(add, 0) << moment;
        for (const char* row : {"listener-700-5270", "listener-703-5273", "listener-701-5271"}) {
            QWidget* shown = find(row);
            // Rows that are not on the current page are passed over, so one list of names serves
            // all three steps.
            if (!shown || !shown->isVisibleTo(panel.get())) continue;
            // Every tab stop inside the row is checked, not just its first, because a single
            // button put at the end of the order would be enough to break it.
            for (qsizetype i = 0; i < stops.size(); ++i)
                if (shown->isAncestorOf(stops[i])) {
                    EXPECT_LT(i, add) << moment << ": " << row;
                }
        }
        EXPECT_EQ(stops.last(), find("panelSettingsButton")) << moment;
        // Collects the places where Tab would jump back up the page; the list is printed when it
        // is not empty.
        const QStringList faults = TabStops::backwardSteps(panel.get());
        EXPECT_TRUE(faults.isEmpty()) << moment << ":\n  " << faults.join("\n  ").toStdString();
    }
}
