// tolvane-test: display
#include "ClipboardOlderHistory.h"
#include "clipboard/LiveClipboardManager.h"
#include "clipboard/views/ClipboardImagePreview.h"
#include "core/HotKeyManager.h"
#include "platform/Platform.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbPasteboard.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/ProgramDriver.h"
#include "support/SelectionOwnerFixture.h"
#include "support/SelectionRival.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs a program to its end while the event loop keeps serving our own selection.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(scaledWaitMs(5000))) return {};
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    // Waited for whole: xclip reads all of its input before it takes the clipboard and leaves, and
    // killing it on a loaded machine would lose the copy.
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, 120000);
    return p.readAllStandardOutput();
}

// Started with TOLVANE_QT_COPIER=<class>/<title>: a Qt application of that window class and
// title that copies each line of its standard input ("copy <text>") through its own clipboard,
// printing "ready" once shown and "copied" after each copy.
int runAsQtCopier() {
    const char* spec = std::getenv("TOLVANE_QT_COPIER");
    if (!spec) return 0;
    const QString className = QString::fromUtf8(spec).section(u'/', 0, 0);
    static QByteArray program = className.toLower().toUtf8();
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(className);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(spec).section(u'/', 1));
    window.resize(300, 80);
    window.show();
    XcbPasteboard pasteboard;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QFile in;
    in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        QByteArray line;
        char c = 0;
        while (in.read(&c, 1) == 1 && c != '\n') line.append(c);
        if (line.isEmpty()) QCoreApplication::quit();
        // A real application copies on a key press or a click, whose time is fresh; a line on standard
        // input carries none, and Qt would stamp the selection with the last time it saw, which the
        // server refuses after another program's newer copy. The program's own pasteboard brings
        // Qt's time up to the server's before it writes through Qt's clipboard.
        if (line.startsWith("copy ")) pasteboard.write({{"text/plain", line.mid(5)}});
        std::printf("copied\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(100, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    app.exec();
    std::_Exit(0);
}
const int kRunAsQtCopier = runAsQtCopier();

// The titles of the windows the window manager manages, read on a connection of our own: one
// window gone between the list and its title costs that window only.
QStringList managedTitles() {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    if (!c) return {};
    QStringList titles;
    const xcb_atom_t utf8 = XcbSupport::intern(c, "UTF8_STRING");
    const xcb_atom_t netName = XcbSupport::intern(c, "_NET_WM_NAME");
    const auto list = XcbSupport::readProperty(c, root, XcbSupport::intern(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                                               65536 * 4);
    for (quint32 window : list ? list->items32() : QList<quint32>()) {
        auto name = XcbSupport::readProperty(c, window, netName, utf8, 4096);
        if (!name || name->type == XCB_ATOM_NONE)
            name = XcbSupport::readProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 4096);
        if (name) titles << QString::fromUtf8(name->bytes);
    }
    xcb_disconnect(c);
    return titles;
}

// An application of another process that copies when told (tests/fixtures/clipboard/copier.py,
// or this binary as a Qt application).
struct Copier {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString title;

    // launch: how the application was started (copier.py): "", "session" or "glib".
    bool start(const QString& toolkit, const QString& className, const QString& windowTitle,
               const QString& launch = {}) {
        title = windowTitle;
        if (toolkit == "qt") {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TOLVANE_QT_COPIER", className + "/" + windowTitle);
            process->setProcessEnvironment(env);
            process->start(QCoreApplication::applicationFilePath(), {});
        } else {
            // The system Python: it has the GTK bindings.
            process->start("/usr/bin/python3",
                           {fixturePath("clipboard/copier.py"), toolkit, className, windowTitle, launch});
        }
        // A Python start on a loaded machine takes seconds: the limit only stops a hang.
        if (!waitUntil([&] { return process->canReadLine(); }, 60000))
            return failed("it never said it was ready");
        if (const QByteArray line = process->readLine().trimmed(); line != "ready")
            return failed("it said \"" + QString::fromUtf8(line) + "\"");
        // Managed by the window manager, as an application copying in the background long is.
        if (!waitUntil([&] { return managedTitles().contains(title); }, 20000))
            return failed("its window is not among the managed ones: " + managedTitles().join(", ") +
                          "\nwmctrl lists:\n" + QString::fromUtf8(run("wmctrl", {"-l"})));
        return true;
    }
    // What the copier's start came to, for the failure message.
    bool failed(const QString& why) {
        std::fprintf(stderr, "The copier \"%s\" did not start (%s): %s\nIts errors:\n%s\n", qPrintable(title),
                     process->state() == QProcess::NotRunning ? "it ended" : "still running", qPrintable(why),
                     process->readAllStandardError().constData());
        // The window manager's state (R, S, T when stopped, or gone) and its log.
        const QString manager = qEnvironmentVariable("TOLVANE_TEST_WM_PID");
        QFile stat("/proc/" + manager + "/stat");
        QFile log(qEnvironmentVariable("TOLVANE_TEST_ROOT") + "/wm.log");
        std::fprintf(stderr, "The window manager %s: %s\nIts log:\n%s\n", qPrintable(manager),
                     stat.open(QIODevice::ReadOnly) ? stat.readAll().constData() : "gone",
                     log.open(QIODevice::ReadOnly) ? log.read(8192).constData() : "none");
        return false;
    }
    bool send(const QByteArray& line) {
        process->write(line + "\n");
        return waitUntil([&] { return process->canReadLine(); }, 20000) && process->readLine().trimmed() == "copied";
    }
    // The same, waited for without the event loop: the program handles nothing meanwhile, as when
    // the copy comes while it is busy.
    bool sendUnnoticed(const QByteArray& line) {
        process->write(line + "\n");
        process->waitForBytesWritten(scaledWaitMs(20000));
        QDeadlineTimer deadline(scaledWaitMs(20000));
        while (!process->canReadLine() && !deadline.hasExpired()) process->waitForReadyRead(100);
        return process->canReadLine() && process->readLine().trimmed() == "copied";
    }
    ~Copier() {
        process->closeWriteChannel();
        if (!process->waitForFinished(scaledWaitMs(3000))) process->kill();
        process->waitForFinished(scaledWaitMs(3000));
    }
};

