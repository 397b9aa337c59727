#pragma once

#include "platform/TcpProbes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>

// Probes that answer only when the test says so. Keeps the open ones (started, not yet answered
// or cancelled) and the most that were ever open at once.
class FakeTcpProbes : public TcpProbes {
public:
    struct Target {
        QString host;
        quint16 port = 0;
    };

    void setReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }
    using TcpProbes::start;
    void start(const QList<Request>& requests) override {
        for (const Request& r : requests) {
            m_open.insert(r.ticket, Target{r.host, r.port});
            m_order << r.ticket;
            m_mostOpen = std::max(m_mostOpen, int(m_open.size()));
            ++m_started;
        }
        ++m_startCalls;
    }
    void cancel(quint64 ticket) override {
        if (!m_open.remove(ticket)) return;
        m_order.removeOne(ticket);
        ++m_cancelled;
    }

    // The open probes' tickets, oldest first.
    const QList<quint64>& open() const { return m_order; }
    Target target(quint64 ticket) const { return m_open.value(ticket); }
    int mostOpen() const { return m_mostOpen; }
    int started() const { return m_started; }
    int cancelled() const { return m_cancelled; }
    int startCalls() const { return m_startCalls; }

    // Hands the answers over in one call, as the real prober does with those that arrive together.
    void answer(const QList<Answer>& answers) {
        QList<Answer> open;
        for (const Answer& a : answers) {
            if (!m_open.remove(a.ticket)) continue;
            m_order.removeOne(a.ticket);
            open << a;
        }
        if (!open.isEmpty() && m_receiver) m_receiver(open);
    }

private:
    Receiver m_receiver;
    QHash<quint64, Target> m_open;
    QList<quint64> m_order;
    int m_mostOpen = 0;
    int m_started = 0;
    int m_cancelled = 0;
    int m_startCalls = 0;
};
