// tolvane-test: display
// Reading the clipboard from owners that answer badly: oversized, malformed or never-ending
// answers end the read within its own limits, with whatever was sound in them, and nothing else.
#include "platform/linux/XcbPasteboard.h"
#include "support/SelectionOwnerFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// One read of everything the owner offers, waited for; none when it never ends (the bound only
// keeps a stalled read from hanging the run: the reader's own limit is far below it).
std::optional<PasteboardContent> readAll(XcbPasteboard& pasteboard) {
    QObject context;
    std::optional<PasteboardContent> got;
    pasteboard.sync();
    pasteboard.read({QStringLiteral("*")}, &context, [&](const PasteboardContent& c) { got = c; });
    waitUntil([&] { return got.has_value(); }, 10 * XcbPasteboard::kReadLimitMs);
    return got;
}

}  // namespace

TEST(XcbPasteboardOwners, BadAnswersEndTheReadWithOnlyWhatWasSound) {
    using Answer = SelectionOwnerFixture::Answer;
    struct Case {
        const char* name;
        Answer answer;
        QStringList types;
        QByteArray text;  // the plain text read, when one is offered
        bool complete;
        QStringList oversized = {};
        bool eitherEnd = false;  // cut at the cap or given up at the time limit, as fast as pieces come
        int piecesAsked = -1;    // how often the owner was asked for a piece (-1: not looked at)
    };
    const QStringList text{PasteboardTypes::plainText};
    const Case cases[] = {
        {"a hundred thousand targets", Answer::HugeTargets, {PasteboardTypes::plainText}, "ok", false},
        {"targets as bytes", Answer::TargetsAsBytes, {}, {}, true},
        {"targets as 16-bit items", Answer::TargetsAsShorts, {}, {}, true},
        {"text in 32-bit items", Answer::TextIn32Bits, {PasteboardTypes::plainText}, "abcdefghijkl", true},
        {"a property never written", Answer::PropertyNeverSet, {}, {}, true},
        // Announced past the cap: refused at once, no piece asked for.
        {"pieces announced past the cap", Answer::IncrNeverFinishes, text, {}, true, text, false, 0},
        {"pieces announced, none sent", Answer::IncrStalls, text, {}, false, {}, false, 1},
        // Read up to the cap and no further, or given up at the time limit on a slow machine.
        {"pieces without end", Answer::IncrWithoutEnd, text, {}, true, text, true},
    };
    XcbPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionOwnerFixture owner(c.answer);
        ASSERT_TRUE(owner.owns());
        const std::optional<PasteboardContent> content = readAll(pasteboard);
        ASSERT_TRUE(content.has_value()) << "the read never ended";
        EXPECT_FALSE(content->ownedByUs);
        EXPECT_EQ(content->types, c.types);
        if (c.eitherEnd) {
            EXPECT_TRUE(!content->complete || content->oversized == c.oversized);
        } else {
            EXPECT_EQ(content->complete, c.complete);
            EXPECT_EQ(content->oversized, c.oversized);
        }
        EXPECT_EQ(content->data.contains(PasteboardTypes::plainText), !c.text.isEmpty());
        EXPECT_EQ(content->data.value(PasteboardTypes::plainText), c.text);
        EXPECT_GT(owner.answered(), 0);
        if (c.piecesAsked >= 0) {
            EXPECT_EQ(owner.piecesAsked(), c.piecesAsked);
        }
    }
}

// A read that gave up waiting keeps its window for the owner's late answer, which is taken off it
// and dropped: an owner writing to a window gone gets an X error (xclip and xsel exit on one), and
// a later read, asking from another window, never takes that answer for its own content (a copy
// older than the ones recorded since would then come out on top).
TEST(XcbPasteboardOwners, AnAnswerMeantForAnEarlierReadIsNotTakenByALaterOne) {
    XcbPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable());
    SelectionOwnerFixture owner(SelectionOwnerFixture::Answer::LateAnswer);
    ASSERT_TRUE(owner.owns());
    const std::optional<PasteboardContent> first = readAll(pasteboard);  // gives up at its limit
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->complete);
    const std::optional<PasteboardContent> second = readAll(pasteboard);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->complete);
    EXPECT_EQ(second->data.value(PasteboardTypes::plainText), "fresh");
    EXPECT_TRUE(owner.lateAnswerTaken()) << "the late answer found its window gone";
}

// The caller's work on a read (the history hashes and builds its entry) runs on the reader's
// thread, never the caller's, and what it made comes back with the content.
TEST(XcbPasteboardOwners, APreparationRunsOnTheReadersThreadAndComesBackWithTheContent) {
    XcbPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable());
    SelectionOwnerFixture owner(SelectionOwnerFixture::Answer::TextIn32Bits);
    ASSERT_TRUE(owner.owns());
    PasteboardRead request{{PasteboardTypes::plainText}, {}, {}, {}};
    request.prepare = [](PasteboardContent& content) {
        content.prepared = std::make_pair(std::this_thread::get_id(), content.data.value(PasteboardTypes::plainText));
    };
    QObject context;
    std::optional<PasteboardContent> got;
    pasteboard.sync();
    pasteboard.read(request, &context, [&](const PasteboardContent& c) { got = c; });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 10 * XcbPasteboard::kReadLimitMs));
    const auto* made = std::any_cast<std::pair<std::thread::id, QByteArray>>(&got->prepared);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->first, std::this_thread::get_id());
    EXPECT_EQ(made->second, "abcdefghijkl");
}
