#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// The calls one fake received, in order, as "name(arguments)". When a shared list is given the
// calls also go there as "Owner.name(arguments)", so a test can check the order across fakes.
class CallLog {
public:
    explicit CallLog(QString owner) : m_owner(std::move(owner)) {}

    void record(const QString& call) {
        m_calls << call;
        if (m_shared) *m_shared << m_owner + QLatin1Char('.') + call;
    }
    void shareInto(QStringList* shared) { m_shared = shared; }
    void clear() { m_calls.clear(); }

    const QStringList& calls() const { return m_calls; }
    // How many calls of that name, whatever their arguments.
    int count(const QString& name) const {
        int n = 0;
        for (const QString& call : m_calls)
            if (call.startsWith(name + QLatin1Char('('))) ++n;
        return n;
    }

    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

private:
    QString m_owner;
    QStringList m_calls;
    QStringList* m_shared = nullptr;
};
