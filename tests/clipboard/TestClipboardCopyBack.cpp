/*
 * Checks what reaches the clipboard when a history entry is chosen again, and what must stay
 * untouched when that fails. A rig supplies a fake pasteboard and a real manager: a test puts a
 * copy on the pasteboard, polls so that the manager records it, then asks the manager to write the
 * entry back. One call answers at once, the other through a callback the test has to wait for.
 * Outcomes are read from the pasteboard's formats and write count, the history's order and the
 * manager's storage notice.
 */
#include "ClipboardRig.h"

#include <gtest/gtest.h>

namespace {

// Google Test builds a new fixture for each test, so the rig is not shared between them. A test
// that calls makeManager again replaces the manager made in SetUp but keeps the same rig.
class CopyBack : public ::testing::Test {
protected:
    ClipboardRig rig;
    void SetUp() override { rig.makeManager(); }

    // Relies on the poll having recorded the copy by the time it returns, because the newest
    // entry, at the front of the history, is taken as the result.
    ClipboardEntry record(PasteboardFormats formats) {
        rig.pasteboard.copyFrom(std::move(formats));
        rig.poll();
        return rig.manager->history().first();
    }
    // The result stays empty if the callback hasn't come when the wait ends. An empty optional
    // equals neither true nor false, so the comparisons in the tests then fail instead of passing
    // by chance.
    std::optional<bool> copyAsync(const ClipboardEntry& e, bool plain, std::shared_ptr<bool> cancelled = nullptr) {
        std::optional<bool> result;
        rig.manager->copyForHistorySelection(e, plain, cancelled, [&](bool ok) { result = ok; });
        waitUntil([&] { return result.has_value(); });
        return result;
    }
};

}  // namespace

TEST_F(CopyBack, TextInFullAndPlainFormsRecordsNothingNew) {
    const ClipboardEntry e = record({{"text/plain", "hi"}, {"text/rtf", "{\\rtf1 hi}"}, {"text/html", "<b>hi</b>"}});
    // A second copy puts "hi" below the top, so an entry moved up by being written back would
    // change the final order.
    rig.copyText("later", rig.editor);
    ASSERT_TRUE(rig.manager->copyToClipboard(e, false));
    EXPECT_EQ(rig.pasteboard.formats,
              (PasteboardFormats{{"text/plain", "hi"}, {"text/rtf", "{\\rtf1 hi}"}, {"text/html", "<b>hi</b>"}}));
    // Polling after a write gives the manager the chance to mistake its own write for a new copy.
    rig.poll();
    ASSERT_TRUE(rig.manager->copyToClipboard(e, true));
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "hi"}}));
    rig.poll();
    EXPECT_EQ(rig.texts(), (QStringList{"later", "hi"}));  // not moved, nothing added
}

TEST_F(CopyBack, FilesAsFilesOrAsPaths) {
    const ClipboardEntry e = record({{"text/uri-list", "file:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n"}});
    ASSERT_TRUE(rig.manager->copyToClipboard(e, false));
    EXPECT_EQ(rig.pasteboard.value("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n");
    // The same files go out in a second form as well: the word "copy", then the URLs separated by
    // single line feeds, with none at the end.
    EXPECT_EQ(rig.pasteboard.value("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.txt\nfile:///tmp/c");
    ASSERT_TRUE(rig.manager->copyToClipboard(e, true));
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "/tmp/a b.txt\n/tmp/c"}}));

    // One address that is not a local file makes the whole write fail. The unchanged write count
    // shows that not even the valid file was put on the clipboard.
    ClipboardEntry web = e;
    web.fileURLs = QStringList{"file:///tmp/a", "https://example.com/x"};
    const int writes = rig.pasteboard.writes;
    EXPECT_FALSE(rig.manager->copyToClipboard(web, false));
    EXPECT_EQ(rig.pasteboard.writes, writes);
    EXPECT_FALSE(rig.manager->storageNotice());
}

