/*
 * Owns CLIPBOARD on a connection of its own and answers conversion requests in the way the chosen
 * Answer asks. The constructor sets up the window, atoms and ownership, then starts the thread;
 * from there serve reads the events and passes requests to answer, while deletions of properties
 * drive the next piece or the waiting answer. The transfer and held-request fields are touched by
 * that thread alone, and the counters the test reads are atomic. The destructor stops and joins
 * the thread before it closes the connection.
 */
#include "support/SelectionOwnerFixture.h"
#include "support/TestEnv.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

}  // namespace

SelectionOwnerFixture::SelectionOwnerFixture(Answer answer) : m_answer(answer) {
    m_c = xcb_connect(nullptr, nullptr);
    // Without a display no thread starts and owns() stays false.
    if (xcb_connection_has_error(m_c)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_window = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m_clipboard = internAtom(m_c, "CLIPBOARD");
    m_targets = internAtom(m_c, "TARGETS");
    m_utf8 = internAtom(m_c, "UTF8_STRING");
    m_incr = internAtom(m_c, "INCR");
    xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
    // Asking back makes a round trip, so the server has processed the claim by the time the
    // constructor returns.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
    m_owns = owner && owner->owner == m_window;
    std::free(owner);
    m_thread = std::thread([this] { serve(); });
}

SelectionOwnerFixture::~SelectionOwnerFixture() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_c) xcb_disconnect(m_c);
}

void SelectionOwnerFixture::serve() {
    while (!m_stop) {
        xcb_generic_event_t* e = xcb_poll_for_event(m_c);
        if (!e) {
            ++m_emptyTurns;
            if (xcb_connection_has_error(m_c)) return;
            // Waits at most 20 ms, so a set m_stop is noticed soon even when no event comes.
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 20);
            continue;
        }
        // The top bit marks events sent by another client with SendEvent; it is masked off before
        // comparing.
        const int type = e->response_type & 0x7f;
        // Type 0 is an X error. A vanished window can raise several, one per request made on it;
        // answerWaiting clears m_waiting, so only the first one triggers the answer.
        if (e->response_type == 0 && m_waiting) {
            answerWaiting();  // the late answer's window was gone: nobody took it
        } else if (type == XCB_SELECTION_REQUEST) {
            answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
            ++m_answered;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            // Writing the property raises this event too, with another state, so only deletions
            // count as a request for a piece.
            if (p->window == m_incrWindow && p->atom == m_incrProperty && p->state == XCB_PROPERTY_DELETE) {
                ++m_piecesAsked;
                if (m_answer == Answer::IncrWithoutEnd) sendPiece();
            }
            if (m_waiting && m_held && p->window == m_held->requestor && p->state == XCB_PROPERTY_DELETE) {
                m_lateAnswerTaken = true;
                answerWaiting();  // the late answer was read
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            // Told before the server drops the window's properties, which it reports as deletions.
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == m_incrWindow) m_incrWindow = 0;
        }
        std::free(e);
        // Answers can sit in xcb's output buffer until flushed.
        xcb_flush(m_c);
    }
}

int SelectionOwnerFixture::piecesAsked() {
    // After a round trip every earlier event is in the connection's queue; two turns of the
    // serving thread that find nothing waiting have taken them all.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    // One turn may have polled before the round trip ended and be counted only after this read;
    // the second surely polled later.
    const int turns = m_emptyTurns;
    const int limit = scaledWaitMs(5000);
    for (int i = 0; i < limit && m_emptyTurns < turns + 2 && m_thread.joinable(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_piecesAsked;
}

void SelectionOwnerFixture::notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t n;
    std::memset(&n, 0, sizeof(n));
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = request.time;
    n.requestor = request.requestor;
    n.selection = request.selection;
    n.target = request.target;
    n.property = property;
    xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
}

void SelectionOwnerFixture::answerWaiting() {
    // Copied first, because the reset ends the stored value.
    const xcb_selection_request_event_t request = *m_waiting;
    m_waiting.reset();
    // A request may name no property; the target's atom then serves as its name, as ICCCM lays
    // down for old clients.
    const xcb_atom_t property = request.property ? request.property : request.target;
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_utf8, 8, 5, "fresh");
    notify(request, property);
}

