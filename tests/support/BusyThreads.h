#pragma once

#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

// More spinning threads than the machine has cores, so that every other thread is preempted at
// arbitrary points: races between threads show up in a short run.
class BusyThreads {
public:
    // Twice as many threads as cores unless told how many.
    explicit BusyThreads(int threads = 0) {
        const int count = threads > 0 ? threads : 2 * std::max(2, QThread::idealThreadCount());
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) m_spins.fetch_add(1, std::memory_order_relaxed);
            });
    }
    ~BusyThreads() {
        m_stop = true;
        for (std::thread& t : m_threads) t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_spins{0};
    std::vector<std::thread> m_threads;
};
