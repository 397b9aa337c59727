// tolvane-test: display
#include "core/HotKeyManager.h"
#include "clipboard/LiveClipboardExtras.h"
#include "clipboard/LiveClipboardManager.h"
#include "platform/Platform.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XTestPasteKeys.h"
#include "platform/linux/XcbPasteboard.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/FakeSessionEvents.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs one plain-text paste end to end on a real X display, once per keyboard layout. A Python
// target window puts rich text on the clipboard, the manager records it, and the extras paste the
// plain form into the target, which writes its field to a file the test polls. The display,
// pasteboard and key strokes are real; hot keys, defaults and session events are fakes. External
// tools are waited for with waitUntil rather than a blocking wait, so this process can still
// answer xclip while it owns the selection.
QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(scaledWaitMs(5000))) return {};
    p.closeWriteChannel();
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PlainTextPaste : public ::testing::TestWithParam<const char*> {
protected:
    ScopedTempHome home;
    FakeHotKeys hotKeys;
    FakeDefaults defaults;
    XcbPasteboard pasteboard;
    QtImageCodec codec;
    X11DesktopWindows windows;
    XTestPasteKeys keys;
    FakeSessionEvents session;
    std::unique_ptr<LiveClipboardManager> manager;
    std::unique_ptr<LiveClipboardExtras> extras;
    QProcess target;
    // Built from home, so home must stay declared above it.
    QString fieldFile = home.path() + "/field.txt";

    void SetUp() override {
        Platform p;
        p.hotKeys = &hotKeys;
        p.defaults = &defaults;
        Platform::install(p);
        HotKeyManager::resetShared();
        ASSERT_TRUE(keys.isAvailable());
        // The split turns "us -variant dvorak" into three arguments.
        ASSERT_EQ(toolOutput("setxkbmap", QString(GetParam()).split(' ')), QString());
        manager = std::make_unique<LiveClipboardManager>(
            LiveClipboardManager::Services{&pasteboard, &codec, &windows, &defaults, home.path() + "/data", home.path()},
            40, false, false);
        extras = std::make_unique<LiveClipboardExtras>(LiveClipboardExtras::Services{
            &pasteboard, &windows, &keys, &session, &defaults, Clock::system()});
        extras->setManager(manager.get());
        extras->start();
    }
    void TearDown() override {
        target.kill();
        target.waitForFinished(scaledWaitMs(30000));
        // The extras hold a plain pointer to the manager, so they go first.
        extras.reset();
        manager.reset();
        HotKeyManager::resetShared();
        Platform::install({});
        // The layout belongs to the X server and outlives this process.
        toolOutput("setxkbmap", {"us"});
    }
    // Empty while the file cannot be opened, so it can be polled at any time.
    QString field() const {
        QFile f(fieldFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

}  // namespace

TEST_P(PlainTextPaste, TheFieldGetsPlainTextAndTheRichClipboardComesBack) {
    // Taken before the target starts, so that its own copy shows as a change.
    const qint64 before = pasteboard.changeCount();
    target.start("python3", {fixturePath("clipboard/paste-target.py"), fieldFile});
    // A Python and Tk start on a loaded machine takes seconds: the limits only stop a hang.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(fieldFile); }, 60000));
    ASSERT_TRUE(waitUntil([&] {
        const auto active = windows.activeWindow();
        return active && active->title == "Paste target";
    }, 10000));
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
    const QString richTargets = toolOutput("xclip", {"-selection", "clipboard", "-o", "-t", "TARGETS"});
    ASSERT_TRUE(richTargets.contains("text/html")) << richTargets.toStdString();
    manager->checkPasteboard();
    ASSERT_TRUE(waitUntil([&] { return manager->history().size() == 1; }));
    // The text has a bare & where the HTML has &amp;, so pasted markup could not pass for the
    // plain form.
    EXPECT_EQ(manager->history().first().text, "Title & more");
    EXPECT_EQ(manager->history().first().htmlData, QByteArray("<h1>Title &amp; more</h1>"));

    extras->pastePlainText();
    ASSERT_TRUE(waitUntil([&] { return field() == "Title & more"; }, 5000)) << field().toStdString();
    // The field can fill before the paste has ended; the clipboard is read only afterwards.
    ASSERT_TRUE(waitUntil([&] { return !extras->isPasting(); }));
    const QString restored = toolOutput("xclip", {"-selection", "clipboard", "-o", "-t", "TARGETS"});
    EXPECT_TRUE(restored.contains("text/html")) << restored.toStdString();
    EXPECT_EQ(toolOutput("xclip", {"-selection", "clipboard", "-o", "-t", "text/html"}), "<h1>Title &amp; more</h1>");
    manager->checkPasteboard();
    waitUntil([&] { return !manager->isBusy(); });
    EXPECT_EQ(manager->history().size(), 1);  // neither the plain form nor the restore is a new copy
}

// Dvorak has V on another physical key than us, so a key position fixed for one layout would fail
// on the other.
INSTANTIATE_TEST_SUITE_P(Layouts, PlainTextPaste, ::testing::Values("us", "us -variant dvorak", "fr"));
