/*
 * Serves system figures from fields under one mutex, which the readers other than
 * activeProcessorCount() take. CPU ticks and process listings move on with each read, so a test
 * can queue a course of values and check with the counters how often it was asked.
 */
#pragma once

#include "platform/SystemFacts.h"

#include <QMutex>
#include <QQueue>

// Figures the test sets. CPU counters come from a queue (the last one repeats); an absent value
// stands for an unreadable figure. Safe to read from the thread pool.
class FakeSystemFacts : public SystemFacts {
public:
    std::optional<CpuTicks> cpuTicks() const override {
        QMutexLocker lock(&mutex);
        // Counted before the queue is looked at, so a read that finds no figure counts too.
        ++cpuReads;
        // The last entry is never taken out: with a and b queued, the first read gives a, and each
        // later one gives b.
        if (ticks.size() > 1) return ticks.dequeue();
        if (ticks.isEmpty()) return std::nullopt;
        return ticks.head();
    }
    std::optional<MemoryFacts> memory() const override { QMutexLocker lock(&mutex); return mem; }
    std::optional<DiskFacts> disk(const QString&) const override { QMutexLocker lock(&mutex); return diskFacts; }
    std::optional<double> uptimeSeconds() const override { QMutexLocker lock(&mutex); return uptime; }
    ThermalState thermalState() const override { QMutexLocker lock(&mutex); return thermal; }
    ProcessListing processes() const override {
        QMutexLocker lock(&mutex);
        ++listings;
        if (listingQueue.size() > 1) return listingQueue.dequeue();
        // An empty queue gives an empty listing here, where cpuTicks() gives no value.
        return listingQueue.isEmpty() ? ProcessListing{} : listingQueue.head();
    }
    int activeProcessorCount() const override { return cores; }

    void setTicks(QList<CpuTicks> list) {
        QMutexLocker lock(&mutex);
        // Old ticks are dropped and new ones added under one lock, so a reader never meets a
        // half-filled queue. cpuReads keeps its count.
        ticks.clear();
        for (const auto& t : list) ticks.enqueue(t);
    }

    // Mutable because the const readers lock it; the queues and counters are mutable since those
    // reads change them.
    mutable QMutex mutex;
    mutable QQueue<CpuTicks> ticks;
    std::optional<MemoryFacts> mem;
    std::optional<DiskFacts> diskFacts;
    std::optional<double> uptime = 3600;
    ThermalState thermal = ThermalState::nominal;
    mutable QQueue<ProcessListing> listingQueue;
    int cores = 8;
    mutable int cpuReads = 0;
    mutable int listings = 0;
};
