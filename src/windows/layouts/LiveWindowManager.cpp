/*
 * Puts application windows into zones of a screen, on a global shortcut or at the end of a drag. A
 * shortcut finds its window with focusedWindow() and its screen with targetScreen(), then calls
 * snap() or, for the widescreen shape, m_moves directly. Pointer events enter at handleDrag(),
 * which passes samples to dragSample(); that keeps m_candidate, the zone aimed at, and a release
 * hands it to snap(). m_moves carries out the moves and reports errors and frames through
 * callbacks. Settings are loaded in the constructor, but activation changes and pointer events are
 * followed only after start().
 */
#include "windows/layouts/LiveWindowManager.h"

#include "core/ApplicationName.h"
#include "core/HotKeyManager.h"
#include "core/Localization.h"
#include "platform/Defaults.h"
#include "platform/KeyCodes.h"
#include "platform/WindowServer.h"
#include "windows/ShortcutHolder.h"
#include "windows/SnapWindowReader.h"
#include "windows/SnapWindowSearch.h"
#include "windows/layouts/MoveRefusals.h"
#include "windows/layouts/WindowGeometry.h"
#include "windows/layouts/ZoneShortcutIds.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The enabled and suggest switches are stored only by their own setters; the other four values are
// written together by persist().
const QString kEnabledKey = QStringLiteral("WindowManager.enabled");
const QString kZonesKey = QStringLiteral("WindowManager.zones");
const QString kDragKey = QStringLiteral("WindowManager.drag");
const QString kShiftKey = QStringLiteral("WindowManager.shift");
const QString kAutoKey = QStringLiteral("WindowManager.auto");
const QString kSuggestKey = QStringLiteral("WindowManager.suggestSameApp");

// The messages below spell this combination out as Ctrl+Alt+F, so changing it means changing them
// too. A zone that uses the same combination takes precedence, see registerShortcuts().
constexpr VaneShortcut kWidescreenShortcut{3, KeyCodes::kControl | KeyCodes::kOption};

LocalizedText disabledText() {
    return {QString::fromUtf8("Zarządzanie oknami jest wyłączone w menu."),
            "Window management is disabled in the menu."};
}
LocalizedText untrustedText() {
    return {QString::fromUtf8("Układanie okien wymaga sesji X11 z menedżerem okien zgodnym z EWMH."),
            "Window tiling needs an X11 session with a window manager that follows EWMH."};
}
LocalizedText noWindowText() {
    return {QString::fromUtf8("Nie znaleziono dostępnego okna aplikacji."), "No accessible application window found."};
}
LocalizedText busyWidescreenText() {
    return {QString::fromUtf8("Skrót Ctrl+Alt+F jest zajęty."), QString::fromUtf8("Shortcut Ctrl+Alt+F is busy.")};
}
LocalizedText heldWidescreenText(const LocalizedText& reason) {
    return {QString::fromUtf8("Skrót Ctrl+Alt+F jest zajęty: %1.").arg(reason.pl),
            QStringLiteral("Shortcut Ctrl+Alt+F is busy: %1.").arg(reason.en)};
}
LocalizedText busyZoneText(const QString& label) {
    return LocalizedText{QString::fromUtf8("Skrót %1 jest zajęty lub niedostępny. Zmień go w edytorze strefy."),
                         "Shortcut %1 is busy or unavailable. Change it in the zone editor."}
        .arg(label);
}
// A grab refused, or one X accepted whose presses go elsewhere: said so, with the window manager's
// name.
LocalizedText heldZoneText(const QString& label, const LocalizedText& reason) {
    return {QString::fromUtf8("Skrót %1 jest zajęty lub niedostępny: %2. Zmień go w edytorze strefy.").arg(label, reason.pl),
            QStringLiteral("Shortcut %1 is busy or unavailable: %2. Change it in the zone editor.").arg(label, reason.en)};
}

// An empty rectangle counts as 0, because two negative sides would otherwise multiply to a
// positive area. One side is widened first so that the product is computed in 64 bits.
qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// The comparison is strict: a tolerance of 3 accepts a difference of up to 2 pixels in each of x,
// y, width and height.
bool within(const QRect& a, const QRect& b, int tolerance) {
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance &&
           std::abs(a.width() - b.width()) < tolerance && std::abs(a.height() - b.height()) < tolerance;
}

// Position and size are fractions of a screen's visible area, not pixels. The other fields, such
// as the shortcut and the screen rule, keep the defaults of WindowZone.
WindowZone builtInZone(const QString& name, double x, double y, double w, double h) {
    WindowZone zone;
    zone.name = name;
    zone.x = x;
    zone.y = y;
    zone.width = w;
    zone.height = h;
    return zone;
}

}  // namespace

// m_moves is built from m_services because the parameter has been moved from by then, so
// m_services must stay declared before m_moves. Its callbacks capture this, which ties them to the
// lifetime of this object.
LiveWindowManager::LiveWindowManager(Services services, QObject* parent)
    : WindowManager(parent),
      m_services(std::move(services)),
      m_moves({m_services.windows, m_services.background,
               [this](const std::optional<LocalizedText>& error) { setLastError(error); },
               [this](WindowElement window, const QRect& frame) { remember(window, frame); }}) {
    // Without a clock, time stands still at 0. In handleDrag() the first sample after a press then
    // runs at once and later ones go through the timer.
    if (!m_services.now) m_services.now = [] { return qint64(0); };
    load();
}

