#include "platform/linux/SelectionReader.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSet>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

using XcbSupport::FreeDeleter;
using XcbSupport::Reply;
using XcbSupport::intern;

// Past this many windows waiting for owners that never answer, the oldest is taken as given up.
constexpr int kMaxParked = 1024;
constexpr quint8 kBadWindow = 3;

QString atomName(xcb_connection_t* c, xcb_get_atom_name_cookie_t cookie) {
    Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, cookie, nullptr));
    if (!r) return {};
    return QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

// The X names that carry plain text, best first.
const QStringList& textTargets() {
    static const QStringList names = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"};
    return names;
}

bool isSelectionMachinery(const QString& name) {
    static const QSet<QString> names = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                        "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT", "COMPOUND_TEXT"};
    return names.contains(name);
}

// The size an INCR announcement gives is a lower bound: one past the cap is refused.
bool incrTooLarge(const XcbSupport::Property& announcement, qsizetype maxBytes) {
    if (announcement.format != 32 || announcement.bytes.size() != 4) return false;
    quint32 announced = 0;
    std::memcpy(&announced, announcement.bytes.constData(), 4);
    return qsizetype(announced) > maxBytes;
}

// Whether request number `a` came at or after `b` (the numbers wrap).
bool atOrAfter(quint32 a, quint32 b) { return qint32(a - b) >= 0; }

void wakeUp(int fd) {
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void clearWake(int fd) {
    quint64 n = 0;
    [[maybe_unused]] const ssize_t r = ::read(fd, &n, sizeof n);
}

}  // namespace

SelectionReader::SelectionReader() {
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { loop(); });
}

SelectionReader::~SelectionReader() {
    m_stop = true;
    wakeUp(m_wake);
    m_thread.join();
    if (m_wake >= 0) ::close(m_wake);
}

void SelectionReader::start(PasteboardRead request, Done done) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(request), std::move(done)});
    }
    wakeUp(m_wake);
}

void SelectionReader::loop() {
    while (!stopping()) {
        std::optional<Job> job;
        {
            std::lock_guard lock(m_mutex);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job) {
            PasteboardContent content = read(job->request);
            std::optional<Origin> origin;
            if (content.ownerWindow && m_c) {
                // Every change announced before the read's end is in after this round trip.
                const xcb_get_selection_owner_cookie_t end = xcb_get_selection_owner(m_c, m_clipboard);
                Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(m_c, end, nullptr));
                drainEvents();
                if (r && r->owner == content.ownerWindow) origin = originBetween(m_ownerSeq, end.sequence);
            }
            if (job->request.prepare) job->request.prepare(content);
            job->done(std::move(content), origin);
            continue;
        }
        // Between reads the parked windows' late answers and pieces are taken as they come.
        if (m_c && xcb_connection_has_error(m_c)) disconnect();
        if (m_c) drainEvents();
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_c ? xcb_get_file_descriptor(m_c) : -1, POLLIN, 0}};
        ::poll(fds, m_c ? 2 : 1, -1);
        if (fds[0].revents & POLLIN) clearWake(m_wake);
    }
    disconnect();
}

bool SelectionReader::connectOnce() {
    if (m_c && !xcb_connection_has_error(m_c)) return true;
    disconnect();
    xcb_window_t root = 0;
    m_c = XcbSupport::connect(&root);
    if (!m_c) return false;
    m_root = root;
    // A connection made again takes the slot of the last one and its window ids, which an owner
    // may still be answering: this one starts elsewhere in the range.
    static quint32 connections = 0;
    for (quint32 skip = (connections++ % 64) * 64; skip > 0; --skip) xcb_generate_id(m_c);
    m_clipboard = intern(m_c, "CLIPBOARD");
    m_property = intern(m_c, "TOLVANE_SELECTION");
    m_incr = intern(m_c, "INCR");
    m_targets = intern(m_c, "TARGETS");
    m_watchWindow = takeWindow();
    // An owner that dies or is replaced never answers: told by the server, a read ends then
    // rather than at its time limit, and the new owner can be read at once.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        Reply<xcb_xfixes_query_version_reply_t>(
            xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 5, 0), nullptr));
        m_xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(m_c, m_watchWindow, m_clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    xcb_flush(m_c);
    return true;
}

