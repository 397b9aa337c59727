// tolvane-test: display
#include "clipboard/ClipboardPaste.h"
#include "core/Clock.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XTestPasteKeys.h"
#include "platform/linux/XcbPasteboard.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, so a poll that comes too early just tries again.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts a terminal running `cat > file`, puts the text on the clipboard, pastes it there and
// waits for the file to hold it.
void pasteIntoTerminal(const QString& program, const QStringList& args, const QString& windowClass,
                       const QString& file) {
    XcbPasteboard pasteboard;
    X11DesktopWindows windows;
    XTestPasteKeys keys;
    ASSERT_TRUE(pasteboard.isAvailable() && keys.isAvailable());
    QProcess terminal;
    terminal.start(program, args);
    ASSERT_TRUE(terminal.waitForStarted(scaledWaitMs(10000))) << program.toStdString();
    std::optional<DesktopWindow> target;
    // A slow start on a loaded machine: the bound only stops a hang.
    ASSERT_TRUE(waitUntil([&] {
        // The file is created by the shell inside the terminal, so its presence shows that the
        // shell runs, while the active window's class shows that the keys will land there.
        target = windows.activeWindow();
        return target && target->windowClass == windowClass && QFile::exists(file);
    }, 60000)) << program.toStdString();

    // The final newline matters: a terminal in its usual line mode hands cat its input a line at a
    // time, so without it the text would not reach the file.
    const QByteArray text = "echo chosen entry | wc -c\n";
    ASSERT_TRUE(pasteboard.write({{"text/plain", text}}));
    std::optional<ClipboardPaste::Outcome> outcome;
    ClipboardPaste::paste({&pasteboard, &windows, &keys, Clock::system()}, *target, pasteboard.changeCount(),
                          nullptr, [&](ClipboardPaste::Outcome o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(outcome, ClipboardPaste::Outcome::pasted);
    EXPECT_TRUE(waitUntil([&] { return contentOf(file) == text; }, 30000))
        << program.toStdString() << ": " << contentOf(file).toStdString();
    terminal.kill();
    terminal.waitForFinished(scaledWaitMs(10000));
}

}  // namespace

TEST(TerminalPasteOnDisplay, XtermGetsTheEntryThroughShiftInsert) {
    ScopedTempHome home;
    const QString file = home.path() + "/xterm.txt";
    // sh takes the argument after the script as $0, so the path never becomes part of the script
    // text and the quotes around $0 keep it whole.
    pasteIntoTerminal("xterm", {"-e", "sh", "-c", "touch \"$0\"; exec cat > \"$0\"", file}, "XTerm", file);
}

TEST(TerminalPasteOnDisplay, AVteTerminalGetsTheEntryThroughCtrlShiftV) {
    if (QStandardPaths::findExecutable("lxterminal").isEmpty()) GTEST_SKIP() << "lxterminal is not installed";
    ScopedTempHome home;
    const QString file = home.path() + "/lxterminal.txt";
    // lxterminal gets the command as one string, so the path is written into it at both %1 marks.
    // --no-remote keeps the window in the process started here, which is the one the helper kills.
    pasteIntoTerminal("lxterminal", {"--no-remote", "-e", QString("sh -c 'touch %1; exec cat > %1'").arg(file)},
                      "Lxterminal", file);
}