TEST_F(CopyBack, ImagesAndTheirFailures) {
    const QByteArray png = FakeImageCodec::png(8, 6);
    const ClipboardEntry e = record({{"image/png", png}});
    rig.copyText("after", rig.editor);
    EXPECT_EQ(copyAsync(e, false), true);
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"image/png", png}, {"image/tiff", FakeImageCodec::tiff(8, 6)}}));
    // An image has no plain form, so asking for one fails.
    EXPECT_EQ(copyAsync(e, true), false);

    // Something else copied while the file loads keeps the new copy.
    std::optional<bool> result;
    // The order matters: the new copy is made after the request but before the wait lets the
    // callback arrive, so it falls within the loading.
    rig.manager->copyForHistorySelection(e, false, nullptr, [&](bool ok) { result = ok; });
    rig.pasteboard.copyFrom({{"text/plain", "newer"}});
    waitUntil([&] { return result.has_value(); });
    EXPECT_EQ(result, false);
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "newer");
    EXPECT_EQ(rig.manager->storageNotice(),
              QString("Clipboard changed while preparing image. New content was not overwritten."));

    auto cancelled = std::make_shared<bool>(false);
    // Without the reset the earlier false would end the wait at once, and the checks below would
    // pass before this request had finished.
    result.reset();
    rig.manager->copyForHistorySelection(e, false, cancelled, [&](bool ok) { result = ok; });
    *cancelled = true;
    waitUntil([&] { return result.has_value(); });
    EXPECT_EQ(result, false);
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "newer");

    // The image is stored under the entry's id in upper case, without braces. With the file gone,
    // both ways of copying fail, each with its own notice.
    QFile::remove(rig.manager->imagesDirectory() + '/' + e.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    EXPECT_EQ(copyAsync(e, false), false);
    EXPECT_EQ(rig.manager->storageNotice(), QString("Unable to read original image. System clipboard was not changed."));
    EXPECT_FALSE(rig.manager->copyToClipboard(e, false));
    EXPECT_EQ(rig.manager->storageNotice(), QString("Original image is missing. System clipboard was not changed."));
    EXPECT_EQ(rig.pasteboard.value("text/plain"), "newer");

    // A successful copy clears the notice; a refused write sets its own.
    ASSERT_TRUE(rig.manager->copyToClipboard(rig.manager->history().first(), false));
    EXPECT_FALSE(rig.manager->storageNotice());
    // From here the pasteboard itself turns the write down, although the entry is sound.
    rig.pasteboard.refuseWrites = true;
    EXPECT_FALSE(rig.manager->copyToClipboard(rig.manager->history().first(), false));
    EXPECT_EQ(rig.manager->storageNotice(), QString("Failed to copy item to clipboard."));
}

// A long entry is held in part; choosing it pastes the whole text with its rich form, also after
// a restart, and never overwrites a copy made while the whole was being read.
TEST_F(CopyBack, ALongEntryPastesWholeAfterARestart) {
    // 600 lines of 19 bytes make 11,400 bytes, enough for the history to hold only a part of the
    // text.
    const QByteArray text = QByteArray("line of a long log\n").repeated(600);
    const QByteArray html = "<pre>" + QByteArray(4000, 'h') + "</pre>";
    record({{"text/plain", text}, {"text/html", html}});
    rig.copyText("later", rig.editor);
    // A new manager on the same rig stands in for the restart, so the entry below comes from what
    // was stored. It is at index 1 because "later" was copied after it.
    rig.makeManager();
    const ClipboardEntry e = rig.manager->history()[1];
    ASSERT_TRUE(e.isAbridged);
    ASSERT_LT(e.text.size(), text.size());
    // Never from the part the list holds.
    EXPECT_FALSE(rig.manager->copyToClipboard(e, false));
    // The refused call left the previous copy in place. value(0) gives an empty pair if there are
    // no formats, so a failure here would not read out of range.
    EXPECT_EQ(rig.pasteboard.formats.value(0).second, QByteArray("later"));

    EXPECT_EQ(copyAsync(e, false), true);
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", text}, {"text/html", html}}));
    rig.poll();
    EXPECT_EQ(copyAsync(e, true), true);
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", text}}));
    rig.poll();
    EXPECT_EQ(rig.manager->history().size(), 2);  // nothing recorded anew

    // A copy made while the whole is read stays on the clipboard.
    std::optional<bool> result;
    rig.manager->copyForHistorySelection(e, false, nullptr, [&](bool ok) { result = ok; });
    rig.pasteboard.copyFrom({{"text/plain", "meanwhile"}});
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "meanwhile"}}));
    EXPECT_TRUE(rig.manager->storageNotice());
    // Cancelled before the read ends: nothing is written.
    auto cancelled = std::make_shared<bool>(false);
    result.reset();
    // The flag is shared with the manager and set only after the request has begun, so it has to
    // be looked at again once the read ends.
    rig.manager->copyForHistorySelection(e, false, cancelled, [&](bool ok) { result = ok; });
    *cancelled = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(rig.pasteboard.formats, (PasteboardFormats{{"text/plain", "meanwhile"}}));
}

