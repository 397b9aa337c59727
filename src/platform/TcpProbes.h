#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Whether TCP ports take connections: a probe opens one connection, sends nothing and closes it.
// The thread that made the prober asks and gets the answers; the backend keeps every open probe
// on a worker thread of its own and looks names up beside it, so asking never waits.
class TcpProbes {
public:
    struct Answer {
        quint64 ticket = 0;
        bool connected = false;
        qint64 elapsedNs = 0;  // from start() to the connection; connected only
        QString error;         // why not, in the system's (English) words; not connected only
        bool operator==(const Answer&) const = default;
    };
    struct Request {
        quint64 ticket = 0;
        QString host;
        quint16 port = 0;
    };
    // The answers gathered since its last call, on the thread that made the prober; never called
    // from inside start() or cancel().
    using Receiver = std::function<void(const QList<Answer>& answers)>;

    virtual ~TcpProbes() = default;

    virtual void setReceiver(Receiver receiver) = 0;
    // Probes host:port under a ticket of the caller's. The host is an address or a name, looked
    // up as any program does (the system's resolver, IDN names in their ASCII form); each address
    // is tried in turn. A probe has no time limit of its own: the caller cancels it.
    // Probes asked for together start together: the worker wakes once for all of them.
    virtual void start(const QList<Request>& requests) = 0;
    void start(quint64 ticket, const QString& host, quint16 port) { start({Request{ticket, host, port}}); }
    // Ends the probe; no answer of it reaches the receiver afterwards.
    virtual void cancel(quint64 ticket) = 0;

    // The backend of this machine; answers go to the thread that calls this.
    static std::unique_ptr<TcpProbes> system();
};
