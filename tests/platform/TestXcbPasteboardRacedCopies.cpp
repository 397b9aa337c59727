// tolvane-test: display
// Two copies in quick succession by real xclip and xsel, the newer made while the older is being
// read: whichever of them a request went to, its window lives until the answer is in, so the newer
// owner is never killed by an X error and the clipboard ends holding the newer copy.
#include "platform/linux/XcbPasteboard.h"
#include "support/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Reads as the history does: on every change reported, and again when changes came meanwhile.
class Follower {
public:
    explicit Follower(XcbPasteboard& pasteboard) : m_pasteboard(pasteboard), m_readCount(pasteboard.changeCount()) {
        QObject::connect(&pasteboard, &Pasteboard::changed, &m_context, [this] { check(); });
    }
    // Runs once, when the next read starts.
    std::function<void()> onReadStart;
    bool idle() const { return !m_pending && m_pasteboard.changeCount() == m_readCount; }
    QByteArray lastText() const { return m_lastText; }

private:
    void check() {
        if (m_pending || m_pasteboard.changeCount() == m_readCount) return;
        m_pending = true;
        m_readCount = m_pasteboard.changeCount();
        m_pasteboard.read({QStringLiteral("*")}, &m_context, [this](const PasteboardContent& content) {
            m_pending = false;
            if (content.complete) m_lastText = content.data.value(PasteboardTypes::plainText);
            check();
        });
        if (onReadStart) std::exchange(onReadStart, nullptr)();
    }
    XcbPasteboard& m_pasteboard;
    qint64 m_readCount;
    QObject m_context;
    bool m_pending = false;
    QByteArray m_lastText;
};

// An owner kept in the foreground, so that its life can be watched: it takes the clipboard once
// its input ends and leaves when it loses it (or on an X error).
QStringList ownerCommand(const QString& tool) {
    if (tool == "xclip") return {"xclip", "-quiet", "-selection", "clipboard", "-i"};
    return {"xsel", "--nodetach", "--clipboard", "--input"};
}

QByteArray clipboardNow() {
    QProcess out;
    out.start("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    if (!out.waitForFinished(scaledWaitMs(20000))) return "(xclip -o did not end)";
    return out.readAllStandardOutput();
}

}  // namespace

TEST(XcbPasteboardRacedCopies, TheNewerOwnerOutlivesOurReadingOfTheOlder) {
    struct Case {
        const char* tool;
        qsizetype olderBytes;  // a large older copy is sent in pieces: the newer comes mid-transfer
        int rounds;
    };
    const Case cases[] = {
        {"xclip", 12, 60},
        {"xclip", 3 * 1024 * 1024, 15},
        {"xsel", 12, 60},
        {"xsel", 3 * 1024 * 1024, 15},
    };
    XcbPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable());
    Follower follower(pasteboard);
    for (const Case& c : cases) {
        const QStringList command = ownerCommand(c.tool);
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << c.tool << ", older copy of " << c.olderBytes << " bytes, round "
                                            << round);
            const QByteArray olderText = QByteArray("older ") + QByteArray::number(round) +
                                         QByteArray(c.olderBytes, 'o');
            const QByteArray newerText = QByteArray("newer ") + QByteArray::number(round);
            // The last round's owner, ended, is a change of its own: read before this round starts.
            ASSERT_TRUE(waitUntil([&] {
                pasteboard.sync();
                return follower.idle();
            }, 30000));
            const qint64 before = pasteboard.changeCount();
            // The newer copy is made as soon as the older one is being read. xclip is started
            // ahead and copies at the end of its input; xsel reads the server's time as it starts,
            // and started ahead its copy would carry a time older than the older copy's.
            QProcess newer;
            const bool startedAhead = QString(c.tool) == "xclip";
            auto startNewer = [&] {
                newer.start(command.first(), command.mid(1));
                newer.write(newerText);
            };
            if (startedAhead) {
                startNewer();
                ASSERT_TRUE(newer.waitForStarted(scaledWaitMs(10000)));
                follower.onReadStart = [&] { newer.closeWriteChannel(); };
            } else {
                follower.onReadStart = [&] {
                    startNewer();
                    newer.closeWriteChannel();
                };
            }
            QProcess older;
            older.start(command.first(), command.mid(1));
            ASSERT_TRUE(older.waitForStarted(scaledWaitMs(10000)));
            older.write(olderText);
            older.closeWriteChannel();

            ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() >= before + 2 && follower.idle(); }, 30000))
                << "both copies were not announced and read";
            EXPECT_EQ(follower.lastText(), newerText) << "the newer copy was not read last";
            EXPECT_EQ(clipboardNow(), newerText) << "the clipboard lost the newer copy";
            EXPECT_EQ(newer.state(), QProcess::Running)
                << "the newer owner left: " << newer.readAllStandardError().toStdString();
            newer.kill();
            newer.waitForFinished(scaledWaitMs(10000));
            older.kill();
            older.waitForFinished(scaledWaitMs(10000));
            if (HasFailure()) return;
        }
    }
}
