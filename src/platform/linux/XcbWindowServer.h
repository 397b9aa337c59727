#pragma once

#include <QHash>
#include "platform/OnScreenWindows.h"
#include "platform/WindowServer.h"
#include "platform/linux/XcbFrameMover.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QRect>
#include <QSet>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QSocketNotifier;

// WindowServer on X11 through the extended window-manager hints. Reads go over one connection,
// activation over a second one of its own (so a slow focus request never holds up a listing),
// moves over XcbFrameMovers' (one per window being moved, so a move never waits for another
// window's answer), and one on the main thread watches _NET_ACTIVE_WINDOW and
// refused moves landing late. The connections open on first use; activeWindowChanged() flows
// once the event loop has run after that.
class XcbWindowServer : public WindowServer, public OnScreenWindows {
    Q_OBJECT
public:
    explicit XcbWindowServer(QObject* parent = nullptr);
    ~XcbWindowServer() override;

    bool isAvailable() const override;
    bool isTrusted() const override;
    QList<WindowFacts> windows() const override;
    std::optional<WindowFacts> facts(quint64 window) const override;
    std::optional<quint64> activeWindow() const override;
    std::optional<QRect> frame(quint64 window) const override;
    std::optional<WindowSizeHints> sizeHints(quint64 window) const override;
    Status setFrame(quint64 window, const QRect& frame) override;
    Status activate(quint64 window) override;
    Status requestClose(quint64 window) override;
    std::optional<WindowIconImage> windowIcon(quint64 window, int preferredSize) const override;
    void awaitManager() override;
    std::optional<QRect> workArea() const override;

    // The facts of these windows, in this order, in one round trip; windows that no longer
    // exist are left out.
    QList<WindowFacts> factsOf(const QList<quint64>& windows) const;
    // The managed client windows front to back, without their facts.
    QList<quint64> stackingOrder() const;
    QList<OnScreenWindow> onScreenWindows() const override;
    // How long a move waits for a window manager that never says it has handled the request
    // (one stopped or loaded may answer late by seconds); the last resort, as every manager
    // tried answers within milliseconds.
    void setMoveAnswerLimit(int ms) { m_moveAnswerLimitMs = ms; }
    // What decided the last move: its frame was the target before anything was asked, it was
    // reached, the window manager had handled the request and kept another frame, or the limit.
    using MoveAnswer = XcbFrameMover::Answer;
    MoveAnswer lastMoveAnswer() const { return m_lastMoveAnswer; }
    // How long a refused move is watched for landing late (moveLanded()).
    static constexpr int kLateMoveWatchMs = 10000;
    // How long an activation waits for the window manager to make the window active.
    static constexpr int kActivationLimitMs = 1000;
    // How long awaitManager() waits for the window manager's answer.
    static constexpr int kManagerAnswerLimitMs = 300;

    struct Connection;

private:
    // Connects on first use, so a process that never asks (a second start that exits at once)
    // opens no connection.
    Connection* reader() const;
    Connection* activator() const;
    // Moves go over connections of their own, each following one moved window's events: a free
    // one, or a new one. Moves of the same window wait for each other; returns none without a
    // display.
    std::unique_ptr<XcbFrameMover> takeMover(quint64 window);
    void returnMover(quint64 window, std::unique_ptr<XcbFrameMover> mover);
    void startWatching();
    void readEvents();
    // A refused move followed on the watcher's connection until it lands or the watch expires.
    // An unanswered one that moves elsewhere from `decidedAt` is refused late (moveRefused()).
    void watchLateMove(quint64 window, const QRect& target, const QList<quint32>& normalHints, bool unanswered,
                       const std::optional<QRect>& decidedAt);
    void forgetLateMove(quint64 window);
    void checkLateMoves(const QList<quint32>& windows);

    mutable std::once_flag m_opened;
    std::unique_ptr<Connection> m_reader;
    std::unique_ptr<Connection> m_activator;
    std::unique_ptr<Connection> m_watcher;
    QMutex m_moversMutex;
    QWaitCondition m_moverReturned;
    std::vector<std::unique_ptr<XcbFrameMover>> m_freeMovers;
    QSet<quint64> m_windowsMoving;
    // Asks the window manager whether it has handled what came before (awaitManager()).
    std::once_flag m_askerOpened;
    std::unique_ptr<Connection> m_asker;
    int m_moveAnswerLimitMs = 2000;
    std::atomic<MoveAnswer> m_lastMoveAnswer{MoveAnswer::None};
    struct LateMove {
        QRect target;
        QList<quint32> normalHints;
        QDeadlineTimer until;
        bool unanswered = false;  // no refusal reported yet
        std::optional<QRect> decidedAt;
    };
    QHash<quint32, LateMove> m_lateMoves;  // main thread
    QSocketNotifier* m_notifier = nullptr;
    QHash<quint32, quint32> m_aboveOf;  // unmanaged top-level → the sibling it was last seen above
};