// Stops the pointer watch only if updateMouseMonitoring() got it running.
LiveWindowManager::~LiveWindowManager() {
    if (m_services.pointer && m_monitoring) m_services.pointer->stop();
}

// Every stored value is read before any effect runs, so that storing one switch never
// overwrites another that has not been read yet.
void LiveWindowManager::load() {
    Defaults* defaults = m_services.defaults;
    m_zones = WindowZone::defaults();
    if (defaults) {
        m_enabled = defaults->boolean(kEnabledKey).value_or(true);
        m_suggestSameApp = defaults->boolean(kSuggestKey).value_or(true);
        if (const std::optional<QByteArray> data = defaults->data(kZonesKey)) {
            // Data that does not decode leaves the default zones in place. A list that decodes
            // replaces them even when it is empty, so deleted zones do not come back at the next
            // launch; invalid entries are dropped one by one.
            if (const std::optional<QList<WindowZone>> stored = decodeZones(*data)) {
                m_zones.clear();
                for (const WindowZone& zone : *stored)
                    if (zone.isValid()) m_zones.append(zone);
            }
        }
        m_dragToSnap = defaults->boolean(kDragKey).value_or(true);
        m_shiftBypass = defaults->boolean(kShiftKey).value_or(true);
        m_autoLayout = defaults->boolean(kAutoKey).value_or(false);
    }
    // Writes back the filtered zones and, on a first run, the defaults chosen above.
    persist();
    // Gives focusedWindow() an application to fall back on before the first activation change
    // arrives. This program itself never counts as external.
    m_lastExternalApplication = frontmostApplication();
    if (m_lastExternalApplication && *m_lastExternalApplication == own()) m_lastExternalApplication.reset();
}

void LiveWindowManager::persist() {
    Defaults* defaults = m_services.defaults;
    if (!defaults) return;
    defaults->setData(kZonesKey, encodeZones(m_zones));
    defaults->setBool(kDragKey, m_dragToSnap);
    defaults->setBool(kShiftKey, m_shiftBypass);
    defaults->setBool(kAutoKey, m_autoLayout);
}

// m_enabled has to change first, since registerShortcuts() and updateMouseMonitoring() both read
// it. Switching off registers no shortcuts, ends a drag in progress and asks for the companion to
// be dismissed.
void LiveWindowManager::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_services.defaults) m_services.defaults->setBool(kEnabledKey, enabled);
    registerShortcuts();
    if (!enabled) {
        resetDrag();
        emit companionDismissRequested();
    }
    // Before start() the pointer signal is not connected, so the watch is left for start() to
    // begin.
    if (m_started) updateMouseMonitoring();
    emit changed();
}

void LiveWindowManager::setSuggestSameApp(bool suggest) {
    m_suggestSameApp = suggest;
    if (m_services.defaults) m_services.defaults->setBool(kSuggestKey, suggest);
    if (!suggest) emit companionDismissRequested();
    emit changed();
}

// The list is taken as given, invalid zones included. Registration, cycling and snapping each skip
// those, and load() drops them at the next launch.
void LiveWindowManager::setZones(const QList<WindowZone>& zones) {
    m_zones = zones;
    persist();
    registerShortcuts();
    emit changed();
}

// The pointer watch keeps running when this is off; handleDrag() checks the flag at each event.
// Resetting the drag here also hides a preview still on screen.
void LiveWindowManager::setDragToSnap(bool on) {
    m_dragToSnap = on;
    persist();
    if (!on) resetDrag();
    emit changed();
}

void LiveWindowManager::setShiftBypass(bool on) {
    m_shiftBypass = on;
    persist();
    emit changed();
}

void LiveWindowManager::setAutoLayout(bool on) {
    m_autoLayout = on;
    persist();
    emit changed();
}

// m_moves hears of every call, even one that repeats the current error, while changed() is emitted
// only when the text differs.
void LiveWindowManager::setLastError(const std::optional<LocalizedText>& error) {
    m_moves.errorReplaced();
    if (m_lastError == error) return;
    m_lastError = error;
    emit changed();
}

// Runs its body once; a second call would connect the signals twice and handle each pointer event
// two times.
void LiveWindowManager::start() {
    if (m_started) return;
    m_started = true;
    registerShortcuts();
    // A manager started or replaced after us may hold a zone's shortcut, or free a busy one.
    if (m_services.hotKeys)
        connect(m_services.hotKeys, &HotKeyManager::windowManagerChanged, this, &LiveWindowManager::registerShortcuts);
    if (m_services.windows) {
        connect(m_services.windows, &WindowServer::activeWindowChanged, this, &LiveWindowManager::followActivation);
        m_moves.start();
    }
    // Connected before the watch starts below, so that its first events are not lost.
    if (m_services.pointer) connect(m_services.pointer, &PointerWatch::event, this, &LiveWindowManager::handleDrag);
    updateMouseMonitoring();
}

// Keeps the last application that is not this one. When a window of this program is in front, a
// shortcut still acts on the application used before it.
void LiveWindowManager::followActivation() {
    const std::optional<ApplicationKey> application = frontmostApplication();
    if (application && !application->isNull() && *application != own()) m_lastExternalApplication = application;
}

