#pragma once

#include "platform/PowerAssertions.h"
#include "support/CallLog.h"

#include <QHash>
#include <QSet>

// Grants every lock at once unless the test refuses its kind or holds the answers back
// (answerLater); answer() then delivers the oldest one. checkAllowed answers from `allowed`.
class FakePowerAssertions : public PowerAssertions {
public:
    CallLog log{QStringLiteral("PowerAssertions")};
    QSet<AssertionKind> refusing;
    bool answerLater = false;
    QSet<AssertionKind> allowed{AssertionKind::idleSleep, AssertionKind::display, AssertionKind::lidSwitch};
    QHash<AssertionKind, QString> whyOf;  // the text each held lock was taken with

    static QString name(AssertionKind kind) {
        switch (kind) {
        case AssertionKind::idleSleep: return QStringLiteral("idleSleep");
        case AssertionKind::display: return QStringLiteral("display");
        case AssertionKind::lidSwitch: return QStringLiteral("lidSwitch");
        }
        return {};
    }

    void acquire(AssertionKind kind, const QString& who, const QString& why) override {
        log.record(QStringLiteral("acquire(%1)").arg(name(kind)));
        if (m_pending.contains(kind)) m_dropped.remove(kind);
        if (m_held.contains(kind) || m_pending.contains(kind)) return;
        m_pending << kind;
        m_queue << std::make_pair(kind, why);
        if (!answerLater) answer();
    }
    void release(AssertionKind kind) override {
        log.record(QStringLiteral("release(%1)").arg(name(kind)));
        m_held.remove(kind);
        if (m_pending.contains(kind)) m_dropped << kind;  // its answer arrives and is let go
        whyOf.remove(kind);
    }
    bool isHeld(AssertionKind kind) const override { return m_held.contains(kind); }
    bool isPending(AssertionKind kind) const override { return m_pending.contains(kind); }
    void checkAllowed(AssertionKind kind, std::function<void(bool)> done) override {
        log.record(QStringLiteral("checkAllowed(%1)").arg(name(kind)));
        done(allowed.contains(kind));
    }

    // Delivers the oldest held-back answer; false when none waits.
    bool answer() {
        if (m_queue.isEmpty()) return false;
        auto [kind, why] = m_queue.takeFirst();
        m_pending.remove(kind);
        if (m_dropped.remove(kind)) return true;
        if (refusing.contains(kind)) {
            emit refused(kind, QStringLiteral("refused by the test"));
            return true;
        }
        m_held << kind;
        whyOf[kind] = why;
        emit acquired(kind);
        return true;
    }
    // The service restarted and forgot the lock.
    void lose(AssertionKind kind) {
        m_held.remove(kind);
        emit lost(kind);
    }

private:
    QSet<AssertionKind> m_held;
    QSet<AssertionKind> m_pending;
    QSet<AssertionKind> m_dropped;
    QList<std::pair<AssertionKind, QString>> m_queue;
};