// The clipboard, whose writes can be made to carry a time older than any copy made since the last
// one: the server then refuses them, as it would a write racing another program's copy twice.
class RacedPasteboard : public XcbPasteboard {
public:
    bool stale = false;
    // Runs right after a conditional write the server took, before the program goes on.
    std::function<void()> afterWrite;

    bool writeUnlessChanged(const PasteboardFormats& formats, qint64 changeCount) override {
        const bool written = XcbPasteboard::writeUnlessChanged(formats, changeCount);
        if (written && afterWrite) std::exchange(afterWrite, nullptr)();
        return written;
    }

protected:
    quint32 serverTime() override { return stale ? 1 : XcbPasteboard::serverTime(); }
};

class ClipboardOnDisplay : public ::testing::Test {
protected:
    ScopedTempHome home;
    FakeHotKeys hotKeys;
    FakeDefaults defaults;
    RacedPasteboard pasteboard;
    QtImageCodec codec;
    X11DesktopWindows windows;
    QString folder = home.path() + "/data/Tolvane";
    // Windows known through a directory of the test's own desktop entries, for the tests that need it.
    std::unique_ptr<XdgApplicationDirectory> applications;
    std::unique_ptr<X11DesktopWindows> identifiedWindows;
    std::unique_ptr<LiveClipboardManager> manager;

    void SetUp() override {
        Platform p;
        p.hotKeys = &hotKeys;
        p.defaults = &defaults;
        Platform::install(p);
        HotKeyManager::resetShared();
        ASSERT_TRUE(pasteboard.isAvailable());
        makeManager();
    }
    void TearDown() override {
        manager.reset();
        HotKeyManager::resetShared();
        Platform::install({});
    }
    void makeManager(int maxItems = 40, DesktopWindows* sources = nullptr) {
        manager.reset();
        manager = std::make_unique<LiveClipboardManager>(
            LiveClipboardManager::Services{&pasteboard, &codec, sources ? sources : &windows, &defaults, folder,
                                           home.path()},
            maxItems, false, false);
        waitUntil([&] { return !manager->isBusy(); });
    }
    // Copies with xclip, then lets one poll record what it can.
    void copy(const QStringList& targetArgs, const QByteArray& bytes) {
        const qint64 before = pasteboard.changeCount();
        run("xclip", QStringList{"-selection", "clipboard", "-i"} + targetArgs, bytes);
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
        pollOnce();
    }
    void pollOnce() {
        manager->checkPasteboard();
        waitUntil([&] { return !manager->isBusy(); });
    }
    // The active window's application is blocked: its copy is not recorded; unblocked, the next
    // one is, under the application's desktop id.
    void expectRecordedOnlyOnceUnblocked(const QString& desktopId) {
        copy({}, "hunter2");
        EXPECT_TRUE(manager->history().isEmpty());
        manager->setBlockedDesktopIds({});
        copy({}, "not secret");
        ASSERT_EQ(manager->history().size(), 1);
        EXPECT_EQ(manager->history().first().sourceDesktopId, desktopId);
    }
    QString xclipOut(const QString& target) {
        return QString::fromUtf8(run("xclip", {"-selection", "clipboard", "-o", "-t", target}));
    }
    // What an opening of the panel asks of the history: every announced copy and the clipboard
    // once more read and recorded.
    bool openPanel() {
        bool done = false;
        QObject context;
        static_cast<ClipboardManager&>(*manager).catchUp(&context, [&] { done = true; });
        return waitUntil([&] { return done; }, 20000);
    }
    QStringList texts() const {
        QStringList out;
        for (const ClipboardEntry& e : manager->history()) out << e.text;
        return out;
    }
    QJsonArray stored() const {
        QJsonArray out;
        for (const ClipboardEntry& e : manager->historyStore().storedEntries()) out.append(e.toJson());
        return out;
    }
};

QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

}  // namespace

TEST_F(ClipboardOnDisplay, RecordsCopiesOfOtherProgramsAndWritesEntriesBack) {
    copy({}, "echo hello");
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().text, "echo hello");

    const QByteArray png = pngOf(1600, 400);
    copy({"-t", "image/png"}, png);
    ASSERT_EQ(manager->history().size(), 2);
    const ClipboardEntry image = manager->history().first();
    ASSERT_TRUE(image.isImage);
    EXPECT_EQ(image.imageWidth, 1600);
    EXPECT_EQ(image.imageHeight, 400);
    const QString pngPath = folder + "/Images/" + image.id.toString(QUuid::WithoutBraces).toUpper() + ".png";
    const QString sha = QString::fromUtf8(run("sha256sum", {pngPath})).section(' ', 0, 0);
    EXPECT_EQ(image.imageFingerprint, sha);
    EXPECT_EQ(image.byteSize, png.size());
    // The thumbnail is in the history's file; the list does not hold it.
    EXPECT_FALSE(image.thumbnailData);
    const std::optional<QByteArray> thumbnail = manager->historyStore().storedEntries().first().thumbnailData;
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(QImage::fromData(*thumbnail, "JPEG").size(), QSize(360, 90));

    copy({"-t", "text/uri-list"}, "file:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n");
    ASSERT_EQ(manager->history().size(), 3);
    EXPECT_EQ(manager->history().first().text, "a.txt, b c.txt");
    EXPECT_EQ(manager->history().first().fileURLs, (QStringList{"file:///tmp/a.txt", "file:///tmp/b%20c.txt"}));

    const QJsonArray json = stored();
    ASSERT_EQ(json.size(), 3);
    EXPECT_EQ(json[1].toObject()["imageFingerprint"].toString(), sha);
    EXPECT_EQ(json[1].toObject()["id"].toString(), image.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(json[0].toObject()["timestamp"].isDouble());

    // Back to the clipboard in full and plain forms; nothing new is recorded.
    ASSERT_TRUE(manager->copyToClipboard(manager->history()[2], false));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "echo hello");
    std::optional<bool> done;
    manager->copyForHistorySelection(image, false, nullptr, [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done, true);
    const QString targets = xclipOut("TARGETS");
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/tiff")) << targets.toStdString();
    ASSERT_TRUE(manager->copyToClipboard(manager->history().first(), true));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "/tmp/a.txt\n/tmp/b c.txt");
    pollOnce();
    EXPECT_EQ(manager->history().size(), 3);

    // The history is there again after a restart.
    makeManager();
    EXPECT_EQ(manager->history().size(), 3);
    EXPECT_EQ(manager->history()[1].id, image.id);
}

TEST_F(ClipboardOnDisplay, CopiesFromAnIgnoredApplicationAreNotRecorded) {
    manager->setBlockedDesktopIds({"Xmessage"});
    QProcess message;
    message.start("xmessage", {"-name", "secret", "a password manager"});
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows.activeWindow();
        return active && active->appId == "Xmessage";
    }));
    expectRecordedOnlyOnceUnblocked("Xmessage");
    message.kill();
    message.waitForFinished(scaledWaitMs(30000));
}

// The user blocked an application by its desktop id; its window class is another name, which its
// desktop entry gives as StartupWMClass: that window's copies are not recorded either.
TEST_F(ClipboardOnDisplay, CopiesFromAnApplicationBlockedByDesktopIdUnderAnotherWindowClassAreNotRecorded) {
    const QString data = home.path() + "/vault-data";
    ASSERT_TRUE(writeFileAt(data + "/applications/org.example.Vault.desktop",
                            "[Desktop Entry]\nType=Application\nName=Vault\nExec=vault %U\nStartupWMClass=Xmessage\n"));
    applications = std::make_unique<XdgApplicationDirectory>(QStringList{data});
    identifiedWindows = std::make_unique<X11DesktopWindows>(applications.get());
    makeManager(40, identifiedWindows.get());
    manager->setBlockedDesktopIds({"org.example.Vault"});

    QProcess message;
    // Neither "safe" nor "Xmessage" is any part of the desktop id.
    message.start("xmessage", {"-name", "safe", "a password manager"});
    ASSERT_TRUE(waitUntil([&] {
        const auto active = identifiedWindows->activeWindow();
        return active && active->windowInstance == "safe";
    }));
    EXPECT_EQ(identifiedWindows->activeWindow()->appId, "org.example.Vault");
    expectRecordedOnlyOnceUnblocked("org.example.Vault");
    EXPECT_EQ(manager->history().value(0).sourceApp, QString("Vault"));
    message.kill();
    message.waitForFinished(scaledWaitMs(30000));
}

