#pragma once

#include "onboarding/DemoLoop.h"

#include <QList>
#include <memory>

// A demo clock that moves only when the test says so; advance() fires the timers that fall due,
// in order of their due time (timers queued by a firing timer fire too when they fall due).
class FakeDemoClock : public DemoClock {
public:
    qint64 nowMs() const override { return m_now; }

    std::unique_ptr<Timer> singleShot(qint64 ms, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{m_now + std::max<qint64>(ms, 0), m_serial++, std::move(fire), true});
        m_entries.append(entry);
        return std::make_unique<Handle>(entry);
    }

    // Moves time to now + ms; `between` runs after each timer fired (for frames to be drawn).
    void advance(qint64 ms, const std::function<void()>& between = {}) {
        const qint64 target = m_now + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries)
                if (e->alive && e->due <= target &&
                    (!next || e->due < next->due || (e->due == next->due && e->serial < next->serial)))
                    next = e;
            if (!next) break;
            next->alive = false;
            if (next->due > m_now) m_now = next->due;
            auto fire = std::move(next->fire);
            fire();
            if (between) between();
        }
        m_now = target;
        m_entries.removeIf([](const auto& e) { return !e->alive; });
    }

    int pending() const {
        int n = 0;
        for (const auto& e : m_entries) n += e->alive ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        qint64 due;
        quint64 serial;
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

    qint64 m_now = 1000;
    quint64 m_serial = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};
