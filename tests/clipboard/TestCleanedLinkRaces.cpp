// tolvane-test: display
// A tracking link copied with xclip or xsel and a newer copy made a few milliseconds after it,
// on a quiet and on a loaded machine, or while the cleaned link is on its way back, also as the
// first copy after the program starts, with link cleaning on: the cleaned link never replaces the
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
#include "support/SelectionRival.h"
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

// The clipboard whose write-back of a cleaned link can be held at the moment it asks the server's
// time: before it compares the change count, or after, right before it writes (nothing is read
// from the server in between).
class HeldBackPasteboard : public XcbPasteboard {
public:
    std::function<void()> beforeCount, afterCount;

protected:
    quint32 serverTime() override {
        if (auto step = std::exchange(beforeCount, nullptr)) step();
        const quint32 time = XcbPasteboard::serverTime();
        if (auto step = std::exchange(afterCount, nullptr)) step();
        return time;
    }
};

// The program as it starts, link cleaning on.
struct CleaningProgram {
    HeldBackPasteboard pasteboard;
    QtImageCodec codec;
    X11DesktopWindows windows;
    LiveClipboardManager manager;
    LiveClipboardExtras extras;

    CleaningProgram(const QString& home, Defaults& defaults)
        : manager({&pasteboard, &codec, &windows, &defaults, home + "/data/Tolvane", home}, 400, false, false),
          extras({&pasteboard, &windows, nullptr, nullptr, &defaults, Clock::system()}) {
        ClipboardExtrasConfiguration configuration;
        configuration.cleanLinks = true;
        configuration.cleanLinksInClipboard = true;
        extras.setConfiguration(configuration);
        extras.setManager(&manager);
        manager.start();
        extras.start();
    }
    bool idle() {
        return waitUntil(
            [&] { return !manager.isBusy() && !static_cast<ClipboardManager&>(manager).isReadingCopies(); }, 30000);
    }
    QString newest() const { return manager.history().isEmpty() ? QString() : QString(manager.history().first().text); }
};

// Copies `text` with an xclip kept in the foreground; it serves the copy until it loses it.
bool copyWithXclip(QProcess& owner, const QByteArray& text) {
    owner.start("xclip", ownerCommand("xclip").mid(1));
    if (!owner.waitForStarted(scaledWaitMs(10000))) return false;
    owner.write(text);
    owner.closeWriteChannel();
    return owner.waitForBytesWritten(scaledWaitMs(10000)) || owner.bytesToWrite() == 0;
}

// The platform the program runs on in these tests.
class CleanedLinkRaces : public ::testing::Test {
protected:
    ScopedTempHome home;
    FakeHotKeys hotKeys;
    FakeDefaults defaults;

    void SetUp() override {
        Platform p;
        p.hotKeys = &hotKeys;
        p.defaults = &defaults;
        Platform::install(p);
        HotKeyManager::resetShared();
    }
    void TearDown() override {
        HotKeyManager::resetShared();
        Platform::install({});
    }
};

}  // namespace