// By ICCCM a piece of zero length ends the transfer; this one always holds 262,144 bytes, so the
// reader is never told of an end.
void SelectionOwnerFixture::sendPiece() {
    const std::vector<char> piece(256 * 1024, 'x');
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_incrWindow, m_incrProperty, m_utf8, 8, uint32_t(piece.size()),
                        piece.data());
}

void SelectionOwnerFixture::answer(const xcb_selection_request_event_t& request) {
    const xcb_window_t to = request.requestor;
    const xcb_atom_t property = request.property ? request.property : request.target;
    auto put = [&](xcb_atom_t type, quint8 format, uint32_t items, const void* data) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, to, property, type, format, items, data);
    };
    if (request.target == m_targets) {
        switch (m_answer) {
        case Answer::HugeTargets: {
            // A hundred times the reader's cap; a million made the X server alone take seconds to
            // store it on a loaded machine, past the read's own time limit.
            std::vector<uint32_t> atoms(100000);
            // Entries 0, 3, 6 and so on are UTF8_STRING, 33,334 in all; the rest are numbers from
            // 0x1fff0001 up.
            for (size_t i = 0; i < atoms.size(); ++i) atoms[i] = i % 3 == 0 ? m_utf8 : uint32_t(0x1fff0000u + i);
            put(m_atom, 32, uint32_t(atoms.size()), atoms.data());
            break;
        }
        case Answer::TargetsAsBytes:
            put(m_atom, 8, 3, "abc");
            break;
        case Answer::TargetsAsShorts: {
            // Splits the 32-bit atom into 16-bit items, low half first: 300 becomes 300, 0.
            const uint16_t halves[] = {uint16_t(m_utf8 & 0xffff), uint16_t(m_utf8 >> 16), 7};
            put(m_atom, 16, 3, halves);
            break;
        }
        case Answer::PropertyNeverSet:
            break;
        default:
            put(m_atom, 32, 1, &m_utf8);
        }
        notify(request, property);
        return;
    }
    if (request.target != m_utf8) {
        // A property of None tells the requestor that the conversion was refused.
        notify(request, XCB_ATOM_NONE);
        return;
    }
    switch (m_answer) {
    case Answer::NeverAnswers:
        return;
    case Answer::TextIn32Bits:
        // Three items of 32 bits are 12 bytes, the length of this text.
        put(m_utf8, 32, 3, "abcdefghijkl");
        break;
    case Answer::LateAnswer: {
        if (!m_held) {
            m_held = request;
            return;
        }
        // The held request is answered now, to the window its requestor had; this one waits
        // until that answer was taken, or its window was found gone.
        m_waiting = request;
        const xcb_selection_request_event_t late = *m_held;
        const xcb_atom_t lateProperty = late.property ? late.property : late.target;
        // Property events on the requestor's window let serve see the late answer being deleted;
        // if the window is gone, an error comes back instead.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, late.requestor, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, late.requestor, lateProperty, m_utf8, 8, 4, "late");
        notify(late, lateProperty);
        return;
    }
    case Answer::IncrNeverFinishes:
    case Answer::IncrStalls:
    case Answer::IncrWithoutEnd: {
        const uint32_t size = m_answer == Answer::IncrNeverFinishes ? 1u << 30 : 1024;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Selected before the property is written, so the reader's first deletion cannot be
        // missed.
        xcb_change_window_attributes(m_c, to, XCB_CW_EVENT_MASK, &mask);
        m_incrWindow = to;
        m_incrProperty = property;
        put(m_incr, 32, 1, &size);
        break;
    }
    default:
        put(m_utf8, 8, 2, "ok");
    }
    notify(request, property);
}
