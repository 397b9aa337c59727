#pragma once

#include "core/LocalizedText.h"
#include "core/VaneShortcut.h"
#include "platform/HeldCombinations.h"
#include "platform/HotKeys.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// The ids each feature registers its shortcuts under. Registering an id replaces its shortcut.
namespace HotKeyIds {
inline constexpr quint32 ClipboardPanel = 1;          // default ⌥V
inline constexpr quint32 SwitcherNext = 2;
inline constexpr quint32 SwitcherPrevious = 3;        // the switcher shortcut with Shift toggled
inline constexpr quint32 SwitcherSearch = 4;          // default ⌥S
inline constexpr quint32 SwitcherCancel = 5;          // Esc with the switcher's modifiers without Shift
inline constexpr quint32 SwitcherCancelShifted = 6;   // Esc with the switcher's modifiers plus Shift
inline constexpr quint32 PlainTextPaste = 60;         // default ⌥⇧⌘V
inline constexpr quint32 WindowSixteenByNine = 90;    // ⌃⌥F
inline constexpr quint32 WindowZoneGroupBase = 100;   // + n for the n-th zone group
}  // namespace HotKeyIds

// The program's global shortcuts. One process-wide instance; main thread only.
//
// A press never runs its action inside the platform's handler: the handler queues a main-thread
// task, and the task checks `suspended` when it runs.
class HotKeyManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // The signature every registration carries ("TLVN").
    static constexpr quint32 kSignature = 0x544C564E;

    explicit HotKeyManager(HotKeys* hotKeys, QObject* parent = nullptr);
    ~HotKeyManager() override;

    // Made on first use with the installed platform's hot-key service.
    static HotKeyManager& shared();
    static void resetShared();  // tests

    // Replaces the id's shortcut; the shortcut it holds already is only checked again, its grab
    // kept throughout. Returns 0 or the service's non-zero status (HotKeys::Status); on a failure
    // nothing is kept for the id, except HotKeys::KeyNotOnLayout: the shortcut stays registered
    // and is grabbed as soon as a layout has its key (windowManagerChanged follows). A combination
    // another id holds is refused with HotKeys::AlreadyTaken. While recording, the shortcut is
    // only remembered and 0 is returned; it is grabbed when the recording ends.
    // A combination another client was found to hold (HotKeys::AlreadyTaken) or the window manager
    // keeps (HotKeys::KeptByWindowManager) in the keyboard group in effect is not tried again: the
    // status comes back (kept where the running manager's settings bind it, else AlreadyTaken) and
    // nothing is grabbed, also while the features follow a change of the keyboard layout or a
    // window manager that starts or restarts, whenever they register. It is tried again once
    // something shows its holder may have let go: the manager's settings change
    // (HotKeys::holdersMayHaveLetGo), or the user asks to look again (reloadWindowManagerSettings).
    qint32 registerShortcut(quint32 id, const VaneShortcut& shortcut, Action action);
    void unregister(quint32 id);

    // While a shortcut recorder records, none of the program's combinations is grabbed, so a
    // press of one of them reaches the recorder.
    void beginRecording();
    void endRecording();

    bool recording() const { return m_recording; }
    // While true, presses are dropped (keyboard-cleaning mode).
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended);

    // Registered and grabbed: an id whose key the layout in use lacks is registered, not grabbed.
    bool isGrabbed(quint32 id) const { return m_references.contains(id) && !m_waiting.contains(id); }
    // A window of the program is about to hold the keyboard, or holds it, while `held` (counted:
    // every true is followed by one false, after the window let go). The service then still
    // hands on the presses of the registered shortcuts, in the order pressed, where it can.
    void setKeyboardHeld(bool held);
    // A combination pressed in a window of the program holding the keyboard, where the grabs
    // never saw it: one of the program's shortcuts (`id`), or the switcher's key (`switcherKey`).
    struct OwnPress {
        std::optional<quint32> id;
        bool switcherKey = false;
    };
    // The holding window's copy of a press (its X key code and server time; 0 where unknown): when
    // it is one of the program's shortcuts it acts as the grab's press would, once, after the
    // presses before it (the service hands it on when it saw it, else it acts from here), and the
    // switcher's key, which the window manager cannot see while the program holds the keyboard,
    // goes to `setSwitcherKey`'s owner. None when the combination is none of the program's.
    std::optional<OwnPress> pressOwn(const VaneShortcut& shortcut, quint32 nativeKeycode = 0, quint32 time = 0);
    // The switcher's key: its owner's answer to such a press (true when it was the switcher's; it
    // then opens the switcher after the presses before it); empty when there is none.
    using SwitcherKey = std::function<bool(const VaneShortcut& pressed)>;
    void setSwitcherKey(SwitcherKey key) { m_switcherKey = std::move(key); }
    std::optional<VaneShortcut> definition(quint32 id) const;
    // The stored key code of a pressed key (its X key code) as the layout in use shows it.
    HotKeys::KeyOnLayout keyOnLayout(quint32 nativeKeycode) const {
        return m_hotKeys ? m_hotKeys->keyOnLayout(nativeKeycode) : HotKeys::KeyOnLayout{};
    }

    // A text for a non-zero status of registerShortcut(), for the caller's own message;
    // `layoutOption` names the keyboard option of HotKeys::AltShiftSwitchesLayout.
    static QString statusMessage(qint32 status, const QString& layoutOption = QStringLiteral("grp:alt_shift_toggle"));
    // The window manager's name as the service reads it (plain text); empty when unknown.
    QString windowManagerName() const;
    // The user asks to look again: every combination found held elsewhere may be tried once
    // more (windowManagerChanged follows at once), and the window manager's own settings are read
    // again (windowManagerChanged follows a change).
    void reloadWindowManagerSettings();
    // The program's grabs made outside this manager (the switcher's take-over) share its memory of
    // combinations other clients hold: the status the combination was found held with in the
    // group in effect; none when it may be tried.
    std::optional<qint32> heldElsewhere(const VaneShortcut& shortcut) const;
    // What such a grab found: HotKeys::AlreadyTaken or KeptByWindowManager is remembered (in every
    // group where `everyGroup`: a grab that does not follow groups), NoError forgets it.
    void noteGrab(const VaneShortcut& shortcut, qint32 status, bool everyGroup);
    // The memory itself, for grabs on threads of their own (the quit keys).
    std::shared_ptr<HeldCombinations> heldCombinations() const { return m_held; }
    // Why a combination is of no use when its presses are taken before they reach the program
    // (HotKeys::HeldElsewhere, or KeptByWindowManager with `byManager`), naming the window manager
    // when it gives its name; a clause. Where the holder is not known to be the manager, the
    // manager is named only as an example.
    static LocalizedText heldElsewhereReason(const QString& windowManager, bool byManager = false);
    // A feature's text for a shortcut the keyboard layout keeps from working: its key is not on
    // the layout in use (HotKeys::KeyNotOnLayout: it stays registered), or Alt+Shift switches the
    // layout (HotKeys::AltShiftSwitchesLayout, naming the keyboard option set); nothing for any
    // other status.
    std::optional<LocalizedText> keyboardLayoutText(qint32 status, const VaneShortcut& shortcut) const;
    // The keyboard option by which Alt+Shift switches the layout, as the service reads it
    // ("grp:alt_shift_toggle" when it cannot tell).
    QString layoutSwitchOption() const;

