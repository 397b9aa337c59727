#pragma once

#include <QDBusError>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// How a D-Bus request that was refused or got no answer in time is asked again: after pauses
// that double from `firstPauseMs` up to `maxPauseMs`. `schedule` runs a call after a pause (a
// single-shot timer; tests hand in their own and run it when they choose).
struct DBusRetry {
    int callTimeoutMs = 10000;
    int firstPauseMs = 1000;
    int maxPauseMs = 60000;
    std::function<void(int pauseMs, QObject* context, std::function<void()> run)> schedule;

    // The pause before the given retry (1 for the first).
    int pauseMs(int retry) const {
        qint64 pause = firstPauseMs;
        for (int i = 1; i < retry && pause < maxPauseMs; ++i) pause *= 2;
        return int(std::min<qint64>(pause, maxPauseMs));
    }
    // Runs `run` after the pause of the given retry, never once `context` is gone.
    void later(int retry, QObject* context, std::function<void()> run) const {
        const int pause = pauseMs(retry);
        if (schedule) return schedule(pause, context, std::move(run));
        QTimer::singleShot(pause, context, std::move(run));
    }
    // The service did not answer (stalled, gone, restarting), as against saying no.
    static bool noAnswer(const QDBusError& error) {
        switch (error.type()) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected: return true;
        default: return false;
        }
    }
};
