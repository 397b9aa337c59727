/*
 * Finds windows that could fill the free half beside a snapped one, and moves the chosen one
 * there. scan() lists the candidates and publishes progress as it goes; place() later reads both
 * windows again, since either may have changed or closed since the scan, then moves the candidate
 * and checks where it ended up. Both poll the same cancellation callback and go through the same
 * usability test and frame comparison. No state is kept between the calls.
 */
#include "windows/SnapWindowSearch.h"

#include "core/Localization.h"
#include "windows/SnapWindowReader.h"

#include <algorithm>
#include <cstdlib>

namespace SnapCompanionGeometry {
bool matches(const QRect& a, const QRect& b, int tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}
}  // namespace SnapCompanionGeometry

namespace SnapWindowReader {

namespace {

// Without a callback the search simply cannot be cancelled.
bool cancelled(const SearchServices& services) { return services.cancelled && services.cancelled(); }

std::optional<SnapWindowMetadata> metadataOf(const SearchServices& services, WindowElement window) {
    const std::optional<WindowFacts> facts = services.windows->facts(window);
    if (!facts) return std::nullopt;
    return decode(*facts);
}

// A true result also guarantees that the metadata and its frame are present; callers dereference
// both without checking again.
bool usable(const std::optional<SnapWindowMetadata>& m) {
    return m && m->standard && !m->minimized && !m->fullscreen && m->frame;
}

}  // namespace

std::optional<ApplicationKey> frontmostApplication(const WindowServer* windows) {
    if (!windows) return std::nullopt;
    const std::optional<quint64> active = windows->activeWindow();
    if (!active) return std::nullopt;
    const std::optional<WindowFacts> facts = windows->facts(*active);
    if (!facts) return std::nullopt;
    return applicationKey(*facts);
}

QString unavailableText() {
    return locDirect(QStringLiteral("To okno jest już niedostępne. Wybierz inne."),
                     QStringLiteral("This window is no longer available. Choose another."));
}

QString tooSmallText() {
    return locDirect(
        QStringLiteral("Nie udało się dopasować okna. Jego minimalny rozmiar może być większy od wolnej połowy."),
        QStringLiteral("Failed to snap window. Its minimum size may exceed the available half."));
}

// Runs two passes for a window already filling the destination: first what is on screen, then the
// window list, which also yields the candidates. An empty batch comes back when the original has
// no window, the window server is absent or untrusted, or the task is already cancelled.
SnapWindowBatch scan(const SearchServices& services, const SwitchableWindow& original, const QRect& destination,
                     const std::function<void(const SnapWindowBatch&)>& publish) {
    if (!original.window || !services.windows || !services.windows->isTrusted() || cancelled(services)) return {};

    // What the user sees decides whether the free half is taken already.
    if (services.onScreen) {
        for (const OnScreenWindow& shown : services.onScreen->onScreenWindows()) {
            if (shown.application != original.application || !shown.normalLayer) continue;
            // A window that reports no alpha counts as visible; a fully transparent one is passed
            // over.
            if (shown.alpha && *shown.alpha <= 0) continue;
            if (SnapCompanionGeometry::matches(shown.frame, destination, kPairedTolerance))
                return SnapWindowBatch{{}, 0, true};
        }
    }

    QList<WindowFacts> windows;
    for (const WindowFacts& facts : services.windows->windows())
        if (applicationKey(facts) == original.application && facts.kind != WindowKind::Other) windows.append(facts);

    SnapWindowBatch batch;
    // An estimate, as the list still holds windows that usable() will drop, such as dialogs or
    // minimized ones. Four windows give 3; the original alone gives 1, not 0.
    batch.estimatedCount = std::max<int>(1, int(windows.size()) - 1);
    std::optional<qint64> lastPublished;  // none: the distant past
    for (const WindowFacts& facts : std::as_const(windows)) {
        // A cancelled scan returns what it has collected so far, so the caller cannot tell it from
        // a finished one by the batch alone.
        if (cancelled(services)) return batch;
        if (facts.window == *original.window) continue;
        const SnapWindowMetadata metadata = decode(facts);
        if (!usable(metadata)) continue;
        // Candidates collected before this point are dropped: once the half is taken, there is
        // nothing left to offer.
        if (SnapCompanionGeometry::matches(*metadata.frame, destination, kPairedTolerance))
            return SnapWindowBatch{{}, batch.estimatedCount, true};
        SwitchableWindow item;
        item.id = windowEntryID(original.application, facts.window);
        item.application = original.application;
        item.appName = original.appName;
        item.desktopId = original.desktopId;
        item.title = metadata.title.isEmpty() ? original.appName : metadata.title;
        item.window = facts.window;
        batch.items.append(item);
        const qint64 now = services.now ? services.now() : 0;
        // With the first item published at 1000 ms, one found at 1040 waits and one at 1060 goes
        // out with all items so far. Without a clock, now stays 0 and just the first item is
        // published. Items held back at the end reach the caller through the return value.
        if (batch.items.size() == 1 || !lastPublished || now - *lastPublished >= kPublishIntervalMs) {
            if (publish) publish(batch);
            lastPublished = now;
        }
    }
    return batch;
}

// The order matters: the original is checked before the candidate, so a layout that has changed is
// reported as stale even if the candidate is gone too, and nothing moves until both checks pass.
SnapPlacementResult place(const SearchServices& services, const WindowMove& move, const SwitchableWindow& candidate,
                          const SwitchableWindow& original, const QRect& expected, const QRect& destination) {
    using Kind = SnapPlacementResult::Kind;
    if (cancelled(services)) return {Kind::cancelled, {}, {}};
    if (!services.windows || !original.window) return {Kind::stale, {}, {}};
    const std::optional<SnapWindowMetadata> source = metadataOf(services, *original.window);
    // The original may have drifted up to 14 pixels in position or size; at 15 it no longer counts
    // as snapped there.
    if (!usable(source) || !SnapCompanionGeometry::matches(*source->frame, expected, kPlacementTolerance))
        return {Kind::stale, {}, {}};
    const std::optional<SnapWindowMetadata> before =
        candidate.window ? metadataOf(services, *candidate.window) : std::nullopt;
    if (!usable(before)) return {Kind::failed, {}, unavailableText()};
    if (cancelled(services)) return {Kind::cancelled, {}, {}};

    // Has to be taken before the move, as it is both the frame to restore and the reference for
    // telling whether the window moved at all.
    const QRect previous = *before->frame;
    const WindowElement window = *candidate.window;
    const WindowMoveEnd end = move(destination);
    const std::optional<SnapWindowMetadata> after = metadataOf(services, window);
    // The frame asked for is the destination fitted to the window's own size hints.
    const bool fits =
        after && after->frame && SnapCompanionGeometry::matches(*after->frame, end.target, kPlacementTolerance);
    // Cancelled while the move was under way: a window that reached its target is sent back, one
    // that ended anywhere else is left alone.
    if (cancelled(services)) {
        if (fits) move(previous);
        return {Kind::cancelled, {}, {}};
    }
    // Both must agree: the frame read back is near the target, and the move itself reports that it
    // landed.
    if (fits && end.landed()) return {Kind::placed, *after->frame, {}};
    // Nothing was sent beyond the window's limits, a move not answered yet may still land, and a
    // window changing its own size went there itself.
    const bool movedElsewhere = after && after->frame && *after->frame != previous;
    if (!end.beyondLimits && end.status != WindowServer::Status::Unanswered &&
        end.status != WindowServer::Status::Resizing && movedElsewhere)
        move(previous);
    // A target beyond the window's limits is reported as Refused, whatever status the move gave.
    return {Kind::failed, {}, tooSmallText(), end.beyondLimits ? WindowServer::Status::Refused : end.status};
}

}  // namespace SnapWindowReader
