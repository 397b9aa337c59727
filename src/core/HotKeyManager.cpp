#include "core/HotKeyManager.h"

#include "core/Localization.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<HotKeyManager> g_shared;
}

HotKeyManager::HotKeyManager(HotKeys* hotKeys, QObject* parent)
    : QObject(parent), m_hotKeys(hotKeys), m_held(std::make_shared<HeldCombinations>()) {
    if (!hotKeys) return;
    hotKeys->useHeldCombinations(m_held);
    // The manager freed the key in its settings, maybe. A manager that starts (another, or the
    // same restarted) is no such sign: it announces itself before it grabs its keys again, and
    // a key its predecessor or another client held stays theirs.
    connect(hotKeys, &HotKeys::holdersMayHaveLetGo, this, [this] { m_held->clear(); });
    connect(hotKeys, &HotKeys::windowManagerChanged, this, &HotKeyManager::windowManagerChanged);
    // The features register again at once; what another client holds in the group in effect
    // comes back busy without a grab, whenever they register.
    connect(hotKeys, &HotKeys::keyboardLayoutChanged, this, &HotKeyManager::windowManagerChanged);
}

namespace {
struct Combination {
    quint32 keysym = 0;
    quint16 modifiers = 0;
};
std::optional<Combination> combinationOf(const VaneShortcut& shortcut) {
    const std::optional<quint32> keysym = KeyCodes::keysymForKeyCode(shortcut.keyCode);
    if (!keysym) return std::nullopt;
    return Combination{*keysym, KeyCodes::xModifiersFor(shortcut.modifiers)};
}
}  // namespace

std::optional<qint32> HotKeyManager::heldElsewhere(const VaneShortcut& shortcut) const {
    const std::optional<Combination> combination = combinationOf(shortcut);
    if (!combination || !m_hotKeys) return std::nullopt;
    const std::optional<qint32> found =
        m_held->status(combination->keysym, combination->modifiers, m_hotKeys->keyboardGroup());
    if (!found) return std::nullopt;
    return m_hotKeys->heldStatus(shortcut.keyCode, shortcut.modifiers, *found);
}

void HotKeyManager::noteGrab(const VaneShortcut& shortcut, qint32 status, bool everyGroup) {
    const std::optional<Combination> combination = combinationOf(shortcut);
    if (!combination || !m_hotKeys) return;
    const int group = everyGroup ? HeldCombinations::kEveryGroup : m_hotKeys->keyboardGroup();
    if (status == HotKeys::AlreadyTaken || status == HotKeys::KeptByWindowManager) {
        m_held->note(combination->keysym, combination->modifiers, group, status);
    } else if (status == HotKeys::NoError) {
        for (int g = 0; g < HeldCombinations::kGroups; ++g)
            if (everyGroup || g == group) m_held->forget(combination->keysym, combination->modifiers, g);
    }
}

void HotKeyManager::noteHolder(const VaneShortcut& shortcut, qint32 status) {
    // A key the layout lacks is no holder's either.
    noteGrab(shortcut, status == HotKeys::KeyNotOnLayout ? qint32(HotKeys::NoError) : status, false);
}

HotKeyManager::~HotKeyManager() {
    if (!m_hotKeys) return;
    for (HotKeys::Ref ref : std::as_const(m_references)) m_hotKeys->unregisterHotKey(ref);
    if (m_handlerInstalled) m_hotKeys->installHandler({});
    if (m_recording) m_hotKeys->watchPresses({});
    if (m_heldPressesSeen) m_hotKeys->watchHeldKeyboard(false);
}

HotKeyManager& HotKeyManager::shared() {
    if (!g_shared) g_shared = std::make_unique<HotKeyManager>(Platform::current().hotKeys);
    return *g_shared;
}

void HotKeyManager::resetShared() { g_shared.reset(); }