// Rebuilds all registrations from m_zones and m_enabled, and clears the last error and the busy
// list first. Zones sharing a shortcut form one group with a single registration, and cycleZone()
// steps through them: three zones on two shortcuts give two groups.
void LiveWindowManager::registerShortcuts() {
    m_lastError.reset();
    m_busy.clear();
    HotKeyManager* hotKeys = m_services.hotKeys;
    QList<VaneShortcut> groups;
    for (const WindowZone& zone : std::as_const(m_zones))
        if (m_enabled && zone.shortcut && zone.isValid() && !groups.contains(*zone.shortcut))
            groups.append(*zone.shortcut);
    // A zone's own shortcut wins over the widescreen one, since one combination can trigger only
    // one of the two.
    const bool widescreen = m_enabled && !groups.contains(kWidescreenShortcut);
    // Called while disabled too, then with no groups and no widescreen, so that the earlier ids
    // are still dealt with. It needs the old m_registeredIDs, which is why the list is cleared
    // only afterwards. From here on ids[i] belongs to groups[i].
    const QList<quint32> ids =  // a shortcut that stays keeps its id and grab
        hotKeys ? renewZoneShortcutIds(*hotKeys, m_registeredIDs, &groups, widescreen) : QList<quint32>{};
    m_registeredIDs.clear();
    if (!m_enabled || !hotKeys) {
        emit changed();
        return;
    }
    // The shortcut callbacks are kept by the hot key manager and may be called later; the guarded
    // pointer turns null once this object is destroyed.
    QPointer<LiveWindowManager> self(this);
    // Read once, and only for a text that names it: each reading asks the X server.
    std::optional<QString> managerName;
    // Who keeps a refused combination from us, where anything tells: the manager named whenever
    // it gives its name.
    const auto refusalReason = [&](qint32 status, const VaneShortcut& shortcut) -> std::optional<LocalizedText> {
        // No reason is given when the combination is held by this program itself, when the status
        // is another one, or when a taken shortcut has no manager name to show. The callers then
        // use the general busy text.
        const bool held = status == HotKeys::HeldElsewhere || status == HotKeys::KeptByWindowManager;
        if (!held && (status != HotKeys::AlreadyTaken || ShortcutHolder::heldByTheProgram(*hotKeys, shortcut)))
            return std::nullopt;
        if (!managerName) managerName = hotKeys->windowManagerName();
        if (held) return HotKeyManager::heldElsewhereReason(*managerName, status == HotKeys::KeptByWindowManager);
        if (managerName->isEmpty()) return std::nullopt;
        return ShortcutHolder::takenReason(*managerName);
    };
    if (widescreen) {
        const qint32 status = hotKeys->registerShortcut(HotKeyIds::WindowSixteenByNine, kWidescreenShortcut, [self] {
            if (self) self->makeWidescreen();
        });
        // One whose key the layout lacks stays registered, and is grabbed once a layout has it.
        if (const auto why = hotKeys->keyboardLayoutText(status, kWidescreenShortcut))
            m_busy.append({kWidescreenShortcut, true, *why});
        else if (const auto reason = refusalReason(status, kWidescreenShortcut))
            m_busy.append({kWidescreenShortcut, true, heldWidescreenText(*reason)});
        else if (status != 0) m_busy.append({kWidescreenShortcut, true, busyWidescreenText()});
        if (status == 0 || status == HotKeys::KeyNotOnLayout) m_registeredIDs.append(HotKeyIds::WindowSixteenByNine);
    }
    // Each refusal gets the most precise text available: first a key missing from the keyboard
    // layout, then a named holder, then the general message. One busy shortcut does not stop the
    // rest from being registered.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const VaneShortcut shortcut = groups[i];
        const quint32 id = ids[i];
        const qint32 status = hotKeys->registerShortcut(id, shortcut, [self, shortcut] {
            if (self) self->cycleZone(shortcut);
        });
        if (const auto why = hotKeys->keyboardLayoutText(status, shortcut))
            m_busy.append({shortcut, false, *why});
        else if (const auto reason = refusalReason(status, shortcut))
            m_busy.append({shortcut, false, heldZoneText(shortcut.label(), *reason)});
        else if (status != 0)
            m_busy.append({shortcut, false, busyZoneText(shortcut.label())});
        if (status == 0 || status == HotKeys::KeyNotOnLayout) m_registeredIDs.append(id);
    }
    emit changed();
}

// m_busy stores the text in both languages and current() is asked at each call, so the list need
// not be rebuilt to show the other one.
QList<BusyShortcut> LiveWindowManager::busyShortcuts() const {
    QList<BusyShortcut> busy;
    for (const Busy& b : m_busy) busy.append({b.shortcut, b.widescreen, b.text.current(), b.text});
    return busy;
}

// Also stands for the null check on m_services.windows: code that runs after focusedWindow() gave
// a window, or past the check in handleDrag(), uses the pointer directly.
bool LiveWindowManager::trusted() const { return m_services.windows && m_services.windows->isTrusted(); }

std::optional<ApplicationKey> LiveWindowManager::frontmostApplication() const {
    return SnapWindowReader::frontmostApplication(m_services.windows);
}

