#pragma once

#include "platform/Pasteboard.h"
#include "platform/linux/XcbSupport.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QHash>

// Reads another client's CLIPBOARD selection on a thread of its own, over one connection kept for
// the program's life, one read after another.
//
// An owner writes its answer into a property of the requestor's window, and xclip and xsel exit on
// any X error: a window whose request may still be answered is never destroyed. A read that gives
// up (the owner is slow, another client took the selection, the value is past its cap) parks its
// window: a late answer is taken off it and dropped, a transfer in pieces is let run to its end
// (each piece deleted unread) unless it was refused for its size, and the window is used again
// once its answer came or the client that was asked is gone.
class SelectionReader {
public:
    // How long an owner may take to answer a request (an image: to encode it), and to send each
    // next piece of a transfer in pieces: a large value is waited for as long as pieces come.
    static constexpr int kAnswerLimitMs = 3000;
    static constexpr int kImageAnswerLimitMs = 15000;
    static constexpr int kPieceLimitMs = 3000;
    static constexpr int kMaxTargets = 1024;
    static constexpr qsizetype kMaxTypeBytes = 64 * 1024 * 1024;

    // The change whose content a read gave: the owner it made and the selection time it carried.
    struct Origin {
        quint32 owner = 0;
        quint32 time = 0;
    };
    // What a read found, and the change it belongs to: known when the reader saw that change
    // announced and no other came until the read had ended (an owner that takes the selection
    // again in the same window is such another change).
    using Done = std::function<void(PasteboardContent content, std::optional<Origin> origin)>;

    SelectionReader();
    // A read under way ends at once; parked windows go with the connection.
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // Queues a read; `done` runs on the reader's thread after the request's `prepare`.
    void start(PasteboardRead request, Done done);

private:
    struct Job {
        PasteboardRead request;
        Done done;
    };
    // A requestor window whose request may still be answered.
    struct Parked {
        enum class Wait { answer, pieces, stalled } wait = Wait::answer;
        quint32 asked = 0;     // the owner window the request went to (0: not known yet, or none)
        quint64 order = 0;
    };

    void loop();
    bool connectOnce();
    void disconnect();
    PasteboardContent read(const PasteboardRead& request);
    std::optional<XcbSupport::Property> fetch(quint32 target, qsizetype maxBytes, int answerLimitMs);
    // The next event the read waits for, the parked windows' own handled on the way; none when
    // the deadline passed, the owner went or the reader stops.
    xcb_generic_event_t* waitEvent(qint64 deadlineMs);
    // Handles what belongs to parked windows and to the owner watch; false for the read's own.
    bool dispatch(xcb_generic_event_t* event);
    void drainEvents();
    // Parks the read's window after its request (sent as `sequence`) was given up.
    void park(Parked::Wait wait, quint32 sequence);
    void release(quint32 window);
    void watch(quint32 window);
    void unwatch(quint32 window);
    // The client asked by parked windows is gone: nothing more comes to them.
    void ownerEnded(quint32 window);
    void parkedAnswer(quint32 window, bool refused);
    void parkedPiece(quint32 window);
    quint32 takeWindow();
    bool stopping() const { return m_stop.load(); }

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::atomic<bool> m_stop{false};
    int m_wake = -1;  // an eventfd: a job came or the reader stops
    std::thread m_thread;

    // Reader's thread only.
    xcb_connection_t* m_c = nullptr;
    quint32 m_root = 0, m_watchWindow = 0;
    quint32 m_clipboard = 0, m_property = 0, m_incr = 0, m_targets = 0;
    quint8 m_xfixesEvent = 0;  // 0: owner changes are not watched
    QHash<quint32, Parked> m_parked;
    QHash<quint32, int> m_watched;  // asked owners watched for their end, by parked windows
    QList<quint32> m_free;
    quint64 m_parkings = 0;
    // The read under way.
    bool m_reading = false;
    quint32 m_window = 0;      // its requestor window (0: take one)
    quint32 m_owner = 0;       // the owner it reads
    quint32 m_ownerSeq = 0;    // the request that found it: owner changes from then on count
    bool m_ownerGone = false;
    struct OwnerChange {
        quint32 sequence = 0;
        quint32 owner = 0;
        quint32 time = 0;  // the selection's time
    };
    QList<OwnerChange> m_changes;  // announced since the owner was found
    QList<OwnerChange> m_notices;  // the latest changes announced, read or not (0: no owner)
    // The change in effect when the request numbered `found` was carried out, when it was
    // announced here and none came from then until `ended`.
    std::optional<Origin> originBetween(quint32 found, quint32 ended) const;
};