void SelectionReader::disconnect() {
    if (m_c) xcb_disconnect(m_c);
    m_c = nullptr;
    m_parked.clear();
    m_watched.clear();
    m_free.clear();
    m_notices.clear();
    m_window = 0;
    m_xfixesEvent = 0;
}

quint32 SelectionReader::takeWindow() {
    if (!m_free.isEmpty()) return m_free.takeLast();
    const xcb_window_t window = xcb_generate_id(m_c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
}

PasteboardContent SelectionReader::read(const PasteboardRead& request) {
    PasteboardContent content;
    if (!connectOnce()) return content;
    drainEvents();
    m_changes.clear();
    m_ownerGone = false;
    // Asked while owner changes are watched: any later change is reported, and tells apart by
    // its number.
    const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(m_c, m_clipboard);
    m_ownerSeq = ownerCookie.sequence;
    m_reading = true;
    const auto end = qScopeGuard([this] {
        m_reading = false;
        if (m_window) m_free.append(std::exchange(m_window, 0));
    });
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(m_c, ownerCookie, nullptr));
    content.ownerWindow = owner ? owner->owner : 0;
    m_owner = content.ownerWindow;
    if (!content.ownerWindow) return content;

    // A list of atoms; anything else offers nothing. The first kMaxTargets are looked at.
    std::optional<XcbSupport::Property> targets =
        fetch(m_targets, kMaxTargets * qsizetype(sizeof(xcb_atom_t)), kAnswerLimitMs);
    if (!targets) {
        content.complete = false;
        return content;
    }
    if (!targets->whole()) content.complete = false;
    const QList<quint32> atoms = targets->items32();
    QHash<QString, xcb_atom_t> atomFor;  // our type -> the X target to ask for
    QStringList names;
    // All names asked for at once: one round trip however many targets.
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (const quint32 atom : atoms) cookies << xcb_get_atom_name(m_c, atom);
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        const QString name = atomName(m_c, cookies[i]);
        if (!name.isEmpty()) {
            names << name;
            atomFor.insert(name, atoms[i]);
        }
    }
    for (const QString& name : names) {
        const QString type = textTargets().contains(name) ? PasteboardTypes::plainText : name;
        if (isSelectionMachinery(type) || content.types.contains(type)) continue;
        content.types << type;
    }
    for (const QString& type : std::as_const(content.types)) {
        if (!request.takes(type, content.types)) continue;
        xcb_atom_t target = XCB_ATOM_NONE;
        QString targetName = type;
        if (type == PasteboardTypes::plainText) {
            for (const QString& name : textTargets())
                if (atomFor.contains(name)) {
                    target = atomFor.value(name);
                    targetName = name;
                    break;
                }
        } else {
            target = atomFor.value(type);
        }
        const qsizetype cap = std::clamp<qsizetype>(request.caps.value(type, kMaxTypeBytes), 0, kMaxTypeBytes);
        // An owner may take seconds to encode a large image before it answers.
        const int limit = type.startsWith(QLatin1String("image/")) ? kImageAnswerLimitMs : kAnswerLimitMs;
        std::optional<XcbSupport::Property> value = fetch(target, cap, limit);
        if (!value) {
            content.complete = false;
            break;
        }
        if (!value->whole()) {
            // Too large to take: named, so the copy is refused with a word rather than lost.
            content.oversized << type;
            continue;
        }
        QByteArray bytes = value->bytes;
        if (targetName == "STRING") bytes = QString::fromLatin1(bytes).toUtf8();
        content.data.insert(type, bytes);
    }
    return content;
}

xcb_generic_event_t* SelectionReader::waitEvent(qint64 deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        if (m_ownerGone || stopping()) return nullptr;
        if (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if (!dispatch(e)) return e;
            std::free(e);
            continue;
        }
        if (xcb_connection_has_error(m_c) || deadline.hasExpired()) return nullptr;
        pollfd fds[2] = {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {m_wake, POLLIN, 0}};
        ::poll(fds, 2, int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
        // A job queued meanwhile waits for this read; the loop looks for it afterwards.
        if (fds[1].revents & POLLIN) clearWake(m_wake);
    }
}