void HotKeyManager::removeReference(quint32 id) {
    const auto it = m_references.constFind(id);
    if (it == m_references.constEnd()) return;
    if (m_hotKeys) m_hotKeys->unregisterHotKey(*it);
    m_references.erase(it);
    m_waiting.remove(id);
}

void HotKeyManager::setWaiting(quint32 id, bool waiting) {
    if (waiting) m_waiting.insert(id);
    else m_waiting.remove(id);
}

qint32 HotKeyManager::registerShortcut(quint32 id, const VaneShortcut& shortcut, Action action) {
    // The same combination again: looked at anew, never let go in between, so no press slips
    // through to the focused window while a feature registers what it already has.
    const auto held = m_references.constFind(id);
    if (held != m_references.constEnd() && m_hotKeys && m_definitions.value(id) == shortcut) {
        // Ours in another group, found held by another client in this one: let go, not tried.
        const std::optional<qint32> busy = heldElsewhere(shortcut);
        const qint32 status = busy ? *busy : m_hotKeys->recheckHotKey(*held);
        if (busy) m_hotKeys->unregisterHotKey(*held);
        noteHolder(shortcut, status);
        if (status == HotKeys::NoError || status == HotKeys::KeyNotOnLayout) {
            m_actions.insert(id, std::move(action));
            setWaiting(id, status == HotKeys::KeyNotOnLayout);
            return status;
        }
        m_waiting.remove(id);
        m_references.remove(id);
        m_actions.remove(id);
        m_definitions.remove(id);
        return status;
    }
    removeReference(id);
    m_actions.remove(id);
    m_definitions.remove(id);

    // One combination, one owner: a second id never silently shares a grab.
    for (auto it = m_definitions.constBegin(); it != m_definitions.constEnd(); ++it)
        if (it.value() == shortcut) return HotKeys::AlreadyTaken;

    if (m_recording) {
        m_definitions.insert(id, shortcut);
        m_actions.insert(id, std::move(action));
        return HotKeys::NoError;
    }
    if (!m_hotKeys) return HotKeys::Unavailable;
    // A window manager re-reading the keymap lets its grabs go for a moment: a grab tried then
    // would take its key from it for good.
    if (const std::optional<qint32> held = heldElsewhere(shortcut)) return *held;
    if (!m_handlerInstalled) {
        QPointer<HotKeyManager> self(this);
        const qint32 status = m_hotKeys->installHandler(
            [self](const HotKeyId& hotKey) { return self ? self->handlePress(hotKey) : qint32(HotKeys::NotHandled); });
        if (status != HotKeys::NoError) return status;
        m_handlerInstalled = true;
    }
    HotKeys::Ref ref = 0;
    const qint32 status = m_hotKeys->registerHotKey(shortcut.keyCode, shortcut.modifiers, {kSignature, id}, &ref);
    noteHolder(shortcut, status);
    // A key the layout in use lacks stays the user's choice: the service grabs it once a layout has it.
    const bool waiting = status == HotKeys::KeyNotOnLayout && ref != 0;
    if (status != HotKeys::NoError && !waiting) return status;
    if (ref == 0) return HotKeys::NoError;
    m_references.insert(id, ref);
    m_definitions.insert(id, shortcut);
    m_actions.insert(id, std::move(action));
    setWaiting(id, waiting);
    return status;
}

void HotKeyManager::unregister(quint32 id) {
    removeReference(id);
    m_actions.remove(id);
    m_definitions.remove(id);
}

void HotKeyManager::beginRecording() {
    if (m_recording) return;
    m_recording = true;
    if (m_hotKeys)
        for (HotKeys::Ref ref : std::as_const(m_references)) m_hotKeys->unregisterHotKey(ref);
    m_references.clear();
    m_waiting.clear();
    // A combination another client holds never reaches the recorder's window; its press is seen
    // here, without grabbing anything.
    if (m_hotKeys)
        m_hotKeys->watchPresses([this](quint32 keyCode, quint32 modifiers) {
            if (m_recording) emit pressedWhileRecording(VaneShortcut{keyCode, modifiers});
        });
    emit changed();
}