// Tries in turn the active window if it names no process, the application in front, and then any
// other application's window in the server's list. Except in the first case, a hit also becomes
// the last external application. On failure the last error says why and nothing is returned.
std::optional<WindowElement> LiveWindowManager::focusedWindow() {
    if (!m_enabled) {
        setLastError(disabledText());
        return std::nullopt;
    }
    if (!trusted()) {
        setLastError(untrustedText());
        return std::nullopt;
    }
    // A window that names no process can only be taken as it is.
    if (const std::optional<quint64> active = m_services.windows->activeWindow())
        if (const std::optional<WindowFacts> facts = m_services.windows->facts(*active);
            facts && facts->pid == 0 && usable(*facts))
            return facts->window;
    std::optional<ApplicationKey> application = frontmostApplication();
    // May leave no application at all, if none other than this one has been seen; the scan below
    // then decides.
    if (application && *application == own()) application = m_lastExternalApplication;
    if (application) {
        if (const std::optional<WindowElement> window = windowForApplication(*application, std::nullopt)) {
            m_lastExternalApplication = application;
            return window;
        }
    }
    // Passing the frame on makes windowForApplication() pick the window found here, or one in
    // practically the same place, instead of the application's active window.
    for (const WindowFacts& facts : m_services.windows->windows()) {
        if (facts.kind == WindowKind::Other || facts.minimized || facts.pid == 0 || facts.pid == m_services.ownPid)
            continue;
        if (!facts.frame || facts.frame->isEmpty()) continue;
        if (const std::optional<WindowElement> window = windowForApplication(applicationKey(facts), facts.frame)) {
            m_lastExternalApplication = applicationKey(facts);
            return window;
        }
    }
    setLastError(noWindowText());
    return std::nullopt;
}

// Returns the application's first usable window, trying the active one before the others, which
// keep the server's order. With a matching frame, only a window within 2 pixels of it will do.
// This program and a null key give nothing.
std::optional<WindowElement> LiveWindowManager::windowForApplication(ApplicationKey application,
                                                                    const std::optional<QRect>& matching) {
    WindowServer* windows = m_services.windows;
    if (!windows || application == own() || application.isNull()) return std::nullopt;
    const QList<WindowFacts> all = windows->windows();
    const std::optional<quint64> active = windows->activeWindow();
    QList<WindowFacts> candidates;
    for (const WindowFacts& facts : all)
        if (applicationKey(facts) == application && facts.kind != WindowKind::Other) {
            if (active && facts.window == *active) candidates.prepend(facts);
            else candidates.append(facts);
        }
    for (const WindowFacts& facts : candidates) {
        if (!usable(facts)) continue;
        // The frame can be read without a check because usable() has just made sure there is one.
        if (matching && !within(*facts.frame, *matching, 3)) continue;
        return facts.window;
    }
    return std::nullopt;
}

// A window has to touch at least one screen, so one parked outside them all is refused, and with
// no screens known no window is usable.
bool LiveWindowManager::usable(const WindowFacts& facts) const {
    if (facts.kind == WindowKind::Other || facts.minimized || !facts.frame || facts.frame->isEmpty()) return false;
    const QList<ScreenArea> screens = m_services.screens ? m_services.screens->areas() : QList<ScreenArea>{};
    return std::any_of(screens.begin(), screens.end(),
                       [&facts](const ScreenArea& s) { return s.frame.intersects(*facts.frame); });
}

// Picks the screen that holds the largest part of the window. A window 1000 by 800 with 600
// columns on one screen and 400 on the next scores 480000 against 320000 and goes to the first.
// Without a frame the first screen is taken.
std::optional<ScreenArea> LiveWindowManager::targetScreen(WindowElement window) const {
    const QList<ScreenArea> screens = m_services.screens ? m_services.screens->areas() : QList<ScreenArea>{};
    if (screens.isEmpty()) return std::nullopt;
    const std::optional<QRect> frame = m_services.windows ? m_services.windows->frame(window) : std::nullopt;
    if (!frame) return screens.first();
    const ScreenArea* best = &screens.first();
    // Starts below zero so that even an overlap of 0 beats it; a window outside all screens thus
    // gets the first one, and on a tie the earlier screen stays.
    qint64 bestArea = -1;
    for (const ScreenArea& screen : screens) {
        const qint64 a = area(screen.frame.intersected(*frame));
        if (a > bestArea) {
            bestArea = a;
            best = &screen;
        }
    }
    return *best;
}

// Keeps one entry per window, newest first, up to kMaxArranged. The order matters to
// neighbourOf(), which returns the first adjacent entry and so prefers the window arranged last.
void LiveWindowManager::remember(WindowElement window, const QRect& frame) {
    m_arranged.removeIf([window](const QPair<WindowElement, QRect>& entry) { return entry.first == window; });
    m_arranged.prepend({window, frame});
    while (m_arranged.size() > kMaxArranged) m_arranged.removeLast();
}

