// tolvane-test: display
// Writing the clipboard while another client takes it in the same moment: the server alone says
// who owns it afterwards, and a window of another client never passes for ours.
#include "platform/linux/XcbPasteboard.h"
#include "support/SelectionRival.h"
#include "support/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

namespace {

// Another client that holds CLIPBOARD with a text it serves from a thread of its own (TARGETS,
// TIMESTAMP, UTF8_STRING) and may copy again from the same window.
class TextOwner {
public:
    TextOwner() {
        xcb_window_t root = 0;
        m_c = XcbSupport::connect(&root);
        if (!m_c) return;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = XcbSupport::intern(m_c, "CLIPBOARD");
        m_targets = XcbSupport::intern(m_c, "TARGETS");
        m_timestamp = XcbSupport::intern(m_c, "TIMESTAMP");
        m_utf8 = XcbSupport::intern(m_c, "UTF8_STRING");
        m_thread = std::thread([this] { serve(); });
    }
    ~TextOwner() { leave(); }
    TextOwner(const TextOwner&) = delete;
    TextOwner& operator=(const TextOwner&) = delete;

    quint32 window() const { return m_window; }
    // Copies `text` at `time`; true when the server made it the owner.
    bool copy(const QByteArray& text, quint32 time) {
        {
            std::lock_guard lock(m_mutex);
            m_text = text;
            m_time = time;
        }
        xcb_set_selection_owner(m_c, m_window, m_clipboard, time);
        XcbSupport::Reply<xcb_get_selection_owner_reply_t> r(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
        return r && r->owner == m_window;
    }
    // Its client ends, as xclip's does once it has lost or served its copy.
    void leave() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_c) xcb_disconnect(m_c);
        m_c = nullptr;
    }

private:
    void serve() {
        while (!m_stop) {
            std::unique_ptr<xcb_generic_event_t, XcbSupport::FreeDeleter> e(xcb_poll_for_event(m_c));
            if (!e) {
                if (xcb_connection_has_error(m_c)) return;
                pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(e.get()));
        }
    }
    void answer(const xcb_selection_request_event_t& r) {
        const xcb_atom_t property = r.property ? r.property : r.target;
        xcb_atom_t given = property;
        std::lock_guard lock(m_mutex);
        if (r.target == m_targets) {
            const xcb_atom_t targets[] = {m_targets, m_timestamp, m_utf8};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, 3, targets);
        } else if (r.target == m_timestamp) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_time);
        } else if (r.target == m_utf8) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, r.requestor, property, m_utf8, 8,
                                quint32(m_text.size()), m_text.constData());
        } else {
            given = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = given;
        char sent[32] = {};
        std::memcpy(sent, &n, sizeof n);
        xcb_send_event(m_c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, sent);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_timestamp = 0, m_utf8 = 0;
    std::mutex m_mutex;
    QByteArray m_text;
    quint32 m_time = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

// A tracking link is read whole, and a newer copy comes before the program has handled the read:
// the read still belongs to the link's copy, however the newer copy's owner window compares, so
// the cleaned link goes back only at the link's time and never over the newer copy.
TEST(XcbPasteboardWrites, ACleanedLinkNeverGoesOverACopyMadeAfterTheLinkWasRead) {
    enum class Newer { none, sameWindow, reusedWindow, otherClient };
    struct Case {
        const char* name;
        Newer newer;
    };
    const Case cases[] = {
        {"no newer copy: the cleaned link goes back", Newer::none},
        {"the same window copies again (an application copying twice)", Newer::sameWindow},
        {"a new client given the window id of the link's owner, which left", Newer::reusedWindow},
        {"another client copies", Newer::otherClient},
    };
    const QByteArray link = "https://example.com/?utm_source=feed", cleaned = "https://example.com/";
    XcbPasteboard pasteboard;
    SelectionRival clock;  // tells the server's time
    ASSERT_TRUE(pasteboard.isAvailable() && clock.isAvailable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<TextOwner>();
        ASSERT_TRUE(owner->copy(link, clock.newerTime()));
        const quint32 linkWindow = owner->window();
        pasteboard.sync();
        const qint64 linkCount = pasteboard.changeCount();
        std::unique_ptr<TextOwner> newer;
        std::vector<std::unique_ptr<TextOwner>> fillers;  // clients holding lower free slots
        PasteboardRead request{{PasteboardTypes::plainText}, {}, {}, {}};
        // On the reader's thread once the read has ended, before the program has its answer.
        request.prepare = [&](PasteboardContent&) {
            if (c.newer == Newer::none) return;
            if (c.newer == Newer::sameWindow) {
                EXPECT_TRUE(owner->copy("newer", clock.newerTime()));
                return;
            }
            if (c.newer == Newer::reusedWindow) {
                owner->leave();
                // The server gives a new client the lowest free slot, and its first window the id
                // the last client of that slot had.
                for (int i = 0; i < 64; ++i) {
                    newer = std::make_unique<TextOwner>();
                    if (newer->window() == linkWindow) break;
                    fillers.push_back(std::move(newer));
                }
                ASSERT_TRUE(newer && newer->window() == linkWindow);
            } else {
                newer = std::make_unique<TextOwner>();
            }
            EXPECT_TRUE(newer->copy("newer", clock.newerTime()));
        };
        std::optional<PasteboardContent> content;
        QObject context;
        pasteboard.read(request, &context, [&](const PasteboardContent& read) { content = read; });
        ASSERT_TRUE(waitUntil([&] { return content.has_value(); }));
        EXPECT_EQ(content->data.value(PasteboardTypes::plainText), link);
        EXPECT_EQ(content->changeCount, linkCount);
        const bool rewritten = pasteboard.writeOverCopy({{PasteboardTypes::plainText, cleaned}}, content->changeCount);
        EXPECT_EQ(rewritten, c.newer == Newer::none);
        EXPECT_EQ(clipboardText(), c.newer == Newer::none ? cleaned : QByteArray("newer"));
        pasteboard.clear();
    }
}