// The default list knows a password manager by its window class: a window whose WM_CLASS
// instance is "keepassxc" (its real one) keeps its copies out with no list of the user's.
TEST_F(ClipboardOnDisplay, CopiesFromAPasswordManagerWindowAreNotRecordedByDefault) {
    QProcess message;
    message.start("xmessage", {"-name", "keepassxc", "Passwords.kdbx"});
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows.activeWindow();
        return active && active->windowInstance == "keepassxc";
    }));
    copy({}, "hunter2");
    EXPECT_TRUE(manager->history().isEmpty());
    message.kill();
    message.waitForFinished(scaledWaitMs(30000));
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows.activeWindow();
        return !active || active->windowInstance != "keepassxc";
    }));
    copy({}, "not secret");
    EXPECT_EQ(manager->history().size(), 1);
}

TEST_F(ClipboardOnDisplay, CopiesMarkedAsPasswordsAreNotRecorded) {
    for (const char* mark : {"secret", "plain"}) {
        const qint64 before = pasteboard.changeCount();
        QProcess client;
        client.start("python3", {fixturePath("clipboard/paste-target.py"), home.path() + "/field.txt", mark});
        // A Python and Tk start on a loaded machine takes seconds: the limit only stops a hang.
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }, 60000)) << mark;
        pollOnce();
        const qint64 owned = pasteboard.changeCount();
        client.kill();
        client.waitForFinished(scaledWaitMs(30000));
        waitUntil([&] { return pasteboard.changeCount() != owned; });  // the owner has gone
    }
    // Only the unmarked copy is there.
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().text, "Title & more");
}

TEST_F(ClipboardOnDisplay, CountsEveryChangeOnceAndClears) {
    const qint64 start = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.write({{"text/plain", "ours"}}));
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    pasteboard.sync();  // the echo of the write has been seen
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    run("xclip", {"-selection", "clipboard", "-i"}, "theirs");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == start + 2; }));
    std::optional<PasteboardContent> content;
    pasteboard.read({"text/plain"}, &pasteboard, [&](const PasteboardContent& c) { content = c; });
    ASSERT_TRUE(waitUntil([&] { return content.has_value(); }));
    EXPECT_FALSE(content->ownedByUs);
    EXPECT_EQ(content->data.value("text/plain"), "theirs");
    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    pasteboard.sync();
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(xclipOut("UTF8_STRING"), "");

    // Clearing our own content gives it up the same way, counted once.
    ASSERT_TRUE(pasteboard.write({{"text/plain", "ours again"}}));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "ours again");
    const qint64 beforeClear = pasteboard.changeCount();
    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), beforeClear + 1);
    pasteboard.sync();
    EXPECT_EQ(pasteboard.changeCount(), beforeClear + 1);
    EXPECT_EQ(xclipOut("UTF8_STRING"), "");
}

