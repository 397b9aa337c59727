#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

// Small helpers shared by the xcb backends.
namespace XcbSupport {

inline constexpr quint32 kNumLockKeysym = 0xff7f;
inline constexpr quint32 kEscapeKeysym = 0xff1b;
// The X error a grab gets when another client holds the key.
inline constexpr quint8 kBadAccess = 10;
// Bits of a key event's state that tell combinations apart; lock bits are removed separately.
inline constexpr quint16 kModifierBits = 0x00ff;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// An xcb reply or event, freed with free().
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY says so): X sees only the X clients there.
bool isWaylandSession();

// Whether connect() opens X's connection in a Wayland session too (XWayland's, for what the X
// clients alone tell), or none.
enum class InWayland { none, xwayland };

// How long a new connection waits for the server's setup before it is given up (10 s): a server
// that accepts and never answers must not hold the thread that asked, the GUI thread least.
inline constexpr int kConnectBoundMs = 10000;
// Tests: another bound for every later connect.
void setConnectBound(int milliseconds);
// xcb_connect to `display` ($DISPLAY when null) within the bound; none when the server did not
// answer in time (the connection may still carry an error otherwise). `screen` gets the screen's number.
xcb_connection_t* openConnection(const char* display, int* screen = nullptr);

// A new connection to $DISPLAY and its screen's root window (and the screen's number); none in a
// Wayland session unless asked, without a display, or when the extension given is missing.
xcb_connection_t* connect(xcb_window_t* root, xcb_extension_t* requiredExtension = nullptr,
                          InWayland inWayland = InWayland::none, int* screenNumber = nullptr);

// The window a running EWMH window manager names in _NET_SUPPORTING_WM_CHECK on the root, which
// names itself back (a stale pointer left by a manager that died names another); 0 for none.
xcb_window_t windowManagerCheck(xcb_connection_t* connection, xcb_window_t root);

// Qt's own connection to the X server; none on other platforms or without a GUI application.
xcb_connection_t* qtConnection();

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name);

// An X property's value as another client left it, checked: its items (value_len of them, each
// format/8 bytes) are taken only as far as the reply really carries them and up to a cap.
struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;  // none: the property does not exist
    quint8 format = 0;                // 8, 16 or 32; 0 for none or for a format X does not have
    QByteArray bytes;
    quint32 bytesAfter = 0;           // what the server holds beyond the part asked for
    bool cut = false;                 // the reply claimed more than it carried, or more than the cap
    bool whole() const { return !cut && bytesAfter == 0; }
    // The value as 32-bit items (atoms, windows, cardinals); none unless the format is 32.
    QList<quint32> items32() const;
};

// Taken from a reply already received; `maxBytes` caps the bytes copied.
Property propertyOf(const xcb_get_property_reply_t* reply, qsizetype maxBytes);
// Asks for at most `maxBytes` of the property (deleting it afterwards when `remove` and all of it
// was read); none when the request failed.
std::optional<Property> readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, qsizetype maxBytes, bool remove = false);
// The part of the request to ask for `maxBytes`: in 32-bit units, rounded up.
inline quint32 propertyLongs(qsizetype maxBytes) { return quint32((maxBytes + 3) / 4); }

// Asks for the XInput2 raw events in `mask` (XCB_INPUT_XI_EVENT_MASK_RAW_*) of every master
// device on the root window; they arrive whatever client holds the device. Needs XInput 2.1.
// Gives the extension's opcode (the `extension` of the events), or 0 when refused.
quint8 selectRawEvents(xcb_connection_t* connection, xcb_window_t root, quint32 mask);

// Asks XKB for the core keyboard's state changes, of the effective modifiers alone: no key
// press of another window reaches the connection, only a changed modifier mask. Gives the
// extension's first event code (XKB events come as that response type) and the mask held now;
// none when XKB is missing or refused.
struct ModifierWatch {
    quint8 eventBase = 0;
    quint8 held = 0;
};
std::optional<ModifierWatch> watchModifierState(xcb_connection_t* connection);
// Ends the modifier state notifications asked for above.
void unwatchModifierState(xcb_connection_t* connection);
// The effective modifier mask an event carries when it is XKB's state notification, else none.
std::optional<quint8> modifierStateOf(const xcb_generic_event_t* event, quint8 eventBase);

// The name of the symbols the keyboard's keymap was made of ("pc+us+ru:2+group(alt_shift_toggle)"),
// read on a connection of its own: a client that turns XKB on hears of fewer mapping changes.
// Empty when XKB or the display does not answer.
QByteArray keymapSymbolsName();

// How many key codes of a modifier mapping reply may be read: its eight rows of
// keycodes_per_modifier, as far as the reply's length really carries them (a short reply gives
// fewer, never a read past it).
int modifierMappingCount(const xcb_get_modifier_mapping_reply_t* reply);

// The modifiers held on the keyboard, followed through raw key presses and releases (which carry
// no modifier state of their own): which key codes are down, and which modifier each key is.
class HeldModifiers {
public:
    // Reads the modifier mapping and the keys already down.
    void read(xcb_connection_t* connection);
    // A raw press or release.
    void key(quint32 keycode, bool down) {
        if (keycode < m_down.size()) m_down[keycode] = down;
    }
    // The core X modifier mask of the keys down (Lock and Num Lock included).
    quint16 xMask() const;
    // The core X modifier bits a key code stands for; 0 for a key that is no modifier.
    quint16 modifierOf(quint32 keycode) const { return keycode < m_modifierOf.size() ? m_modifierOf[keycode] : 0; }

private:
    std::array<quint16, 256> m_modifierOf{};
    std::array<bool, 256> m_down{};
};

// The process of the X client that made a resource (a window), as the X-Resource extension tells
// it: only for clients on this machine, and only where the server offers version 1.2.
class ClientPids {
public:
    // Asks the server once whether it tells processes.
    explicit ClientPids(xcb_connection_t* connection);
    bool offered() const { return m_offered; }
    // Sent now, answered by `pidOf`; every question asked must be answered.
    struct Question {
        unsigned int sequence = 0;
        bool asked = false;
    };
    Question ask(xcb_window_t window) const;
    // 0 when the server could not tell (a remote client, a window gone, no extension).
    quint32 pidOf(const Question& question) const;
    quint32 pidOf(xcb_window_t window) const { return pidOf(ask(window)); }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_offered = false;
};

// The X client a resource belongs to: its id without the client's own bits (the resource-id base
// every id the client makes shares).
quint32 clientOf(xcb_connection_t* connection, quint32 resource);

// Sends a client message about `window` to the root window, where the window manager listens;
// false when the server refused it.
bool sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<quint32, 5>& data);

// Ends a backend's thread that waits on the eventfd `wake`: signals it, joins the thread and
// closes the descriptor (set to -1). Nothing when neither runs.
void wakeAndJoin(std::thread& thread, int& wake);

}  // namespace XcbSupport
