// The window layer on a window server held in memory: which windows are listed for which
// application, and how an activation is carried out, confirmed, reopened and superseded.
#include "platform/ApplicationKey.h"
#include "support/ApplicationKeyPrinter.h"
#include "support/FakeAccessibleTree.h"
#include "support/FakeApplicationDirectory.h"
#include "support/FakeWindowServer.h"
#include "windows/LiveAccessibilityWindows.h"
#include "windows/SnapWindowReader.h"

#include <QCoreApplication>
#include <QSet>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using Facts = FakeWindowServer;

// Ids come out in list order, so comparing with a QStringList checks order as well as content. The
// number after the dash is the window in decimal: window 0x10 of process 10 reads "10-16".
QStringList windowIds(const QList<SwitchableWindow>& list) {
    QStringList out;
    for (const SwitchableWindow& w : list) out << w.id;
    return out;
}

// The desktop id is made from the key's number, so process 20 gets "org.app20". The activation
// tests rely on that pattern when they fill directory.reopenable and when they compare
// directory.log.
RunningAppDescriptor app(ApplicationKey key, const QString& name) {
    return {key, name, QStringLiteral("org.app%1").arg(key.number())};
}
RunningAppDescriptor app(qint32 pid, const QString& name) { return app(ApplicationKey::ofProcess(pid), name); }

// The layer gets two hooks in place of the real clock and process table: a pause is counted and
// takes no time, and a process runs unless its pid is in `dead`. The layer holds references to the
// members above it and its hooks capture the fixture, so it has to stay the last member: built
// after them and destroyed before them.
struct Layer : ::testing::Test {
    FakeWindowServer server;
    FakeApplicationDirectory directory;
    int pauses = 0;
    QSet<qint32> dead;
    // Filled by the process hook even when the answer is no, so a test can tell "was not checked"
    // from "was checked and found running".
    QList<qint32> asked;  // the processes the layer checked
    LiveAccessibilityWindows layer{server, &directory, [this](int) { ++pauses; }, [this](qint32 pid) {
                                       asked.append(pid);
                                       return !dead.contains(pid);
                                   }};
};

// Windows are grouped in the order of the applications passed in and keep the server's order
// within a group. That is why 0x30 (48) of the Editor comes right after 0x10 (16), although
// Paint's palette lies between them on the server.
TEST_F(Layer, ListsEachApplicationsWindowsFrontToBackOrItsEntry) {
    WindowFacts untitled = Facts::window(0x30, 10, "");
    WindowFacts skipped = Facts::window(0x60, 20, "Panel");
    skipped.skipTaskbar = true;
    // Together these windows cover the reasons for leaving one out: floating, skip-taskbar,
    // minimised and dock. A dialog is kept, as "30-64" below shows, and so is a window without a
    // title.
    server.list = {Facts::window(0x10, 10, "Editor — main.cpp"),
                   Facts::window(0x20, 20, "Palette", WindowKind::Floating),
                   untitled,
                   Facts::window(0x40, 30, "Save as", WindowKind::Dialog),
                   Facts::window(0x50, 10, "Hidden", WindowKind::Standard, /*minimized=*/true),
                   skipped,
                   Facts::window(0x70, 50, "Only minimised", WindowKind::Standard, true),
                   Facts::window(0x80, 60, "Dock", WindowKind::Other)};
    const QList<RunningAppDescriptor> apps{app(10, "Editor"), app(20, "Paint"), app(30, "Files"),
                                           app(40, "Daemon"), app(50, "Mail"), app(60, "Bar")};

    QList<QPair<qint32, QStringList>> callbacks;
    // The first flag asks for minimised windows. With it off, 0x50 and 0x70 are dropped; the same
    // applications are read again further down with it on.
    const QList<SwitchableWindow> listed =
        layer.windows(apps, false, false, [&](ApplicationKey application, const QList<SwitchableWindow>& entries) {
            callbacks << qMakePair(application.number(), windowIds(entries));
        });
    // Paint shows only a floating palette and a skip-taskbar panel, Mail only a minimised window,
    // Bar only a dock: all left out without an entry. Daemon shows no window: its app entry.
    EXPECT_EQ(windowIds(listed), (QStringList{"10-16", "10-48", "30-64", "app-40"}));
    EXPECT_EQ(listed[1].title, "Editor");  // untitled window goes under the application's name
    EXPECT_EQ(listed[0].desktopId, QString("org.app10"));
    EXPECT_EQ(listed[0].window, WindowElement(0x10));
    EXPECT_EQ(listed[3].title, "Daemon");
    EXPECT_FALSE(listed[3].window);
    // One call per application, including those left with no entries: Paint's call carries an
    // empty list. A caller filling its view step by step can so tell "read, nothing to show" from
    // "not read yet".
    ASSERT_EQ(callbacks.size(), 6);
    EXPECT_EQ(callbacks[0], qMakePair(10, QStringList{"10-16", "10-48"}));
    EXPECT_EQ(callbacks[1], qMakePair(20, QStringList{}));
    EXPECT_EQ(callbacks[3], qMakePair(40, QStringList{"app-40"}));

    const QList<SwitchableWindow> withMinimised = layer.windows(apps, true, false);
    // The minimised windows join their own application's group in server order: 0x50 (80) after
    // 0x30 (48), and 0x70 (112) gives Mail an entry at last. Paint and Bar stay out, since what
    // hides them has nothing to do with being minimised.
    EXPECT_EQ(windowIds(withMinimised), (QStringList{"10-16", "10-48", "10-80", "30-64", "app-40", "50-112"}));
    EXPECT_TRUE(withMinimised[2].minimized);
}