// False means the zone is invalid or not meant for a screen of this size; nothing is moved and
// done is not called. True means only that the move was handed to m_moves, whose outcome comes
// later through the callbacks.
bool LiveWindowManager::snap(WindowElement window, const WindowZone& zone, const ScreenArea& screen,
                             std::function<void(bool)> done, const std::optional<SnapDrop>& drop) {
    if (!zone.isValid() || !WindowZone::applies(zone.screenRule, screen.frame.size())) return false;
    const QRect visible = screen.visible;
    const QRect target = zone.frame(visible);
    WindowServer* windows = m_services.windows;
    // A window the manager tiled itself at the drop is where it was meant to go.
    std::function<bool()> placedByManager;
    // Set only for a drop, as a shortcut has no start frame to compare with. The lambda copies
    // zone, screen and drop, which are references here, so it does not depend on the caller's
    // objects.
    if (drop)
        placedByManager = [=] {
            const std::optional<WindowFacts> facts = windows->facts(window);
            if (!facts || !facts->frame) return false;
            // The window manager may tile against its own work area rather than the visible area
            // used here, so the zone is worked out for both. The work area is cut to this screen
            // first, since it may span several.
            QList<QRect> zoneFrames{target};
            if (const std::optional<QRect> work = windows->workArea(); work && work->intersects(screen.frame))
                zoneFrames.append(zone.frame(work->intersected(screen.frame)));
            return WindowGeometry::placedByManager(drop->start, *facts->frame, facts->maximizedVertically, zoneFrames,
                                                   zone.y == 0 && zone.height == 1);
        };
    QPointer<LiveWindowManager> self(this);
    // What a move that lands brings: its frame remembered, the companion offered.
    const auto landed = [self, window, zone, visible](const std::optional<SnapWindowMetadata>& metadata,
                                                      const QRect& asked) {
        if (!self) return;
        self->setLastError(std::nullopt);
        // The frame read back is preferred to the one asked for, because a window's size hints can
        // make the two differ. What is remembered and the free space offered then match the window
        // as it stands.
        const QRect actual = metadata && metadata->frame ? *metadata->frame : asked;
        self->remember(window, actual);
        self->requestCompanion(window, zone, visible, metadata, actual);
    };
    m_moves.toZone(window, target, drop, placedByManager, landed, std::move(done));
    return true;
}

// Offers the space left beside a window that fills the left or right half, for a second window to
// take. Either the automatic layout or the suggestion switch is enough to allow it.
void LiveWindowManager::requestCompanion(WindowElement window, const WindowZone& zone, const QRect& visible,
                                         const std::optional<SnapWindowMetadata>& metadata, const QRect& actual) {
    if (!m_autoLayout && !m_suggestSameApp) return;
    // Comparing doubles exactly works for these values, as 0, 0.5 and 1 have exact binary forms. A
    // half placed slightly off, such as a width of 0.49, gets no companion.
    if (!(zone.height == 1 && zone.width == 0.5 && zone.y == 0 && (zone.x == 0 || zone.x == 0.5))) return;
    const std::optional<WindowFacts> facts = m_services.windows->facts(window);
    SwitchableWindow source;
    // One X client without a process here is one application, never all such windows together.
    source.application = facts ? applicationKey(*facts) : ApplicationKey();
    source.id = windowEntryID(source.application, window);
    source.appName = applicationName(source.application);
    source.window = window;
    // Computed from x and width because QRect::right() lies one pixel short of the edge. On a
    // visible area 1920 wide starting at 0, a left window that ended up 1100 wide leaves a strip
    // from 1100 that is 820 wide, not the nominal 960.
    const int visibleRight = visible.x() + visible.width();
    const QRect free = zone.x == 0 ? QRect(actual.x() + actual.width(), visible.y(),
                                           std::max(0, visibleRight - (actual.x() + actual.width())), visible.height())
                                   : QRect(visible.x(), visible.y(), std::max(0, actual.x() - visible.x()), visible.height());
    // A strip narrower than 100 pixels is not offered; a left window 1850 wide in the example
    // above would leave 70.
    if (free.width() >= 100) emit companionRequested(free, source, metadata);
}

// Takes the first non-empty class name among the application's windows, since some of them may
// have none.
QString LiveWindowManager::applicationName(ApplicationKey application) const {
    if (m_services.windows)
        for (const WindowFacts& facts : m_services.windows->windows())
            if (applicationKey(facts) == application && !facts.className.isEmpty()) return facts.className;
    return ApplicationName::unnamed();
}

// Each press moves the window to the next zone that has this shortcut and suits the window's
// present screen.
void LiveWindowManager::cycleZone(const VaneShortcut& shortcut) {
    const std::optional<WindowElement> window = focusedWindow();
    if (!window) return;
    const std::optional<ScreenArea> screen = targetScreen(*window);
    if (!screen) return;
    QList<WindowZone> matching;
    for (const WindowZone& zone : std::as_const(m_zones))
        if (zone.shortcut == shortcut && WindowZone::applies(zone.screenRule, screen->frame.size()) && zone.isValid())
            matching.append(zone);
    if (matching.isEmpty()) return;
    // Counting belongs to one window: a press on another one clears the positions of all
    // shortcuts, so it starts at the first zone.
    if (m_cycleWindow != *window) {
        m_cycle.clear();
        m_cycleWindow = *window;
    }
    // With three matching zones the index runs 0, 1, 2, 0. The remainder also keeps it in range
    // when the window has reached a screen where fewer zones apply. It advances whether or not the
    // move succeeds.
    const int index = (m_cycle.value(shortcut, -1) + 1) % int(matching.size());
    m_cycle.insert(shortcut, index);
    snap(*window, matching[index], *screen);
}

// Lists shortcuts zone by zone: one shared by two zones appears twice, and those of invalid zones
// are included, unlike the groups in registerShortcuts().
QList<VaneShortcut> LiveWindowManager::zoneShortcuts() const {
    QList<VaneShortcut> shortcuts;
    for (const WindowZone& zone : m_zones)
        if (zone.shortcut) shortcuts.append(*zone.shortcut);
    return shortcuts;
}

std::optional<VaneShortcut> LiveWindowManager::sixteenByNineShortcut() const { return kWidescreenShortcut; }

