// tolvane-test: display
// Writing the clipboard while another client takes it in the same moment: the server alone says
// who owns it afterwards, and a window of another client never passes for ours.
#include "platform/linux/XcbPasteboard.h"
#include "support/SelectionRival.h"
#include "support/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A pasteboard whose writes carry a time older than a rival's: the server refuses each of them.
class StalePasteboard : public XcbPasteboard {
public:
    bool stale = false;

protected:
    quint32 serverTime() override { return stale ? 1 : XcbPasteboard::serverTime(); }
};

}  // namespace

// The rival takes the selection after the program's last write, at a time newer than any the
// program's toolkit has seen, and the program writes before it has handled that change.
TEST(XcbPasteboardWrites, AWriteRacedByAnotherClientIsOursOnlyWhenTheServerSaysSo) {
    struct Case {
        const char* name;
        bool staleTime;
        bool written;
    };
    const Case cases[] = {
        {"stamped with a time read from the server", false, true},
        {"refused twice", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StalePasteboard pasteboard;
        SelectionRival rival;
        ASSERT_TRUE(pasteboard.isAvailable() && rival.isAvailable());
        ASSERT_TRUE(pasteboard.write({{PasteboardTypes::plainText, "first"}}));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(rival.takeNewer());
            pasteboard.stale = c.staleTime;
            const qint64 before = pasteboard.changeCount();
            EXPECT_EQ(pasteboard.write({{PasteboardTypes::plainText, "ours"}}), c.written);
            pasteboard.stale = false;
            // The rival's copy counts once; the write only when it was taken.
            EXPECT_EQ(pasteboard.changeCount(), before + 1 + (c.written ? 1 : 0));
            EXPECT_EQ(rival.owner() == rival.window(), !c.written);

            // Every later copy of the rival's window counts.
            const qint64 beforeCopy = pasteboard.changeCount();
            ASSERT_TRUE(rival.takeNewer());
            pasteboard.sync();
            EXPECT_EQ(pasteboard.changeCount(), beforeCopy + 1);
            ASSERT_TRUE(pasteboard.write({{PasteboardTypes::plainText, "back"}}));
            EXPECT_NE(rival.owner(), rival.window());
        }
    }
}

// A write no key asked for goes ahead only while no newer copy has been announced, and never over
// a copy made after it began.
TEST(XcbPasteboardWrites, AWriteUnlessChangedLeavesANewerCopyAlone) {
    XcbPasteboard pasteboard;
    SelectionRival rival;
    ASSERT_TRUE(pasteboard.isAvailable() && rival.isAvailable());
    ASSERT_TRUE(rival.takeNewer());
    pasteboard.sync();
    const qint64 read = pasteboard.changeCount();
    // Copied again after the content was read, not yet handled here.
    ASSERT_TRUE(rival.takeNewer());
    EXPECT_FALSE(pasteboard.writeUnlessChanged({{PasteboardTypes::plainText, "cleaned"}}, read));
    EXPECT_EQ(rival.owner(), rival.window());
    EXPECT_EQ(pasteboard.changeCount(), read + 1);

    EXPECT_TRUE(pasteboard.writeUnlessChanged({{PasteboardTypes::plainText, "cleaned"}}, read + 1));
    EXPECT_NE(rival.owner(), rival.window());
    EXPECT_EQ(pasteboard.changeCount(), read + 2);
}

namespace {

// A pasteboard after whose reading of the time another client copies, before the write is made.
class OvertakenPasteboard : public XcbPasteboard {
public:
    std::function<void(quint32 now)> afterTime;

protected:
    quint32 serverTime() override {
        const quint32 now = XcbPasteboard::serverTime();
        if (afterTime) std::exchange(afterTime, nullptr)(now);
        return now;
    }
};

QByteArray clipboardText() {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    // The event loop runs meanwhile: the program serves its own content.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20000);
    return xclip.readAllStandardOutput();
}

}  // namespace

// A cleaned copy goes back with the time of the copy it cleans: another copy the server takes
// after that one wins over it, even one stamped no later than the moment the write is made, and
// the cleaned text is served as any copy is.
TEST(XcbPasteboardWrites, AWriteUnlessChangedCarriesTheTimeOfTheCopyItFollows) {
    OvertakenPasteboard pasteboard;
    SelectionRival rival, later;
    ASSERT_TRUE(pasteboard.isAvailable() && rival.isAvailable() && later.isAvailable());
    ASSERT_TRUE(rival.takeNewer());
    pasteboard.sync();
    const qint64 read = pasteboard.changeCount();
    rival.newerTime();  // the server's clock moves past that copy
    pasteboard.afterTime = [&](quint32 now) { ASSERT_TRUE(later.takeAt(now)); };
    EXPECT_FALSE(pasteboard.writeUnlessChanged({{PasteboardTypes::plainText, "cleaned"}}, read));
    EXPECT_EQ(later.owner(), later.window());
    pasteboard.sync();
    EXPECT_EQ(pasteboard.changeCount(), read + 1);

    ASSERT_TRUE(pasteboard.writeUnlessChanged({{PasteboardTypes::plainText, "cleaned"}}, read + 1));
    EXPECT_NE(later.owner(), later.window());
    EXPECT_EQ(pasteboard.changeCount(), read + 2);
    EXPECT_EQ(clipboardText(), "cleaned");
    pasteboard.clear();
}

// Content made from a copy (the cleaned link) goes back only at that copy's own time: a copy the
// server took after it wins, even one stamped at the very time the write reads; content the
// program cannot serve at that time is not put back at all rather than at a newer time.
TEST(XcbPasteboardWrites, AWriteOverACopyIsMadeAtThatCopysTimeOrNotAtAll) {
    struct Case {
        const char* name;
        QByteArray text;
        bool laterCopy;  // another client copies at the time the write reads
        bool taken;
    };
    const Case cases[] = {
        {"a link", "https://example.com/", false, true},
        {"a link overtaken at the time read", "https://example.com/", true, false},
        {"past what one property serves", QByteArray(65 * 1024, 'x'), false, false},
    };
    OvertakenPasteboard pasteboard;
    SelectionRival rival, later;
    ASSERT_TRUE(pasteboard.isAvailable() && rival.isAvailable() && later.isAvailable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rival.takeNewer());
        pasteboard.sync();
        const qint64 read = pasteboard.changeCount();
        rival.newerTime();  // the server's clock moves past that copy
        if (c.laterCopy) pasteboard.afterTime = [&](quint32 now) { ASSERT_TRUE(later.takeAt(now)); };
        EXPECT_EQ(pasteboard.writeOverCopy({{PasteboardTypes::plainText, c.text}}, read), c.taken);
        if (c.taken) {
            EXPECT_EQ(clipboardText(), c.text);
        } else {
            SelectionRival& owner = c.laterCopy ? later : rival;
            EXPECT_EQ(owner.owner(), owner.window());
        }
        pasteboard.afterTime = nullptr;
    }
    pasteboard.clear();
}