void HotKeyManager::endRecording() {
    if (!m_recording) return;
    m_recording = false;
    if (m_hotKeys) m_hotKeys->watchPresses({});
    // Copies: registering rewrites both tables.
    const QHash<quint32, VaneShortcut> definitions = m_definitions;
    const QHash<quint32, Action> actions = m_actions;
    for (auto it = definitions.constBegin(); it != definitions.constEnd(); ++it) {
        const auto action = actions.constFind(it.key());
        if (action != actions.constEnd()) registerShortcut(it.key(), it.value(), *action);
    }
    emit changed();
}

void HotKeyManager::setSuspended(bool suspended) {
    if (m_suspended == suspended) return;
    m_suspended = suspended;
    emit changed();
}

std::optional<VaneShortcut> HotKeyManager::definition(quint32 id) const {
    const auto it = m_definitions.constFind(id);
    if (it == m_definitions.constEnd()) return std::nullopt;
    return *it;
}

qint32 HotKeyManager::handlePress(const HotKeyId& hotKey) {
    if (hotKey.signature != kSignature) return HotKeys::NotHandled;
    const quint32 id = hotKey.id;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_suspended) return;
            const auto it = m_actions.constFind(id);
            if (it == m_actions.constEnd() || !*it) return;
            const Action action = *it;  // the action may re-register its own id
            action();
        },
        Qt::QueuedConnection);
    return HotKeys::NoError;
}

void HotKeyManager::setKeyboardHeld(bool held) {
    m_keyboardHolds = std::max(0, m_keyboardHolds + (held ? 1 : -1));
    if (held && m_keyboardHolds == 1) m_heldPressesSeen = m_hotKeys && m_hotKeys->watchHeldKeyboard(true);
    if (!held && m_keyboardHolds == 0) {
        if (m_hotKeys && m_heldPressesSeen) m_hotKeys->watchHeldKeyboard(false);
        m_heldPressesSeen = false;
    }
}

std::optional<HotKeyManager::OwnPress> HotKeyManager::pressOwn(const VaneShortcut& shortcut, quint32 nativeKeycode,
                                                               quint32 time) {
    if (m_recording) return std::nullopt;
    // Every press the service read before this copy goes to its handler first, so the actions
    // queue in the order pressed; a copy it handed on already acts no second time.
    const bool known = nativeKeycode || time;
    const std::optional<HotKeyId> handed =
        m_hotKeys && known ? m_hotKeys->heldPressHandedOn(nativeKeycode, time) : std::nullopt;
    for (auto it = m_definitions.constBegin(); it != m_definitions.constEnd(); ++it)
        if (it.value() == shortcut && m_references.contains(it.key())) {
            const HotKeyId id{kSignature, it.key()};
            // A copy that cannot be told apart counts as the service's while it watches.
            const bool handedOn = known ? handed == id : m_heldPressesSeen && m_keyboardHolds > 0;
            if (!handedOn) handlePress(id);
            return OwnPress{it.key(), false};
        }
    if (m_switcherKey && !m_suspended && m_switcherKey(shortcut)) return OwnPress{std::nullopt, true};
    return std::nullopt;
}