// Goes to m_moves without a zone, so no companion is requested from here.
void LiveWindowManager::makeWidescreen() {
    const std::optional<WindowElement> window = focusedWindow();
    if (!window) return;
    const std::optional<ScreenArea> screen = targetScreen(*window);
    const std::optional<QRect> frame = m_services.windows->frame(*window);
    if (!screen || !frame) return;
    const QRect target = WindowGeometry::widescreenFrame(screen->visible, *frame);
    m_moves.toFrame(*window, target, MoveRefusals::Move::Widescreen);
}

// ---- Drag-to-edge snapping ----

void LiveWindowManager::updateMouseMonitoring() {
    // Stops a running watch before starting it again, so that start() is not called twice in a
    // row. m_monitoring holds what start() returned, and a failed start is therefore not stopped
    // later.
    PointerWatch* pointer = m_services.pointer;
    if (!pointer) return;
    if (m_monitoring) {
        pointer->stop();
        m_monitoring = false;
    }
    if (m_enabled) m_monitoring = pointer->start();
}

// Forgets the window, its start state and the aim. The sample times and the held-back sample are
// not touched; a press and a release clear those themselves.
void LiveWindowManager::resetDrag() {
    m_draggedWindow.reset();
    m_dragStartDesktop.reset();
    m_lastPointer.reset();
    m_dragLeftScreen = false;
    m_dragWindows.reset();
    m_dragStartFrame.reset();
    m_dragNeighbor.reset();
    clearCandidate();
}

// The preview object is kept for the next drag; only its display ends.
void LiveWindowManager::clearCandidate() {
    m_candidate.reset();
    if (m_preview && m_previewShown) m_preview->hide();
    m_previewShown = false;
}

// Comparing the start frame with itself, meaning without a change, uses adjacentFrame() purely as
// a test of whether the two windows touch.
std::optional<QPair<WindowElement, QRect>> LiveWindowManager::neighbourOf(WindowElement window,
                                                                          const QRect& start) const {
    for (const auto& entry : m_arranged)
        if (entry.first != window && WindowGeometry::adjacentFrame(start, start, entry.second)) return entry;
    return std::nullopt;
}

// A press records where the window stood, motions and modifier changes update the aim, and a
// release decides whether to snap. If snapping gets switched off halfway, the next event drops the
// whole drag.
void LiveWindowManager::handleDrag(const PointerEvent& event) {
    if (!m_enabled || !m_dragToSnap || !trusted()) {
        resetDrag();
        return;
    }
    switch (event.kind) {
    case PointerEvent::Kind::Press: {
        resetDrag();
        m_lastDragSample.reset();
        m_droppedSample.reset();
        // The screens are read once per press and used until the next one, which spares a query at
        // each motion.
        m_dragScreens = m_services.screens ? m_services.screens->areas() : QList<ScreenArea>{};
        const std::optional<quint64> window = m_services.pointer ? m_services.pointer->windowAt(event.position)
                                                                 : std::nullopt;
        // Leaves m_draggedWindow empty without ending the drag; the next sample then takes the
        // focused window instead.
        if (!window) return;
        const std::optional<WindowFacts> facts = m_services.windows->facts(*window);
        if (!facts || facts->pid == m_services.ownPid) {
            resetDrag();
            return;
        }
        m_draggedWindow = *window;
        m_dragStartFrame = facts->frame;
        m_dragStartDesktop = facts->desktop;
        m_lastPointer = event.position;
        if (!m_dragStartFrame) return;
        m_dragNeighbor = neighbourOf(*window, *m_dragStartFrame);
        return;
    }
    case PointerEvent::Kind::Release: {
        // Clears the held-back sample so that a timer still pending finds nothing to do after the
        // drag is over.
        m_lastDragSample.reset();
        m_droppedSample.reset();
        if (!m_draggedWindow) {
            resetDrag();
            return;
        }
        notePointer(event.position);
        // Saved after notePointer(), which clears the aim if the pointer was warped, and before
        // the last sample, which clears it when the window has been resized. In that second case
        // this copy is still needed.
        const std::optional<QPair<WindowZone, ScreenArea>> aimedBefore = m_candidate;
        // Sampled at the release point too, because the latest motion may have been held back and
        // the aim could be out of date.
        dragSample(event.shift, event.command, event.position);
        const WindowElement window = *m_draggedWindow;
        const std::optional<WindowFacts> facts = m_services.windows->facts(window);
        const std::optional<QRect> current = facts ? facts->frame : std::nullopt;
        // Remembered even when nothing snaps, so that a window placed by hand can serve as a
        // neighbour in a later drag.
        if (current) remember(window, *current);
        if (!m_dragStartFrame || !current || m_dragLeftScreen || facts->desktop != m_dragStartDesktop) {
            resetDrag();
            return;
        }
        const QRect start = *m_dragStartFrame;
        // Both values add up two differences. From (100, 100) to (105, 104) gives 9 and counts as
        // a move, while (104, 104) gives 8 and does not. A window of 800 by 600 tiled to 960 by
        // 1080 at the drop has a resize of 640, so the earlier aim applies.
        const int moved = std::abs(start.x() - current->x()) + std::abs(start.y() - current->y());
        const int resized = std::abs(start.width() - current->width()) + std::abs(start.height() - current->height());
        // Resized at the release: the manager tiled the window already, or it was no move.
        const std::optional<QPair<WindowZone, ScreenArea>> aimed = resized >= 5 ? aimedBefore : m_candidate;
        if (moved <= 8 || !aimed || event.shift == m_shiftBypass) {
            resetDrag();
            return;
        }
        // The start frame and whether the size was kept go along, so that the move can tell a
        // window already tiled by the window manager from one still to be placed.
        snap(window, aimed->first, aimed->second, {}, SnapDrop{start, resized < 5});
        resetDrag();
        return;
    }
    case PointerEvent::Kind::Motion:
    case PointerEvent::Kind::Modifiers: {
        if (event.kind == PointerEvent::Kind::Motion) notePointer(event.position);
        const qint64 now = m_services.now();
        // Samples run at most once per interval. An event that comes too early replaces the one
        // held back, and a single timer samples the newest: of three motions in one interval only
        // the third counts. This way the place where the pointer comes to rest is not missed.
        if (m_lastDragSample && now - *m_lastDragSample <= kDragSampleMs) {
            m_droppedSample = DragPoint{event.shift, event.command, event.position};
            if (!m_droppedSampleQueued) {
                m_droppedSampleQueued = true;
                QTimer::singleShot(kDragSampleMs, this, [this] {
                    m_droppedSampleQueued = false;
                    // Checked again because the settings or the session may have changed while the
                    // timer ran.
                    if (!m_droppedSample || !m_enabled || !m_dragToSnap || !trusted()) return;
                    const DragPoint dropped = *m_droppedSample;
                    m_droppedSample.reset();
                    m_lastDragSample = m_services.now();
                    dragSample(dropped.shift, dropped.command, dropped.position);
                });
            }
            return;
        }
        // This event is newer than the one held back, which would otherwise pull the aim back to
        // an older position.
        m_droppedSample.reset();
        m_lastDragSample = now;
        dragSample(event.shift, event.command, event.position);
        return;
    }
    }
}

