#include "platform/linux/XcbPasteboard.h"

#include "platform/linux/SelectionReader.h"
#include "platform/linux/XcbSupport.h"

#include <QtGui/private/qtx11extras_p.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
using XcbSupport::Reply;
using XcbSupport::intern;
}  // namespace

XcbPasteboard::XcbPasteboard(QObject* parent) : Pasteboard(parent) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root, &xcb_xfixes_id);
    if (!c) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    Reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    m_connection = c;
    // Every window this program creates carries the id base of one of its connections: Qt's, which
    // owns the selection for the program's windows, and this one.
    m_qtClient = XcbSupport::qtConnection() != nullptr;
    for (xcb_connection_t* own : {XcbSupport::qtConnection(), c})
        if (own) {
            const xcb_setup_t* setup = xcb_get_setup(own);
            m_ownClients.append({setup->resource_id_base, setup->resource_id_mask});
        }
    m_xfixesEvent = ext->first_event;
    m_clipboardAtom = intern(c, "CLIPBOARD");
    m_timeAtom = intern(c, "TOLVANE_SERVER_TIME");
    m_targetsAtom = intern(c, "TARGETS");
    m_timestampAtom = intern(c, "TIMESTAMP");
    m_utf8Atom = intern(c, "UTF8_STRING");
    m_textUtf8Atom = intern(c, "text/plain;charset=utf-8");
    m_window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;  // the server's time, read on demand
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_selection_input(c, m_window, m_clipboardAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XcbPasteboard::readEvents);
    m_reader = std::make_unique<SelectionReader>();
}

XcbPasteboard::~XcbPasteboard() {
    m_reader.reset();  // a read under way ends; what it posted here is dropped with this object
    if (m_connection) xcb_disconnect(m_connection);
}

void XcbPasteboard::readEvents() {
    if (!m_connection) return;
    const qint64 before = m_count;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
        if ((e->response_type & 0x7f) == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
            if (n->owner == XCB_NONE && m_expectedClearEchoes > 0) {
                --m_expectedClearEchoes;
            } else {
                // Counted in the server's order, the write's own among the others: the server
                // took it (its window at its time), whoever took the selection after it.
                // Only the write can make one of this program's windows the owner while it runs:
                // the changes announced before it were handled first.
                const bool written = m_writing && isOwnWindow(n->owner);
                ++m_count;
                m_owners.append({m_count, n->owner, n->selection_timestamp});
                if (m_owners.size() > 256) m_owners.removeFirst();
                if (written) {
                    m_writeTaken = true;
                    m_own = m_writeFormats;
                    m_ownCount = m_count;
                }
            }
        } else if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            answerRequest(e);
        } else if ((e->response_type & 0x7f) == XCB_SELECTION_CLEAR) {
            if (reinterpret_cast<xcb_selection_clear_event_t*>(e)->owner == m_window) m_served.clear();
        } else if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (p->window == m_window && p->atom == m_timeAtom) m_serverTime = p->time;
        }
        std::free(e);
    }
    // Sent later: readEvents also runs inside write() and read(), whose callers must not be
    // re-entered.
    if (m_count != before)
        QMetaObject::invokeMethod(this, &Pasteboard::changed, Qt::QueuedConnection);
}

void XcbPasteboard::sync() {
    if (!m_connection) return;
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    readEvents();
}

bool XcbPasteboard::isOwnWindow(quint32 window) const {
    if (!window) return false;
    for (const auto& [base, mask] : m_ownClients)
        if ((window & ~mask) == base) return true;
    return false;
}

bool XcbPasteboard::isQtWindow(quint32 window) const {
    if (!window || !m_qtClient) return false;
    const auto& [base, mask] = m_ownClients.first();
    return (window & ~mask) == base;
}

quint32 XcbPasteboard::currentOwner() const {
    if (!m_connection) return 0;
    Reply<xcb_get_selection_owner_reply_t> r(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom), nullptr));
    return r ? r->owner : 0;
}

