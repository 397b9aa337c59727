/*
 * An atomic state settles the race between withdrawal and start, as both must move it away from
 * open. The mutex and condition variable separately hand the finished launch to a waiter.
 */
#include "servers/LaunchGate.h"

#include "servers/OwnedServer.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdint>

LaunchGate::LaunchGate() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LaunchGate::~LaunchGate() {
    if (m_wake >= 0) ::close(m_wake);
}

bool LaunchGate::withdraw() {
    State expected = State::open;
    // A failed exchange loads the actual state into `expected`, so a repeated withdrawal still
    // returns true.
    if (!m_state.compare_exchange_strong(expected, State::withdrawn)) return expected == State::withdrawn;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);  // none without a descriptor
    return true;
}

bool LaunchGate::enter() {
    std::lock_guard lock(m_lock);
    if (isWithdrawn()) return false;
    m_entered = true;
    return true;
}

bool LaunchGate::admit(const std::function<void()>& start) {
    State expected = State::open;
    if (!m_state.compare_exchange_strong(expected, State::starting)) return false;
    start();
    return true;
}

void LaunchGate::finish(std::shared_ptr<OwnedServer> server) {
    {
        std::lock_guard lock(m_lock);
        m_done = true;
        m_server = std::move(server);
    }
    m_finished.notify_all();
}

bool LaunchGate::waitForFinish(std::chrono::milliseconds limit, std::shared_ptr<OwnedServer>& server) {
    std::unique_lock lock(m_lock);
    // Without enter() nobody will call finish(), so the predicate holds at once and `server`
    // becomes null.
    if (!m_finished.wait_for(lock, limit, [this] { return m_done || !m_entered; })) return false;
    server = m_server;
    return true;
}