void LiveWindowManager::notePointer(const QPoint& position) {
    if (m_lastPointer && !m_dragScreens.isEmpty()) {
        // The bounding rectangle of all screens, so crossing from one screen to the next is not
        // taken for a jump. On a desktop 1920 wide, going from x 1919 to x 0 between two motions
        // is.
        QRect desktop;
        for (const ScreenArea& s : std::as_const(m_dragScreens)) desktop = desktop.united(s.frame);
        const QPoint was = *m_lastPointer;
        const auto nearLeft = [&](const QPoint& p) { return p.x() <= desktop.left() + kEdgeBand; };
        const auto nearRight = [&](const QPoint& p) { return p.x() >= desktop.right() - kEdgeBand; };
        const auto nearTop = [&](const QPoint& p) { return p.y() <= desktop.top() + kEdgeBand; };
        const auto nearBottom = [&](const QPoint& p) { return p.y() >= desktop.bottom() - kEdgeBand; };
        // From one edge of the desktop to the opposite one between two motions: no hand does
        // that, a window manager warping the pointer does.
        if ((nearLeft(was) && nearRight(position)) || (nearRight(was) && nearLeft(position)) ||
            (nearTop(was) && nearBottom(position)) || (nearBottom(was) && nearTop(position))) {
            // Stays set until resetDrag(), so nothing later in this drag can aim at a zone again.
            m_dragLeftScreen = true;
            clearCandidate();
        }
    }
    m_lastPointer = position;
}