TEST_F(Layer, WithoutAWindowManagerEveryApplicationIsItsEntry) {
    // An untrusted server's list is not used even when it holds something: the Editor's window
    // 0x10 is there, yet the result is "app-10" and not "10-16". The callbacks still run, with one
    // entry for each of the three applications.
    server.trusted = false;
    server.list = {Facts::window(0x10, 10, "Editor")};
    int calls = 0;
    const QList<SwitchableWindow> listed =
        layer.windows({app(10, "Editor"), app(20, "Paint"), app(30, "Files")}, true, false,
                      [&](ApplicationKey, const QList<SwitchableWindow>& entries) { calls += int(entries.size()); });
    EXPECT_EQ(windowIds(listed), (QStringList{"app-10", "app-20", "app-30"}));
    EXPECT_EQ(calls, 3);
}

TEST_F(Layer, ACancelledReadReturnsWhatItHasAndCallsBackNoMore) {
    server.list = {Facts::window(0x10, 10, "A"), Facts::window(0x20, 20, "B1"), Facts::window(0x21, 20, "B2"),
                   Facts::window(0x30, 30, "C")};
    // A local counter that hides the fixture's list of the same name. It counts how often the
    // layer asks whether to stop; the answer turns to yes at the seventh question. The cut
    // therefore depends on how often the layer asks, and a change to that can move it out of the
    // second application's windows.
    int asked = 0;
    QList<qint32> called;
    // Cancelled while the second application's windows are being read.
    const QList<SwitchableWindow> listed = layer.windows(
        {app(10, "A"), app(20, "B"), app(30, "C")}, false, false,
        [&](ApplicationKey application, const QList<SwitchableWindow>&) { called << application.number(); }, [&] { return ++asked > 6; });
    // B1 (0x20 is 32) had been read and is returned, B2 and C had not. B's callback is withheld
    // because its list is incomplete, so a caller is not handed a partial list as if it were the
    // whole one.
    EXPECT_EQ(windowIds(listed), (QStringList{"10-16", "20-32"}));
    EXPECT_EQ(called, QList<qint32>{10});
}