signals:
    void changed();
    // A window manager started (another, or the same restarted), its settings were read or
    // changed, or the keyboard layout moved a key: registering again may give another answer
    // (HotKeys::windowManagerChanged, HotKeys::keyboardLayoutChanged).
    void windowManagerChanged();
    // A key pressed while recording, as the desktop saw it: also one whose combination another
    // client holds, which then never reaches the recorder's window.
    void pressedWhileRecording(const VaneShortcut& shortcut);

private:
    qint32 handlePress(const HotKeyId& id);
    // Remembers what the service answered for a combination another client may hold.
    void noteHolder(const VaneShortcut& shortcut, qint32 status);
    void removeReference(quint32 id);
    void setWaiting(quint32 id, bool waiting);

    // The service may go before the shared manager does, at the end of the process.
    QPointer<HotKeys> m_hotKeys;
    QHash<quint32, HotKeys::Ref> m_references;
    QHash<quint32, Action> m_actions;
    QHash<quint32, VaneShortcut> m_definitions;
    QSet<quint32> m_waiting;  // registered ids whose key the layout in use lacks
    // Combinations found held by another client or kept by the window manager, per keyboard
    // group, with that status: shared with the service, which never grabs one either.
    std::shared_ptr<HeldCombinations> m_held;
    bool m_recording = false;
    bool m_handlerInstalled = false;
    bool m_suspended = false;
    int m_keyboardHolds = 0;
    bool m_heldPressesSeen = false;  // the service hands on the presses a held keyboard takes
    SwitcherKey m_switcherKey;
};
