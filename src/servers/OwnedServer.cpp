/*
 * Keeps what remains of a launched command for other threads: the end of its output and the record
 * of its exit. Both classes guard their state with a mutex and signal or call out after releasing
 * it.
 */
#include "servers/OwnedServer.h"

#include <QStringDecoder>

void ServerOutputTail::append(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    std::lock_guard lock(m_lock);
    m_data.append(bytes);
    if (m_data.size() > kLimit) {
        // With 16000 bytes held and 1000 added, the oldest 616 go. The cut may split a UTF-8
        // character, which text() then shows as a replacement.
        m_data.remove(0, m_data.size() - kLimit);
        m_truncated = true;
    }
}

QString ServerOutputTail::text() const {
    std::lock_guard lock(m_lock);
    QStringDecoder decoder(QStringDecoder::Utf8);
    return QString(decoder(m_data)).trimmed();
}

bool ServerOutputTail::isTruncated() const {
    std::lock_guard lock(m_lock);
    return m_truncated;
}

bool ServerOutputTail::hasEnded() const {
    std::lock_guard lock(m_lock);
    return m_ended;
}

void ServerOutputTail::markEnded() {
    {
        std::lock_guard lock(m_lock);
        if (m_ended) return;
        m_ended = true;
    }
    m_endedSignal.notify_all();
}

bool ServerOutputTail::waitForEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    // The predicate is tested first, so output that has already ended returns without waiting.
    return m_endedSignal.wait_for(lock, timeout, [this] { return m_ended; });
}

ProjectCommandLifecycle::ProjectCommandLifecycle(Clock clock) : m_clock(std::move(clock)) {}

void ProjectCommandLifecycle::recordStart() {
    const auto instant = m_clock();
    const QDateTime date = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_lock);
    m_startDate = date;
    m_startInstant = instant;
}

void ProjectCommandLifecycle::finish(std::optional<qint32> exitCode, std::optional<qint32> signal, bool folderRefused) {
    const auto instant = m_clock();
    const QDateTime date = QDateTime::currentDateTimeUtc();
    Receiver receiver;
    ProjectCommandExit exit;
    {
        std::lock_guard lock(m_lock);
        if (m_completed) return;
        double elapsed = 0;
        if (m_startInstant) elapsed = std::chrono::duration<double>(instant - *m_startInstant).count();
        // An exit without a recorded start counts as 0 seconds, and a supplied clock that runs
        // backwards cannot make it negative.
        exit = ProjectCommandExit{date, std::max(0.0, elapsed), exitCode, signal, folderRefused};
        m_completed = exit;
        // Taken out under the lock but called after it, so the receiver may call completed()
        // without deadlocking.
        receiver = std::move(m_receiver);
        m_receiver = nullptr;
    }
    if (receiver) receiver(exit);
}

void ProjectCommandLifecycle::attach(Receiver receiver) {
    std::optional<ProjectCommandExit> done;
    {
        std::lock_guard lock(m_lock);
        // Checking and storing under one lock leaves no gap in which finish() could miss the
        // receiver.
        if (m_completed) done = m_completed;
        else m_receiver = std::move(receiver);
    }
    if (done && receiver) receiver(*done);
}

std::optional<ProjectCommandExit> ProjectCommandLifecycle::completed() const {
    std::lock_guard lock(m_lock);
    return m_completed;
}

std::optional<QDateTime> ProjectCommandLifecycle::startedAt() const {
    std::lock_guard lock(m_lock);
    return m_startDate;
}