void XcbPasteboard::read(const PasteboardRead& request, QObject* context,
                         std::function<void(const PasteboardContent&)> done) {
    readEvents();
    const qint64 count = m_count;
    QPointer<QObject> guard(context);
    if (count == m_ownCount || !m_reader) {
        // Our own content (or no display): answered from memory, still later like a real read.
        PasteboardContent content;
        content.changeCount = count;
        content.ownedByUs = count == m_ownCount;
        content.written = content.ownedByUs;
        if (content.ownedByUs)
            for (const auto& [type, bytes] : std::as_const(m_own)) content.types << type;
        if (content.ownedByUs)
            for (const auto& [type, bytes] : std::as_const(m_own))
                if (request.takes(type, content.types)) content.data.insert(type, bytes);
        if (request.prepare) request.prepare(content);
        QMetaObject::invokeMethod(this, [guard, done, content] { if (guard) done(content); }, Qt::QueuedConnection);
        return;
    }
    m_reader->start(request, [this, count, guard, done](PasteboardContent content,
                                                        std::optional<SelectionReader::Origin> origin) {
        content.changeCount = count;
        QMetaObject::invokeMethod(this, [this, guard, done, content, origin]() mutable {
            readEvents();
            // Copied in one of the program's own windows (a text field of its own): its own.
            content.ownedByUs = isOwnWindow(content.ownerWindow);
            // The read belongs to the change that gave its content, known by its owner and time,
            // even when newer ones came since, the same window's among them: a rewrite of that
            // content is then stamped with that change's time, never a newer copy's.
            if (origin) {
                const auto changeOf = [&]() -> std::optional<qint64> {
                    for (const OwnerChange& change : std::as_const(m_owners))
                        if (change.count >= content.changeCount && change.owner == origin->owner &&
                            change.time == origin->time)
                            return change.count;
                    return std::nullopt;
                };
                std::optional<qint64> change = changeOf();
                // The reader's connection may have heard of it before this one.
                if (!change) {
                    sync();
                    change = changeOf();
                }
                if (change) content.changeCount = *change;
            }
            if (guard) done(content);
        }, Qt::QueuedConnection);
    });
}

quint32 XcbPasteboard::serverTime() {
    if (!m_connection) return 0;
    // An empty append changes nothing but tells the time; its notice comes before the answer to
    // the round trip that follows.
    m_serverTime = 0;
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_timeAtom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    sync();
    return m_serverTime;
}

bool XcbPasteboard::takeSelection(const PasteboardFormats& formats, quint32 time) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : formats) mime->setData(type, bytes);
    // No X connection of Qt's own (or none at all): its clipboard is all there is.
    if (!m_connection || !m_qtClient) {
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        if (m_connection && !clipboard->ownsClipboard()) return false;
        ++m_count;
        m_own = formats;
        m_ownCount = m_count;
        return true;
    }
    return runWrite(formats, [&] {
        // Qt stamps the selection with the last server time its own connection saw: older than a
        // change it has not handled yet, the server would ignore the request. Brought to now.
        if (time && QX11Info::isPlatformX11()) QX11Info::setAppTime(time);
        clipboard->setMimeData(mime, QClipboard::Clipboard);  // Qt asked the server for the owner
    });
}

bool XcbPasteboard::runWrite(const PasteboardFormats& formats, const std::function<void()>& request) {
    m_writing = true;
    m_writeFormats = formats;
    m_writeTaken = false;
    request();
    // The request was carried out, and its announcement (none when the server refused it) comes
    // before the answer to this round trip.
    sync();
    m_writing = false;
    m_writeFormats.clear();
    return m_writeTaken;
}

bool XcbPasteboard::write(const PasteboardFormats& formats) {
    // Changes made before this write count first, then the write at the server's time.
    return takeSelection(formats, serverTime());
}

namespace {
// A text this small goes in one property, whatever the server's request limit.
constexpr qsizetype kServedTextBytes = 64 * 1024;
}  // namespace

