/*
 * Dims screens with black overlay windows or, when the desktop does not blend those, by scaling
 * the screen's gamma ramp. Master and per-display changes all end in setDimLevel(level,
 * displayId), which picks the method and records the level in m_levels. updateSummary() then
 * derives the active flag and the master level back from m_levels, so m_dimLevel is a result as
 * much as an input. m_overlays, m_shown and m_ramped track which screens have an overlay, a
 * visible one or a darkened ramp, and must change together with the calls that cause those states.
 */
#include "system/dimming/OverlayDisplayDimmer.h"

#include "platform/Defaults.h"
#include "platform/DisplayScreens.h"
#include "platform/GammaRamps.h"
#include "platform/WindowServer.h"
#include "system/dimming/DimOverlays.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The stored selection: every element must be an integer, else nothing is kept. Ids that do
// not fit a display id are dropped on their own; they cannot name a screen.
QSet<quint32> readEnabledIds(const std::optional<QJsonValue>& stored) {
    QSet<quint32> ids;
    if (!stored || !stored->isArray()) return ids;
    for (const QJsonValue& element : stored->toArray()) {
        if (!element.isDouble()) return {};
        const double number = element.toDouble();
        // So [1, 2.5] yields nothing at all, while [1, -3] yields just 1.
        if (std::floor(number) != number) return {};
        if (number < 0 || number > std::numeric_limits<quint32>::max()) continue;
        ids.insert(static_cast<quint32>(number));
    }
    return ids;
}
}  // namespace

OverlayDisplayDimmer::OverlayDisplayDimmer(Defaults* defaults, DisplayScreens* screens,
                                           std::unique_ptr<DimOverlays> overlays, QObject* parent)
    : DisplayDimmer(parent), m_defaults(defaults), m_screens(screens), m_overlayWindows(std::move(overlays)) {
    // The mode and the selection are read before the first refreshDisplays(), whose summary
    // depends on them. An unknown stored mode becomes externalOnly.
    if (m_defaults) {
        if (const auto raw = m_defaults->string(kTargetModeKey))
            m_targetMode = DimmingTargetModes::fromRawValue(*raw).value_or(DimmingTargetMode::externalOnly);
        m_customEnabled = readEnabledIds(m_defaults->value(kEnabledIdsKey));
    }
    refreshDisplays();
    // A later turn of the event loop, never inside the notification.
    if (m_screens) {
        connect(m_screens, &DisplayScreens::screensChanged, this, &OverlayDisplayDimmer::refreshDisplays,
                Qt::QueuedConnection);
        connect(m_screens, &DisplayScreens::overlaysBlendChanged, this, &OverlayDisplayDimmer::compositorChanged,
                Qt::QueuedConnection);
    }
}

void OverlayDisplayDimmer::compositorChanged() {
    // Each level goes again the way that dims now: overlays with a compositor, the ramp without
    // (an overlay left up then is drawn opaque, a black screen).
    const QHash<quint32, double> levels = m_levels;
    // Walks a copy, because setDimLevel() writes to m_levels during the loop.
    for (auto it = levels.constBegin(); it != levels.constEnd(); ++it)
        if (it.value() > kVisibleLevel) setDimLevel(it.value(), it.key());
    updateSummary();
}

OverlayDisplayDimmer::~OverlayDisplayDimmer() {
    // A gamma ramp belongs to the screen, not to a window of this program, so it could stay dark
    // after exit if it were not put back.
    restoreAllRamps();
    for (quint32 id : std::as_const(m_overlays)) m_overlayWindows->destroy(id);
}

// Asks m_screens directly: m_displays holds no frame and may lag behind, as it is refreshed in a
// later turn of the event loop.
std::optional<ScreenOutput> OverlayDisplayDimmer::screenFor(quint32 displayId) const {
    if (!m_screens) return std::nullopt;
    for (const ScreenOutput& screen : m_screens->screens())
        if (screen.id == displayId) return screen;
    return std::nullopt;
}

std::optional<double> OverlayDisplayDimmer::clamped(double level) {
    // Tested first because std::clamp hands a NaN straight back. Infinity is refused as well,
    // while a finite 0.9 becomes 0.7.
    if (!std::isfinite(level)) return std::nullopt;
    return std::clamp(level, 0.0, maxDimLevel);
}

void OverlayDisplayDimmer::refreshDisplays() {
    const QList<ScreenOutput> screens = m_screens ? m_screens->screens() : QList<ScreenOutput>();
    QList<DimmableDisplay> displays;
    QSet<quint32> connected;
    for (const ScreenOutput& screen : screens) {
        displays << DimmableDisplay{screen.id, screen.name, screen.isBuiltIn};
        connected.insert(screen.id);
    }
    m_displays = displays;
    // A display that went away loses its overlay and its level.
    const QSet<quint32> withOverlay = m_overlays;
    // Walks a copy, since the loop removes ids from m_overlays.
    for (quint32 id : withOverlay) {
        if (connected.contains(id)) continue;
        m_overlays.remove(id);
        m_shown.remove(id);
        m_overlayWindows->destroy(id);
        m_levels.remove(id);
    }
    const QSet<quint32> ramped = m_ramped;
    // A screen can be in both sets, because its hidden overlay is kept when the ramp takes over,
    // so each set is cleaned on its own.
    for (quint32 id : ramped) {
        if (connected.contains(id)) continue;
        restoreRamp(id);
        m_levels.remove(id);
    }
    for (const ScreenOutput& screen : screens)
        if (m_overlays.contains(screen.id)) m_overlayWindows->setFrame(screen.id, screen.frame);
    updateSummary();
}