// The order follows each application's frontmost window: 20 comes before 10, and its second window
// 0x21 adds no second entry. Process 30 has nothing but a window of kind Other and is no
// application here.
TEST_F(Layer, ApplicationsAreGroupedByProcessFrontmostFirstWithTheirIdentity) {
    WindowFacts noPid = Facts::window(0x90, 0, "xmessage");
    noPid.className = "Xmessage";
    noPid.client = 0x800000;
    server.list = {Facts::window(0x20, 20, "Paint"), Facts::window(0x10, 10, "Editor 1"),
                   Facts::window(0x21, 20, "Paint 2"), noPid, Facts::window(0x30, 30, "Tip", WindowKind::Other)};
    // Keyed by window class. The Editor takes its name and desktop id from this entry; the other
    // two have none, so they go by their class name and carry no desktop id.
    directory.byClass.insert("App10", {"org.editor", "Editor", "editor", false, true});
    const QList<RunningAppDescriptor> apps = layer.runningApplications();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0], (RunningAppDescriptor{ApplicationKey::ofProcess(20), "App20", std::nullopt}));
    EXPECT_EQ(apps[1], (RunningAppDescriptor{ApplicationKey::ofProcess(10), "Editor", QString("org.editor")}));
    EXPECT_EQ(apps[2], (RunningAppDescriptor{ApplicationKey::ofClient(0x800000), "Xmessage", std::nullopt}));
}

// Programs that name no process (xlogo, xeyes, a Tk window) are each their own X client's
// application: named by their own class, drawn apart, and closed alone.
TEST_F(Layer, WindowsWithoutAProcessAreTheApplicationOfTheirXClient) {
    // Process 0 stands for "names no process". The title is the class in lower case, so a check
    // can tell whether a text came from the class ("XEyes") or from the window ("xeyes").
    auto pidless = [](quint64 window, quint32 client, const QString& className) {
        WindowFacts f = Facts::window(window, 0, className.toLower());
        f.className = className;
        f.client = client;
        return f;
    };
    // The two XEyes windows share client 0x600000 and have the Editor between them. They must
    // still become one application, placed where the first of them stands, which makes four
    // applications from five windows.
    server.list = {pidless(0x400001, 0x400000, "XLogo"), pidless(0x600001, 0x600000, "XEyes"),
                   Facts::window(0x10, 10, "Editor"), pidless(0x600007, 0x600000, "XEyes"),
                   pidless(0xa00003, 0xa00000, "Tk")};
    const QList<RunningAppDescriptor> apps = layer.runningApplications();
    QStringList names;
    QSet<ApplicationKey> keys;
    for (const RunningAppDescriptor& a : apps) {
        names << a.name;
        keys.insert(a.application);
    }
    EXPECT_EQ(names, (QStringList{"XLogo", "XEyes", "App10", "Tk"}));
    EXPECT_EQ(keys.size(), 4);
    // The default key means "no process". If a window without a pid were filed under it, unrelated
    // programs would fall together into one application and be closed together.
    EXPECT_FALSE(keys.contains(ApplicationKey()));
    const ApplicationKey logo = apps[0].application, eyes = apps[1].application;

    const QList<SwitchableWindow> listed = layer.windows(apps, false, false);
    QStringList eyesWindows;
    for (const SwitchableWindow& w : listed)
        if (w.application == eyes) eyesWindows << w.title;
    EXPECT_EQ(eyesWindows, (QStringList{"xeyes", "xeyes"}));

    // Q on xlogo closes xlogo's window alone; "no process" is no application to close.
    EXPECT_TRUE(LiveAccessibilityWindows::closeApplication(server, logo));
    EXPECT_FALSE(LiveAccessibilityWindows::closeApplication(server, ApplicationKey()));
    // 0x400001 is 4194305. The refused call with the empty key left no request behind, and four of
    // the five windows remain.
    EXPECT_EQ(server.log, QStringList{"requestClose(4194305)"});
    EXPECT_EQ(server.list.size(), 4);
    EXPECT_TRUE(LiveAccessibilityWindows::closeApplication(server, eyes));
    // Closing an application asks each of its windows: 0x600001 and 0x600007, in server order.
    // mid(1) skips the request already made for xlogo.
    EXPECT_EQ(server.log.mid(1), (QStringList{"requestClose(6291457)", "requestClose(6291463)"}));

    // The window a pid-less window is, it is to the switcher's recents too.
    server.active = 0xa00003;
    EXPECT_EQ(layer.focusedWindowID(), LiveAccessibilityWindows::windowID(ApplicationKey::ofClient(0xa00000), 0xa00003));
}

