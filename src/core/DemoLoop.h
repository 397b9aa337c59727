#pragma once

#include "core/Clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// The program's motion pieces, made for the wizard's demos and used by every view that moves: a
// curve, an animated number read at any instant of a Clock, and a loop that asks for frames only
// while something moves.

// How an animated value moves from its start to its target.
struct DemoCurve {
    enum class Kind { none, easeOut, spring, easeInOut };
    Kind kind = Kind::none;
    double seconds = 0;  // duration, or the response of a spring
    double damping = 1;  // spring only: the damping fraction

    static DemoCurve none() { return {}; }
    static DemoCurve easeOut(double seconds) { return {Kind::easeOut, seconds, 1}; }
    static DemoCurve spring(double response, double damping) { return {Kind::spring, response, damping}; }
    static DemoCurve easeInOut(double seconds) { return {Kind::easeInOut, seconds, 1}; }

    // Share of the way covered after `elapsed` seconds: 0 at the start, 1 at rest (a spring may
    // overshoot on the way).
    double progress(double elapsed) const;
    // When the motion is no longer visible.
    double settleSeconds() const;
};

// One animated number: set() starts a move from wherever the value stands now.
class DemoValue {
public:
    explicit DemoValue(double value = 0) : m_from(value), m_to(value) {}
    void set(double target, qint64 nowMs, DemoCurve curve, double delaySeconds = 0);
    double at(qint64 nowMs) const;
    double target() const { return m_to; }
    // The instant the move ends (its settle time past the start).
    qint64 restsAt() const { return m_restsAt; }

private:
    double m_from;
    double m_to;
    qint64 m_startMs = 0;
    qint64 m_restsAt = 0;
    DemoCurve m_curve;
};

// Drives one demo scene: calls `tick` every `interval` while the scene is shown and motion is
// allowed, the first tick one interval after it starts; each deadline is taken after the previous
// tick (no catch-up). It also keeps the scene's deferred steps and its animation frames; all of
// them end with the loop object, so a replaced scene never hears a late timer.
class DemoLoop : public QObject {
    Q_OBJECT
public:
    // An interval of 0 makes a loop that never ticks (a scene with only an appear action).
    DemoLoop(qint64 intervalMs, std::function<void()> tick, Clock& clock, QObject* parent = nullptr);
    ~DemoLoop() override;

    void setShown(bool shown);
    void setReduceMotion(bool reduce);
    bool reduceMotion() const { return m_reduceMotion; }
    bool running() const;
    int ticks() const { return m_ticks; }
    qint64 intervalMs() const { return m_intervalMs; }
    Clock& clock() const { return m_clock; }
    qint64 now() const { return m_clock.nowMs(); }

    // Runs `step` once after `ms`, unless the loop is gone by then.
    void after(qint64 ms, std::function<void()> step);
    // Asks for frame() about every kFrameMs until `untilMs` has passed, then one last time: the
    // last frame begins at or after `untilMs`, however long the frames before it took.
    void animateUntil(qint64 untilMs);
    bool animating() const { return bool(m_frameTimer); }

    static constexpr qint64 kFrameMs = 40;

signals:
    void frame();

private:
    void restart();
    void schedule();
    void nextFrame();

    qint64 m_intervalMs;
    std::function<void()> m_tick;
    Clock& m_clock;
    bool m_shown = false;
    bool m_reduceMotion = false;
    int m_ticks = 0;
    qint64 m_animateUntil = 0;
    std::unique_ptr<Clock::Timer> m_tickTimer;
    std::unique_ptr<Clock::Timer> m_frameTimer;
    struct Step {
        std::unique_ptr<Clock::Timer> timer;
        std::shared_ptr<bool> fired;
    };
    std::vector<Step> m_steps;
};