// A GTK application copies in the moment an entry is written back, before the program has handled
// its copy. The write stands only when the server took it (refused, it says so and the racing copy
// is recorded), and the application's window never passes for the program's own: every later copy
// of it, and of xclip, is recorded.
TEST_F(ClipboardOnDisplay, AWriteBackRacedByAnotherApplicationLosesNoLaterCopy) {
    makeManager(40);
    manager->start();
    Copier gtk;
    ASSERT_TRUE(gtk.start("gtk", "Racer", "Racing editor"));
    SelectionRival clock;  // tells the server's time
    ASSERT_TRUE(clock.isAvailable());
    auto recorded = [&](const QString& text) {
        return waitUntil(
            [&] {
                return !manager->history().isEmpty() && manager->history().first().text == text && !manager->isBusy();
            },
            20000);
    };
    ASSERT_TRUE(gtk.send("copy first"));
    ASSERT_TRUE(recorded("first"));
    copy({}, "by xclip");
    for (const bool refused : {false, true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        const ClipboardEntry back = manager->history()[1];
        const QByteArray racing = refused ? "racing, refused" : "racing";
        clock.newerTime();  // the copy is stamped later than anything the program has seen
        ASSERT_TRUE(gtk.sendUnnoticed("copy " + racing));
        pasteboard.stale = refused;
        EXPECT_EQ(manager->copyToClipboard(back, false), !refused);
        pasteboard.stale = false;
        if (refused) {
            EXPECT_EQ(manager->storageNotice(), QString("Nie udało się skopiować elementu do schowka."));
            EXPECT_TRUE(recorded(racing));
        } else {
            EXPECT_EQ(xclipOut("UTF8_STRING"), QString(back.text));
        }
        for (const QByteArray later : {"later", "later again"}) {
            ASSERT_TRUE(gtk.send("copy " + later + " " + racing));
            EXPECT_TRUE(recorded(later + " " + racing));
        }
        copy({}, "by xclip after " + racing);
        EXPECT_TRUE(recorded("by xclip after " + racing));
    }
    pasteboard.clear();  // the next test starts with nothing on the clipboard
}

// A Tk application that copies again keeps the clipboard and announces nothing: the panel's
// opening reads it once more and records what is new, and only that.
TEST_F(ClipboardOnDisplay, AnOpeningRecordsACopyTheOwnerDidNotAnnounce) {
    makeManager(40);
    manager->start();
    Copier tk;
    ASSERT_TRUE(tk.start("tk", "Keeper", "Keeping editor"));
    ASSERT_TRUE(tk.send("copy kept one"));
    ASSERT_TRUE(waitUntil([&] { return texts() == QStringList{"kept one"} && !manager->isBusy(); }, 20000));
    for (const QString& text : QStringList{"kept two", "kept three"}) {
        const qint64 count = pasteboard.changeCount();
        ASSERT_TRUE(tk.send("copy " + text.toUtf8()));
        pasteboard.sync();
        ASSERT_EQ(pasteboard.changeCount(), count) << "the owner announced its copy";
        ASSERT_TRUE(openPanel());
        EXPECT_EQ(texts().value(0), text);
    }
    ASSERT_TRUE(openPanel());  // nothing new: nothing recorded
    EXPECT_EQ(texts(), (QStringList{"kept three", "kept two", "kept one"}));
    pasteboard.clear();
}

TEST_F(ClipboardOnDisplay, EachCopyIsReadAsItIsReportedAndAllAreRecordedInOrder) {
    makeManager(200);
    manager->start();
    // No poll: every copy below is read because its change was reported.
    EXPECT_FALSE(manager->isPolling());
    // Each copy is made as soon as the one before is in the history. A copy is never made before
    // then: xclip leaves when it loses the selection, and a copy whose owner has gone before its
    // read ends cannot be read by anyone, which would make this depend on the machine's load.
    for (int i = 100; i < 200; ++i) {
        QProcess copy;
        copy.start("sh", {"-c", QString("printf 'copy %1' | xclip -selection clipboard -i").arg(i)});
        ASSERT_TRUE(copy.waitForFinished(scaledWaitMs(20000)));
        const qsizetype want = i - 99;
        ASSERT_TRUE(waitUntil([&] { return manager->history().size() >= want && !manager->isBusy(); }, 20000))
            << "copy " << i << " was not recorded";
    }
    QStringList expected;
    for (int i = 199; i >= 100; --i) expected << QString("copy %1").arg(i);
    QStringList recorded;
    for (const ClipboardEntry& e : manager->history()) recorded << e.text;
    EXPECT_EQ(recorded, expected);
}

// A copy is this program's only when one of its windows owns the selection: a script's copy
// while a window of ours is active is recorded (credited to no application), a copy made in our
// own window is not; with another window active the script's copy goes to that window.
TEST_F(ClipboardOnDisplay, AScriptsCopyIsRecordedWhateverIsActiveAndGoesToTheActiveWindow) {
    QWidget own;
    own.setWindowTitle("Preferences");
    own.show();
    ASSERT_TRUE(waitUntil([&] {
        own.activateWindow();
        const auto active = windows.activeWindow();
        return active && active->pid == QCoreApplication::applicationPid();
    }, 20000));
    copy({}, "copied by a script");
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().text, "copied by a script");
    EXPECT_FALSE(manager->history().first().sourceDesktopId);

    // Copied in a field of ours: Qt owns the selection through a window of this program.
    const qint64 before = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText("typed in our field");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
    pollOnce();
    EXPECT_EQ(manager->history().size(), 1);
    own.close();
    manager->clearAllUnpinned();

    QProcess message;
    message.start("xmessage", {"an editor"});
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows.activeWindow();
        return active && active->appId == "Xmessage";
    }, 20000));
    copy({}, "copied by a script again");
    ASSERT_EQ(manager->history().size(), 1);
    EXPECT_EQ(manager->history().first().text, "copied by a script again");
    EXPECT_EQ(manager->history().first().sourceDesktopId, QString("Xmessage"));
    message.kill();
    message.waitForFinished(scaledWaitMs(30000));
}

