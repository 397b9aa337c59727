#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The per-user instance lock: an exclusive flock on <app support>/instance.lock, held for the
// life of the process. The file is never deleted and only its advisory lock decides, so a lock
// left by a crashed process does not block the next start; the holder writes into it where it
// runs, for a second start that cannot reach it to say so.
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

    // Where a copy runs: its process, its display and its session bus (empty: none).
    struct Holder {
        qint64 pid = 0;
        QByteArray display;
        QByteArray busAddress;
        bool operator==(const Holder&) const = default;
    };
    // While held: writes where this copy runs into the lock file, in place of what was there.
    bool describe(const Holder& holder);
    // What the copy holding the lock wrote; none when the file holds no record (an older copy's)
    // or the record's process is gone.
    static std::optional<Holder> holder(const QString& lockFilePath);

private:
    int m_descriptor = -1;
};
