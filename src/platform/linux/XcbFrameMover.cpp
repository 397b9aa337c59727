#include "platform/linux/XcbFrameMover.h"

#include "platform/linux/EwmhFacts.h"
#include "platform/linux/KwinQuickTiles.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <poll.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

struct XcbFrameMover::State {
    using Status = WindowServer::Status;
    template <typename T>
    using Reply = XcbSupport::Reply<T>;

    enum Atom {
        MoveResizeWindow,
        NetWmState,
        MaximizedVert,
        MaximizedHorz,
        Fullscreen,
        FrameExtents,
        GtkFrameExtents,
        RequestFrameExtents,
        NetSupported,
        Timestamp,
        AnswerProperty,
        ActiveWindow,
        WorkArea,
        I3Floating,
        ManagerSelection,
        AtomCount
    };
    static constexpr std::array<const char*, AtomCount> kNames = {
        "_NET_MOVERESIZE_WINDOW",
        "_NET_WM_STATE",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_FRAME_EXTENTS",
        "_GTK_FRAME_EXTENTS",
        "_NET_REQUEST_FRAME_EXTENTS",
        "_NET_SUPPORTED",
        "TIMESTAMP",
        "_TOLVANE_MOVE_ANSWER",
        "_NET_ACTIVE_WINDOW",
        "_NET_WORKAREA",
        "I3_FLOATING_WINDOW",
        "WM_S0",  // the screen's own manager selection, named in open()
    };
    static constexpr quint32 kSourcePager = 2;
    static constexpr quint32 kNorthWestGravity = 1;
    static constexpr quint32 kStateRemove = 0;
    static constexpr quint32 kStateAdd = 1;
    static constexpr quint32 kMaxLongs = 1u << 16;

    // The window's hints that size its frame: WM_NORMAL_HINTS, _NET_FRAME_EXTENTS and
    // _GTK_FRAME_EXTENTS.
    struct FrameHints {
        QList<quint32> normal, extents, shadow;
    };
    // How the manager says it has handled what was sent before: its answer to
    // _NET_REQUEST_FRAME_EXTENTS for our own window where it handles that; else, where it holds the
    // manager selection, its conversion of that selection to TIMESTAMP for our own window (kwin
    // answers it in order, but neither the frame extents request nor an unchanged configure
    // request); else the synthetic ConfigureNotify ICCCM asks for after a configure request.
    enum class Answers { Probe, Selection, Synthetic };

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t own = 0;  // unmapped, the window the manager answers on
    std::array<xcb_atom_t, AtomCount> atoms{};
    // Questions whose answer has not been seen: answers to the questions of a move decided before
    // they came are no answers to the next one.
    std::array<int, 2> unanswered{};  // by kind: Probe, Selection
    // Whether the holder of the manager selection answers its conversion: kwin does, i3 holds it
    // and never answers. Asked by the first move that would use it (never of a manager that
    // answers _NET_REQUEST_FRAME_EXTENTS: mutter ends on an X error when the window it answers
    // to has gone), and waited for kSelectionWaitMs at most.
    enum class Selection { Unknown, Answers, Silent } selection = Selection::Unknown;
    static constexpr int kSelectionWaitMs = 250;
    // The client sizes the window passed through while a move waited, one entry per change.
    QList<QSize> clientSizes;
    // A client and its manager correcting each other's size go through one size after another; a
    // manager's own steps (out of maximised state, then the frame) are fewer.
    static constexpr int kResizingSizes = 3;

    ~State() {
        if (c) xcb_disconnect(c);
    }

    xcb_atom_t atom(Atom a) const { return atoms[a]; }

