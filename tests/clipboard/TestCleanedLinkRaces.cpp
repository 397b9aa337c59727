// tolvane-test: display
// A tracking link copied with xclip or xsel and a newer copy made a few milliseconds after it,
// on a quiet and on a loaded machine, with link cleaning on: the cleaned link never replaces the
// newer copy, which stays on the clipboard and on top of the history.
#include "clipboard/LiveClipboardExtras.h"
#include "clipboard/LiveClipboardManager.h"
#include "clipboard/URLTrackingCleaner.h"
#include "core/Clock.h"
#include "core/HotKeyManager.h"
#include "platform/Platform.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XcbPasteboard.h"
#include "support/BusyThreads.h"
#include "support/FakeDefaults.h"
#include "support/FakeHotKeys.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray clipboardNow() {
    QProcess out;
    out.start("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    // The event loop runs meanwhile: the program may be the owner.
    waitUntil([&] { return out.state() == QProcess::NotRunning; }, 20000);
    return out.readAllStandardOutput();
}

// An owner kept in the foreground: it takes the clipboard once its input ends and leaves when it
// loses it.
QStringList ownerCommand(const QString& tool) {
    if (tool == "xclip") return {"xclip", "-quiet", "-selection", "clipboard", "-i"};
    return {"xsel", "--nodetach", "--clipboard", "--input"};
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(scaledWaitMs(10000));
}

}  // namespace

TEST(CleanedLinkRaces, TheNewerCopyKeepsTheClipboardWhateverTheGapAndLoad) {
    ScopedTempHome home;
    FakeHotKeys hotKeys;
    FakeDefaults defaults;
    Platform p;
    p.hotKeys = &hotKeys;
    p.defaults = &defaults;
    Platform::install(p);
    HotKeyManager::resetShared();
    {
        XcbPasteboard pasteboard;
        ASSERT_TRUE(pasteboard.isAvailable());
        QtImageCodec codec;
        X11DesktopWindows windows;
        LiveClipboardManager manager({&pasteboard, &codec, &windows, &defaults, home.path() + "/data/Tolvane", home.path()},
                                     400, false, false);
        LiveClipboardExtras extras({&pasteboard, &windows, nullptr, nullptr, &defaults, Clock::system()});
        ClipboardExtrasConfiguration configuration;
        configuration.cleanLinks = true;
        configuration.cleanLinksInClipboard = true;
        extras.setConfiguration(configuration);
        extras.setManager(&manager);
        ASSERT_TRUE(waitUntil([&] { return !manager.isBusy(); }));
        ClipboardManager& history = manager;
        manager.start();
        extras.start();
        auto idle = [&] {
            return waitUntil([&] { return !manager.isBusy() && !history.isReadingCopies(); }, 30000);
        };

        struct Load {
            const char* name;
            bool busy;
        };
        int round = 0;
        for (const Load load : {Load{"quiet", false}, Load{"loaded", true}}) {
            std::unique_ptr<BusyThreads> busy = load.busy ? std::make_unique<BusyThreads>() : nullptr;
            for (const QString tool : {"xclip", "xsel"}) {
                const QStringList command = ownerCommand(tool);
                for (const int gapMs : {0, 1, 5}) {
                    for (int repeat = 0; repeat < 4; ++repeat, ++round) {
                        SCOPED_TRACE(testing::Message() << load.name << ", " << tool.toStdString() << ", newer copy "
                                                        << gapMs << " ms after the link, round " << round);
                        const QByteArray link = "https://example.com/item?id=" + QByteArray::number(round) +
                                                "&utm_source=feed&utm_medium=rss";
                        const QByteArray newer = "newer copy " + QByteArray::number(round);
                        const std::optional<QString> cleaned = URLTrackingCleaner::clean(QString::fromUtf8(link));
                        ASSERT_TRUE(cleaned);
                        // The last round's owner, ended, is a change of its own: read first.
                        ASSERT_TRUE(idle());
                        const qint64 before = pasteboard.changeCount();
                        // xclip copies when its input ends: started ahead, it copies at once when told;
                        // xsel reads the server's time as it starts, so it starts after the link's copy.
                        QProcess newerOwner, linkOwner;
                        const bool startedAhead = tool == "xclip";
                        if (startedAhead) {
                            newerOwner.start(command.first(), command.mid(1));
                            ASSERT_TRUE(newerOwner.waitForStarted(scaledWaitMs(10000)));
                            newerOwner.write(newer);
                        }
                        linkOwner.start(command.first(), command.mid(1));
                        ASSERT_TRUE(linkOwner.waitForStarted(scaledWaitMs(10000)));
                        linkOwner.write(link);
                        linkOwner.closeWriteChannel();
                        // The program hears of the link's copy as it comes and starts reading it.
                        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }, 30000));
                        // The pace of the copies, not a limit: the program works meanwhile.
                        const QDeadlineTimer gap(gapMs);
                        while (!gap.hasExpired()) QCoreApplication::processEvents();
                        if (!startedAhead) {
                            newerOwner.start(command.first(), command.mid(1));
                            ASSERT_TRUE(newerOwner.waitForStarted(scaledWaitMs(10000)));
                            newerOwner.write(newer);
                        }
                        newerOwner.closeWriteChannel();

                        ASSERT_TRUE(waitUntil([&] {
                            return !manager.history().isEmpty() && QString(manager.history().first().text) == QString::fromUtf8(newer) &&
                                   !manager.isBusy() && !history.isReadingCopies();
                        }, 30000)) << "the newer copy was not recorded last";
                        EXPECT_EQ(clipboardNow(), newer) << "the newer copy lost the clipboard";
                        EXPECT_EQ(newerOwner.state(), QProcess::Running)
                            << "the newer owner left: " << newerOwner.readAllStandardError().toStdString();
                        // The link, when read before the newer copy took its place, is recorded cleaned, below.
                        qsizetype links = 0;
                        for (const ClipboardEntry& entry : manager.history())
                            if (QString(entry.text) == QString::fromUtf8(link) || QString(entry.text) == *cleaned) ++links;
                        EXPECT_LE(links, 1);
                        if (links == 1) {
                            EXPECT_EQ(QString(manager.history().value(1).text), *cleaned);
                        }
                        stop(newerOwner);
                        stop(linkOwner);
                        if (testing::Test::HasFailure()) break;
                    }
                    if (testing::Test::HasFailure()) break;
                }
            }
        }
        ASSERT_TRUE(idle());
        pasteboard.clear();
    }
    HotKeyManager::resetShared();
    Platform::install({});
}