// Both questions are answered from the server's present list. A window that is not on it, such as
// 0x99, has neither metadata nor a focused id, even while the server still calls it active.
TEST_F(Layer, FocusedWindowIdAndMetadata) {
    WindowFacts full = Facts::window(0x10, 10, "Video", WindowKind::Standard);
    full.fullscreen = true;
    server.list = {full, Facts::window(0x20, 20, "Open", WindowKind::Dialog)};
    server.active = 0x10;
    EXPECT_EQ(layer.focusedWindowID(), QString("10-16"));
    const std::optional<SnapWindowMetadata> video = layer.metadata(0x10);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->standard);
    EXPECT_TRUE(video->fullscreen);
    EXPECT_EQ(video->frame, QRect(0, 0, 800, 600));
    const std::optional<SnapWindowMetadata> dialog = layer.metadata(0x20);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->subrole, "AXDialog");
    EXPECT_FALSE(dialog->standard);
    EXPECT_FALSE(layer.metadata(0x99));
    server.active = 0x99;
    EXPECT_FALSE(layer.focusedWindowID());
}

// The id is built by the layer's own function, so it has the form that a listing gives. The
// desktop id is what lets a failed activation go through the directory; tests that want that way
// closed reset it.
SwitchableWindow windowEntry(qint32 pid, quint64 window, bool minimized = false) {
    SwitchableWindow w;
    w.id = LiveAccessibilityWindows::windowID(ApplicationKey::ofProcess(pid), window);
    w.application = ApplicationKey::ofProcess(pid);
    w.window = window;
    w.minimized = minimized;
    w.desktopId = QStringLiteral("org.app%1").arg(pid);
    return w;
}

TEST_F(Layer, ActivatingAMinimisedWindowRestoresItAndConfirmsFocus) {
    server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x20, 20, "Back", WindowKind::Standard, true)};
    server.active = 0x10;
    // result() blocks until the activation has been confirmed or given up, so the server and the
    // log can be read right after it.
    EXPECT_TRUE(layer.beginActivation(windowEntry(20, 0x20, true)).result());
    EXPECT_EQ(server.active, quint64(0x20));
    EXPECT_FALSE(server.list.first().minimized);
    EXPECT_TRUE(directory.log.isEmpty());
}

// The application's window is already active, so success is reported without a request to the
// server and without waiting for a confirmation.
TEST_F(Layer, AnActiveApplicationEntryNeedsNoRequest) {
    server.list = {Facts::window(0x10, 10, "Front")};
    server.active = 0x10;
    EXPECT_TRUE(layer.beginActivation(applicationEntry(app(10, "Front"))).result());
    EXPECT_TRUE(server.log.isEmpty());
    EXPECT_EQ(pauses, 0);
}

// The palette 0x21 lies in front of the main window but is floating, so it is passed over and the
// request goes to 0x20 (32).
TEST_F(Layer, AnApplicationEntryActivatesTheApplicationsFrontWindow) {
    server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x21, 20, "Palette", WindowKind::Floating),
                   Facts::window(0x20, 20, "Main")};
    server.active = 0x10;
    EXPECT_TRUE(layer.beginActivation(applicationEntry(app(20, "Paint"))).result());
    EXPECT_EQ(server.log, QStringList{"activate(32)"});
}

TEST_F(Layer, AClosedWindowFailsWithoutReopening) {
    server.list = {Facts::window(0x10, 10, "Front")};
    server.active = 0x10;
    SwitchableWindow gone = windowEntry(20, 0x20);
    gone.desktopId.reset();
    EXPECT_FALSE(layer.beginActivation(gone).result());
    EXPECT_EQ(server.active, quint64(0x10));
}