    QList<quint32> cardinals(xcb_window_t w, xcb_atom_t a, quint32 longs = kMaxLongs) const {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, a, XCB_ATOM_ANY, 0, longs), nullptr));
        return XcbSupport::propertyOf(r.get(), qsizetype(longs) * 4).items32();
    }
    // _GTK_FRAME_EXTENTS: four values exactly, else none.
    QList<quint32> clientShadow(xcb_window_t w) const {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(GtkFrameExtents), XCB_ATOM_CARDINAL, 0, 4), nullptr));
        const XcbSupport::Property p = XcbSupport::propertyOf(r.get(), 16);
        const QList<quint32> values = p.items32();
        return p.whole() && values.size() == 4 ? values : QList<quint32>();
    }

    bool sendToRoot(xcb_window_t window, xcb_atom_t type, const std::array<quint32, 5>& data) const {
        return XcbSupport::sendToRoot(c, root, window, type, data);
    }

    // The visible frame, as the window server lists it; none once the window is gone.
    std::optional<QRect> frameOf(xcb_window_t w) const {
        const auto geometryCookie = xcb_get_geometry(c, w);
        const auto originCookie = xcb_translate_coordinates(c, w, root, 0, 0);
        const QList<quint32> extents = cardinals(w, atom(FrameExtents), 4), shadow = clientShadow(w);
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
        if (!geometry || !origin) return std::nullopt;
        return EwmhFacts::visibleFrame(
            EwmhFacts::outerFrame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, extents), extents,
            shadow);
    }

    std::optional<QSize> clientSizeOf(xcb_window_t w) const {
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!geometry) return std::nullopt;
        return QSize(EwmhFacts::sane(geometry->width), EwmhFacts::sane(geometry->height));
    }

    // Asks for the visible frame, as the outer frame and client size these hints give.
    bool requestFrame(xcb_window_t w, const QRect& target, const FrameHints& hints) const {
        const QRect outer = EwmhFacts::outerForVisible(target, hints.extents, hints.shadow);
        const QSize client = EwmhFacts::clientSize(outer, hints.extents);
        // North-west gravity: x and y place the outer frame's top-left corner.
        const quint32 flags = kNorthWestGravity | (0xfu << 8) | (kSourcePager << 12);
        return sendToRoot(w, atom(MoveResizeWindow),
                          {flags, quint32(outer.x()), quint32(outer.y()), quint32(client.width()),
                           quint32(client.height())});
    }

    // Leaving a window maximised vertically for its own frame is how kwin lets go of a window in
    // its quick tile (a half or a quarter, which sets no state); metacity keeps its edge tile
    // through this too, and only a drag or its own key takes a window out of it.
    bool leaveTile(xcb_window_t w) const {
        return sendToRoot(w, atom(NetWmState), {kStateAdd, atom(MaximizedVert), 0, kSourcePager, 0}) &&
               sendToRoot(w, atom(NetWmState), {kStateRemove, atom(MaximizedVert), atom(MaximizedHorz), kSourcePager, 0});
    }

    // kwin's quick tile (a half or a quarter) is left at kwin's own toggle, for the active window:
    // the window passes only through its size from before the tile, never through full height or
    // the full screen as a maximise-and-back takes it. False where that is not to be had (another
    // manager, the window not active or not in a quick tile, no shortcut service): the caller then
    // takes the window out the other way.
    bool leaveQuickTile(xcb_window_t w, const QList<quint32>& normalHints) {
        constexpr int kToggleMs = 1000;
        if (XcbGrabCheck::windowManagerName(c, root) != u"KWin") return false;
        const QList<quint32> active = cardinals(root, atom(ActiveWindow), 1);
        if (active.isEmpty() || active.first() != w) return false;
        const std::optional<QRect> before = frameOf(w);
        if (!before) return false;
        const std::optional<QString> tile = KwinQuickTiles::tileOf(*before, workArea(), normalHints);
        if (!tile || !KwinQuickTiles::invoke(*tile, kToggleMs)) return false;
        // The toggle is kwin's to carry out: the window leaves the tile once its frame changes.
        QElapsedTimer waited;
        waited.start();
        while (!xcb_connection_has_error(c)) {
            dropEvents();
            const std::optional<QRect> now = frameOf(w);
            if (!now) return false;
            if (*now != *before) {
                // kwin puts back the size from before the tile a step after letting go: the move
                // follows that restore, or the restore would undo the move.
                settle(w, int(qMax<qint64>(1, kToggleMs - waited.elapsed())));
                return true;
            }
            const qint64 left = kToggleMs - waited.elapsed();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
        return false;
    }

    // The manager's work area on the current desktop (kwin sets none until a while after it starts:
    // the screen until then).
    QRect workArea() const {
        if (const QList<quint32> values = cardinals(root, atom(WorkArea), 4); values.size() == 4)
            return QRect(EwmhFacts::sanePosition(qint32(values[0])), EwmhFacts::sanePosition(qint32(values[1])),
                         EwmhFacts::sane(values[2]), EwmhFacts::sane(values[3]));
        if (Reply<xcb_get_geometry_reply_t> screen{xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr)})
            return QRect(0, 0, screen->width, screen->height);
        return {};
    }

    // Whether the manager says, now, that the window is in a tile of its own (EwmhFacts::inManagerTile;
    // i3 tiles every window it has not marked floating).
    bool inManagerTile(xcb_window_t w, const QList<quint32>& normalHints) const {
        if (XcbGrabCheck::windowManagerName(c, root) == u"i3") return cardinals(w, atom(I3Floating), 1).isEmpty();
        const QList<quint32> states = cardinals(w, atom(NetWmState));
        const std::optional<QRect> frame = frameOf(w);
        return frame && EwmhFacts::inManagerTile(states.contains(atom(MaximizedVert)) ||
                                                      states.contains(atom(MaximizedHorz)),
                                                  *frame, workArea(), normalHints);
    }

    // Waits until the manager has answered a question asked after the window's last change: what
    // it does with the window on its own (a restore after a tile) is done. False where the manager
    // answers no such question, or not within the limit.
    bool settle(xcb_window_t w, int limitMs) {
        const Answers answers = answersOf();
        if (answers == Answers::Synthetic) return false;
        QElapsedTimer waited;
        waited.start();
        // Answers still to come to earlier questions come first.
        int stale = unanswered[int(answers)];
        if (!ask(w, {}, {}, answers)) return false;
        bool changed = false;
        while (!xcb_connection_has_error(c)) {
            while (xcb_generic_event_t* next = xcb_poll_for_event(c)) {
                Reply<xcb_generic_event_t> owned(next);
                if (const std::optional<Answers> kind = takeAnswer(next)) {
                    if (*kind != answers) continue;
                    if (stale > 0) {
                        --stale;
                        continue;
                    }
                    if (!changed) return true;
                    changed = false;
                    if (!ask(w, {}, {}, answers)) return false;
                    continue;
                }
                if ((next->response_type & 0x80) == 0 && (next->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
                    changed = true;
            }
            const qint64 left = limitMs - waited.elapsed();
            if (left <= 0) return false;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
        return false;
    }

    // Where the pointer rests, and whether on the bare root window (no window of any client under
    // it); none while a button is held or the pointer is on another screen.
    struct Pointer {
        QPoint at;
        bool onBareRoot = false;
    };
    std::optional<Pointer> pointer() const {
        constexpr quint16 kButtons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3 |
                                     XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5;
        Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
        if (!r || !r->same_screen || (r->mask & kButtons)) return std::nullopt;
        return Pointer{QPoint(r->root_x, r->root_y), r->child == XCB_NONE};
    }

    // A pointer the move left resting on the bare root window goes along to the same place in the
    // window's new frame, where it was before: xfwm4 (without a desktop window) waits, after its
    // Alt+Tab list over such a pointer has gone, for the pointer to enter one of its windows, and
    // holds the keyboard until then, so the switch and every Alt key went nowhere. A pointer the
    // user moved meanwhile, or one over any window, stays where it is.
    void keepPointerOn(xcb_window_t w, const QRect& from, const Pointer& was) const {
        const std::optional<Pointer> now = pointer();
        if (!now || now->at != was.at || !now->onBareRoot || from.isEmpty()) return;
        const std::optional<QRect> to = frameOf(w);
        if (!to || to->isEmpty() || to->contains(was.at)) return;
        const auto along = [](int at, int fromStart, int fromSize, int toStart, int toSize) {
            return toStart + qBound(0, int(qint64(at - fromStart) * toSize / fromSize), toSize - 1);
        };
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0,
                         qint16(along(was.at.x(), from.x(), from.width(), to->x(), to->width())),
                         qint16(along(was.at.y(), from.y(), from.height(), to->y(), to->height())));
        xcb_flush(c);
    }

    // The window went through size after size while the move waited: it keeps changing its own size.
    bool keepsResizing() const { return clientSizes.size() >= kResizingSizes; }

    // A question the manager answers once it has handled everything sent before it.
    bool ask(xcb_window_t w, const QRect& target, const FrameHints& hints, Answers answers) {
        if (answers == Answers::Probe) {
            if (!sendToRoot(own, atom(RequestFrameExtents), {0, 0, 0, 0, 0})) return false;
            ++unanswered[int(Answers::Probe)];
            return true;
        }
        if (answers == Answers::Selection) {
            xcb_convert_selection(c, own, atom(ManagerSelection), atom(Timestamp), atom(AnswerProperty), XCB_CURRENT_TIME);
            xcb_flush(c);
            ++unanswered[int(Answers::Selection)];
            return true;
        }
        // Asked again, the same frame is a configure request that changes nothing: answered by a
        // synthetic ConfigureNotify.
        return requestFrame(w, target, hints);
    }

    // Which kind of question this answers, if any. A refused conversion (property None, as the X
    // server itself answers when no one holds the selection) says nothing of the manager's order.
    std::optional<Answers> answerOf(const xcb_generic_event_t* event) const {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == own && notify->atom == atom(FrameExtents)) return Answers::Probe;
            return std::nullopt;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor == own && notify->selection == atom(ManagerSelection) &&
                notify->property == atom(AnswerProperty))
                return Answers::Selection;
            return std::nullopt;
        }
        default: return std::nullopt;
        }
    }
    // Counts an answer to a question asked before, of either kind.
    std::optional<Answers> takeAnswer(const xcb_generic_event_t* event) {
        const std::optional<Answers> kind = answerOf(event);
        if (!kind) return std::nullopt;
        if (*kind == Answers::Selection) selection = Selection::Answers;
        if (unanswered[int(*kind)] > 0) --unanswered[int(*kind)];
        return kind;
    }
    Answers answersOf() {
        if (cardinals(root, atom(NetSupported)).contains(atom(RequestFrameExtents))) return Answers::Probe;
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(ManagerSelection)), nullptr));
        if (!owner || owner->owner == XCB_NONE) return Answers::Synthetic;
        if (selection == Selection::Unknown) {
            // A question asked by an earlier move may still be answered.
            if (unanswered[int(Answers::Selection)] == 0 && !ask(XCB_NONE, {}, {}, Answers::Selection))
                return Answers::Synthetic;
            QElapsedTimer waited;
            waited.start();
            while (selection == Selection::Unknown && !xcb_connection_has_error(c)) {
                dropEvents();
                const qint64 left = kSelectionWaitMs - waited.elapsed();
                if (selection != Selection::Unknown || left <= 0) break;
                pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
                ::poll(&fd, 1, int(left));
            }
            // A late answer still counts for the moves after this one.
            if (selection == Selection::Unknown) selection = Selection::Silent;
        }
        return selection == Selection::Answers ? Answers::Selection : Answers::Synthetic;
    }
    // Drops the events queued, counting the answers among them.
    void dropEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            takeAnswer(event);
            std::free(event);
        }
    }

    Status await(xcb_window_t w, const QRect& target, FrameHints& hints, Answers answers, int limitMs, Answer& decided,
                 std::optional<QRect>& decidedAt);
};