// An ignored application copies from the background (a tray menu's "copy password", a global
// copy key) as well as from its own window: its copy is never recorded, whichever window is active,
// whether the selection's owner is a toolkit's hidden window (Tk's has no properties at all, GTK's
// names its process, Qt's neither) or an xclip the application runs, in the foreground or by
// default (it forks, and its child, whose parent is then init, serves the copy; xsel's child also
// leaves the program's group and session). Another application's copy is recorded with its own
// source, even while the ignored one is active.
TEST_F(ClipboardOnDisplay, AnIgnoredApplicationsCopiesAreKeptOutWhicheverWindowIsActive) {
    const QString data = home.path() + "/copier-data";
    ASSERT_TRUE(writeFileAt(data + "/applications/org.example.Vault.desktop",
                            "[Desktop Entry]\nType=Application\nName=Vault\nExec=vault\nStartupWMClass=Vault\n"));
    ASSERT_TRUE(writeFileAt(data + "/applications/org.example.Notes.desktop",
                            "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\nStartupWMClass=Notes\n"));
    applications = std::make_unique<XdgApplicationDirectory>(QStringList{data});
    identifiedWindows = std::make_unique<X11DesktopWindows>(applications.get());
    makeManager(200, identifiedWindows.get());
    manager->setBlockedDesktopIds({"org.example.Vault"});

    struct Kind {
        const char* name;
        const char* toolkit;
        const char* command;  // how the application copies
        const char* launch = "";  // how it was started
    };
    const Kind kinds[] = {{"tk", "tk", "copy"},
                          {"gtk", "gtk", "copy"},
                          {"qt", "qt", "copy"},
                          {"xclip", "tk", "xclip"},
                          {"forking xclip", "tk", "xclip-fork", "session"},
                          {"xsel", "tk", "xsel", "glib"}};
    for (const Kind& kind : kinds) {
        Copier vault, notes;
        ASSERT_TRUE(vault.start(kind.toolkit, "Vault", QString("Vault %1").arg(kind.name), kind.launch)) << kind.name;
        ASSERT_TRUE(notes.start(kind.toolkit, "Notes", QString("Notes %1").arg(kind.name), kind.launch)) << kind.name;
        for (Copier* active : {&vault, &notes}) {
            ASSERT_TRUE(waitUntil([&] {
                run("wmctrl", {"-F", "-a", active->title});
                const auto front = identifiedWindows->activeWindow();
                return front && front->title == active->title;
            }, 20000)) << kind.name << ": " << active->title.toStdString() << " never came to the front";
            for (Copier* copier : {&vault, &notes}) {
                const QString text = QString("%1 copied in %2 while %3 is active").arg(kind.name, copier->title, active->title);
                const std::string step = text.toStdString();
                const qint64 before = pasteboard.changeCount();
                const qsizetype recorded = manager->history().size();
                ASSERT_TRUE(copier->send(QByteArray(kind.command) + " " + text.toUtf8())) << step;
                ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }, 20000)) << step;
                pollOnce();
                if (copier == &vault) {
                    EXPECT_EQ(manager->history().size(), recorded) << step << ": recorded";
                    continue;
                }
                ASSERT_EQ(manager->history().size(), recorded + 1) << step << ": not recorded";
                EXPECT_EQ(manager->history().first().text, text) << step;
                EXPECT_EQ(manager->history().first().sourceDesktopId, QString("org.example.Notes")) << step;
            }
        }
    }
}

// After a restart a card's thumbnail is read from the history when the card asks for it (the
// image file is gone, so only the stored thumbnail can give it).
TEST_F(ClipboardOnDisplay, AThumbnailShowsAfterARestart) {
    copy({"-t", "image/png"}, pngOf(1600, 400));
    ASSERT_EQ(manager->history().size(), 1);
    makeManager();
    const ClipboardEntry image = manager->history().first();
    ASSERT_TRUE(image.isAbridged);
    ASSERT_TRUE(QFile::remove(manager->historyStore().imagePath(image.id)));
    ClipboardPreviewCache& cache = ClipboardPreviewCache::shared();
    const QString key = ClipboardPreviewCache::key(image.id, 360);
    bool loaded = false;
    QObject::connect(&cache, &ClipboardPreviewCache::loaded, manager.get(), [&](const QString& k) { loaded = loaded || k == key; });
    EXPECT_TRUE(cache.preview(image, manager->imagesDirectory(), 360, manager.get()).isNull());
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(cache.cached(key).size(), QSize(360, 90));
}