// Whether an activation is tried: a window while it exists, whatever its pid says (a client of
// another machine or pid namespace names no process here); an application entry while its
// process runs.
TEST_F(Layer, AWindowIsActivatedWhileItExistsAndAnApplicationWhileItsProcessRuns) {
    // An entry for a window depends on windowListed and an entry for an application on
    // processRuns. The first and fourth rows have the same state, window there and process gone,
    // and differ in the outcome through the kind of entry alone.
    struct Case {
        const char* name;
        bool windowEntry, windowListed, processRuns, activated;
    };
    const Case cases[] = {
        {"window of a process not of this machine", true, true, false, true},
        {"window closed", true, false, true, false},
        {"window closed, process gone", true, false, false, false},
        {"application entry, process gone", false, true, false, false},
        {"application entry, process running", false, true, true, true},
    };
    for (const Case& c : cases) {
        // The fixture is shared by all rows, so the log, the dead processes and the window list
        // are set anew. A pid left in `dead` would turn the last row into a refusal.
        server.log.clear();
        dead.clear();
        server.list = {Facts::window(0x10, 10, "Front")};
        if (c.windowListed) server.list.append(Facts::window(0x20, 20, "Remote"));
        server.active = 0x10;
        if (!c.processRuns) dead.insert(20);
        SwitchableWindow entry = c.windowEntry ? windowEntry(20, 0x20) : applicationEntry(app(20, "Remote"));
        entry.desktopId.reset();
        EXPECT_EQ(layer.beginActivation(entry).result(), c.activated) << c.name;
        EXPECT_EQ(server.log, c.activated ? QStringList{"activate(32)"} : QStringList()) << c.name;
        EXPECT_EQ(server.active, c.activated ? quint64(0x20) : quint64(0x10)) << c.name;
    }
}

TEST_F(Layer, AnApplicationOfAnotherMachineIsNeverCheckedAsAProcessHere) {
    // xlogo over ssh -X: no pid here, one client. Its key, negated or not, may be a live pid.
    WindowFacts remote = Facts::window(0x20, 0, "xlogo");
    remote.client = 0x1e00000;
    server.list = {Facts::window(0x10, 10, "Front"), remote};
    server.active = 0x10;
    const ApplicationKey key = ApplicationKey::ofClient(remote.client);
    // Both signs of the key's number are marked dead, so a check under either one would refuse the
    // activation. The empty `asked` at the end also catches a check whose answer was then ignored.
    dead = {key.number(), -key.number()};
    const SwitchableWindow entry = applicationEntry(app(key, "xlogo"));

    EXPECT_TRUE(layer.beginActivation(entry).result());
    EXPECT_EQ(server.active, quint64(0x20));
    EXPECT_EQ(asked, QList<qint32>());
}

// The first request has no effect, so the layer pauses kConfirmPolls times, asks the directory to
// bring the application forward and then requests the window once more. That second request takes
// at once, which is why the pause count does not grow beyond one full round.
TEST_F(Layer, AnIgnoredRequestReopensTheApplicationAndFocusesAgain) {
    server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x20, 20, "Back")};
    server.active = 0x10;
    server.activationTakes = false;
    directory.reopenable = {"org.app20"};
    // The desktop brings it forward when asked through the application itself.
    server.duringActivate = [this](quint64) {
        if (!directory.log.isEmpty()) server.activationTakes = true;
    };
    EXPECT_TRUE(layer.beginActivation(windowEntry(20, 0x20)).result());
    EXPECT_EQ(pauses, LiveAccessibilityWindows::kConfirmPolls);
    EXPECT_EQ(directory.log, QStringList{"activateRunning(org.app20)"});
    EXPECT_EQ(server.log, (QStringList{"activate(32)", "activate(32)"}));
}

TEST_F(Layer, AnIgnoredRequestOfAnApplicationThatCannotBeReopenedFails) {
    server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x20, 20, "Back")};
    server.active = 0x10;
    server.activationTakes = false;
    // `reopenable` is empty, so the directory is asked once and declines, and the activation ends
    // as a failure.
    EXPECT_FALSE(layer.beginActivation(windowEntry(20, 0x20)).result());
    EXPECT_EQ(directory.log, QStringList{"activateRunning(org.app20)"});
}

