#include "platform/linux/LinuxTcpProbes.h"
#include "platform/TcpProbes.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Name lookups block for as long as the resolver takes; at most this many run at once, each on
// a thread of its own that ends when no lookup waits.
constexpr int kLookupThreads = 8;
// Sockets of finished probes are kept for the next ones (a check of many servers makes one
// after another): a disconnect and a new connect on the same socket cost the kernel far less
// than a new socket and a close. At most this many are kept, until the prober ends: a disconnected
// socket holds no port and no connection, and a timer to let them go would wake the worker for
// nothing.
constexpr size_t kSpareSockets = 64;

struct Address {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

struct Resolved {
    quint64 ticket = 0;
    std::vector<Address> addresses;
    QString error;  // when there are none
};

QString connectError(int error) {
    // The words Qt's sockets use, so a status reads the same as before.
    switch (error) {
    case ECONNREFUSED: return QStringLiteral("Connection refused");
    case ETIMEDOUT: return QStringLiteral("Connection timed out");
    case EHOSTUNREACH: return QStringLiteral("Host unreachable");
    case ENETUNREACH: return QStringLiteral("Network unreachable");
    case EACCES:
    case EPERM: return QStringLiteral("Permission denied");
    default: break;
    }
    char buffer[256] = {};
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace

QString nameLookupError(int result) {
    switch (result) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
    case EAI_FAIL: return QStringLiteral("Host not found");
    case EAI_AGAIN: return QStringLiteral("Temporary failure in name resolution");
    case EAI_MEMORY: return QStringLiteral("Out of memory");
    default: break;
    }
    // Not met with for a host name and a stream socket: the code says which it was.
    return QStringLiteral("Name lookup failed (%1)").arg(result);
}

namespace {

Resolved addressesOf(quint64 ticket, const QByteArray& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    int result = getaddrinfo(host.constData(), nullptr, &hints, &list);
    if (result == EAI_BADFLAGS && (flags & AI_ADDRCONFIG)) {
        hints.ai_flags = flags & ~AI_ADDRCONFIG;
        result = getaddrinfo(host.constData(), nullptr, &hints, &list);
    }
    Resolved resolved{ticket, {}, {}};
    if (result != 0) {
        resolved.error = nameLookupError(result);
        return resolved;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address a;
        std::memcpy(&a.address, entry->ai_addr, entry->ai_addrlen);
        a.length = entry->ai_addrlen;
        a.family = entry->ai_family;
        const bool seen = std::any_of(resolved.addresses.begin(), resolved.addresses.end(), [&](const Address& b) {
            return b.length == a.length && std::memcmp(&b.address, &a.address, a.length) == 0;
        });
        if (!seen) resolved.addresses.push_back(a);
    }
    freeaddrinfo(list);
    if (resolved.addresses.empty()) resolved.error = QStringLiteral("Host not found");
    return resolved;
}

// What the asking thread, the worker and the lookup threads share. Lookup threads keep it alive
// after the prober is gone, so a lookup the resolver holds up never delays the program's end.
struct Shared {
    struct Command {
        quint64 ticket = 0;
        bool cancel = false;
        QString host;
        quint16 port = 0;
        SteadyClock::time_point started;
    };
    struct Lookup {
        quint64 ticket = 0;
        QByteArray host;
    };

    Shared() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (wake >= 0) ::close(wake);
    }
    void poke() const {
        const uint64_t one = 1;
        if (::write(wake, &one, sizeof one) < 0) {
            // The counter is full: the worker has a wake-up waiting anyway.
        }
    }

    const int wake;
    std::mutex lock;
    bool stopping = false;
    std::vector<Command> commands;
    std::deque<Lookup> lookups;
    int lookupThreads = 0;
    std::vector<Resolved> resolved;
    QList<TcpProbes::Answer> answers;
    bool deliveryQueued = false;
};

void lookUp(std::shared_ptr<Shared> shared) {
    for (;;) {
        Shared::Lookup job;
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->stopping || shared->lookups.empty()) {
                --shared->lookupThreads;
                return;
            }
            job = std::move(shared->lookups.front());
            shared->lookups.pop_front();
        }
        Resolved resolved = addressesOf(job.ticket, job.host, AI_ADDRCONFIG);
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->stopping) {
                --shared->lookupThreads;
                return;
            }
            shared->resolved.push_back(std::move(resolved));
        }
        shared->poke();
    }
}

class LinuxTcpProbes final : public TcpProbes {
public:
    LinuxTcpProbes() : m_shared(std::make_shared<Shared>()) {
        if (m_shared->wake >= 0) m_worker = std::thread([this] { run(); });
    }

    ~LinuxTcpProbes() override {
        {
            std::lock_guard<std::mutex> hold(m_shared->lock);
            m_shared->stopping = true;
            m_shared->lookups.clear();
        }
        m_shared->poke();
        if (m_worker.joinable()) m_worker.join();
        // Answers queued for m_context are dropped with it.
    }

