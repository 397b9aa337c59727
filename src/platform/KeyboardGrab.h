#pragma once

#include <functional>

// Takes the whole keyboard away from every other client for as long as it runs: no key, media
// keys included, reaches an application, and other clients' shortcuts do not fire. Escape is
// still reported. Work happens on a thread of the grab's own; the handlers run there and must
// return quickly.
//
// start() and stop() are called from one thread (the owner's).
class KeyboardGrab {
public:
    enum class Status {
        Grabbed,
        Refused,      // another client held the keyboard through every retry
        Unavailable,  // no X display or a Wayland session
    };
    // The outcome of start(): reported once, on the grab's thread.
    using StartedHandler = std::function<void(Status)>;
    // Escape was pressed; may come more than once.
    using EscapeHandler = std::function<void()>;
    // The grab was lost after it was taken (the display connection broke).
    using LostHandler = std::function<void()>;

    virtual ~KeyboardGrab() = default;

    virtual bool isAvailable() const = 0;
    // Starts taking the grab, retrying for a short while when another client holds the
    // keyboard; returns at once. A grab already running is stopped first.
    virtual void start(StartedHandler onStarted, EscapeHandler onEscape, LostHandler onLost) = 0;
    // Releases the keyboard and ends the thread; no handler runs after it returns.
    virtual void stop() = 0;
};