// Works out what a release here would do. A resize with the command key makes the neighbour
// follow, a move with it aims at the free space, and a move without it aims at the zone of a
// screen edge. Each way out either sets m_candidate or clears it, so no old aim is left behind.
void LiveWindowManager::dragSample(bool shift, bool command, const QPoint& point) {
    WindowServer* windows = m_services.windows;
    // No window was found at the press. The focused one is taken with its frame as of now, and
    // movement is measured from there.
    if (!m_draggedWindow) {
        const std::optional<WindowElement> focused = focusedWindow();
        if (!focused) {
            clearCandidate();
            return;
        }
        m_draggedWindow = focused;
        const std::optional<WindowFacts> facts = windows->facts(*focused);
        m_dragStartFrame = facts ? facts->frame : std::nullopt;
        m_dragStartDesktop = facts ? facts->desktop : std::nullopt;
        if (m_dragStartFrame) m_dragNeighbor = neighbourOf(*focused, *m_dragStartFrame);
    }
    const std::optional<WindowFacts> facts = windows->facts(*m_draggedWindow);
    const std::optional<QRect> current = facts ? facts->frame : std::nullopt;
    // The window manager took the window to another desktop and the pointer across the screen
    // (edge warping): where the pointer is now says nothing of where the window should go.
    if (!m_dragStartFrame || !current || m_dragLeftScreen || facts->desktop != m_dragStartDesktop) {
        clearCandidate();
        return;
    }
    const QRect start = *m_dragStartFrame;
    const int moved = std::abs(start.x() - current->x()) + std::abs(start.y() - current->y());
    const int resized = std::abs(start.width() - current->width()) + std::abs(start.height() - current->height());

    // The key turns a resize into a shared one: the window that touched this one at the start of
    // the drag is moved along. It is remembered at its target at once, without waiting for the
    // move.
    if (command && resized > 5 && m_dragNeighbor) {
        if (const std::optional<QRectF> follow =
                WindowGeometry::adjacentFrame(start, *current, m_dragNeighbor->second)) {
            // Worked out anew from the frames at the start of the drag, so rounding to whole
            // pixels does not add up from sample to sample.
            const QRect target = follow->toRect();
            const WindowElement neighbour = m_dragNeighbor->first;
            m_moves.follow(neighbour, target);
            remember(neighbour, target);
            clearCandidate();
            return;
        }
    }
    // With m_shiftBypass on, a plain drag snaps and holding Shift prevents it; with it off, only a
    // drag with Shift snaps. The release applies the same rule.
    if (!(moved > 8 && resized < 5 && shift != m_shiftBypass)) {
        clearCandidate();
        return;
    }
    // Points into m_dragScreens, which must therefore not change before the end of this method. A
    // point in a gap between screens of different sizes belongs to none.
    const ScreenArea* screen = nullptr;
    for (const ScreenArea& s : std::as_const(m_dragScreens))
        if (s.frame.contains(point)) {
            screen = &s;
            break;
        }
    if (!screen) {
        clearCandidate();
        return;
    }
    if (command) {
        const QRect v = screen->visible;
        QList<QRectF> occupied;
        for (const QRect& frame : visibleFrames(*current))
            if (frame.intersects(v)) occupied.append(frame);
        const std::optional<QRectF> free = WindowGeometry::remainingSpace(v, occupied, point);
        if (!free) {
            clearCandidate();
            return;
        }
        // Turns the free rectangle into fractions, so snap() can treat it like any other zone.
        // With a visible area 1920 wide starting at 0, a gap from 1200 that is 720 wide becomes x
        // 0.625 and width 0.375.
        const WindowZone zone = builtInZone(locDirect(QString::fromUtf8("Pozostałe miejsce"), "Remaining space"),
                                            (free->x() - v.x()) / v.width(), (free->y() - v.y()) / v.height(),
                                            free->width() / v.width(), free->height() / v.height());
        m_candidate = qMakePair(zone, *screen);
        showPreview(zone, *screen);
        return;
    }
    const QRect f = screen->frame;
    const QRect w = screen->visible;
    if (!f.adjusted(-1, -1, 1, 1).contains(point)) {
        clearCandidate();
        return;
    }
    // No fractions means the pointer is not at a place that stands for a zone, and an earlier
    // preview has to go.
    const std::optional<std::array<double, 4>> fractions = WindowGeometry::edgeZone(point, f, w, kEdgeBand);
    if (!fractions) {
        clearCandidate();
        return;
    }
    const auto [x, y, width, height] = *fractions;
    const WindowZone builtIn = builtInZone(locDirect(QString::fromUtf8("Układ"), "Layout"), x, y, width, height);
    // The user's zones and the screen size have a say here; the zone that comes back, not the
    // built-in one, is both shown and snapped to.
    const WindowZone zone = WindowZone::snappingZone(builtIn, m_zones, f.size());
    m_candidate = qMakePair(zone, *screen);
    showPreview(zone, *screen);
}

// The preview is made at first use and then kept. Without one, dragging still snaps, because the
// caller has already set m_candidate.
void LiveWindowManager::showPreview(const WindowZone& zone, const ScreenArea& screen) {
    if (!m_preview) {
        if (!m_services.makePreview) return;
        m_preview = m_services.makePreview();
        if (!m_preview) return;
    }
    // Uses the same calculation as the target in snap(), so the preview shows the frame the window
    // will be asked to take.
    m_preview->showAt(zone.frame(screen.visible));
    m_previewShown = true;
}

// Collects the frames that count as occupied when looking for free space, leaving out the dragged
// window, whose frame is e.
QList<QRect> LiveWindowManager::visibleFrames(const QRect& e) const {
    QList<QRect> result;
    const QList<ScreenArea> screens = m_dragScreens.isEmpty() && m_services.screens ? m_services.screens->areas()
                                                                                    : m_dragScreens;
    if (screens.isEmpty()) return result;
    // During a drag the window list is read once and reused until resetDrag(), as asking for all
    // windows at each sample would be costly. Without a dragged window it is read anew and not
    // kept.
    if (!m_draggedWindow || !m_dragWindows) m_dragWindows = m_services.windows->windows();
    const QList<WindowFacts> all = *m_dragWindows;
    if (!m_draggedWindow) m_dragWindows.reset();
    for (const WindowFacts& facts : all) {
        if (facts.kind == WindowKind::Other || facts.minimized || facts.pid == m_services.ownPid || !facts.frame)
            continue;
        // The list may be older than the dragged window's position: leave it out by identity too.
        if (m_draggedWindow && facts.window == *m_draggedWindow) continue;
        const QRect b = *facts.frame;
        // Leaves out a window in nearly the same place and of nearly the same width as the dragged
        // one: differences of 3, 3 and 2 add up to 8 and are skipped, 9 is not. The height plays
        // no part.
        if (std::abs(b.x() - e.x()) + std::abs(b.y() - e.y()) + std::abs(b.width() - e.width()) <= 8) continue;
        const ScreenArea* best = &screens.first();
        // The screen is chosen by the width of the overlap, unlike in targetScreen(), which
        // compares areas.
        int bestWidth = 0;
        for (const ScreenArea& s : screens) {
            const QRect overlap = s.visible.intersected(b);
            const int width = overlap.isEmpty() ? 0 : overlap.width();
            if (width > bestWidth) {
                bestWidth = width;
                best = &s;
            }
        }
        // A window that nearly fills its screen would leave no free space to find. On a visible
        // area of 1920 by 1040 the limit is 1876992 pixels: a window 1920 by 980 is ignored, one
        // 1920 by 970 still counts.
        if (double(area(b)) >= 0.94 * double(area(best->visible))) continue;
        result.append(b);
        // Limits what remainingSpace() has to work through; the first eight in the server's order
        // are kept.
        if (result.size() == 8) break;
    }
    return result;
}
