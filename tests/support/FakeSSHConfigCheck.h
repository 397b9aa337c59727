#pragma once

#include "ssh/SSHConfigCheck.h"

#include <QStringList>
#include <mutex>

// ssh's verdict on a config file, as a test sets it; counts the questions. Thread-safe: the
// manager asks from its background threads.
class FakeSSHConfigCheck : public SSHConfigCheck {
public:
    std::optional<SSHConfigVerdict> check(const QString& path) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_asked << path;
        return m_verdict;
    }
    void setVerdict(const std::optional<SSHConfigVerdict>& verdict) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_verdict = verdict;
    }
    QStringList asked() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_asked;
    }

private:
    std::mutex m_lock;
    std::optional<SSHConfigVerdict> m_verdict = SSHConfigVerdict{};
    QStringList m_asked;
};