QString HotKeyManager::statusMessage(qint32 status, const QString& layoutOption) {
    switch (status) {
    case HotKeys::NoError: return {};
    case HotKeys::AlreadyTaken:
        return locDirect("Ten skrót jest już zajęty przez inny program lub inną funkcję.",
                         "This shortcut is already taken by another application or feature.");
    case HotKeys::HeldElsewhere:
    case HotKeys::KeptByWindowManager:
        return locDirect("Skrót nie działa: ", "The shortcut does not work: ") +
               heldElsewhereReason({}, status == HotKeys::KeptByWindowManager).current() + QLatin1Char('.');
    case HotKeys::KeyNotOnLayout:
        return locDirect("Tego klawisza nie ma w używanym układzie klawiatury; skrót zadziała, gdy układ go poda.",
                         "This key is not on the keyboard layout in use; the shortcut works once a layout has it.");
    case HotKeys::AltShiftSwitchesLayout:
        return locDirect(
                   "Alt+Shift przełącza układ klawiatury (opcja %1), więc żaden program nie "
                   "dostaje kombinacji z Alt i Shift.",
                   "Alt+Shift switches the keyboard layout (the option %1), so no program "
                   "receives a combination with Alt and Shift.")
            .arg(layoutOption);
    case HotKeys::InvalidKey:
        return locDirect("Tego klawisza nie ma na używanej klawiaturze.",
                         "This key is not on the keyboard in use.");
    case HotKeys::Unavailable:
        return locDirect("Skróty globalne są niedostępne: działają tylko w sesji X11, nie w Wayland.",
                         "Global shortcuts are unavailable: they work only in an X11 session, not on Wayland.");
    default:
        return locDirect("Nie udało się zarejestrować skrótu (kod %1).", "Could not register the shortcut (code %1).")
            .arg(status);
    }
}

QString HotKeyManager::windowManagerName() const { return m_hotKeys ? m_hotKeys->windowManagerName() : QString(); }

void HotKeyManager::reloadWindowManagerSettings() {
    if (!m_hotKeys) return;
    // Asked by the user, who may have freed a key: nothing else says when a holder lets go.
    m_held->clear();
    emit windowManagerChanged();
    m_hotKeys->reloadWindowManagerSettings();
}

LocalizedText HotKeyManager::heldElsewhereReason(const QString& windowManager, bool byManager) {
    if (byManager && windowManager.isEmpty())
        return {"menedżer okien ma go w swoich ustawieniach i jego naciśnięcia nie docierają do Tolvane",
                "the window manager binds it in its own settings and its presses never reach Tolvane"};
    if (byManager)
        return LocalizedText{
            "menedżer okien %1 ma go w swoich ustawieniach i jego naciśnięcia nie docierają do Tolvane",
            "the window manager %1 binds it in its own settings and its presses never reach Tolvane"}
            .arg(windowManager);
    if (windowManager.isEmpty())
        return {"jego naciśnięcia przejmuje inny program, na przykład menedżer okien, i nie docierają do Tolvane",
                "its presses are taken by another program, such as the window manager, and never reach Tolvane"};
    return LocalizedText{
        "jego naciśnięcia przejmuje inny program, na przykład menedżer okien %1, i nie docierają do Tolvane",
        "its presses are taken by another program, such as the window manager %1, and never reach Tolvane"}
        .arg(windowManager);
}

QString HotKeyManager::layoutSwitchOption() const {
    const QString option = m_hotKeys ? m_hotKeys->layoutSwitchOption() : QString();
    return option.isEmpty() ? QStringLiteral("grp:alt_shift_toggle") : option;
}

std::optional<LocalizedText> HotKeyManager::keyboardLayoutText(qint32 status, const VaneShortcut& shortcut) const {
    if (status == HotKeys::KeyNotOnLayout)
        return LocalizedText{
            "Skrót %1 czeka: jego klawisza nie ma w używanym układzie klawiatury. Zadziała, gdy układ "
            "go poda.",
            "Shortcut %1 waits: its key is not on the keyboard layout in use. It works once a layout "
            "has it."}
            .arg(shortcut.label());
    if (status == HotKeys::AltShiftSwitchesLayout)
        return LocalizedText{
            "Skrót %1 nie zadziała: Alt+Shift przełącza układ klawiatury (opcja %2), "
            "więc żaden program nie dostaje kombinacji z Alt i Shift. Wybierz inny skrót.",
            "Shortcut %1 cannot work: Alt+Shift switches the keyboard layout (the option "
            "%2), so no program receives a combination with Alt and Shift. Choose "
            "another shortcut."}
            .arg(shortcut.label(), layoutSwitchOption());
    return std::nullopt;
}
