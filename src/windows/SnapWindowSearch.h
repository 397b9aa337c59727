#pragma once

#include "platform/OnScreenWindows.h"
#include "platform/WindowServer.h"
#include "windows/SwitchableWindow.h"
#include "windows/WindowMoveEnd.h"

#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

// One state of a search for windows to put beside a snapped one.
struct SnapWindowBatch {
    QList<SwitchableWindow> items;  // in the application's window order
    int estimatedCount = 0;         // the application's windows less the original, at least 1
    bool alreadyPaired = false;     // a window of the application already fills the destination

    bool operator==(const SnapWindowBatch&) const = default;
};

// The outcome of moving a chosen window into the free half.
struct SnapPlacementResult {
    enum class Kind { placed, failed, stale, cancelled };
    Kind kind = Kind::cancelled;
    QRect frame;      // placed: the frame read back after the move
    QString message;  // failed: what to tell the user
    // failed: the window manager's answer to the move (Done when the window moved elsewhere or was
    // never asked)
    WindowServer::Status status = WindowServer::Status::Done;

    bool operator==(const SnapPlacementResult&) const = default;
};

namespace SnapCompanionGeometry {
// Origins and sizes each differ by at most `tolerance` (inclusive).
bool matches(const QRect& a, const QRect& b, int tolerance);
}  // namespace SnapCompanionGeometry

namespace SnapWindowReader {

inline constexpr int kPairedTolerance = 24;
inline constexpr int kPlacementTolerance = 14;
inline constexpr qint64 kPublishIntervalMs = 60;

struct SearchServices {
    WindowServer* windows = nullptr;
    const OnScreenWindows* onScreen = nullptr;  // none: nothing counts as already there
    std::function<qint64()> now;                // milliseconds of a monotonic clock
    std::function<bool()> cancelled;            // the task running the search was cancelled
};

// The other usable windows of the original's application. Blocks on the X server: run it off
// the main thread. `publish` gets progress on the calling thread: the first candidate at once,
// later ones at most every 60 ms; the returned batch is the finished state.
SnapWindowBatch scan(const SearchServices& services, const SwitchableWindow& original, const QRect& destination,
                     const std::function<void(const SnapWindowBatch&)>& publish);

// Moves the candidate into the destination through `move` (at the largest frame its own size
// hints allow there) while the original still fills `expected`; a candidate the manager moved
// elsewhere is put back where it was. Blocks.
SnapPlacementResult place(const SearchServices& services, const WindowMove& move, const SwitchableWindow& candidate,
                          const SwitchableWindow& original, const QRect& expected, const QRect& destination);

// The application of the active window (its `applicationKey`: one X client without a process of
// this host is one application); none when no window is active.
std::optional<ApplicationKey> frontmostApplication(const WindowServer* windows);

QString unavailableText();
QString tooSmallText();

}  // namespace SnapWindowReader