// A text is read up to its limit and no further: one past it is refused by its size, as its
// owner announces it, without a byte of it being taken.
TEST_F(ClipboardOnDisplay, ATextIsNotReadPastItsCap) {
    constexpr qsizetype kCap = 5'000'000;
    for (const qsizetype size : {kCap, kCap + 1, qsizetype(60'000'000)}) {
        SCOPED_TRACE(size);
        const qint64 before = pasteboard.changeCount();
        run("xclip", {"-selection", "clipboard", "-i"}, QByteArray(size, 'a'));
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }, 30000));
        std::optional<PasteboardContent> content;
        pasteboard.read({"text/plain"}, &pasteboard, [&](const PasteboardContent& c) { content = c; },
                        {{"text/plain", kCap}});
        ASSERT_TRUE(waitUntil([&] { return content.has_value(); }, 20000));
        EXPECT_TRUE(content->complete);
        EXPECT_EQ(content->oversized, size > kCap ? QStringList{"text/plain"} : QStringList{});
        EXPECT_EQ(content->data.value("text/plain").size(), size > kCap ? 0 : size);
    }
}

// An owner that dies in the middle of a read, or never answers, holds the reads up only until
// the server says it went or another program took the clipboard: copies others make meanwhile,
// 0.4 s apart, are each read while their owner still holds the clipboard, and recorded.
TEST_F(ClipboardOnDisplay, AnOwnerThatDiesOrNeverAnswersLosesNoLaterCopy) {
    for (const bool dies : {true, false}) {
        const QString name = dies ? "after a dying owner" : "after a silent owner";
        SCOPED_TRACE(name.toStdString());
        makeManager(200);
        manager->start();
        ASSERT_TRUE(waitUntil([&] { return !manager->isBusy(); }));
        auto owner = std::make_unique<SelectionOwnerFixture>(SelectionOwnerFixture::Answer::NeverAnswers);
        ASSERT_TRUE(owner->owns());
        // The read is under way: the owner was asked for its text.
        ASSERT_TRUE(waitUntil([&] { return owner->answered() >= 2; }));
        if (dies) owner.reset();
        QStringList copied;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) waitUntil([] { return false; }, 400);  // the pace of the copies, not a limit
            copied.prepend(QString("%1: copy %2").arg(name).arg(i));
            // xclip takes the clipboard before it leaves for the background.
            QProcess copy;
            copy.start("sh", {"-c", QString("printf '%1' | xclip -selection clipboard -i").arg(copied.first())});
            ASSERT_TRUE(copy.waitForFinished(scaledWaitMs(20000)));
        }
        ASSERT_TRUE(waitUntil([&] {
            return !manager->history().isEmpty() && manager->history().first().text == copied.first() &&
                   !manager->isBusy();
        }, 20000)) << "the last copy was not recorded";
        QStringList recorded;
        for (const ClipboardEntry& e : manager->history()) recorded << e.text;
        EXPECT_EQ(recorded.mid(0, 3), copied);
    }
}

// What is on the clipboard at each start, read while a long history loads: an image or a text
// copied once stays once in the history, over several starts, and the image keeps its file.
TEST_F(ClipboardOnDisplay, TheClipboardAtEachStartStaysOneEntryWithItsFile) {
    manager.reset();
    ASSERT_NO_FATAL_FAILURE(storeOlderHistory(folder, 4000));
    for (const bool image : {true, false}) {
        SCOPED_TRACE(image ? "an image" : "a text");
        const qint64 before = pasteboard.changeCount();
        if (image) run("xclip", {"-selection", "clipboard", "-i", "-t", "image/png"}, pngOf(300, 200));
        else run("xclip", {"-selection", "clipboard", "-i"}, "one text");
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
        for (int start = 1; start <= 6; ++start) {
            SCOPED_TRACE(start);
            manager.reset();
            manager = std::make_unique<LiveClipboardManager>(
                LiveClipboardManager::Services{&pasteboard, &codec, &windows, &defaults, folder, home.path()},
                40, false, true);
            ASSERT_TRUE(waitUntil([&] { return !manager->isBusy(); }, 20000));
            manager->historyStore().flush();
            QList<ClipboardEntry> copies;
            for (const ClipboardEntry& e : manager->history())
                if (image ? e.isImage : e.text == "one text") copies << e;
            ASSERT_EQ(copies.size(), 1);
            if (image) {
                EXPECT_TRUE(QFile::exists(manager->historyStore().imagePath(copies.first().id)));
            }
        }
    }
}