std::unique_ptr<XcbFrameMover> XcbFrameMover::open() {
    int screenNumber = 0;
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root, nullptr, XcbSupport::InWayland::xwayland, &screenNumber);
    if (!c) return nullptr;
    auto state = std::make_unique<State>();
    state->c = c;
    state->root = root;
    std::array<xcb_intern_atom_cookie_t, State::AtomCount> cookies{};
    const QByteArray managerSelection = "WM_S" + QByteArray::number(screenNumber);
    for (int i = 0; i < State::AtomCount; ++i) {
        const char* name = i == State::ManagerSelection ? managerSelection.constData() : State::kNames[i];
        cookies[i] = xcb_intern_atom(c, 0, std::strlen(name), name);
    }
    for (int i = 0; i < State::AtomCount; ++i) {
        XcbSupport::Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
        state->atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    state->own = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, state->own, state->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    return std::unique_ptr<XcbFrameMover>(new XcbFrameMover(std::move(state)));
}

XcbFrameMover::XcbFrameMover(std::unique_ptr<State> state) : m_state(std::move(state)) {}
XcbFrameMover::~XcbFrameMover() = default;

XcbFrameMover::Outcome XcbFrameMover::move(quint64 window, const QRect& target, int limitMs) {
    using Status = WindowServer::Status;
    QMutexLocker lock(&m_mutex);
    State& x = *m_state;
    Outcome outcome;
    if (xcb_connection_has_error(x.c)) return outcome;
    const auto w = xcb_window_t(window);
    // Events of an earlier move, and its errors, are no answer to this one.
    x.dropEvents();
    // Follow the window and its frame before the first request, so no answer can be missed.
    xcb_window_t frameWindow = XCB_NONE;
    {
        State::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr));
        if (!tree) {
            outcome.status = Status::InvalidWindow;
            return outcome;
        }
        if (tree->parent != x.root) frameWindow = tree->parent;
    }
    const auto follow = [&](bool on) {
        const quint32 clientMask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
        const quint32 frameMask = on ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
        xcb_change_window_attributes(x.c, w, XCB_CW_EVENT_MASK, &clientMask);
        if (frameWindow) xcb_change_window_attributes(x.c, frameWindow, XCB_CW_EVENT_MASK, &frameMask);
        xcb_flush(x.c);
    };
    follow(true);
    State::FrameHints hints;
    // The pointer resting on the window before anything was asked.
    std::optional<QRect> from;
    std::optional<State::Pointer> pointerOn;
    outcome.status = [&] {
        const std::optional<QRect> before = x.frameOf(w);
        if (!before) return Status::InvalidWindow;
        from = before;
        if (const std::optional<State::Pointer> p = x.pointer(); p && before->contains(p->at)) pointerOn = p;
        const QList<quint32> states = x.cardinals(w, x.atom(State::NetWmState));
        const bool maximised =
            states.contains(x.atom(State::MaximizedVert)) || states.contains(x.atom(State::MaximizedHorz));
        hints = {x.cardinals(w, XCB_ATOM_WM_NORMAL_HINTS), x.cardinals(w, x.atom(State::FrameExtents), 4),
                 x.clientShadow(w)};
        // Already there: nothing to ask, so nothing to wait for.
        if (!maximised && EwmhFacts::frameReached(*before, target, hints.normal)) {
            outcome.answer = Answer::AlreadyThere;
            return Status::Done;
        }
        if (maximised && !x.sendToRoot(w, x.atom(State::NetWmState),
                                       {State::kStateRemove, x.atom(State::MaximizedVert),
                                        x.atom(State::MaximizedHorz), State::kSourcePager, 0}))
            return Status::Failed;
        const State::Answers answers = x.answersOf();
        const auto askFor = [&] {
            x.clientSizes.clear();
            if (!x.requestFrame(w, target, hints)) return Status::Failed;
            if (answers != State::Answers::Synthetic && !x.ask(w, target, hints, answers)) return Status::Failed;
            return x.await(w, target, hints, answers, limitMs, outcome.answer, outcome.frame);
        };
        const Status first = askFor();
        // Never taken out of a tile: the window itself would not hold a frame.
        if (first == Status::Refused && x.keepsResizing()) return Status::Resizing;
        // Refused a frame the window takes, where the manager says the window is in a tile of its
        // own: it holds it there. Once out of it, the window is asked again.
        const QSize client =
            EwmhFacts::clientSize(EwmhFacts::outerForVisible(target, hints.extents, hints.shadow), hints.extents);
        if (first != Status::Refused || outcome.answer != Answer::ManagerAnswered ||
            states.contains(x.atom(State::Fullscreen)) || !EwmhFacts::takesSize(client, hints.normal))
            return first;
        // The window kept its ratio as the manager reads it, and the size asked for does not keep it
        // so: the manager's answer is the window's own, never a tile to take the window out of.
        if (const std::optional<QSize> now = x.clientSizeOf(w))
            for (const EwmhFacts::AspectReading reading :
                 {EwmhFacts::AspectReading::PastBase, EwmhFacts::AspectReading::Whole})
                if (EwmhFacts::keepsAspect(*now, hints.normal, reading) &&
                    !EwmhFacts::keepsAspect(client, hints.normal, reading))
                    return first;
        if (!x.inManagerTile(w, hints.normal)) return first;
        if (!x.leaveQuickTile(w, hints.normal) && !x.leaveTile(w)) return Status::Failed;
        const Status again = askFor();
        return again == Status::Refused && outcome.answer == Answer::ManagerAnswered ? Status::Kept : again;
    }();
    if (outcome.status == Status::Done && outcome.answer != Answer::AlreadyThere && pointerOn)
        x.keepPointerOn(w, *from, *pointerOn);
    follow(false);
    // Whatever the window manager still sends about the window until then is left behind here.
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    x.dropEvents();
    outcome.normalHints = hints.normal;
    return outcome;
}

