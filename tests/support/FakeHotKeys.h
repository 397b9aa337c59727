#pragma once

#include "platform/HotKeys.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// Hot keys kept in memory. press() plays a press the way the X backend delivers it.
class FakeHotKeys : public HotKeys {
public:
    struct Registration {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyId id;
    };

    qint32 installHandler(Handler h) override {
        ++handlerInstalls;
        handler = std::move(h);
        return installStatus;
    }
    qint32 registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyId id, Ref* ref) override {
        *ref = 0;
        if (refusedStatus != NoError) return refusedStatus;
        if (refusedWith.contains({keyCode, modifiers})) return refusedWith.value({keyCode, modifiers});
        if (takenElsewhere.contains({keyCode, modifiers})) return HeldElsewhere;
        if (keptByManager.contains({keyCode, modifiers})) return KeptByWindowManager;
        for (const Registration& r : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return AlreadyTaken;
        if (keepNoReference) return NoError;
        *ref = nextRef++;
        made.insert(*ref, {keyCode, modifiers, id});
        if (absentKeys.contains(keyCode)) return KeyNotOnLayout;
        registrations.insert(*ref, {keyCode, modifiers, id});
        return NoError;
    }
    void unregisterHotKey(Ref ref) override {
        registrations.remove(ref);
        made.remove(ref);
        ++unregisterCalls;
    }
    // Looks again as registering does, taking the combination anew where the test dropped it; one
    // now held by another registration or elsewhere is let go.
    qint32 recheckHotKey(Ref ref) override {
        ++rechecks;
        const auto it = made.constFind(ref);
        if (it == made.constEnd()) return InvalidKey;
        const Registration mine = *it;
        if (absentKeys.contains(mine.keyCode)) {
            registrations.remove(ref);
            return KeyNotOnLayout;
        }
        const QPair<quint32, quint32> combination{mine.keyCode, mine.modifiers};
        const std::optional<quint32> holder = idFor(mine.keyCode, mine.modifiers);
        const bool other = holder && !registrations.contains(ref);
        const qint32 status = other                                  ? AlreadyTaken
                              : refusedWith.contains(combination)    ? refusedWith.value(combination)
                              : takenElsewhere.contains(combination) ? HeldElsewhere
                              : keptByManager.contains(combination)  ? KeptByWindowManager
                                                                     : NoError;
        if (status == NoError) registrations.insert(ref, mine);
        else registrations.remove(ref);
        return status;
    }
    bool isAvailable() const override { return installStatus == NoError; }
    QString windowManagerName() const override { return windowManager; }
    // The running manager's settings name a remembered combination as its own.
    qint32 heldStatus(quint32 keyCode, quint32 modifiers, qint32 found) const override {
        return keptByManager.contains({keyCode, modifiers}) ? qint32(KeptByWindowManager) : found;
    }
    void reloadWindowManagerSettings() override { ++settingsReloads; }
    bool watchPresses(PressWatcher watcher) override {
        pressWatcher = std::move(watcher);
        return true;
    }
    QString layoutSwitchOption() const override { return layoutOption; }
    // Whether the presses a held keyboard takes are handed on (as raw key events would be).
    bool watchHeldKeyboard(bool held) override {
        heldCalls.append(held);
        keyboardHeld = held && seesHeldPresses;
        return seesHeldPresses;
    }

    std::optional<HotKeyId> heldPressHandedOn(quint32 nativeKeycode, quint32 time) override {
        for (const auto& [keycode, pressedAt, id] : handedHeld)
            if (keycode == nativeKeycode && pressedAt == time) return id;
        return std::nullopt;
    }
    // A press that reached a window of ours holding the keyboard, as the service sees it raw (its
    // X key code and time): handed on only while it watches. Returns whether it was.
    bool heldPress(quint32 keyCode, quint32 modifiers, quint32 nativeKeycode, quint32 time) {
        if (!keyboardHeld) return false;
        for (const Registration& r : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) {
                handedHeld.append({nativeKeycode, time, r.id});
                handler(r.id);
                return true;
            }
        return false;
    }

    // The id held for a combination, if any.
    std::optional<quint32> idFor(quint32 keyCode, quint32 modifiers) const {
        for (const Registration& r : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return r.id.id;
        return std::nullopt;
    }
    // Another window manager runs now (or the same one restarted), keeping these combinations in
    // its settings.
    void replaceManager(const QString& name, const QList<QPair<quint32, quint32>>& kept) {
        windowManager = name;
        keptByManager = kept;
        emit windowManagerChanged();
    }
    // The running manager's settings changed: it keeps these combinations now.
    void changeManagerSettings(const QList<QPair<quint32, quint32>>& kept) {
        keptByManager = kept;
        emit holdersMayHaveLetGo();
        emit windowManagerChanged();
    }
    // Another keyboard layout, without these keys: a registration waits while its key is absent
    // and is grabbed again once a layout has it, as the X backend does; the features are told.
    void switchLayout(const QList<quint32>& absent) {
        absentKeys = absent;
        for (auto it = made.constBegin(); it != made.constEnd(); ++it)
            if (absent.contains(it->keyCode)) registrations.remove(it.key());
            else registrations.insert(it.key(), *it);
        emit keyboardLayoutChanged();
    }
    // The user switches the keyboard group; the features are told, as the X backend tells them
    // when a group makes other combinations busy or free.
    void switchGroup(int to) {
        group = to;
        emit keyboardLayoutChanged();
    }
    int keyboardGroup() const override { return group; }
    // A press of a grabbed combination; returns the handler's status, or nothing when not grabbed.
    std::optional<qint32> press(quint32 keyCode, quint32 modifiers) {
        for (const Registration& r : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return handler(r.id);
        return std::nullopt;
    }

    // A press as the desktop sees it, whatever client holds the combination: reaches the watcher
    // only while presses are watched. Returns whether it did.
    bool desktopPress(quint32 keyCode, quint32 modifiers) {
        if (!pressWatcher) return false;
        const PressWatcher watcher = pressWatcher;
        watcher(keyCode, modifiers);
        return true;
    }

    Handler handler;
    PressWatcher pressWatcher;
    int group = 0;                // the keyboard group in effect
    QString layoutOption;         // the keyboard option by which Alt+Shift switches the layout
    bool seesHeldPresses = true;  // the service sees presses while a window of ours holds the keyboard
    bool keyboardHeld = false;    // and is watching them now
    QList<bool> heldCalls;
    struct HandedPress {
        quint32 nativeKeycode;
        quint32 time;
        HotKeyId id;
    };
    QList<HandedPress> handedHeld;  // the held presses handed on
    QMap<Ref, Registration> registrations;
    QMap<Ref, Registration> made;  // every registration not unregistered, also one the test dropped
    qint32 installStatus = NoError;
    qint32 refusedStatus = NoError;  // every registration fails with it when set
    bool keepNoReference = false;
    // Combinations X lets us grab whose presses the window manager takes first, and its name.
    QList<QPair<quint32, quint32>> takenElsewhere;
    // Combinations the window manager binds in its own settings.
    QList<QPair<quint32, quint32>> keptByManager;
    QString windowManager;
    QList<quint32> absentKeys;  // key codes the layout in use has no key for
    QMap<QPair<quint32, quint32>, qint32> refusedWith;  // combinations refused with the status given
    int handlerInstalls = 0;
    int unregisterCalls = 0;
    int rechecks = 0;
    int settingsReloads = 0;
    Ref nextRef = 1;
};
