#pragma once

#include "platform/KeyboardGrab.h"

// A keyboard grab kept in memory. The handlers are called from the test's thread, as a grab's
// own thread would call them.
class FakeKeyboardGrab : public KeyboardGrab {
public:
    bool isAvailable() const override { return available; }
    void start(StartedHandler started, EscapeHandler escape, LostHandler lost) override {
        ++starts;
        running = true;
        onStarted = std::move(started);
        onEscape = std::move(escape);
        onLost = std::move(lost);
    }
    void stop() override {
        if (running) ++stops;
        running = false;
        onStarted = nullptr;
        onEscape = nullptr;
        onLost = nullptr;
    }

    void report(Status status) {
        if (onStarted) onStarted(status);
    }
    void pressEscape() {
        if (onEscape) onEscape();
    }
    void lose() {
        if (onLost) onLost();
    }

    bool available = true;
    bool running = false;
    int starts = 0;
    int stops = 0;
    StartedHandler onStarted;
    EscapeHandler onEscape;
    LostHandler onLost;
};
