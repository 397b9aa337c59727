#pragma once

#include "core/Clock.h"

#include <QList>
#include <memory>

// A clock that moves only when the test says so; advance() fires the timers that fall due, in
// order of their due time (timers queued by a firing timer fire too when they fall due). Timers
// follow the monotonic time; set() moves the wall clock alone, as a change of the system time does.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC))
        : m_wall(std::move(start)) {}

    QDateTime now() const override { return m_wall; }
    qint64 nowMs() const override { return m_now; }

    std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{m_now + std::max<qint64>(ms, 0), ms, std::move(fire), true});
        m_entries.append(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves time by `ms`; `between` runs after each timer fired (for frames to be drawn).
    void advance(qint64 ms, const std::function<void()>& between = {}) {
        const qint64 target = m_now + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries)
                if (e->alive && e->due <= target && (!next || e->due < next->due)) next = e;
            if (!next) break;
            next->alive = false;
            if (next->due > m_now) move(next->due - m_now);
            auto fire = std::move(next->fire);
            fire();
            if (between) between();
        }
        move(target - m_now);
        m_entries.removeIf([](const auto& e) { return !e->alive; });
    }
    void set(const QDateTime& now) { m_wall = now; }

    // Delays of the timers still pending, in the order they were scheduled.
    QList<qint64> pendingDelays() const {
        QList<qint64> out;
        for (const auto& e : m_entries)
            if (e->alive) out << e->delay;
        return out;
    }
    int pending() const { return int(pendingDelays().size()); }

private:
    struct Entry {
        qint64 due;
        qint64 delay;
        std::function<void()> fire;
        bool alive;
    };
    class Handle : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> e) : m_entry(std::move(e)) {}
        ~Handle() override { m_entry->alive = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    void move(qint64 ms) {
        m_now += ms;
        m_wall = m_wall.addMSecs(ms);
    }

    QDateTime m_wall;
    qint64 m_now = 1000;
    QList<std::shared_ptr<Entry>> m_entries;
};