// Another program copies while an entry is written back. Every copy it made is read and
// recorded, in the order the clipboard took them, and the chosen entry is written after a copy
// that came before it and under one that came after it.
TEST_F(CopyBack, CopiesMadeAroundAWriteBackAreRecordedInOrder) {
    // Set before the manager is built again, so that the new one works with change signals from
    // its start.
    rig.pasteboard.notifies = true;
    rig.makeManager();
    rig.manager->start();
    const ClipboardEntry chosen = record({{"text/plain", "chosen"}});
    record({{"text/plain", "newest"}});
    struct Case {
        const char* name;
        bool before;  // the copy came before the write (else right after it)
        QByteArray onClipboard;
    };
    const Case cases[] = {
        {"copied before the write, still being read", true, "chosen"},
        {"copied right after the write, announced later", false, "racing after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray racing = c.before ? "racing before" : "racing after";
        const int writes = rig.pasteboard.writes;
        if (c.before) {
            // Holding reads leaves the racing copy noticed but not yet read, so the request below
            // arrives in the middle of that read.
            rig.pasteboard.holdReads = true;
            rig.pasteboard.copyFrom({{"text/plain", racing}});
        } else {
            // As the X clipboard does: counted within the write, announced after it.
            rig.pasteboard.afterWrite = [&] {
                // With notifications off, the copy changes the pasteboard silently. The queued
                // call then emits the signal from the event loop, after the write has returned.
                rig.pasteboard.notifies = false;
                rig.pasteboard.copyFrom({{"text/plain", racing}});
                rig.pasteboard.notifies = true;
                QMetaObject::invokeMethod(
                    &rig.pasteboard, [&] { emit rig.pasteboard.changed(); }, Qt::QueuedConnection);
            };
        }
        std::optional<bool> result;
        rig.manager->copyForHistorySelection(chosen, false, nullptr, [&](bool ok) { result = ok; });
        if (c.before) {
            // The chosen entry has to wait: writing it now would replace the racing copy before
            // its content was read.
            EXPECT_EQ(rig.pasteboard.writes, writes) << "written before the copy was read";
            rig.pasteboard.holdReads = false;
            rig.pasteboard.finishReads();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value() && !rig.manager->isBusy(); }));
        EXPECT_TRUE(*result);
        // A separate wait, since the late announcement can be handled after the callback has
        // already come.
        ASSERT_TRUE(waitUntil([&] { return rig.texts().first() == racing; }));
        EXPECT_EQ(rig.pasteboard.value("text/plain"), c.onClipboard);
        // Just one write by the manager. The racing copy is made with copyFrom, which doesn't add
        // to this count.
        EXPECT_EQ(rig.pasteboard.writes, writes + 1);
    }
    // Each racing copy landed on top in its turn, and "chosen" is still last, though it was
    // written back twice.
    EXPECT_EQ(rig.texts(), (QStringList{"racing after", "racing before", "newest", "chosen"}));
}
