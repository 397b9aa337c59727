/*
 * Counts real switches of watching, so on, on, off makes two, and emits the lock and sleep signals
 * on demand, whether or not watching is on.
 */
#pragma once

#include "platform/SessionEvents.h"

class FakeSessionEvents : public SessionEvents {
public:
    int watchChanges = 0;
    void setWatching(bool watching) override {
        if (watching != m_watching) ++watchChanges;
        m_watching = watching;
    }
    bool isWatching() const override { return m_watching; }
    void lock() { emit screenLocked(); }
    void sleep() { emit aboutToSleep(); }

private:
    bool m_watching = false;
};
