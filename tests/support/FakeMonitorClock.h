/*
 * Runs timers against a stored time instead of the system clock. Each timer is an entry shared by
 * the clock's list and the handle given to the caller. Firing or destroying the handle marks the
 * entry dead, and advance() later sweeps dead entries out of the list.
 */
#pragma once

#include "agents/MonitorClock.h"

#include <QList>
#include <memory>

// A clock that moves only when the test says so; advance() fires the timers that fall due, in
// order of their due time.
class FakeMonitorClock : public MonitorClock {
public:
    explicit FakeMonitorClock(QDateTime start = QDateTime(QDate(2026, 3, 30), QTime(10, 0), Qt::UTC))
        : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }

    std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{m_now.addMSecs(ms), ms, std::move(fire), true});
        m_entries.append(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(qint64 ms) {
        const QDateTime target = m_now.addMSecs(ms);
        // The list is searched afresh after each firing, because a callback may schedule or cancel
        // timers. With advance(100), a 30 ms timer that re-arms itself fires at 30, 60 and 90.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries)
                if (e->alive && e->due <= target && (!next || e->due < next->due)) next = e;
            if (!next) break;
            next->alive = false;
            // After set() has jumped ahead, a due time can lie in the past; the clock must not run
            // backwards.
            if (next->due > m_now) m_now = next->due;
            next->fire();
        }
        m_now = target;
        m_entries.removeIf([](const auto& e) { return !e->alive; });
    }
    // Moves the time without firing; timers now overdue wait for the next advance().
    void set(const QDateTime& now) { m_now = now; }

    // Delays of the timers still pending, in the order they were scheduled.
    QList<qint64> pendingDelays() const {
        QList<qint64> out;
        for (const auto& e : m_entries)
            if (e->alive) out << e->delay;
        return out;
    }

private:
    struct Entry {
        QDateTime due;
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

    QDateTime m_now;
    QList<std::shared_ptr<Entry>> m_entries;
};