// A copy the user deleted from the history is not recorded again when the panel opens (its
// opening reads the clipboard once more), whoever owns it, until an application copies it anew: a
// new owner or a new selection. Tk keeps the selection when it copies again and announces
// nothing: its copy of the same text again is no new copy. A restart keeps the copy out too.
TEST_F(ClipboardOnDisplay, ADeletedCopyIsNotRecordedAgainUntilCopiedAnew) {
    makeManager(40);
    manager->start();
    Copier gtk, tk;
    ASSERT_TRUE(gtk.start("gtk", "Deleter", "Deleting editor"));
    ASSERT_TRUE(tk.start("tk", "Remover", "Removing editor"));
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> copy;
        bool newSelection;  // copying the same text again makes a new selection
    };
    const Case cases[] = {
        {"GTK", [&](const QByteArray& text) { return gtk.send("copy " + text); }, true},
        {"Tk", [&](const QByteArray& text) { return tk.send("copy " + text); }, false},
        {"xclip",
         [&](const QByteArray& text) {
             const qint64 before = pasteboard.changeCount();
             run("xclip", {"-selection", "clipboard", "-i"}, text);
             return waitUntil([&] { return pasteboard.changeCount() != before; });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kept = QString("kept of ") + c.name, secret = QString("secret of ") + c.name;
        ASSERT_TRUE(c.copy(kept.toUtf8()) && openPanel());
        ASSERT_TRUE(c.copy(secret.toUtf8()) && openPanel());
        const QStringList before = texts();
        ASSERT_EQ(before.mid(0, 2), (QStringList{secret, kept}));
        manager->removeEntry(manager->history().first().id);
        for (int opening = 0; opening < 2; ++opening) {
            ASSERT_TRUE(openPanel());
            EXPECT_EQ(texts(), before.mid(1));
        }
        makeManager(40);  // a restart reads the clipboard as new: the owner still holds that copy
        manager->start();
        ASSERT_TRUE(openPanel());
        EXPECT_EQ(texts(), before.mid(1));
        EXPECT_EQ(xclipOut("UTF8_STRING"), secret) << "the clipboard keeps its content";
        ASSERT_TRUE(c.copy(secret.toUtf8()) && openPanel());
        EXPECT_EQ(texts(), c.newSelection ? before : before.mid(1));
    }
    pasteboard.clear();
}

// Another application copies while the panel writes an entry back: before the write (the copy not
// even announced yet) or right after it. Each copy is recorded, in the server's order, and the
// clipboard ends holding the later of the two.
TEST_F(ClipboardOnDisplay, CopiesMadeAroundAWriteBackAreRecordedInServerOrder) {
    makeManager(40);
    manager->start();
    Copier gtk;
    ASSERT_TRUE(gtk.start("gtk", "Racer", "Racing editor"));
    auto newest = [&] { return manager->history().isEmpty() ? QString() : QString(manager->history().first().text); };
    ASSERT_TRUE(gtk.send("copy chosen"));
    ASSERT_TRUE(waitUntil([&] { return newest() == "chosen" && !manager->isBusy(); }, 20000));
    copy({}, "newest");
    const ClipboardEntry chosen = manager->history()[1];
    ASSERT_EQ(chosen.text, "chosen");
    struct Case {
        const char* name;
        bool before;
    };
    for (const Case& c : {Case{"copied before the write", true}, Case{"copied right after the write", false}}) {
        SCOPED_TRACE(c.name);
        const QByteArray racing = c.before ? "racing before" : "racing after";
        if (c.before) {
            ASSERT_TRUE(gtk.sendUnnoticed("copy " + racing));
        } else {
            pasteboard.afterWrite = [&] {
                // xclip takes the selection at the server's time, after the write, and leaves its
                // child to serve it; the program handles nothing meanwhile.
                SelectionRival watcher;
                const quint32 ours = watcher.owner();
                QProcess xclip;
                xclip.start("xclip", {"-selection", "clipboard", "-i"});
                xclip.write(racing);
                xclip.closeWriteChannel();
                xclip.waitForFinished(scaledWaitMs(20000));
                QDeadlineTimer deadline(scaledWaitMs(20000));
                while (watcher.owner() == ours && !deadline.hasExpired()) {}
            };
        }
        std::optional<bool> written;
        manager->copyForHistorySelection(chosen, false, nullptr, [&](bool ok) { written = ok; });
        ASSERT_TRUE(waitUntil([&] { return written.has_value(); }, 20000));
        EXPECT_TRUE(*written);
        EXPECT_TRUE(waitUntil([&] { return newest() == racing && !manager->isBusy(); }, 20000));
        EXPECT_EQ(xclipOut("UTF8_STRING"), c.before ? QString("chosen") : QString(racing));
    }
    EXPECT_EQ(texts(), (QStringList{"racing after", "racing before", "newest", "chosen"}));
    pasteboard.clear();
}