bool XcbPasteboard::writeUnlessChanged(const PasteboardFormats& formats, qint64 changeCount) {
    if (!m_connection) return Pasteboard::writeUnlessChanged(formats, changeCount);
    const quint32 now = serverTime();  // with every change announced before it
    if (m_count != changeCount) return false;
    // Stamped with the time of the copy it follows, the server refuses it after any later copy. A
    // plain text is served from the watching window, whose requests carry that time; anything
    // else goes through Qt at the time read before the count was compared.
    quint32 copyTime = 0;
    for (auto it = m_owners.crbegin(); it != m_owners.crend() && it->count >= changeCount; ++it)
        if (it->count == changeCount) copyTime = it->time;
    if (copyTime && formats.size() == 1 && formats.first().first == PasteboardTypes::plainText &&
        formats.first().second.size() <= kServedTextBytes)
        return serveText(formats, copyTime);
    return takeSelection(formats, now);
}

bool XcbPasteboard::writeOverCopy(const PasteboardFormats& formats, qint64 changeCount) {
    if (!m_connection) return Pasteboard::writeOverCopy(formats, changeCount);
    serverTime();  // with every change announced before it
    if (m_count != changeCount) return false;
    quint32 copyTime = 0;
    for (auto it = m_owners.crbegin(); it != m_owners.crend() && it->count >= changeCount; ++it)
        if (it->count == changeCount) copyTime = it->time;
    // Without the copy's own time a write would carry a newer one, which the server takes over a
    // copy made meanwhile.
    if (!copyTime || formats.size() != 1 || formats.first().first != PasteboardTypes::plainText ||
        formats.first().second.size() > kServedTextBytes)
        return false;
    return serveText(formats, copyTime);
}

bool XcbPasteboard::serveText(const PasteboardFormats& formats, quint32 time) {
    m_served = formats;
    m_servedTime = time;
    const bool taken =
        runWrite(formats, [&] { xcb_set_selection_owner(m_connection, m_window, m_clipboardAtom, time); });
    if (!taken) m_served.clear();
    return taken;
}

void XcbPasteboard::answerRequest(const void* event) {
    const auto* r = static_cast<const xcb_selection_request_event_t*>(event);
    // An obsolete requestor names no property: the target is the property then.
    const xcb_atom_t property = r->property ? r->property : r->target;
    const bool ours = !m_served.isEmpty() && r->owner == m_window && r->selection == m_clipboardAtom &&
                      (r->time == XCB_CURRENT_TIME || r->time >= m_servedTime);
    bool answered = false;
    if (ours && r->target == m_targetsAtom) {
        const xcb_atom_t targets[] = {m_targetsAtom, m_timestampAtom, m_utf8Atom, m_textUtf8Atom};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_ATOM, 32, 4, targets);
        answered = true;
    } else if (ours && r->target == m_timestampAtom) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, r->requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &m_servedTime);
        answered = true;
    } else if (ours && (r->target == m_utf8Atom || r->target == m_textUtf8Atom)) {
        const QByteArray& text = m_served.first().second;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, r->requestor, property, r->target, 8,
                            quint32(text.size()), text.constData());
        answered = true;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = r->time;
    notify.requestor = r->requestor;
    notify.selection = r->selection;
    notify.target = r->target;
    notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
    char sent[32] = {};
    std::memcpy(sent, &notify, sizeof notify);
    xcb_send_event(m_connection, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, sent);
    xcb_flush(m_connection);
}

void XcbPasteboard::clear() {
    readEvents();
    const quint32 owner = currentOwner();
    if (!owner) return;
    if (isQtWindow(owner)) QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    else {
        xcb_set_selection_owner(m_connection, XCB_NONE, m_clipboardAtom, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ++m_expectedClearEchoes;
    ++m_count;
    m_served.clear();
    m_own.clear();
    m_ownCount = -1;
}

bool XcbPasteboard::copyToPrimarySelection() {
    readEvents();
    if (m_count != m_ownCount) return false;
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : std::as_const(m_own)) mime->setData(type, bytes);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime, QClipboard::Selection);
    return clipboard->ownsSelection();
}