WindowServer::Status XcbFrameMover::State::await(xcb_window_t w, const QRect& target, FrameHints& hints,
                                                 Answers answers, int limitMs, Answer& decided,
                                                 std::optional<QRect>& decidedAt) {
    // Questions not answered yet, and whether the window changed since the last one was asked:
    // the manager has settled on a frame once it answers a question without having changed the
    // window before. The first answer only shows the request was read (a manager may take more
    // than one step, un-maximising first), so it is asked once more.
    int pending = 1;
    bool changed = true;
    // Answers still to come to an earlier move's questions come first.
    int stale = answers == Answers::Synthetic ? 0 : unanswered[int(answers)] - 1;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool event = false;
        while (xcb_generic_event_t* next = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> owned(next);
            const bool synthetic = next->response_type & 0x80;
            if (const std::optional<Answers> kind = takeAnswer(next)) {
                if (*kind != answers) continue;
                if (stale > 0) {
                    --stale;
                } else if (answers != Answers::Synthetic) {
                    --pending;
                    event = true;
                }
                continue;
            }
            switch (next->response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY: {
                event = true;
                const auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(next);
                if (synthetic && answers == Answers::Synthetic && notify->window == w) {
                    --pending;
                } else if (!synthetic) {
                    changed = true;
                    const QSize size(notify->width, notify->height);
                    if (notify->window == w && (clientSizes.isEmpty() || clientSizes.last() != size))
                        clientSizes.append(size);
                }
                break;
            }
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY: event = changed = true; break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(next);
                if (notify->window != w) break;
                if (notify->atom != atom(FrameExtents) && notify->atom != atom(GtkFrameExtents)) break;
                event = changed = true;
                // New decorations (a window leaving maximised state gets its borders back, a
                // header bar its shadow): the size asked for no longer gives the frame.
                const QList<quint32> extents = cardinals(w, atom(FrameExtents), 4), shadow = clientShadow(w);
                if (extents != hints.extents || shadow != hints.shadow) {
                    hints.extents = extents;
                    hints.shadow = shadow;
                    if (!requestFrame(w, target, hints)) return Status::Failed;
                    // An answer to an earlier question may come before the manager has read it.
                    if (answers != Answers::Synthetic && !ask(w, target, hints, answers)) return Status::Failed;
                    ++pending;
                }
                break;
            }
            default: break;
            }
        }
        if (event) {
            const std::optional<QRect> now = frameOf(w);
            if (!now) return Status::InvalidWindow;
            // Reached, and still there when the manager answers a question asked after the window's
            // last change (where it answers one): a window that goes on to change its own size
            // has not landed.
            const bool reached = EwmhFacts::frameReached(*now, target, hints.normal);
            if (reached && (answers == Answers::Synthetic || (pending <= 0 && !changed))) {
                decided = Answer::Reached;
                return Status::Done;
            }
            if (pending <= 0) {
                if (!changed && !reached) {
                    decided = Answer::ManagerAnswered;
                    return Status::Refused;
                }
                if (!ask(w, target, hints, answers)) return Status::Failed;
                pending = 1;
                changed = false;
            }
        }
        if (xcb_connection_has_error(c)) return Status::Failed;
        const qint64 left = limitMs - timer.elapsed();
        if (left <= 0) break;
        // The reads above may have taken events off the socket into the queue: look there first.
        if (event) continue;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(qMin<qint64>(left, 1000)));
    }
    // A manager that never answered: its frame now is the answer, for now.
    decided = Answer::Limit;
    const std::optional<QRect> now = frameOf(w);
    if (!now) return Status::InvalidWindow;
    decidedAt = now;
    return EwmhFacts::frameReached(*now, target, hints.normal) ? Status::Done : Status::Refused;
}
