/*
 * Keeps the watch state in public fields and emits the pointer events that the test plays. Window
 * lookups and button state come from what the test stored, independently of the events played.
 */
#pragma once

#include "platform/PointerWatch.h"

#include <QHash>
#include <QRect>

// Pointer events played by the test; windowAt answers from `windowsAt` (the first containing rect).
class FakePointerWatch : public PointerWatch {
public:
    bool available = true;
    bool running = false;
    bool buttons = false;
    int starts = 0;
    // Where rectangles overlap the earlier entry wins, so list the upper window first.
    QList<QPair<QRect, quint64>> windowsAt;
    QList<quint64> watched;

    bool isAvailable() const override { return available; }
    bool start() override {
        ++starts;
        // An unavailable watch counts the attempt but stays stopped.
        running = available;
        return running;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    bool buttonsDown() const override { return buttons; }
    std::optional<quint64> windowAt(const QPoint& point) const override {
        for (const auto& [rect, window] : windowsAt)
            if (rect.contains(point)) return window;
        return std::nullopt;
    }
    void watchWindow(quint64 window) override { watched.append(window); }
    // Drops all entries of the window, even if it was watched twice.
    void unwatchWindow(quint64 window) override { watched.removeAll(window); }

    // Emits whether or not the watch is running, and leaves `buttons` as it is.
    void play(PointerEvent::Kind kind, QPoint position, bool shift = false, bool command = false) {
        emit event(PointerEvent{kind, position, shift, command});
    }
};