    void setReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }

    using TcpProbes::start;
    void start(const QList<Request>& requests) override {
        const SteadyClock::time_point now = SteadyClock::now();
        std::vector<Shared::Command> commands;
        commands.reserve(size_t(requests.size()));
        for (const Request& r : requests) {
            m_open.insert(r.ticket);
            commands.push_back(Shared::Command{r.ticket, false, r.host, r.port, now});
        }
        push(std::move(commands));
    }

    void cancel(quint64 ticket) override {
        if (!m_open.remove(ticket)) return;
        push({Shared::Command{ticket, true, {}, 0, {}}});
    }

private:
    struct Probe {
        int fd = -1;
        int family = AF_UNSPEC;  // of fd
        quint16 port = 0;
        std::vector<Address> addresses;
        size_t next = 0;
        int lastError = 0;
        SteadyClock::time_point started;
    };

    void push(std::vector<Shared::Command> commands) {
        if (commands.empty()) return;
        bool first = false;
        {
            std::lock_guard<std::mutex> hold(m_shared->lock);
            first = m_shared->commands.empty();
            std::move(commands.begin(), commands.end(), std::back_inserter(m_shared->commands));
        }
        if (first) m_shared->poke();  // one wake-up carries every command queued before it is read
    }

    // ---- the asking thread ----

    void deliver() {
        QList<Answer> batch;
        {
            std::lock_guard<std::mutex> hold(m_shared->lock);
            batch.swap(m_shared->answers);
            m_shared->deliveryQueued = false;
        }
        // An answer that crossed its cancel on the way is not the caller's any more.
        batch.removeIf([&](const Answer& a) { return !m_open.remove(a.ticket); });
        if (!batch.isEmpty() && m_receiver) m_receiver(batch);
    }

    // ---- the worker ----

    // A socket of this family: a spare one, or a new one.
    int takeSocket(int family) {
        std::vector<int>& spare = m_spare[family == AF_INET6];
        if (spare.empty()) return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int fd = spare.back();
        spare.pop_back();
        return fd;
    }

    // Ends the probe's connection, or its failed attempt, and keeps the socket for another probe.
    // Connecting to AF_UNSPEC disconnects: a connection made is ended with a reset (no closing
    // handshake, no TIME_WAIT left behind for each server checked), and the socket can connect
    // again. Only sockets whose attempt has ended come here: one still connecting is closed.
    void recycle(Probe& probe) {
        const int fd = std::exchange(probe.fd, -1);
        std::vector<int>& spare = m_spare[probe.family == AF_INET6];
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        if (spare.size() < kSpareSockets && ::connect(fd, &none, sizeof none) == 0) spare.push_back(fd);
        else closeAbruptly(fd);
    }

    static void closeAbruptly(int fd) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
    }

    void closeSpares() {
        for (std::vector<int>& spare : m_spare) {
            for (int fd : spare) ::close(fd);
            spare.clear();
        }
    }

    void answer(std::unordered_map<quint64, Probe>& probes, quint64 ticket, Answer a) {
        auto it = probes.find(ticket);
        if (it->second.fd >= 0) ::close(it->second.fd);
        probes.erase(it);
        a.ticket = ticket;
        m_round.append(std::move(a));
    }

    // The answers of one pass over the descriptors go over together: handed over one by one, the
    // asking thread would wake for a part of them and start their successors one part at a time.
    void handOver() {
        if (m_round.isEmpty()) return;
        bool queue = false;
        {
            std::lock_guard<std::mutex> hold(m_shared->lock);
            m_shared->answers.append(std::move(m_round));
            queue = !m_shared->deliveryQueued;
            m_shared->deliveryQueued = true;
        }
        m_round.clear();
        // One hand-over at a time: answers arriving before the asking thread takes them join it.
        if (queue) QMetaObject::invokeMethod(&m_context, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void fail(std::unordered_map<quint64, Probe>& probes, quint64 ticket, const QString& error) {
        answer(probes, ticket, Answer{0, false, 0, error});
    }

    // Tries the probe's addresses from the next one on until a connection is under way, made, or
    // every address has failed.
    void connectNext(std::unordered_map<quint64, Probe>& probes, quint64 ticket) {
        Probe& probe = probes.at(ticket);
        while (probe.next < probe.addresses.size()) {
            Address& a = probe.addresses[probe.next++];
            if (a.family == AF_INET) reinterpret_cast<sockaddr_in*>(&a.address)->sin_port = htons(probe.port);
            else reinterpret_cast<sockaddr_in6*>(&a.address)->sin6_port = htons(probe.port);
            const int fd = takeSocket(a.family);
            if (fd < 0) {
                probe.lastError = errno;
                continue;
            }
            probe.fd = fd;
            probe.family = a.family;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0)
                return connected(probes, ticket);
            if (errno == EINPROGRESS) return;
            probe.lastError = errno;
            recycle(probe);
        }
        fail(probes, ticket, connectError(probe.lastError ? probe.lastError : ECONNREFUSED));
    }

    void connected(std::unordered_map<quint64, Probe>& probes, quint64 ticket) {
        Probe& probe = probes.at(ticket);
        const auto elapsed = SteadyClock::now() - probe.started;
        recycle(probe);
        answer(probes, ticket,
               Answer{0, true, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(), {}});
    }

    void begin(std::unordered_map<quint64, Probe>& probes, Shared::Command& command) {
        if (auto old = probes.find(command.ticket); old != probes.end()) {
            if (old->second.fd >= 0) ::close(old->second.fd);
            probes.erase(old);
        }
        Probe& probe = probes[command.ticket];
        probe.port = command.port;
        probe.started = command.started;
        // An address is taken as it is; a name goes to the lookup threads.
        const QByteArray literal = command.host.toUtf8();
        Resolved numeric = addressesOf(command.ticket, literal, AI_NUMERICHOST);
        if (!numeric.addresses.empty()) {
            probe.addresses = std::move(numeric.addresses);
            return connectNext(probes, command.ticket);
        }
        const QByteArray ace = QUrl::toAce(command.host);
        if (ace.isEmpty()) return fail(probes, command.ticket, QStringLiteral("Host not found"));
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->lookups.push_back(Shared::Lookup{command.ticket, ace});
        if (m_shared->lookupThreads < kLookupThreads) {
            ++m_shared->lookupThreads;
            std::thread(lookUp, m_shared).detach();
        }
    }

    void run() {
        pthread_setname_np(pthread_self(), "tolvane.probes");
        std::unordered_map<quint64, Probe> probes;
        std::vector<pollfd> polls;
        std::vector<quint64> polled;
        for (;;) {
            polls.assign(1, pollfd{m_shared->wake, POLLIN, 0});
            polled.clear();
            for (const auto& [ticket, probe] : probes) {
                if (probe.fd < 0) continue;
                polls.push_back(pollfd{probe.fd, POLLOUT, 0});
                polled.push_back(ticket);
            }
            if (::poll(polls.data(), nfds_t(polls.size()), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Readiness first, while every polled descriptor is still its probe's: the commands
            // below close some and open others.
            for (size_t i = 1; i < polls.size(); ++i) {
                if (!polls[i].revents) continue;
                const quint64 ticket = polled[i - 1];
                auto it = probes.find(ticket);
                int error = 0;
                // Writable with no error or hang-up is connected; only a failure has a reason to ask for.
                if (polls[i].revents & (POLLERR | POLLHUP)) {
                    socklen_t length = sizeof error;
                    if (::getsockopt(it->second.fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
                }
                if (error == 0) {
                    connected(probes, ticket);
                    continue;
                }
                recycle(it->second);
                it->second.lastError = error;
                connectNext(probes, ticket);
            }
            if (polls[0].revents & POLLIN) {
                uint64_t count = 0;
                if (::read(m_shared->wake, &count, sizeof count) < 0) {
                    // Nothing to take: another read emptied the counter.
                }
                std::vector<Shared::Command> commands;
                std::vector<Resolved> resolved;
                {
                    std::lock_guard<std::mutex> hold(m_shared->lock);
                    if (m_shared->stopping) break;
                    commands.swap(m_shared->commands);
                    resolved.swap(m_shared->resolved);
                }
                for (Shared::Command& command : commands) {
                    if (!command.cancel) {
                        begin(probes, command);
                        continue;
                    }
                    auto it = probes.find(command.ticket);
                    if (it == probes.end()) continue;
                    if (it->second.fd >= 0) ::close(it->second.fd);
                    probes.erase(it);
                    std::lock_guard<std::mutex> hold(m_shared->lock);
                    std::erase_if(m_shared->lookups, [&](const Shared::Lookup& l) { return l.ticket == command.ticket; });
                }
                for (Resolved& r : resolved) {
                    // A probe cancelled, or started again, while its name was looked up.
                    auto it = probes.find(r.ticket);
                    if (it == probes.end() || it->second.fd >= 0 || !it->second.addresses.empty()) continue;
                    if (r.addresses.empty()) {
                        fail(probes, r.ticket, r.error);
                        continue;
                    }
                    it->second.addresses = std::move(r.addresses);
                    connectNext(probes, r.ticket);
                }
            }
            handOver();
        }
        for (auto& [ticket, probe] : probes)
            if (probe.fd >= 0) ::close(probe.fd);
        closeSpares();
    }

    std::shared_ptr<Shared> m_shared;
    QObject m_context;      // on the asking thread: answers are handed over through it
    QSet<quint64> m_open;   // asking thread: started, not yet answered or cancelled
    Receiver m_receiver;
    QList<Answer> m_round;  // worker: answered in this pass, not yet handed over
    std::vector<int> m_spare[2];  // worker: sockets kept for probes to come, IPv4 and IPv6
    std::thread m_worker;   // last: it starts after everything it uses
};

}  // namespace

std::unique_ptr<TcpProbes> TcpProbes::system() { return std::make_unique<LinuxTcpProbes>(); }
