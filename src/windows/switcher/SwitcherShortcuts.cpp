/*
 * Gets hold of the switcher's key combinations and turns their presses into the open, release and
 * cancel triggers. The setters store a changed value and, where it affects a grab, run
 * registerShortcuts(), which tries either the interceptor's take-over or a forward and backward
 * pair of hot keys, with Option-Tab as the fallback. The outcome is kept in the active shortcut
 * and the error texts, and signals tell listeners to read them again. Some results come later:
 * handleTapStatus() takes the interceptor's reports, and checkPendingRegistrations() settles what
 * was only remembered while a shortcut was being recorded.
 */
#include "windows/switcher/SwitcherShortcuts.h"

#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "windows/ShortcutHolder.h"

#include <QPointer>

namespace {
LocalizedText busyShortcutText(const VaneShortcut& shortcut) {
    return LocalizedText{QStringLiteral("Skrót %1 jest zajęty lub niedostępny. Wybierz inny skrót."),
                         QStringLiteral("Shortcut %1 is busy or unavailable. Choose a different shortcut.")}
        .arg(shortcut.label());
}
LocalizedText heldShortcutText(const VaneShortcut& shortcut, const LocalizedText& reason) {
    // The two-argument form of arg() fills both places in one pass, so a percent sign and digit
    // inside the reason would not be taken for a placeholder.
    return {QStringLiteral("Skrót %1 jest zajęty lub niedostępny: %2. Wybierz inny skrót.").arg(shortcut.label(), reason.pl),
            QStringLiteral("Shortcut %1 is busy or unavailable: %2. Choose a different shortcut.").arg(shortcut.label(), reason.en)};
}
// The search shortcut's text goes after the switching shortcut's: the page names both.
void addText(std::optional<LocalizedText>& texts, const LocalizedText& text) {
    texts = texts ? LocalizedText::join({*texts, text}, QStringLiteral(" ")) : text;
}

LocalizedText busySearchText() {
    return {"Skrót wyszukiwania jest zajęty. Wybierz inny skrót.", "Search shortcut is busy. Choose a different shortcut."};
}
}  // namespace