std::optional<XcbSupport::Property> SelectionReader::fetch(quint32 target, qsizetype maxBytes, int answerLimitMs) {
    if (target == XCB_ATOM_NONE) return XcbSupport::Property();
    if (!m_window) m_window = takeWindow();
    const quint32 asked =
        xcb_convert_selection(m_c, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME).sequence;
    xcb_flush(m_c);
    QDeadlineTimer answerBy(answerLimitMs);
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> e(waitEvent(answerBy.remainingTime()));
        if (!e) {
            park(Parked::Wait::answer, asked);
            return std::nullopt;
        }
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
        const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e.get());
        // Only the answer to this request.
        if (n->requestor != m_window || n->selection != m_clipboard || n->target != target) continue;
        if (n->property == XCB_ATOM_NONE) return XcbSupport::Property();  // refused: no data
        break;
    }
    // Read without deleting: deleting an INCR announcement asks its sender for the first piece.
    XcbSupport::Property value =
        XcbSupport::readProperty(m_c, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, maxBytes, false)
            .value_or(XcbSupport::Property());
    if (value.type == m_incr && incrTooLarge(value, maxBytes)) {
        // Past the cap, no piece is asked for at all: the announcement stays, unanswered.
        park(Parked::Wait::stalled, asked);
        XcbSupport::Property refused;
        refused.cut = true;
        return refused;
    }
    xcb_delete_property(m_c, m_window, m_property);
    xcb_flush(m_c);
    if (value.type != m_incr) return value;
    // Large data comes in pieces, each announced by a new value of the property; the whole is
    // held to the same cap, and waited for as long as pieces keep coming.
    value = XcbSupport::Property();
    for (;;) {
        QDeadlineTimer pieceBy(kPieceLimitMs);
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> e;
        for (;;) {
            e.reset(waitEvent(pieceBy.remainingTime()));
            if (!e) {
                park(Parked::Wait::pieces, asked);
                return std::nullopt;
            }
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e.get());
            if (p->window == m_window && p->atom == m_property && p->state == XCB_PROPERTY_NEW_VALUE) break;
        }
        // Deleted once read whole, which asks for the next piece.
        const XcbSupport::Property piece =
            XcbSupport::readProperty(m_c, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY,
                                     maxBytes - value.bytes.size(), true)
                .value_or(XcbSupport::Property());
        if (piece.bytes.isEmpty() && piece.whole()) return value;
        value.type = piece.type;
        value.format = piece.format;
        value.bytes += piece.bytes;
        if (!piece.whole()) {
            value.cut = true;  // more than the cap: the rest is not waited for
            park(Parked::Wait::stalled, asked);
            return value;
        }
    }
}

bool SelectionReader::dispatch(xcb_generic_event_t* event) {
    const quint8 type = event->response_type & 0x7f;
    if (m_xfixesEvent && type == m_xfixesEvent) {
        const auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (n->selection != m_clipboard) return true;
        const bool set = n->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
        const OwnerChange change{event->full_sequence, set ? quint32(n->owner) : 0u, n->selection_timestamp};
        m_notices.append(change);
        if (m_notices.size() > 64) m_notices.removeFirst();
        // Only what came after the read found its owner: its client closed, its window went, or
        // another took the selection.
        if (m_reading && atOrAfter(event->full_sequence, m_ownerSeq)) {
            m_changes.append(change);
            if (!set || n->owner != m_owner) m_ownerGone = true;
        }
        return true;
    }
    switch (type) {
    case 0: {
        // The watched owner window was gone already.
        const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
        if (error->error_code == kBadWindow && m_watched.contains(error->resource_id)) ownerEnded(error->resource_id);
        return true;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (!m_parked.contains(n->requestor)) return false;
        parkedAnswer(n->requestor, n->property == XCB_ATOM_NONE);
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (!m_parked.contains(p->window)) return false;
        if (p->atom == m_property && p->state == XCB_PROPERTY_NEW_VALUE) parkedPiece(p->window);
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (m_watched.contains(d->window)) ownerEnded(d->window);
        return true;
    }
    default:
        return false;
    }
}