TEST_F(CleanedLinkRaces, TheNewerCopyKeepsTheClipboardWhateverTheGapAndLoad) {
    {
        CleaningProgram program(home.path(), defaults);
        XcbPasteboard& pasteboard = program.pasteboard;
        ASSERT_TRUE(pasteboard.isAvailable());
        LiveClipboardManager& manager = program.manager;
        ClipboardManager& history = manager;
        auto idle = [&] { return program.idle(); };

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
}

// A newer copy made while the cleaned link is on its way back, after the program read the link:
// before the program compares the change count, or after it, when only the server's rule on
// selection times stands between the write and the newer copy. The link is the first copy after
// the program starts, or follows another. The newer copy keeps the clipboard and tops the history.
TEST_F(CleanedLinkRaces, ANewerCopyMadeDuringTheWriteBackKeepsTheClipboard) {
    SelectionRival server;
    ASSERT_TRUE(server.isAvailable());
    struct Case {
        const char* name;
        bool afterCount;
        bool firstAfterStart;
    };
    const Case cases[] = {
        {"before the count, first copy after the start", false, true},
        {"right before the write, first copy after the start", true, true},
        {"before the count, after an earlier copy", false, false},
        {"right before the write, after an earlier copy", true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        QProcess earlierOwner, linkOwner, newerOwner;
        const QByteArray link = "https://example.com/held?id=" + QByteArray::number(round) + "&utm_source=mail";
        const QByteArray newer = "newer copy during the write-back " + QByteArray::number(round);
        {
            CleaningProgram program(home.path(), defaults);
            ASSERT_TRUE(program.idle());
            if (!c.firstAfterStart) {
                const QByteArray earlier = "earlier copy " + QByteArray::number(round);
                ASSERT_TRUE(copyWithXclip(earlierOwner, earlier));
                ASSERT_TRUE(waitUntil([&] { return program.newest() == QString::fromUtf8(earlier); }, 30000));
                ASSERT_TRUE(program.idle());
            }
            bool held = false;
            quint32 linkOwnerWindow = 0;
            const auto copyNewer = [&] {
                held = true;
                linkOwnerWindow = server.owner();
                // Stamped by the server after the link's own time.
                server.newerTime();
                ASSERT_TRUE(copyWithXclip(newerOwner, newer));
                const QDeadlineTimer deadline(scaledWaitMs(20000));
                while (server.owner() == linkOwnerWindow && !deadline.hasExpired()) {}
                ASSERT_NE(server.owner(), linkOwnerWindow) << "the newer copy was not made";
            };
            (c.afterCount ? program.pasteboard.afterCount : program.pasteboard.beforeCount) = copyNewer;
            ASSERT_TRUE(copyWithXclip(linkOwner, link));
            ASSERT_TRUE(waitUntil([&] { return held; }, 30000)) << "the link was not written back";
            ASSERT_TRUE(waitUntil([&] { return program.newest() == QString::fromUtf8(newer); }, 30000))
                << "the newer copy is not on top: " << program.newest().toStdString();
            ASSERT_TRUE(program.idle());
            EXPECT_EQ(clipboardNow(), newer) << "the newer copy lost the clipboard";
            EXPECT_EQ(newerOwner.state(), QProcess::Running);
            const QStringList texts = [&] {
                QStringList out;
                for (const ClipboardEntry& e : program.manager.history()) out << e.text;
                return out;
            }();
            EXPECT_EQ(texts.count(QString::fromUtf8(newer)), 1) << texts.join(" | ").toStdString();
            program.pasteboard.beforeCount = program.pasteboard.afterCount = nullptr;
        }
        for (QProcess* owner : {&earlierOwner, &linkOwner, &newerOwner}) stop(*owner);
        if (testing::Test::HasFailure()) break;
    }
}

// A link already on the clipboard when the program starts was copied at a time the program never
// heard of: it is not written back (a write would carry some other time), and a copy made after
// it keeps the clipboard.
TEST_F(CleanedLinkRaces, ALinkCopiedBeforeTheStartIsNotWrittenBack) {
    {
        QProcess linkOwner, newerOwner;
        const QByteArray link = "https://example.com/before?id=7&utm_source=mail";
        ASSERT_TRUE(copyWithXclip(linkOwner, link));
        ASSERT_TRUE(waitUntil([&] { return clipboardNow() == link; }, 30000));
        CleaningProgram program(home.path(), defaults);
        ASSERT_TRUE(program.idle());
        EXPECT_EQ(clipboardNow(), link);
        ASSERT_TRUE(copyWithXclip(newerOwner, "newer after the start"));
        ASSERT_TRUE(waitUntil([&] { return program.newest() == "newer after the start"; }, 30000));
        ASSERT_TRUE(program.idle());
        EXPECT_EQ(clipboardNow(), "newer after the start");
        stop(newerOwner);
        stop(linkOwner);
    }
}