// Only loads the settings and connects to the hot key manager. No combination is grabbed until
// registerShortcuts() runs.
SwitcherShortcuts::SwitcherShortcuts(Services services, Triggers triggers, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_triggers(std::move(triggers)) {
    m_settings = SwitcherSettings::load(m_services.defaults);
    // Without a permission probe the state counts as trusted.
    m_trusted = m_services.trusted ? m_services.trusted() : true;
    connect(&hotKeys(), &HotKeyManager::changed, this, &SwitcherShortcuts::checkPendingRegistrations);
    // A manager started or replaced after us may hold what was ours, or free what was refused.
    connect(&hotKeys(), &HotKeyManager::windowManagerChanged, this, [this] {
        if (m_settings.enabled) registerShortcuts();
    });
    // While a window of the program holds the keyboard, no grab sees Super+Tab: neither the
    // take-over's nor the window manager's, which keeps it where the take-over could not start.
    // Chosen as the switcher's key, it opens the switcher then, whoever holds it otherwise.
    QPointer<SwitcherShortcuts> self(this);
    // The handler reads the settings at the press, so it needs no renewal when they change.
    // Returning true claims the press; false leaves it to the caller. The QPointer covers a
    // manager that outlives this object.
    hotKeys().setSwitcherKey([self](const VaneShortcut& pressed) {
        if (!self || !self->m_settings.enabled || !self->m_settings.preferSystemShortcut) return false;
        const VaneShortcut shortcut = self->m_settings.shortcut;
        // XOR flips Shift instead of adding it, so the backward key also exists for a shortcut
        // that already has Shift: with Command+Shift+Tab chosen, plain Command+Tab steps back.
        const bool backwards = pressed == VaneShortcut{shortcut.keyCode, shortcut.modifiers ^ KeyCodes::kShift};
        if (pressed != shortcut && !backwards) return false;
        // Queued behind the actions of the presses before it.
        QMetaObject::invokeMethod(
            self,
            [self, shortcut, backwards] {
                if (!self) return;
                self->m_lastReceivedShortcut = shortcut;
                // The pointer is to the lambda's own copy and is good only during this call.
                self->m_triggers.open(false, backwards, &shortcut);
            },
            Qt::QueuedConnection);
        return true;
    });
}

SwitcherShortcuts::~SwitcherShortcuts() = default;

HotKeyManager& SwitcherShortcuts::hotKeys() const {
    return m_services.hotKeys ? *m_services.hotKeys : HotKeyManager::shared();
}

void SwitcherShortcuts::persist() { m_settings.persist(m_services.defaults); }

// Switching off goes through registerShortcuts() as well, since that is where the take-over is
// stopped and the hot keys are given back.
void SwitcherShortcuts::setEnabled(bool enabled) {
    m_settings.enabled = enabled;
    persist();
    registerShortcuts();
    emit changed();
}

void SwitcherShortcuts::setPreferSystemShortcut(bool value) {
    m_settings.preferSystemShortcut = value;
    // persist() does not write this key, so it is stored on its own.
    SwitcherSettings::storePreferSystemShortcut(m_services.defaults, value);
    registerShortcuts();
    emit changed();
}

// Affects no grab, so nothing is registered again.
void SwitcherShortcuts::setTypeToSearch(bool value) {
    m_settings.typeToSearch = value;
    SwitcherSettings::storeTypeToSearch(m_services.defaults, value);
    emit changed();
}

void SwitcherShortcuts::setIncludeMinimized(bool value) {
    m_settings.includeMinimized = value;
    persist();
    emit changed();
}

void SwitcherShortcuts::setShortcut(const VaneShortcut& shortcut) {
    m_settings.shortcut = shortcut;
    persist();
    registerShortcuts();
    emit changed();
}

void SwitcherShortcuts::setSearchShortcut(const VaneShortcut& shortcut) {
    m_settings.searchShortcut = shortcut;
    persist();
    registerShortcuts();
    emit changed();
}

void SwitcherShortcuts::setLayout(WindowSwitcherLayout layout) {
    m_settings.layout = layout;
    SwitcherSettings::storeLayout(m_services.defaults, layout);
    // Layout and icon style have their own signals, so listeners of changed() are not woken for a
    // change of looks.
    emit layoutChanged();
}

void SwitcherShortcuts::setIconStyle(SwitcherIconStyle style) {
    m_settings.iconStyle = style;
    SwitcherSettings::storeIconStyle(m_services.defaults, style);
    emit iconStyleChanged();
}

// Both setters would register on their own, and the first would do so with the new shortcut while
// the system mode is still on, trying to take over the custom combination. The flag holds
// registration back until both values are set; the call at the end then does it once.
void SwitcherShortcuts::useCustomShortcut() {
    if (SwitcherSettings::isCommandTab(m_settings.customShortcut)) m_settings.customShortcut = SwitcherSettings::kOptionTab;
    m_updatingShortcutPreference = true;
    setShortcut(m_settings.customShortcut);
    setPreferSystemShortcut(false);
    m_updatingShortcutPreference = false;
    registerShortcuts();
}

// A recorded Command-Tab means the take-over mode and leaves the custom slot as it was, so
// useCustomShortcut() can still return to it. Command+Shift+Tab counts as the same choice and is
// stored without Shift. Any other combination fills both the custom slot and the active setting.
void SwitcherShortcuts::setCustomShortcut(const VaneShortcut& recorded) {
    const bool commandTab = SwitcherSettings::isCommandTab(recorded);
    m_updatingShortcutPreference = true;
    if (commandTab) {
        m_settings.shortcut = SwitcherSettings::kCommandTab;
    } else {
        m_settings.customShortcut = recorded;
        m_settings.shortcut = recorded;
    }
    // The fields were assigned directly rather than through setShortcut(), so they have to be
    // written here.
    persist();
    setPreferSystemShortcut(commandTab);
    m_updatingShortcutPreference = false;
    registerShortcuts();
    emit changed();
}

void SwitcherShortcuts::useCommandTabShortcut() {
    m_updatingShortcutPreference = true;
    setShortcut(SwitcherSettings::kCommandTab);
    setPreferSystemShortcut(true);
    m_updatingShortcutPreference = false;
    registerShortcuts();
}

void SwitcherShortcuts::refreshPermission() {
    // The new state is kept even when nothing is registered again. Before the first registration
    // m_registeredTrust is empty, and this call then registers nothing.
    m_trusted = m_services.trusted ? m_services.trusted() : true;
    // Registers again only when the state changed since the last registration, so a
    // combination the window manager holds is not grabbed afresh at every press.
    if (m_settings.enabled && m_settings.preferSystemShortcut && m_registeredTrust && *m_registeredTrust != m_trusted)
        registerShortcuts();
}

// Brings the grabs in line with the settings and may be called at any time. It clears the earlier
// results, keeps grabs that are still right, tries the chosen way and then the fallback, and at
// the end drops the switching pair if this run did not ask for it.
void SwitcherShortcuts::registerShortcuts() {
    if (m_updatingShortcutPreference) return;
    m_lastReceivedShortcut.reset();
    // While this is set, handleTapStatus() records the interceptor's reports but does not register
    // the fallback, which this method does itself further down.
    m_changingShortcuts = true;
    SystemShortcutInterceptor& tap = *m_services.interceptor;
    tap.onStatusChange = [this](bool running, const std::optional<LocalizedText>& message) {
        handleTapStatus(running, message);
    };
    tap.heldCombinations = &hotKeys();
    // A take-over that stays is only looked at again, its grab kept: a release, even for a
    // moment, lets a press through to the manager or the focused window, or another client in.
    const bool tapStays = m_settings.enabled && m_settings.preferSystemShortcut && tap.isRunning() &&
                          m_activeShortcut == m_settings.shortcut;
    if (!tapStays) tap.stop();
    HotKeyManager& keys = hotKeys();
    // What stays registered is only checked again, its grab kept; the take-over needs its
    // combination free of our own grab.
    m_switchingRegistered = false;
    // In take-over mode the pair goes now only if it holds the very combination to be taken over.
    // An Option-Tab fallback from an earlier run stays until the end, so its grab is unbroken if
    // the take-over fails again.
    if (!m_settings.enabled ||
        (m_settings.preferSystemShortcut && keys.definition(HotKeyIds::SwitcherNext) == m_settings.shortcut)) {
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.unregister(HotKeyIds::SwitcherPrevious);
    }
    if (!m_settings.enabled) keys.unregister(HotKeyIds::SwitcherSearch);
    m_registrationError.reset();
    m_systemShortcutError.reset();
    m_systemShortcutActive = false;
    // Cleared only here, because tapStays above compares the previous value with the settings.
    m_activeShortcut.reset();
    m_registrationPending = false;
    m_pendingHotKeySwitching.reset();
    m_pendingSearch = false;
    // Remembers the permission this registration was made under, for refreshPermission() to
    // compare with.
    m_registeredTrust = m_trusted;

    if (m_settings.enabled) {
        QPointer<SwitcherShortcuts> self(this);
        if (m_settings.preferSystemShortcut) {
            const VaneShortcut shortcut = m_settings.shortcut;
            // Three outcomes: true keeps the running take-over, false means it was lost and leads
            // to the fallback without a new start, and nullopt, also used when there was nothing
            // to keep, leads to start().
            const std::optional<bool> kept = tapStays ? tap.recheck(shortcut) : std::nullopt;
            // A recheck sets the flag here; after a fresh start it is left to the status report in
            // handleTapStatus().
            if (kept.value_or(false)) m_systemShortcutActive = true;
            const bool started = kept ? *kept
                                      : tap.start(
                                            shortcut,
                                            [self] {
                                                if (self) self->m_triggers.modifierReleased();
                                            },
                                            [self] {
                                                if (self) self->m_triggers.cancel();
                                            },
                                            [self, shortcut](bool backwards) {
                                                if (!self) return;
                                                self->m_lastReceivedShortcut = shortcut;
                                                self->m_triggers.open(false, backwards, &shortcut);
                                            });
            if (started) {
                m_activeShortcut = shortcut;
            } else {
                // The fallback has to be registered before tellFallback(), which reads
                // m_activeShortcut to say whether it worked.
                registerHotKeySwitching(SwitcherSettings::kOptionTab);
                tellFallback();
            }
        } else if (SwitcherSettings::isCommandTab(m_settings.shortcut)) {
            registerHotKeySwitching(SwitcherSettings::kOptionTab);
            m_registrationError = LocalizedText{
                "Super+Tab obsługuje pulpit. Wybierz tryb Super+Tab, aby go przejąć; na razie dostępny jest Alt+Tab.",
                "Super+Tab is handled by the desktop. Choose Super+Tab mode to take it over; for now Alt+Tab is available."};
        } else {
            registerHotKeySwitching(m_settings.shortcut);
        }

        // Comes after the switching shortcut because registerHotKeySwitching() assigns
        // m_registrationError, while the search texts are added to it. The null shortcut tells the
        // trigger that no switching combination opened it.
        const qint32 status = keys.registerShortcut(HotKeyIds::SwitcherSearch, m_settings.searchShortcut, [self] {
            if (self) self->m_triggers.open(true, false, nullptr);
        });
        // A reason from the keyboard layout is more exact than the general busy text, so it is
        // asked for first. Status 0 during a recording only means the shortcut was remembered, so
        // the real answer is left to checkPendingRegistrations().
        if (const auto why = keys.keyboardLayoutText(status, m_settings.searchShortcut)) {
            addText(m_registrationError, *why);
        } else if (status != 0) {
            addText(m_registrationError, busySearchText());
        } else if (keys.recording()) {
            m_pendingSearch = true;
            m_registrationPending = true;
        }
        m_triggers.registered();
    }
    // registerHotKeySwitching() sets this flag, even when the grab is refused. Still false, it
    // means the take-over works or the switcher is off, and a pair left from an earlier run has to
    // go.
    if (!m_switchingRegistered) {
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.unregister(HotKeyIds::SwitcherPrevious);
    }
    m_changingShortcuts = false;
    emit changed();
}

// Registers a combination and its Shift-flipped twin as forward and backward. Normally both are
// held or neither is; the exceptions are a key absent from the layout and a layout switch on
// Alt+Shift. Callers learn the outcome from m_activeShortcut and m_registrationError.
void SwitcherShortcuts::registerHotKeySwitching(const VaneShortcut& shortcut) {
    HotKeyManager& keys = hotKeys();
    m_switchingRegistered = true;
    // Another combination: both go first, as the new one may be what the other id holds.
    if (keys.definition(HotKeyIds::SwitcherNext) != shortcut) {
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.unregister(HotKeyIds::SwitcherPrevious);
    }
    QPointer<SwitcherShortcuts> self(this);
    // The action holds its own copy of the shortcut, because the fallback may differ from the one
    // in the settings.
    auto action = [self, shortcut](bool backwards) {
        if (!self) return;
        self->m_lastReceivedShortcut = shortcut;
        self->m_triggers.open(false, backwards, &shortcut);
    };
    const qint32 next = keys.registerShortcut(HotKeyIds::SwitcherNext, shortcut, [action] { action(false); });
    const VaneShortcut previousShortcut{shortcut.keyCode, shortcut.modifiers ^ KeyCodes::kShift};
    const auto kept = [](qint32 s) { return s == 0 || s == HotKeys::KeyNotOnLayout; };
    // After a refused forward key the backward one is not tried and takes over its status, so the
    // checks below see a single failure: HeldElsewhere for next gives HeldElsewhere for both, and
    // the forward combination is named.
    const qint32 previous =
        !kept(next) ? next
                    : keys.registerShortcut(HotKeyIds::SwitcherPrevious, previousShortcut, [action] { action(true); });
    if (kept(next) && kept(previous) && (next != 0 || previous != 0)) {
        // Its key is on no key of this layout: both stay registered, grabbed once a layout has it.
        m_activeShortcut.reset();
        m_registrationError = keys.keyboardLayoutText(HotKeys::KeyNotOnLayout, shortcut);
        return;
    }
    // This has to be checked before the general failure below, which would give up the working
    // forward key too.
    if (next == 0 && previous == HotKeys::AltShiftSwitchesLayout) {
        // Alt+Shift switches the layout: Alt+Tab still steps forward, and the page says why the
        // backward step cannot work.
        m_activeShortcut = shortcut;
        m_registrationError = keys.keyboardLayoutText(previous, previousShortcut);
        return;
    }
    if (next != 0 || previous != 0) {
        // A half-registered pair is not kept. With next 0 and previous KeptByWindowManager, the
        // forward key is released as well and the text names the combination with Shift flipped.
        keys.unregister(HotKeyIds::SwitcherNext);
        keys.unregister(HotKeyIds::SwitcherPrevious);
        m_activeShortcut.reset();
        const auto held = [](qint32 s) { return s == HotKeys::HeldElsewhere || s == HotKeys::KeptByWindowManager; };
        const bool byManager = next == HotKeys::KeptByWindowManager || previous == HotKeys::KeptByWindowManager;
        // The combination refused is named: the manager may keep only the one with Shift.
        const VaneShortcut refused = next != 0 ? shortcut : previousShortcut;
        const QString manager = keys.windowManagerName();
        // The text goes from exact to general. Held statuses get the holder's reason. AlreadyTaken
        // is put down to the window manager only if its name is known and the program does not
        // hold the combination itself. Everything else is just busy.
        if (held(next) || held(previous))
            m_registrationError = heldShortcutText(refused, HotKeyManager::heldElsewhereReason(manager, byManager));
        else if ((next != 0 ? next : previous) == HotKeys::AlreadyTaken && !manager.isEmpty() &&
                 !ShortcutHolder::heldByTheProgram(keys, refused))
            m_registrationError = heldShortcutText(refused, ShortcutHolder::takenReason(manager));
        else
            m_registrationError = busyShortcutText(refused);
        return;
    }
    // Reached only when both statuses are 0.
    m_activeShortcut = shortcut;
    if (keys.recording()) {
        // Only remembered for now: the grab is tried when the recording ends.
        m_pendingHotKeySwitching = shortcut;
        m_registrationPending = true;
    }
}

// Runs at the manager's changes, but acts only once a recording has ended with something still
// waiting.
void SwitcherShortcuts::checkPendingRegistrations() {
    HotKeyManager& keys = hotKeys();
    if (!m_registrationPending || keys.recording()) return;
    // Cleared before the work, so a nested call through the manager's signal would return at the
    // check above.
    m_registrationPending = false;
    if (m_pendingHotKeySwitching) {
        const VaneShortcut shortcut = *m_pendingHotKeySwitching;
        m_pendingHotKeySwitching.reset();
        // Registered covers one waiting for a layout with its key: still the user's choice.
        if (!keys.definition(HotKeyIds::SwitcherNext) || !keys.definition(HotKeyIds::SwitcherPrevious)) {
            keys.unregister(HotKeyIds::SwitcherNext);
            keys.unregister(HotKeyIds::SwitcherPrevious);
            m_activeShortcut.reset();
            m_registrationError = busyShortcutText(shortcut);
        }
    }
    if (m_pendingSearch) {
        m_pendingSearch = false;
        // Added after the switching text, keeping the same order as in registerShortcuts().
        if (!keys.definition(HotKeyIds::SwitcherSearch)) addText(m_registrationError, busySearchText());
    }
    emit changed();
}

// Takes the interceptor's reports. A stop with a message outside registerShortcuts() means the
// take-over was lost while in use, so Option-Tab is registered at once. A stop without a message
// only updates the state.
void SwitcherShortcuts::handleTapStatus(bool running, const std::optional<LocalizedText>& message) {
    m_systemShortcutActive = running;
    m_systemShortcutError = message;
    if (!running && message && !m_changingShortcuts && m_settings.enabled && m_settings.preferSystemShortcut) {
        registerHotKeySwitching(SwitcherSettings::kOptionTab);
        tellFallback();
    }
    emit changed();
}

// Appends to the error in place, so it has to run once per message and after the fallback was
// tried. If m_activeShortcut is kOptionTab the text says it remains available; if the attempt
// cleared it, the text says it is busy too.
void SwitcherShortcuts::tellFallback() {
    // Only this side knows whether the fallback could be grabbed after the take-over failed.
    if (!m_systemShortcutError) return;
    const QString label = SwitcherSettings::kOptionTab.label();
    const bool held = m_activeShortcut && *m_activeShortcut == SwitcherSettings::kOptionTab;
    *m_systemShortcutError = *m_systemShortcutError + LocalizedText::same(QStringLiteral(" ")) +
        (held ? LocalizedText{"Skrót awaryjny %1 pozostaje dostępny.", "The %1 fallback remains available."}
              : LocalizedText{"Skrót awaryjny %1 też jest zajęty.", "The %1 fallback is busy too."})
            .arg(label);
}
