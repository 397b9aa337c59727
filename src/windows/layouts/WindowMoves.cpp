/*
 * Moves other applications' windows through one queue per window. Each request becomes a job: its
 * first half runs through the background hook and waits for the window server, and the function it
 * returns reports on the main thread, after which the window's next job starts. The queues and the
 * refusal records are touched on the main thread only; jobs share just the cancel flag and a
 * mutex-guarded follow target. A move that did not land leaves its target in m_refused, so that a
 * late answer from the server, heard once start() has connected the signals, can still complete or
 * correct the report.
 */
#include "windows/layouts/WindowMoves.h"

#include "windows/SnapWindowReader.h"
#include "windows/layouts/FrameFit.h"

#include <QPointer>

WindowMoves::WindowMoves(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

void WindowMoves::start() {
    if (!m_hooks.windows) return;
    connect(m_hooks.windows, &WindowServer::moveLanded, this, &WindowMoves::takeLateMove);
    connect(m_hooks.windows, &WindowServer::moveRefused, this, &WindowMoves::takeLateRefusal);
}

// Jobs for one window run in the order asked and never overlap, so the latest request has the last
// word. Other windows do not wait for them.
void WindowMoves::run(WindowElement window, Work work) {
    m_waiting[window].append(std::move(work));
    if (!m_moving.contains(window)) startNext(window);
}

// Called only when the window has no job under way. An empty queue removes both entries; leaving
// the window in m_moving would make run() queue its next job without ever starting it.
void WindowMoves::startNext(WindowElement window) {
    const auto waiting = m_waiting.find(window);
    if (waiting == m_waiting.end() || waiting->isEmpty()) {
        m_waiting.remove(window);
        m_moving.remove(window);
        return;
    }
    m_moving.insert(window);
    QPointer<WindowMoves> self(this);
    m_hooks.background([self, window, cancelled = m_cancelled, work = waiting->takeFirst()]() -> std::function<void()> {
        if (cancelled->load()) return [] {};
        std::function<void()> apply = work();
        return [self, window, cancelled, apply] {
            if (cancelled->load()) return;
            // The result is applied before the next job starts. `apply` runs callers' code, which
            // may delete this object, so `self` is tested after it.
            if (apply) apply();
            if (self) self->startNext(window);
        };
    });
}

// Queued jobs go at once; one already running sees the flag when its result comes back and neither
// reports nor starts another. Nothing here clears the flag, so cancelling is final.
void WindowMoves::cancel() {
    m_cancelled->store(true);
    m_waiting.clear();
}

// `landed` runs when the window takes the zone, at once or late, while `done` hears only the first
// outcome. `placedByManager` is called off the main thread, as part of the job.
void WindowMoves::toZone(WindowElement window, const QRect& zone, const std::optional<SnapDrop>& drop,
                         std::function<bool()> placedByManager, Landed landed, std::function<void(bool)> done) {
    WindowServer* windows = m_hooks.windows;
    QPointer<WindowMoves> self(this);
    // An earlier move that lands late must not report once a newer one has been asked for.
    m_refused.remove(window);
    const auto placed = [placedByManager] { return placedByManager && placedByManager(); };
    run(window, [=]() -> std::function<void()> {
        // After a drop the manager may still be tiling the window itself, so it is awaited before
        // checking where the window is.
        if (drop) windows->awaitManager();
        const bool tiledThere = placed();
        // A drop not to be sent ends here quietly, with no move and no error.
        if (!tiledThere && drop && !drop->send) return [] {};
        const WindowMoveEnd end = tiledThere ? WindowMoveEnd{WindowServer::Status::Done, false, zone, std::nullopt}
                                             : fitAndMove(windows, window, zone);
        if (end.beyondLimits)
            return [=] {
                if (!self) return;
                self->m_hooks.showError(MoveRefusals::beyondLimits());
                if (done) done(false);
            };
        WindowServer::Status status = end.status;
        // The manager may have put the window there while the move was being tried, so a failure
        // is checked against the actual place.
        if (status != WindowServer::Status::Done && placed()) status = WindowServer::Status::Done;
        const bool moved = status == WindowServer::Status::Done;
        std::optional<SnapWindowMetadata> metadata;
        if (moved)
            if (const std::optional<WindowFacts> facts = windows->facts(window))
                metadata = SnapWindowReader::decode(*facts);
        // The frame really asked for, which size hints can make differ from the zone. Late answers
        // are matched against this one.
        const QRect asked = end.target;
        return [=] {
            if (!self) return;
            if (moved) {
                landed(metadata, asked);
            } else {
                self->refuse(window, status, MoveRefusals::Move::Zone);
                self->m_refused.insert(
                    window, {asked, [windows, window, landed, asked] {
                                 // Read again at the late landing, since facts from the failed
                                 // attempt would be out of date.
                                 const std::optional<WindowFacts> facts = windows->facts(window);
                                 landed(facts ? std::optional(SnapWindowReader::decode(*facts)) : std::nullopt, asked);
                             }});
            }
            if (done) done(moved);
        };
    });
}

// Waits for the manager, so it is called from jobs only. A window without hints is given the whole
// zone.
WindowMoveEnd WindowMoves::fitAndMove(WindowServer* windows, WindowElement window, const QRect& zone) {
    // The window's own hints decide its size in the zone; none fitting is the window's limit,
    // never worth asking the manager for.
    std::optional<QRect> target = zone;
    if (const std::optional<WindowSizeHints> hints = windows->sizeHints(window)) target = FrameFit::fit(zone, *hints);
    if (!target) return {WindowServer::Status::Refused, true, zone, std::nullopt};
    const WindowServer::Status status = windows->setFrame(window, *target);
    return {status, false, *target, status == WindowServer::Status::Done ? windows->frame(window) : std::nullopt};
}

// `work` may call the move several times; only the last outcome is reported, and none if it made
// no move.
void WindowMoves::moveWindow(WindowElement window,
                             std::function<std::function<void()>(const WindowManager::Move& move)> work, bool report) {
    WindowServer* windows = m_hooks.windows;
    QPointer<WindowMoves> self(this);
    m_refused.remove(window);
    run(window, [=, cancelled = m_cancelled]() -> std::function<void()> {
        std::optional<WindowMoveEnd> last;
        // Holds a reference to the local `last`, so `work` must not keep the move for use after it
        // returns.
        const std::function<void()> finish = work([&last, windows, window, cancelled](const QRect& frame) {
            // Past a quit, nothing more is asked of the manager.
            last = windows && !cancelled->load() ? fitAndMove(windows, window, frame)
                                                 : WindowMoveEnd{WindowServer::Status::Failed, false, frame, std::nullopt};
            return *last;
        });
        return [=] {
            if (self && report && last) {
                if (last->landed()) {
                    self->m_hooks.showError(std::nullopt);
                } else if (last->beyondLimits) {
                    self->m_hooks.showError(MoveRefusals::beyondLimits());
                } else {
                    self->refuse(window, last->status, MoveRefusals::Move::Zone);
                    // Landing late after all, it takes its refusal away.
                    self->m_refused.insert(window, {last->target, [self] {
                                                        if (self) self->m_hooks.showError(std::nullopt);
                                                    }});
                }
            }
            if (finish) finish();
        };
    });
}

// Sends the target unfitted; the size hints only choose the wording of a refusal.
void WindowMoves::toFrame(WindowElement window, const QRect& target, MoveRefusals::Move kind) {
    WindowServer* windows = m_hooks.windows;
    QPointer<WindowMoves> self(this);
    m_refused.remove(window);
    run(window, [=]() -> std::function<void()> {
        const std::optional<WindowSizeHints> hints = windows->sizeHints(window);
        // A window keeping a ratio of its own is told so, never that it refused 16:9 as such.
        const MoveRefusals::Move move = kind == MoveRefusals::Move::Widescreen && hints && hints->minAspect
                                            ? MoveRefusals::Move::WidescreenOwnRatio
                                            : kind;
        const WindowServer::Status status = windows->setFrame(window, target);
        return [=] {
            if (!self) return;
            // Needs no test of `self`: it runs either right after the one above or from
            // takeLateMove, while this object exists.
            const auto landed = [self, window, target] {
                self->m_hooks.remember(window, target);
                self->m_hooks.showError(std::nullopt);
            };
            if (status == WindowServer::Status::Done) {
                landed();
            } else {
                self->refuse(window, status, move);
                self->m_refused.insert(window, {target, landed});
            }
        };
    });
}

// If three samples arrive and the first is already moving, the second queues one job and the third
// only replaces its target: two moves in all, the last to the newest frame.
void WindowMoves::follow(WindowElement neighbour, const QRect& target) {
    // A move waits for the window manager's answer, longer when the neighbour refuses: samples
    // arriving meanwhile only update that neighbour's follow still waiting to start.
    std::shared_ptr<Follow>& pending = m_follows[neighbour];
    if (!pending) pending = std::make_shared<Follow>();
    {
        QMutexLocker lock(&pending->mutex);
        pending->target = target;
        if (pending->waiting) return;
        pending->waiting = true;
    }
    QPointer<WindowMoves> self(this);
    run(neighbour, [windows = m_hooks.windows, neighbour, pending, self]() -> std::function<void()> {
        QRect frame;
        {
            // Taking the target and clearing `waiting` under one lock means a later sample queues
            // a new job instead of updating a target nobody will read.
            QMutexLocker lock(&pending->mutex);
            frame = pending->target;
            pending->waiting = false;
        }
        // The outcome is ignored: a neighbour that refuses to follow shows no error.
        fitAndMove(windows, neighbour, frame);
        return [self, neighbour, pending] {
            if (!self) return;
            QMutexLocker lock(&pending->mutex);
            // A sample that came during the move has a job queued on this entry, and that job
            // removes it.
            if (!pending->waiting && self->m_follows.value(neighbour) == pending) self->m_follows.remove(neighbour);
        };
    });
}

void WindowMoves::refuse(WindowElement window, WindowServer::Status status, MoveRefusals::Move move) {
    m_hooks.showError(MoveRefusals::text(status, move));
    // Shown until the manager answers: its refusal then replaces it.
    if (status == WindowServer::Status::Unanswered) m_unansweredShown = {window, move};
}

// Rewords the message only if it was shown for this window's unanswered move and the frame
// matches, so an answer to an older request changes nothing. The record stays.
void WindowMoves::takeLateRefusal(quint64 window, const QRect& frame) {
    const auto refused = m_refused.constFind(window);
    if (m_unansweredShown && m_unansweredShown->first == window && refused != m_refused.constEnd() &&
        refused->target == frame)
        m_hooks.showError(MoveRefusals::text(WindowServer::Status::Refused, m_unansweredShown->second));
}

void WindowMoves::takeLateMove(quint64 window, const QRect& frame) {
    const auto refused = m_refused.constFind(window);
    if (refused == m_refused.constEnd() || refused->target != frame) return;
    // Copied before the erase destroys it; erasing first also lets the callback ask for new moves,
    // which change m_refused.
    const std::function<void()> landed = refused->landed;
    m_refused.erase(refused);
    landed();
}
