#include "platform/linux/XcbManagerWatch.h"

#include "platform/SettingsWatch.h"
#include "platform/linux/WindowManagerBindings.h"
#include "platform/linux/XcbGrabCheck.h"
#include "platform/linux/XcbSupport.h"

#include <QTimer>

#include <iterator>
#include <utility>

namespace {
// mutter takes or lets go of its grabs once it has read the same change as we have, maybe
// later: what another client's grab holds is looked at again after these pauses.
constexpr int kSettleLooksMs[] = {1000, 3000};
}  // namespace

XcbManagerWatch::XcbManagerWatch(xcb_connection_t* connection, xcb_window_t root, std::unique_ptr<SettingsWatch> watch,
                                 std::function<void()> scheduleRead, QObject* parent)
    : QObject(parent), m_connection(connection), m_root(root), m_scheduleRead(std::move(scheduleRead)) {
    // A manager that starts, or replaces the running one, after us sets this property anew.
    m_checkAtom = XcbSupport::intern(m_connection, "_NET_SUPPORTING_WM_CHECK");
    m_nameAtom = XcbSupport::intern(m_connection, "_NET_WM_NAME");
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    watchCheckWindow();
    m_bindings = new WindowManagerBindings::Reader(watch.get(), this);
    if (watch) watch.release()->setParent(m_bindings);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] {
        if (++m_settleLooks < int(std::size(kSettleLooksMs))) m_settle->start(kSettleLooksMs[m_settleLooks]);
        emit settingsChanged();
        emit changed();
    });
    connect(m_bindings, &WindowManagerBindings::Reader::done, this, &XcbManagerWatch::settingsRead);
    m_bindings->read(name());
}

QString XcbManagerWatch::name() const {
    const QString named = XcbGrabCheck::windowManagerName(m_connection, m_root);
    m_scheduleRead();
    return named;
}

void XcbManagerWatch::reloadSettings() {
    m_reloadAsked = true;
    m_bindings->read(name());
}

void XcbManagerWatch::settingsRead(bool changedNow) {
    // A change of the settings of a manager already read, not its first read; or the user's look
    // again, which a first read still running may have answered.
    const bool followed = std::exchange(m_reloadAsked, false) || m_settingsKnown;
    m_settingsKnown = true;
    if (!changedNow) return;
    if (followed) emit settingsChanged();
    emit changed();
    if (!followed) return;
    m_settleLooks = 0;
    m_settle->start(kSettleLooksMs[0]);
}

void XcbManagerWatch::watchCheckWindow() {
    // A manager may point the root at its check window before it names it (or the window at
    // itself): the name read now may be none, so the window's own properties are followed too.
    const auto onRoot = XcbSupport::readProperty(m_connection, m_root, m_checkAtom, XCB_ATOM_WINDOW, 4);
    const xcb_window_t window = onRoot ? onRoot->items32().value(0) : 0;
    if (window == m_checkWindow) return;
    m_checkWindow = window;
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A window gone already answers with an error event, which is ignored.
    if (window) xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
}

void XcbManagerWatch::handleProperty(const xcb_property_notify_event_t* property) {
    // On the check window: the manager named it, or pointed it at itself, after pointing the root at it.
    const bool checkWindow = property->window == m_checkWindow && m_checkWindow &&
                             (property->atom == m_nameAtom || property->atom == m_checkAtom);
    if ((property->window == m_root && property->atom == m_checkAtom && m_checkAtom) || checkWindow) {
        m_replaced = true;
        m_scheduleRead();
    }
}

void XcbManagerWatch::settle() {
    if (!m_replaced) return;
    m_replaced = false;
    replaced();
}

void XcbManagerWatch::replaced() {
    watchCheckWindow();
    // The new manager's settings come later; its grabs may be there already.
    m_settingsKnown = false;
    m_settle->stop();
    m_bindings->read(name());
    emit changed();
}