std::optional<SelectionReader::Origin> SelectionReader::originBetween(quint32 found, quint32 ended) const {
    std::optional<Origin> origin;
    for (const OwnerChange& change : m_notices) {
        if (!atOrAfter(change.sequence, found)) origin = Origin{change.owner, change.time};
        // Another change before the end: the content may be either's.
        else if (!atOrAfter(change.sequence, ended)) return std::nullopt;
    }
    if (origin && !origin->owner) return std::nullopt;
    return origin;
}

void SelectionReader::drainEvents() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        dispatch(e);
        std::free(e);
    }
}

void SelectionReader::park(Parked::Wait wait, quint32 sequence) {
    const quint32 window = std::exchange(m_window, 0);
    Parked& parked = m_parked[window];
    parked.wait = wait;
    parked.order = ++m_parkings;
    // The request went to the owner of the moment the server carried it out: every change made
    // before that is in by the answer to a round trip after it.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    drainEvents();  // may bring the answer, and free the window
    if (!m_parked.contains(window)) return;
    quint32 asked = m_owner;
    for (const OwnerChange& change : std::as_const(m_changes))
        if (!atOrAfter(change.sequence, sequence)) asked = change.owner;
    // No owner then: the server answers itself.
    if (asked) {
        m_parked[window].asked = asked;
        watch(asked);
    }
    if (m_parked.size() <= kMaxParked) return;
    auto oldest = m_parked.begin();
    for (auto it = m_parked.begin(); it != m_parked.end(); ++it)
        if (it->order < oldest->order) oldest = it;
    if (oldest->asked) unwatch(oldest->asked);
    xcb_destroy_window(m_c, oldest.key());
    m_parked.erase(oldest);
    xcb_flush(m_c);
}

void SelectionReader::release(quint32 window) {
    const Parked parked = m_parked.take(window);
    if (parked.asked) unwatch(parked.asked);
    xcb_delete_property(m_c, window, m_property);
    xcb_flush(m_c);
    m_free.append(window);
}

void SelectionReader::watch(quint32 window) {
    if (m_watched[window]++ > 0) return;
    // Its end is announced (or, when it is gone already, refused with BadWindow).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_c);
}

void SelectionReader::unwatch(quint32 window) {
    const auto it = m_watched.find(window);
    if (it == m_watched.end() || --*it > 0) return;
    m_watched.erase(it);
    const uint32_t mask = 0;
    xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_c);
}

void SelectionReader::ownerEnded(quint32 window) {
    m_watched.remove(window);
    QList<quint32> ended;
    for (auto it = m_parked.cbegin(); it != m_parked.cend(); ++it)
        if (it->asked == window) ended << it.key();
    for (const quint32 parked : ended) {
        m_parked[parked].asked = 0;  // nothing left to unwatch
        release(parked);
    }
}

void SelectionReader::parkedAnswer(quint32 window, bool refused) {
    Parked& parked = m_parked[window];
    if (refused || parked.wait != Parked::Wait::answer) return release(window);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (r && r->type == m_incr) {
        if (incrTooLarge(XcbSupport::propertyOf(r.get(), 4), kMaxTypeBytes)) {
            parked.wait = Parked::Wait::stalled;  // never asked for a piece
            return;
        }
        // Let run to its end, each piece deleted unread.
        parked.wait = Parked::Wait::pieces;
        xcb_delete_property(m_c, window, m_property);
        xcb_flush(m_c);
        return;
    }
    release(window);
}

void SelectionReader::parkedPiece(quint32 window) {
    if (m_parked.value(window).wait != Parked::Wait::pieces) return;
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    // The empty piece ends the transfer.
    if (r && r->type != XCB_ATOM_NONE && r->bytes_after == 0) return release(window);
    xcb_delete_property(m_c, window, m_property);
    xcb_flush(m_c);
}
