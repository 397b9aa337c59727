#pragma once

#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <functional>

// Whether a passive key grab on the root really receives its combination. A grab that X accepts
// may still never see a press: mutter takes its keys through XInput2 grabs, which never clash with
// a core grab, and its grab of Super alone takes every Super+… combination before ours.
namespace XcbGrabCheck {

enum class Outcome {
    Delivered,      // a synthetic press reached the grab
    HeldElsewhere,  // another client grabs the combination or one of its modifier keys
    NotDelivered,   // the press did not arrive, or it could not be made (no XTest or XKB)
};

// Called with every event read during the check that is not the check's own press.
using OtherEvent = std::function<void(const xcb_generic_event_t*)>;

// Checks the grab of `keycodes` with `modifiers` (core mask) just made on `connection`. First,
// without a key event: another client's XInput2 grab of the combination, or any grab of one of
// the modifier keys. Then, when nothing clashes, one synthetic press and release of the key
// through XTest with the modifiers set as locked XKB state (no modifier key event reaches any
// window), from a connection of its own under a server grab of a few requests, with the lock
// state put back before the grab ends. The press lands in this connection's own passive grab, so no window sees it; the caller
// must not hand it to the feature (it is consumed here). `lockVariants` are the Lock/Num Lock
// masks the combination is grabbed with.
Outcome confirm(xcb_connection_t* connection, xcb_window_t root, const QList<quint8>& keycodes, quint16 modifiers,
                const QList<quint16>& lockVariants, const OtherEvent& other);

// The running window manager's name (_NET_WM_NAME of the _NET_SUPPORTING_WM_CHECK window, which
// must point at itself), at most 64 characters of plain text; empty when none answers.
QString windowManagerName(xcb_connection_t* connection, xcb_window_t root);

// The name a window manager gives, as shown: UTF-8 up to the first NUL, control characters
// dropped, trimmed, at most 64 characters.
QString shownName(const QByteArray& netWmName);

}  // namespace XcbGrabCheck
