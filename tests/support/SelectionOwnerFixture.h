#pragma once

#include <QByteArray>
#include <atomic>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

// Another X client that takes CLIPBOARD and answers every request badly, in one of several ways,
// from its own connection and thread: what a hostile or broken program can do to a reader.
class SelectionOwnerFixture {
public:
    enum class Answer {
        HugeTargets,       // TARGETS: 100,000 atoms, most of them not atoms at all
        TargetsAsBytes,    // TARGETS: format 8, three bytes
        TargetsAsShorts,   // TARGETS: format 16
        TextIn32Bits,      // UTF8_STRING offered, its value sent in format 32
        PropertyNeverSet,  // the answer names a property that was never written
        IncrNeverFinishes, // UTF8_STRING announced as INCR of 1 GiB, and no piece ever follows
        IncrStalls,        // UTF8_STRING announced as INCR of 1 KiB, and no piece ever follows
        IncrWithoutEnd,    // UTF8_STRING in INCR pieces of 256 KiB that never stop
        LateAnswer,        // UTF8_STRING: the first request is answered only when the next one
                           // comes ("late" to the first requestor's window), then the next ("fresh")
        NeverAnswers,      // UTF8_STRING offered, its requests never answered (destroy the
                           // fixture to have the owner die in the middle of a read)
    };
    explicit SelectionOwnerFixture(Answer answer);
    ~SelectionOwnerFixture();
    SelectionOwnerFixture(const SelectionOwnerFixture&) = delete;
    SelectionOwnerFixture& operator=(const SelectionOwnerFixture&) = delete;

    // Whether it holds the selection (set up before the constructor returns).
    bool owns() const { return m_owns; }
    // Requests answered (or, for NeverAnswers, taken) so far.
    int answered() const { return m_answered; }
    // How often a requestor deleted the property of a transfer in pieces while its window
    // lived: each deletion asks for the next piece (the first one asks for the first piece).
    // Counts everything the server sent before the call.
    int piecesAsked();
    // LateAnswer: the held answer reached a window that still lived, and its requestor took it
    // off (rather than the window being gone: an X error, which xclip and xsel exit on).
    bool lateAnswerTaken() const { return m_lateAnswerTaken; }

private:
    void serve();
    void answer(const xcb_selection_request_event_t& request);
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void sendPiece();

    Answer m_answer;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_utf8 = 0, m_incr = 0, m_atom = XCB_ATOM_ATOM;
    bool m_owns = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_piecesAsked{0};
    std::atomic<bool> m_lateAnswerTaken{false};
    std::atomic<int> m_emptyTurns{0};  // times the serving thread found no event waiting
    // The transfer in pieces under way.
    xcb_window_t m_incrWindow = 0;
    xcb_atom_t m_incrProperty = 0;
    // LateAnswer: the request held back, and the one waiting until the late answer was taken.
    std::optional<xcb_selection_request_event_t> m_held, m_waiting;
    void answerWaiting();
    std::thread m_thread;
};
