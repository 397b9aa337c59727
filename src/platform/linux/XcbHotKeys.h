#pragma once

#include "platform/HotKeys.h"
#include "platform/linux/XkbGroupKeys.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

#include <xcb/xcb.h>

class QSocketNotifier;
class SettingsWatch;
class XcbManagerWatch;
struct xcb_ge_generic_event_t;
struct _XCBKeySymbols;
namespace XcbSupport {
class HeldModifiers;
}

// Hot keys as passive key grabs on the X root window, each checked when it is made (XcbGrabCheck):
// a grab the window manager is seen to outrun is refused, never kept silently. A window manager
// that starts or is replaced later, or whose settings change, is noticed (XcbManagerWatch,
// windowManagerChanged).
//
// The grabs live on a connection of their own, read through a socket notifier on the main
// thread, rather than on Qt's connection: their errors (a combination another client holds)
// come back to the request that caused them instead of Qt's error log, the presses do not depend
// on how Qt's platform plugin routes events for windows it does not own, and the service works
// with any Qt platform plugin as long as an X display is reachable.
class XcbHotKeys : public HotKeys {
    Q_OBJECT
public:
    // Connects to $DISPLAY unless the session is a Wayland session (XcbSupport::connect). The
    // manager's own settings are followed through dconf's change signal on the session bus.
    explicit XcbHotKeys(QObject* parent = nullptr);
    // Follows them through `watch` instead (taken over; may be null).
    explicit XcbHotKeys(std::unique_ptr<SettingsWatch> watch, QObject* parent = nullptr);
    ~XcbHotKeys() override;

    qint32 installHandler(Handler handler) override;
    qint32 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref* ref) override;
    void unregisterHotKey(Ref ref) override;
    qint32 recheckHotKey(Ref ref) override;
    bool isAvailable() const override;
    QString windowManagerName() const override;
    QString layoutSwitchOption() const override;
    void reloadWindowManagerSettings() override;
    // XInput2 raw key events on the root window, which reach every client that selects them
    // whatever holds the keyboard or the combination.
    bool watchPresses(PressWatcher watcher) override;
    KeyOnLayout keyOnLayout(quint32 nativeKeycode) const override;
    void useHeldCombinations(std::shared_ptr<HeldCombinations> held) override { m_heldElsewhere = std::move(held); }
    int keyboardGroup() const override { return m_group; }
    // Kept by the window manager where the running one's settings bind it; else held by another client.
    qint32 heldStatus(quint32 keyCode, quint32 modifiers, qint32 found) const override;
    // XInput2 raw key events again, from before the window grabs until after it let go.
    bool watchHeldKeyboard(bool held) override;
    // After a round trip here: the raw copy of a press the window got was sent before the window's.
    std::optional<HotKeyId> heldPressHandedOn(quint32 nativeKeycode, quint32 time) override;

private:
    struct Grab {
        HotKeyId id;
        quint32 keysym = 0;
        quint16 modifiers = 0;  // core X mask
        QList<quint8> keycodes;  // held now, for the group in effect
        XkbGroupKeys::Placement placement;  // the keys it is pressed on, group by group
    };

    // A press of a registered combination, in the order pressed: seen through a grab, or raw
    // while a window of ours holds the keyboard (decided once it is known which).
    struct Press {
        HotKeyId id;
        quint8 keycode = 0;
        quint32 time = 0;
        bool raw = false;
        bool decided = false;
        bool asked = false;  // a round trip was sent after it was read
    };

    QList<quint8> keycodesFor(quint32 keysym) const;
    // The status another client was found holding the combination with in the group in effect.
    std::optional<qint32> heldHere(quint32 keysym, quint16 modifiers) const;
    // The keys a registration is grabbed on in the group in effect: none where the layout lacks
    // its symbol, or where another client holds it in this group (never tried again).
    QList<quint8> keysInGroup(const Grab& grab) const;
    // The registration a press of the key with `state` in `group` runs.
    std::optional<HotKeyId> grabOf(quint8 keycode, quint16 state, int group) const;
    void grabPress(quint8 keycode, quint32 time, const std::optional<HotKeyId>& id);
    void settlePresses();
    bool watchRawKeys(bool wanted);
    void turnXkbOn();
    void placeGrabs();
    void groupChanged();
    bool reconcile(const QSet<quint32>& held, const QList<quint16>& variants);
    QList<quint16> lockVariants() const;
    qint32 grabKeys(const QList<quint8>& keycodes, quint16 modifiers);
    void ungrabKeys(const QList<quint8>& keycodes, quint16 modifiers);
    void ungrabKeys(const QList<quint8>& keycodes, quint16 modifiers, const QList<quint16>& variants);
    void release(const QList<quint8>& keycodes, quint16 modifiers, Ref leaving);
    void sync();
    bool heldByUs(const QList<quint8>& keycodes, quint16 modifiers, Ref except = 0) const;
    QSet<quint32> heldCombinations(const QList<quint16>& variants) const;
    void readNumLockMask();
    void keyboardMappingChanged();
    // The symbols the keys of the stored codes show in the group in effect (KeyCodes::layoutSymbol).
    void publishKeyNames() const;
    void readEvents();
    void handleEvent(const xcb_generic_event_t* event);
    void scheduleRead() const;
    void handleRawKey(const xcb_ge_generic_event_t* event);

    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    quint32 m_root = 0;
    quint16 m_numLockMask = 0;
    bool m_mappingChanged = false;
    bool m_reading = false;  // the event queue is being read
    XkbGroupKeys m_keys;
    quint8 m_xkbBase = 0;  // XKB's first event code; 0 without XKB
    bool m_groupInEvents = false;  // the presses carry the group they were typed in
    int m_group = 0;  // the group the grabs are for
    int m_seenGroup = 0;  // the group in effect, as last told
    bool m_altShiftSwitchesLayout = false;  // the keymap's Alt+Shift group toggle
    QString m_altShiftOption;               // which option it is
    XcbManagerWatch* m_manager = nullptr;   // the running window manager and its settings
    QSocketNotifier* m_notifier = nullptr;
    Handler m_handler;
    std::shared_ptr<HeldCombinations> m_heldElsewhere;
    QHash<Ref, Grab> m_grabs;
    Ref m_nextRef = 1;
    PressWatcher m_pressWatcher;
    bool m_keyboardHeld = false;
    QList<Press> m_presses;
    quint8 m_xiOpcode = 0;  // while presses are watched
    std::unique_ptr<XcbSupport::HeldModifiers> m_held;
    // The last key release seen (key code, time): a held key's auto-repeat sends a release and a
    // press of the same time.
    std::optional<QPair<quint8, quint32>> m_lastRelease;
    // The raw presses handed on last (key code, time, registration), newest last: the holding
    // window's copies of them are asked after (heldPressHandedOn).
    struct HandedPress {
        quint8 keycode = 0;
        quint32 time = 0;
        HotKeyId id;
    };
    QList<HandedPress> m_handedRaw;
};
