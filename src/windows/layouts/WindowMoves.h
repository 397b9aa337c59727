#pragma once

#include "core/LocalizedText.h"
#include "platform/WindowServer.h"
#include "windows/SnapWindowMetadata.h"
#include "windows/SwitchableWindow.h"
#include "windows/layouts/MoveRefusals.h"
#include "windows/layouts/WindowManager.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A drag's release: the frame at the press, and whether to move the window when the window
// manager has not put it in the zone itself (edge tiling; a drop it tiled sends nothing).
struct SnapDrop {
    QRect start;
    bool send = true;
};

// The layouts' moves of other applications' windows. Each waits for the window manager's answer,
// so it runs in the background; the moves of one window run one at a time in the order asked (two
// quick presses land as pressed), another window's never wait for them. A refused move that lands
// later replaces its refusal; a move the manager had not answered shows so until its late answer.
// Main thread.
class WindowMoves : public QObject {
    Q_OBJECT
public:
    using Work = std::function<std::function<void()>()>;
    struct Hooks {
        WindowServer* windows = nullptr;
        // Runs `work` off the main thread, then the function it returns on the main thread.
        std::function<void(Work work)> background;
        // The manager's lastError.
        std::function<void(const std::optional<LocalizedText>&)> showError;
        std::function<void(WindowElement, const QRect&)> remember;
    };
    // What a zone move that lands brings: the window's facts read after it (none when unread) and
    // the frame it was asked for.
    using Landed = std::function<void(const std::optional<SnapWindowMetadata>& facts, const QRect& target)>;

    explicit WindowMoves(Hooks hooks, QObject* parent = nullptr);

    // Follows the window server's late answers.
    void start();
    // Into the zone (a visible frame), at the largest frame the window's own size hints allow there,
    // centred. A drop first waits for the manager to handle the release; `placedByManager` says
    // whether the manager tiled the window into the zone itself. `done` hears whether it landed.
    void toZone(WindowElement window, const QRect& zone, const std::optional<SnapDrop>& drop,
                std::function<bool()> placedByManager, Landed landed, std::function<void(bool)> done);
    // To this frame exactly (16:9): remembered once it lands.
    void toFrame(WindowElement window, const QRect& target, MoveRefusals::Move kind);
    // Any other move of another application's window (the companion's, the hub's): WindowManager::moveWindow.
    void moveWindow(WindowElement window, std::function<std::function<void()>(const WindowManager::Move& move)> work,
                    bool report);
    // Asks for the largest frame the window's own size hints allow in `zone`, centred, and waits for
    // the manager's answer; nothing is sent when none fits. A move that lands reads back where the
    // window is. Blocks: off the main thread only.
    static WindowMoveEnd fitAndMove(WindowServer* windows, WindowElement window, const QRect& zone);
    // A neighbour following a resize, into the frame as its hints allow: the samples coming while
    // that neighbour's move waits only update its target.
    void follow(WindowElement neighbour, const QRect& target);
    // Quit: drops the moves waiting; a move under way asks for nothing more and its answer is dropped.
    void cancel();
    // lastError now says something else than a move not answered yet.
    void errorReplaced() { m_unansweredShown.reset(); }

private:
    void run(WindowElement window, Work work);
    void startNext(WindowElement window);
    // The failure of a move that did not land, in lastError.
    void refuse(WindowElement window, WindowServer::Status status, MoveRefusals::Move move);
    // A move reported refused that the window manager carried out after all.
    void takeLateMove(quint64 window, const QRect& frame);
    // The window manager's late answer to a move that showed it had not moved the window yet.
    void takeLateRefusal(quint64 window, const QRect& frame);

    Hooks m_hooks;
    QHash<WindowElement, QList<Work>> m_waiting;  // per window, waiting for the one under way
    QSet<WindowElement> m_moving;
    // The last move of each window that was refused, and what its landing late brings.
    struct RefusedMove {
        QRect target;
        std::function<void()> landed;
    };
    QHash<WindowElement, RefusedMove> m_refused;
    // The window whose move lastError says is not answered yet, and what kind of move it was.
    std::optional<QPair<WindowElement, MoveRefusals::Move>> m_unansweredShown;
    // Each neighbour's frame a resize with Super asks for, read by its move when it starts.
    struct Follow {
        QMutex mutex;
        QRect target;
        bool waiting = false;
    };
    QHash<WindowElement, std::shared_ptr<Follow>> m_follows;
    // Set at quit; the work on the pool looks at it, and holds it, rather than this object.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};