TEST_F(Layer, ANewerActivationSupersedesTheOneInFlight) {
    server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x20, 20, "Second"),
                   Facts::window(0x30, 30, "Third")};
    server.active = 0x10;
    QFuture<bool> second;
    // While the first request is with the window manager, the user picks another window.
    server.duringActivate = [&](quint64 window) {
        // The hook runs on the activation's own thread, and the blocking call holds the first
        // request until the main thread has started the second. On the main thread itself this
        // call would deadlock. The test for 0x20 keeps the request for 0x30 from starting yet
        // another activation.
        if (window == 0x20) QMetaObject::invokeMethod(qApp, [&] { second = layer.beginActivation(windowEntry(30, 0x30)); },
                                                      Qt::BlockingQueuedConnection);
    };
    // The main thread has to keep turning its event loop until this one is finished. Calling
    // first.result() straight away would block it, the queued call in the hook would not run, and
    // both sides would wait for ever.
    QFuture<bool> first = layer.beginActivation(windowEntry(20, 0x20));
    while (!first.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(server.active, quint64(0x30));
}

// A cancel with nothing in flight must not linger and stop the activation that comes after it.
TEST_F(Layer, CancellingWithNothingPendingIsHarmless) {
    layer.cancelPendingActivation();
    server.list = {Facts::window(0x20, 20, "Back")};
    EXPECT_TRUE(layer.beginActivation(windowEntry(20, 0x20)).result());
}

TEST_F(Layer, TheFrameIsTheServersAndNoneForAGoneWindow) {
    server.list = {Facts::window(0x10, 10, "Front")};
    server.list[0].frame = QRect(0, 0, 720, 900);
    EXPECT_EQ(layer.frame(0x10), QRect(0, 0, 720, 900));
    // A window that is gone gives no frame at all, which a caller can tell apart from an empty
    // rectangle.
    EXPECT_EQ(layer.frame(0x99), std::nullopt);
}

// The same layer with an accessibility tree to read tabs from.
struct LayerWithTabs : ::testing::Test {
    FakeWindowServer server;
    FakeApplicationDirectory directory;
    FakeAccessibleTree tree;
    // Pauses do nothing and each process counts as running, so the outcome rests on the windows
    // and the tree. The tree is passed by address and must be declared before the layer.
    LiveAccessibilityWindows layer{server, &directory, [](int) {}, [](qint32) { return true; }, &tree};
};

TEST_F(LayerWithTabs, TabsComeFromThePublishedWindowOfTheCurrentTitle) {
    server.list = {Facts::window(0x10, 10, "Editor — main.cpp"), Facts::window(0x20, 20, "Quiet")};
    tree.addWindow(10, {.role = AccessibleRole::Window, .name = "Editor — other.cpp",
                        .children = {{.role = AccessibleRole::Tab, .name = "other.cpp"}}});
    const AccessibleNode shown = tree.addWindow(
        10, {.role = AccessibleRole::Window, .name = "Editor — main.cpp",
             .children = {{.role = AccessibleRole::TabList,
                           .children = {{.role = AccessibleRole::Tab, .name = "main.cpp"},
                                        {.role = AccessibleRole::Tab, .name = "util.h"}}}}});
    // Nodes are numbered parent first, then children in order: the window is `shown`, its tab list
    // `shown + 1`, main.cpp `shown + 2` and util.h `shown + 3`. The tabs are found although they
    // lie a level below the window.
    const AccessibleNode mainTab = shown + 2;

    // The list was read while another file was open: the title now on screen decides.
    SwitchableWindow editor = windowEntry(10, 0x10, true);
    editor.appName = "Editor";
    editor.title = "Editor — old.cpp";
    const QList<SwitchableWindow> tabs = layer.tabs(editor);
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].id, QStringLiteral("10-16-tab-%1").arg(mainTab));
    EXPECT_EQ(tabs[1].id, QStringLiteral("10-16-tab-%1").arg(mainTab + 1));
    EXPECT_EQ(tabs[0].title, "main.cpp");
    EXPECT_EQ(tabs[1].title, "util.h");
    EXPECT_EQ(tabs[0].tab, mainTab);
    EXPECT_EQ(tabs[0].window, WindowElement(0x10));
    EXPECT_EQ(tabs[0].application, ApplicationKey::ofProcess(10));
    EXPECT_EQ(tabs[0].appName, "Editor");
    EXPECT_EQ(tabs[0].desktopId, QString("org.app10"));
    // Taken from the entry passed in, which was made minimised here, as are the application name
    // and desktop id. Choosing a tab thus carries what is needed to bring its window back.
    EXPECT_TRUE(tabs[0].minimized);
    // The same objects give the same ids on the next read.
    EXPECT_EQ(layer.tabs(editor), tabs);

    // A tab has no tabs; an application entry and an application that publishes nothing give none.
    EXPECT_TRUE(layer.tabs(tabs[0]).isEmpty());
    EXPECT_TRUE(layer.tabs(applicationEntry(app(10, "Editor"))).isEmpty());
    EXPECT_TRUE(layer.tabs(windowEntry(20, 0x20)).isEmpty());
}