void OverlayDisplayDimmer::setDimLevel(double level) {
    const std::optional<double> value = clamped(level);
    if (!value) return;
    m_dimLevel = *value;
    // The loop uses the local value, not m_dimLevel, because each per-display call recomputes
    // m_dimLevel. With two targeted screens at 0 and a new level of 0.6, it reads 0.3 after the
    // first screen and 0.6 after the second, and changed() is emitted at each step.
    const QSet<quint32> targeted = targetedDisplayIds();
    for (const DimmableDisplay& display : std::as_const(m_displays))
        setDimLevel(targeted.contains(display.id) ? *value : 0.0, display.id);
    updateSummary();
}

void OverlayDisplayDimmer::setDimLevel(double level, quint32 displayId) {
    const std::optional<double> value = clamped(level);
    if (!value) return;
    const std::optional<ScreenOutput> screen = screenFor(displayId);
    if (!screen) return;
    // m_screens cannot be null here, since screenFor() found a screen in it.
    if (!m_screens->overlaysBlend()) {
        // Without a compositor the overlay would black the screen out: darken its ramp instead,
        // or dim nothing where it has none.
        hideOverlay(displayId);
        if (*value > kVisibleLevel) {
            // The factor is the light that remains: level 0.3 passes 0.7. As levels stop at 0.7,
            // it stays at about 0.3 or more.
            if (!m_ramps || !m_ramps->scale(displayId, 1.0 - *value)) return;
            m_ramped.insert(displayId);
        } else {
            restoreRamp(displayId);
        }
        m_levels.insert(displayId, *value);
        updateSummary();
        return;
    }
    // The ramp goes back before an overlay shows; otherwise a screen dimmed before the compositor
    // started would be darkened twice.
    restoreRamp(displayId);
    m_levels.insert(displayId, *value);
    if (*value > kVisibleLevel) {
        // Created at the first visible level, then kept through hiding and reused until the screen
        // goes away or cleanup() runs.
        if (!m_overlays.contains(displayId)) {
            m_overlayWindows->create(displayId, screen->frame);
            m_overlays.insert(displayId);
        }
        m_overlayWindows->show(displayId, *value);
        m_shown.insert(displayId);
        // The restacking watch starts with the first overlay shown.
        if (m_stacking && !m_stackingWatched) m_stackingWatched = m_stacking->isAvailable();
    } else {
        hideOverlay(displayId);
    }
    updateSummary();
}

void OverlayDisplayDimmer::setStackingSource(WindowServer* windows) {
    // Without this, setting the same source twice would connect it twice. The watched flag is
    // reset so that the new source is asked for its availability again.
    if (m_stacking) disconnect(m_stacking, nullptr, this, nullptr);
    m_stacking = windows;
    m_stackingWatched = false;
    if (m_stacking) connect(m_stacking, &WindowServer::stackingChanged, this, &OverlayDisplayDimmer::raiseShown);
}

// A zero window names none in particular, so the shown overlays are raised. Hidden ones are left
// alone.
void OverlayDisplayDimmer::raiseShown(quint64 restackedWindow) {
    // Raising an overlay restacks it: answering that would never end.
    if (restackedWindow && m_overlayWindows->owns(restackedWindow)) return;
    for (quint32 id : std::as_const(m_shown)) m_overlayWindows->raise(id);
}

void OverlayDisplayDimmer::hideOverlay(quint32 displayId) {
    if (!m_overlays.contains(displayId)) return;
    m_overlayWindows->hide(displayId);
    m_shown.remove(displayId);
}

void OverlayDisplayDimmer::restoreRamp(quint32 displayId) {
    // remove() tells whether this class had darkened the ramp, so other ramps stay untouched and a
    // second call does nothing.
    if (m_ramped.remove(displayId) && m_ramps) m_ramps->restore(displayId);
}

void OverlayDisplayDimmer::restoreAllRamps() {
    const QSet<quint32> ramped = m_ramped;
    for (quint32 id : ramped) restoreRamp(id);
}

// A single visibly dimmed screen, targeted or not, counts as active, so the toggle then sets every
// known screen to 0.
void OverlayDisplayDimmer::toggleDimming(double preset) { setDimLevel(m_isDimmingActive ? 0.0 : preset); }

void OverlayDisplayDimmer::setTargetMode(DimmingTargetMode mode) {
    m_targetMode = mode;
    if (m_defaults) m_defaults->setString(kTargetModeKey, DimmingTargetModes::rawValue(mode));
    applyDimmingToTargets();
}

