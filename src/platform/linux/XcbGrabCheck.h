#pragma once

#include <QList>
#include <QString>

#include <xcb/xcb.h>

// Whether a passive key grab on the root, which X granted, really gets its combination. X grants
// our core grab alongside another client's XInput 2 grab, and mutter takes its keys that way (its
// grab of the left Super key takes a key typed with Super alone before ours). Told from facts that cost the
// user nothing: no key event is ever made to find out.
namespace XcbGrabCheck {

enum class Outcome {
    Free,             // nothing seen to hold it: the presses are taken to be ours
    CombinationHeld,  // another client's XInput 2 grab of the combination
    ModifierKeyHeld,  // another client's grab of one of its modifier keys
    KeptByManager,    // the running window manager binds it in its own settings
};

// Checks the grab of `keycodes` (the key `keysym`) with `modifiers` (core mask) just made on
// `connection`: the running manager's settings as last read (WindowManagerBindings), then
// another client's XInput 2 grab of the combination, or any grab of one of the modifier keys,
// through probe grabs let go at once. `lockVariants` are the Lock/Num Lock masks it is grabbed
// with.
Outcome check(xcb_connection_t* connection, xcb_window_t root, const QList<quint8>& keycodes, quint32 keysym,
              quint16 modifiers, const QList<quint16>& lockVariants);

// Whether the running window manager binds the combination in its own settings as last read
// (WindowManagerBindings), whoever holds its grab now.
bool keptByManager(xcb_connection_t* connection, xcb_window_t root, quint32 keysym, quint16 modifiers);

// The running window manager's name (_NET_WM_NAME of the _NET_SUPPORTING_WM_CHECK window, which
// must point at itself), as shownName() makes it; empty when none answers.
QString windowManagerName(xcb_connection_t* connection, xcb_window_t root);

// The name a window manager gives, as shown: UTF-8 up to the first NUL, on one line (control,
// format and line or paragraph separator characters dropped), at most two combining marks on a
// letter, trimmed, and cut at a whole character to at most kShownNameLength with "…".
// A run of more than kUnbrokenRun characters without a space gets a zero-width space to break at.
inline constexpr int kShownNameLength = 32;
inline constexpr int kUnbrokenRun = 8;
QString shownName(const QByteArray& netWmName);

}  // namespace XcbGrabCheck