// A press is tried first. Selecting in the row is the way out when the tab has no press action,
// not when a press was tried and failed: in the last row selecting would have worked, yet it is
// not called and the choice fails.
TEST_F(LayerWithTabs, ChoosingATabPressesItOrSelectsItAndFailsWhenNeitherWorks) {
    using Action = AccessibleTree::Action;
    struct Case {
        const char* what;
        Action press;
        bool select;
        bool expected;
        QStringList calls;
    };
    const std::vector<Case> cases{
        {"pressed", Action::Done, false, true, {"press(5)"}},
        {"no press action: selected in its row", Action::Unsupported, true, true, {"press(5)", "select(5)"}},
        {"neither press nor selection", Action::Unsupported, false, false, {"press(5)", "select(5)"}},
        {"the press failed", Action::Failed, true, false, {"press(5)"}},
    };
    for (const Case& c : cases) {
        server.list = {Facts::window(0x10, 10, "Front"), Facts::window(0x20, 20, "Browser")};
        server.active = 0x10;
        tree.log.clear();
        // The results are scripted for node 5 alone, the node named in the entry below; no tree
        // window is needed, since the layer acts on the node it is given.
        tree.pressResult[5] = c.press;
        tree.selectResult[5] = c.select;
        SwitchableWindow tab = windowEntry(20, 0x20);
        tab.id += "-tab-5";
        tab.tab = 5;
        EXPECT_EQ(layer.beginActivation(tab).result(), c.expected) << c.what;
        EXPECT_EQ(tree.log.calls(), c.calls) << c.what;
        // The window comes forward either way, and the application is never reopened for a tab.
        EXPECT_EQ(server.active, quint64(0x20)) << c.what;
        EXPECT_TRUE(directory.log.isEmpty()) << c.what;
    }
}

// Skip-taskbar outweighs the kind: a standard window with that flag is decoded as AXUnknown and
// not standard, like a dock. Of the five rows, the plain standard window is the one that counts as
// standard.
TEST(SnapWindowReaderDecode, MapsKindsToSubroles) {
    struct Case {
        WindowKind kind;
        bool skip;
        const char* subrole;
        bool standard;
    };
    const Case cases[] = {{WindowKind::Standard, false, "AXStandardWindow", true},
                          {WindowKind::Dialog, false, "AXDialog", false},
                          {WindowKind::Floating, false, "AXFloatingWindow", false},
                          {WindowKind::Other, false, "AXUnknown", false},
                          {WindowKind::Standard, true, "AXUnknown", false}};
    for (const Case& c : cases) {
        WindowFacts f = FakeWindowServer::window(1, 1, "t", c.kind);
        f.skipTaskbar = c.skip;
        const SnapWindowMetadata m = SnapWindowReader::decode(f);
        EXPECT_EQ(m.subrole, c.subrole);
        EXPECT_EQ(m.standard, c.standard);
    }
}

}  // namespace