void OverlayDisplayDimmer::setCustomEnabledDisplayIds(const QSet<quint32>& ids) {
    m_customEnabled = ids;
    if (m_defaults) {
        QJsonArray stored;
        for (quint32 id : ids) stored.append(static_cast<qint64>(id));
        m_defaults->setValue(kEnabledIdsKey, stored);
    }
    // Outside custom mode the selection affects no level, so listeners are only notified; the
    // other branch emits changed() through updateSummary().
    if (m_targetMode == DimmingTargetMode::custom) applyDimmingToTargets();
    else emit changed();
}

void OverlayDisplayDimmer::setDisplayEnabled(quint32 id, bool enabled) {
    QSet<quint32> ids = m_customEnabled;
    if (enabled) ids.insert(id);
    else ids.remove(id);
    setCustomEnabledDisplayIds(ids);
}

// An unknown id counts as enabled in mode all, but not in externalOnly.
bool OverlayDisplayDimmer::isDisplayEnabled(quint32 id) const {
    switch (m_targetMode) {
    case DimmingTargetMode::all: return true;
    case DimmingTargetMode::custom: return m_customEnabled.contains(id);
    case DimmingTargetMode::externalOnly:
        for (const DimmableDisplay& display : m_displays)
            if (display.id == id) return !display.isBuiltIn;
        return false;
    }
    return false;
}

QList<DimmableDisplay> OverlayDisplayDimmer::externalDisplays() const {
    QList<DimmableDisplay> external;
    for (const DimmableDisplay& display : m_displays)
        if (!display.isBuiltIn) external << display;
    return external;
}

std::optional<DimmableDisplay> OverlayDisplayDimmer::builtInDisplay() const {
    for (const DimmableDisplay& display : m_displays)
        if (display.isBuiltIn) return display;
    return std::nullopt;
}

bool OverlayDisplayDimmer::hasExternalDisplay() const {
    // A second screen counts as external even if every screen is marked built in.
    return !externalDisplays().isEmpty() || m_displays.size() > 1;
}

bool OverlayDisplayDimmer::allowsBuiltInDimming() const {
    switch (m_targetMode) {
    case DimmingTargetMode::all: return true;
    case DimmingTargetMode::externalOnly: return false;
    case DimmingTargetMode::custom: {
        const std::optional<DimmableDisplay> builtIn = builtInDisplay();
        return builtIn && m_customEnabled.contains(builtIn->id);
    }
    }
    return false;
}

QSet<quint32> OverlayDisplayDimmer::targetedDisplayIds() const {
    QSet<quint32> ids;
    switch (m_targetMode) {
    case DimmingTargetMode::externalOnly:
        for (const DimmableDisplay& display : externalDisplays()) ids.insert(display.id);
        break;
    case DimmingTargetMode::all:
        for (const DimmableDisplay& display : m_displays) ids.insert(display.id);
        break;
    // May include screens that are not connected; callers match the ids against m_displays or
    // m_levels.
    case DimmingTargetMode::custom: ids = m_customEnabled; break;
    }
    return ids;
}

void OverlayDisplayDimmer::applyDimmingToTargets() {
    const QSet<quint32> targeted = targetedDisplayIds();
    // Copied because setDimLevel() recomputes m_dimLevel. Say A is at 0.6 and B, at 0, has just
    // been selected: setting A again makes the average 0.3, and B would get that instead of 0.6.
    const double master = m_dimLevel;
    for (const DimmableDisplay& display : std::as_const(m_displays)) {
        // With no visible master level, targeted screens keep the levels they have; the others
        // still go to 0.
        if (!targeted.contains(display.id)) setDimLevel(0.0, display.id);
        else if (master > kVisibleLevel) setDimLevel(master, display.id);
    }
    updateSummary();
}

void OverlayDisplayDimmer::cleanup() {
    for (quint32 id : std::as_const(m_overlays)) m_overlayWindows->destroy(id);
    m_overlays.clear();
    m_shown.clear();
    restoreAllRamps();
    // Must come before updateSummary(), which would otherwise compute the master level from the
    // old entries again.
    m_levels.clear();
    m_dimLevel = 0;
    updateSummary();
}

// The active flag looks at every recorded level, but the master is the average over targeted
// screens that have one: 0.6 and 0.2 give 0.4. Targeted screens without a record are skipped, not
// counted as 0.
void OverlayDisplayDimmer::updateSummary() {
    m_isDimmingActive = false;
    for (double level : std::as_const(m_levels))
        if (level > kVisibleLevel) m_isDimmingActive = true;
    double sum = 0;
    int count = 0;
    for (quint32 id : targetedDisplayIds()) {
        const auto it = m_levels.constFind(id);
        if (it == m_levels.constEnd()) continue;
        sum += *it;
        ++count;
    }
    // No targeted screen has a level, as when the built-in screen alone is dimmed under
    // externalOnly; the average is then taken over all known screens.
    if (count == 0) {
        for (const DimmableDisplay& display : std::as_const(m_displays)) {
            const auto it = m_levels.constFind(display.id);
            if (it == m_levels.constEnd()) continue;
            sum += *it;
            ++count;
        }
    }
    m_dimLevel = count > 0 ? sum / count : 0.0;
    emit changed();
}
