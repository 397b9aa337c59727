#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class OwnedServer;

// The point of no return of one launch, shared by whoever asked for it and the thread that
// launches. Until the process is being started the asker may withdraw, from any thread and
// without waiting: the launch then starts nothing, and what it is waiting for first (the shell's
// environment) can end early, woken by descriptor(). Once the start has begun a withdrawal comes
// too late and the process is there to stop.
class LaunchGate {
public:
    LaunchGate();
    ~LaunchGate();
    LaunchGate(const LaunchGate&) = delete;
    LaunchGate& operator=(const LaunchGate&) = delete;

    // True when no process was or will be started; false when its start had begun.
    bool withdraw();
    bool isWithdrawn() const { return m_state.load() == State::withdrawn; }
    // Readable once withdrawn, for a wait in poll().
    int descriptor() const { return m_wake; }

    // The launching thread takes the launch up; false when it was withdrawn before.
    bool enter();
    // Runs `start` unless withdrawn (false then); no withdrawal succeeds from then on.
    bool admit(const std::function<void()>& start);
    // The launch taken up is over, with the server it started (null for none).
    void finish(std::shared_ptr<OwnedServer> server);
    // Waits, at most `limit`, until a launch taken up is over (at once when none was): false when
    // it was not in time. `server` gets what it handed over.
    bool waitForFinish(std::chrono::milliseconds limit, std::shared_ptr<OwnedServer>& server);

private:
    enum class State { open, starting, withdrawn };
    std::atomic<State> m_state{State::open};
    int m_wake = -1;
    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_entered = false;
    bool m_done = false;
    std::shared_ptr<OwnedServer> m_server;
};
