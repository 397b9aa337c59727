#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class HeldCombinations;

// Identifies one of the program's hot keys: the program's signature and the feature's id.
struct HotKeyId {
    quint32 signature = 0;
    quint32 id = 0;
    bool operator==(const HotKeyId&) const = default;
};

// System-wide key combinations grabbed for this program. Key codes and modifier masks are the
// stored form (see KeyCodes.h). Main thread only; presses are handed to the installed handler
// on the main thread.
class HotKeys : public QObject {
    Q_OBJECT
public:
    using Ref = quint64;  // 0 is no registration
    // Returns NoError when the press was the handler's, NotHandled otherwise.
    using Handler = std::function<qint32(const HotKeyId&)>;

    enum Status : qint32 {
        NoError = 0,
        NotHandled = -9874,              // the press is not one of the handler's
        KeptByWindowManager = -9876,     // the running window manager binds it in its own settings
        HeldElsewhere = -9877,           // grabbed, but another client's grab of it or of one of its
                                         // modifier keys takes its presses first (often the window manager)
        AlreadyTaken = -9878,            // another registration or another client holds the combination
        InvalidKey = -9879,              // the key has no counterpart on this keyboard
        KeyNotOnLayout = -9880,          // no key of the layout in use gives the key's symbol: the
                                         // registration is kept (*ref set) and grabbed as soon as a
                                         // layout gives the symbol a key
        AltShiftSwitchesLayout = -9881,  // Alt and Shift together switch the keyboard layout (a
                                         // keyboard option such as grp:alt_shift_toggle, named by
                                         // layoutSwitchOption()): no program receives an Alt+Shift
                                         // combination
        Unavailable = -9899,             // no global key grabs in this session (Wayland, no X display)
    };

    using QObject::QObject;
    ~HotKeys() override = default;

    // Installs the one handler that receives every press of a registered combination.
    virtual qint32 installHandler(Handler handler) = 0;
    // Grabs the combination and checks, without making a key event, that nothing takes its presses
    // first: HeldElsewhere or KeptByWindowManager when something does (nothing is kept then). On
    // success *ref names the registration (0 when nothing was kept); so it does with
    // KeyNotOnLayout, whose registration waits for a layout that has its key.
    virtual qint32 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref* ref) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;
    // Looks again, as registering does, at whether the registration's presses reach the program,
    // without letting go of what is still ours: a key the mapping moved is grabbed where it is now.
    // On a failure the registration is gone and its status returned, except KeyNotOnLayout: the
    // registration stays, waiting for a layout that has its key.
    virtual qint32 recheckHotKey(Ref ref) {
        Q_UNUSED(ref);
        return NoError;
    }
    // False where global grabs are impossible (a Wayland session, no X display).
    virtual bool isAvailable() const = 0;
    // The running window manager's name as it gives it (plain text); empty when none answers.
    virtual QString windowManagerName() const { return {}; }
    // The keyboard option by which Alt+Shift switches the layout ("grp:alt_shift_toggle",
    // "grp:lalt_lshift_toggle", …), as setxkbmap names it; empty when none is set.
    virtual QString layoutSwitchOption() const { return {}; }
    // Reads the running manager's own settings again, where it keeps its keys there (the user may
    // have freed one since); windowManagerChanged follows when they differ.
    virtual void reloadWindowManagerSettings() {}
    // The program's one memory of combinations another client holds (the hot-key manager's): a
    // combination it names for the group in effect is never grabbed, also when the keymap or the
    // group changes, and one found held is added to it. Null: none.
    virtual void useHeldCombinations(std::shared_ptr<HeldCombinations> held) { Q_UNUSED(held); }
    // The keyboard group in effect (0 where groups are not told apart).
    virtual int keyboardGroup() const { return 0; }
    // What a combination the memory names as held (`found`: AlreadyTaken or KeptByWindowManager)
    // is said to be now: its holder is still unknown, but the running manager may be another one
    // than the one that ran when it was found, and only its settings tell whether it binds it.
    virtual qint32 heldStatus(quint32 keyCode, quint32 modifiers, qint32 found) const {
        Q_UNUSED(keyCode);
        Q_UNUSED(modifiers);
        return found;
    }

    // Receives a key press seen while presses are watched: the key and the modifiers held.
    using PressWatcher = std::function<void(quint32 keyCode, quint32 modifiers)>;
    // While a watcher is set, every press of a key that has a stored code is reported on the main
    // thread, also one another client's grab takes away from the focused window. Nothing is
    // grabbed: the presses are only looked at. An empty watcher stops. False when presses cannot
    // be watched here.
    virtual bool watchPresses(PressWatcher watcher) {
        Q_UNUSED(watcher);
        return false;
    }

    // A window of this program is about to hold the keyboard, or holds it (an active grab, which
    // keeps every press from the passive grabs), while `held`: the presses of registered
    // combinations still reach the handler, in the order pressed, each once. Asked before the
    // window grabs and let go after it has let go. False when presses cannot be seen so here;
    // the window then hands the program's presses on itself.
    virtual bool watchHeldKeyboard(bool held) {
        Q_UNUSED(held);
        return false;
    }
    // The window's copy of a press it got while holding the keyboard (its X key code and server
    // time), asked once every press of the service read before it has gone to the handler: the
    // registration the service handed that press on as, or none when it did not see it as one
    // (the caller then acts on the window's copy itself).
    virtual std::optional<HotKeyId> heldPressHandedOn(quint32 nativeKeycode, quint32 time) {
        Q_UNUSED(nativeKeycode);
        Q_UNUSED(time);
        return std::nullopt;
    }

    // The stored key code of the key with this X key code, as the layout in use shows it in the
    // group typed in (KeyCodes::keyCodeOfKey). `read` is false where no keyboard can be read here;
    // then the caller names the key itself.
    struct KeyOnLayout {
        bool read = false;
        std::optional<quint32> keyCode;  // none: the key types no stored key's symbol
    };
    virtual KeyOnLayout keyOnLayout(quint32 nativeKeycode) const {
        Q_UNUSED(nativeKeycode);
        return {};
    }

signals:
    // Another window manager runs now (or the same one again, restarted), or the running one's
    // settings were read or changed: every registration is worth making again (recheckHotKey for
    // one that stays). A manager that starts announces itself before it has grabbed its keys
    // again, so a combination found held is not tried at its start, only after
    // holdersMayHaveLetGo.
    void windowManagerChanged();
    // The running manager's own key settings changed (sent before windowManagerChanged, and with
    // its later looks): it may have let go of a key it held, so what was found held may be tried.
    void holdersMayHaveLetGo();
    // The keyboard's mapping or group moved a registered key (or gave a waiting one its key, or
    // took it away), another client took one where it moved, or the group switched to one where
    // other combinations are held (HeldCombinations): every registration is worth making again,
    // except one another client was found to hold in the group in effect. That client still holds
    // it: a window manager lets its grabs go while it reads the new keymap, and grabs them again.
    void keyboardLayoutChanged();
};
