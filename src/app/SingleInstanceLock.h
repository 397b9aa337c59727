#pragma once

#include <QString>
#include <optional>

// The per-user instance lock: an exclusive flock on <app support>/instance.lock, held for the
// life of the process. The file is never written or deleted; only its advisory lock matters,
// so a lock left by a crashed process does not block the next start.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    struct Outcome {
        Result result;
        QString errorDescription;  // set for Failed
    };

    // Holds the lock after Acquired (also when already held by this object).
    Outcome acquire(const QString& lockFilePath);
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};
