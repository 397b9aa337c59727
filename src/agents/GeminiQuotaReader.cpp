/*
 * Finds the local servers that know the Gemini quota, asks them over loopback HTTP and turns each
 * answer into rate limits. A fetch scans on a worker thread, first the hub files in the given
 * folders and then the running processes, and matches both against the listening sockets. The
 * servers found are then asked one at a time, each only after the kernel's socket table shows the
 * port belongs to the user. Results travel through promises, and every path must finish its
 * promise, or the chain of requests stops. The process runner is shared by all copies of the
 * reader and is used from worker threads.
 */
#include "agents/GeminiQuotaReader.h"

#include "agents/AgentAccountDirectory.h"
#include "agents/AgentLogDate.h"
#include "agents/AgentLogStore.h"
#include "core/Background.h"
#include "core/ProcStatus.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace {

// The subfolders of a Gemini folder in which a daemon folder with hub files may lie.
const QStringList kVariants = {QStringLiteral("antigravity"), QStringLiteral("antigravity-ide"),
                               QStringLiteral("antigravity-acp")};

// Numbers and booleans read the way the server's JSON is meant: a boolean where a number is
// asked gives 0 or 1, a number 0 or 1 where a boolean is asked gives false or true.
std::optional<double> jsonNumber(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

// A number other than 0 and 1 is no boolean and gives nothing, just like a string or a missing
// value.
std::optional<bool> jsonBoolean(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)) return v.toDouble() == 1;
    return std::nullopt;
}

std::optional<QString> jsonString(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    return std::nullopt;
}

// An internet date-time without fractional seconds.
std::optional<QDateTime> internetDate(const QString& text) {
    if (text.contains(QLatin1Char('.'))) return std::nullopt;
    // The view passed to the parser points into these bytes, so they need a name that outlives the
    // call.
    const QByteArray bytes = text.toLatin1();
    return AgentLogDate::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The addresses a request to 127.0.0.1 reaches.
bool reachesIPv4Loopback(const QString& address) {
    return address.startsWith(QLatin1String("127.0.0.1:")) || address.startsWith(QLatin1String("localhost:"))
        || address.startsWith(QLatin1String("*:")) || address.startsWith(QLatin1String("0.0.0.0:"));
}

// Takes what follows the last colon, which also works for IPv6: "[::1]:8080" splits into "[", "1]"
// and "8080". A wildcard port such as "*:*" is not a number and gives nothing.
std::optional<int> portOf(const QString& address) {
    const QStringList pieces = address.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    bool ok = false;
    const int port = pieces.last().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// Asks the servers one after another on the main thread; the first answer per folder wins.
class FetchJob : public QObject {
public:
    FetchJob(GeminiQuotaReader reader, QList<GeminiQuotaReader::Server> servers, QStringList discovered, QDateTime now,
             std::shared_ptr<QPromise<GeminiQuotaReader::Fetch>> promise)
        : m_reader(std::move(reader)), m_servers(std::move(servers)), m_now(std::move(now)),
          m_promise(std::move(promise)) {
        m_fetch.discovered = std::move(discovered);
    }

    void next() {
        while (m_index < m_servers.size() && m_fetch.results.contains(m_servers[m_index].geminiDir)) ++m_index;
        // With no server left, the collected results are delivered and the job deletes itself;
        // nobody else owns it. An empty server list ends here at once, so the promise is finished
        // in that case too.
        if (m_index >= m_servers.size()) {
            m_promise->addResult(m_fetch);
            m_promise->finish();
            deleteLater();
            return;
        }
        // Copied and the index advanced before the request starts, since the continuation calls
        // this method again and must find the next server.
        const GeminiQuotaReader::Server server = m_servers[m_index++];
        whenFinished(m_reader.request(server, m_now), this,
                     [this, server](const std::optional<GeminiQuotaReader::Result>& r) {
                         // A failed request leaves the folder without a result, so a later server
                         // of the same folder still gets its turn.
                         if (r) m_fetch.results.insert(server.geminiDir, *r);
                         next();
                     });
    }

private:
    GeminiQuotaReader m_reader;
    QList<GeminiQuotaReader::Server> m_servers;
    QDateTime m_now;
    std::shared_ptr<QPromise<GeminiQuotaReader::Fetch>> m_promise;
    GeminiQuotaReader::Fetch m_fetch;
    qsizetype m_index = 0;
};

}  // namespace

GeminiQuotaReader::GeminiQuotaReader(std::shared_ptr<ProcessRunner> runner, Tools tools, QString home,
                                     std::shared_ptr<Clock> clock)
    : m_runner(std::move(runner)), m_tools(std::move(tools)), m_home(std::move(home)), m_clock(std::move(clock)) {}

QFuture<GeminiQuotaReader::Fetch> GeminiQuotaReader::fetch(const QStringList& geminiDirs, const QDateTime& now) {
    auto promise = std::make_shared<QPromise<Fetch>>();
    QFuture<Fetch> future = promise->future();
    promise->start();
    struct Scan {
        QList<Server> servers;
        QStringList discovered;
    };
    auto* job = new QObject();  // keeps the continuation on the main thread
    // The worker and the continuation use a copy, so they do not depend on this object still
    // existing when they run.
    const GeminiQuotaReader reader = *this;
    whenFinished(QtConcurrent::run([reader, geminiDirs] {
        const QList<Server> processed = reader.processServers();
        Scan scan;
        // Hub servers come first because they can carry a token. As the first answer per folder
        // wins, a process server of the same folder is asked only if the hub gave none.
        scan.servers = reader.hubServers(geminiDirs) + processed;
        QSet<QString> found;
        for (const Server& s : processed)
            if (!geminiDirs.contains(s.geminiDir)) found.insert(s.geminiDir);
        // The set drops folders served by several processes; sorting afterwards gives a stable
        // order, which the set itself does not have.
        scan.discovered = QStringList(found.begin(), found.end());
        std::sort(scan.discovered.begin(), scan.discovered.end());
        return scan;
    }), job, [reader, promise, now, job](const Scan& scan) {
        // Deleted later and not at once, because this continuation still runs in its context.
        job->deleteLater();
        (new FetchJob(reader, scan.servers, scan.discovered, now, promise))->next();
    });
    return future;
}

// Reads what the hub files claim and checks only form and range; whether the process lives and
// holds the port is settled in hubServers. Files that are unreadable, malformed or out of range
// are skipped without an error.
QList<GeminiQuotaReader::HubEntry> GeminiQuotaReader::hubEntries(const QStringList& geminiDirs) {
    QList<HubEntry> entries;
    for (const QString& dir : geminiDirs) {
        for (const QString& variant : kVariants) {
            const QDir daemon(dir + QLatin1Char('/') + variant + QStringLiteral("/daemon"));
            if (!daemon.exists()) continue;
            for (const QString& name : daemon.entryList(QDir::Files, QDir::NoSort)) {
                if (!name.startsWith(QLatin1String("hub_")) || !name.endsWith(QLatin1String(".json"))) continue;
                const RegularFile::Read read = RegularFile::read(daemon.filePath(name), 1024 * 1024);
                if (!read.ok()) continue;
                const QJsonDocument doc = QJsonDocument::fromJson(read.bytes);
                if (!doc.isObject()) continue;
                const QJsonObject o = doc.object();
                const auto pid = jsonNumber(o.value(QLatin1String("pid")));
                const auto port = jsonNumber(o.value(QLatin1String("httpPort")));
                // The ranges are checked while the values are still doubles, as converting one
                // that does not fit an integer is undefined. Zero and negative ids must not pass
                // either: to a signal call they mean process groups, not one process.
                if (!pid || !port || *port < 1 || *port > 65535 || *pid < 1 || *pid > 2147483647.0) continue;
                entries.append(HubEntry{qint32(*pid), int(*port), jsonString(o.value(QLatin1String("csrfToken"))), dir});
            }
        }
    }
    return entries;
}

// Narrows the hub entries in two steps: first to live processes of this user, then to those that
// really listen on the port they name. The sockets are looked up once for all candidates, which
// saves a run of the tool per entry.
QList<GeminiQuotaReader::Server> GeminiQuotaReader::hubServers(const QStringList& geminiDirs) const {
    const QList<HubEntry> entries = hubEntries(geminiDirs);
    QList<qint32> candidates;
    for (const HubEntry& e : entries) {
        // Signal 0 delivers nothing and only tests whether the process can be reached. Hub files
        // can outlast their process, so this sorts out stale ones.
        if (candidates.contains(e.pid) || m_runner->sendSignal(e.pid, 0) != 0) continue;
        // Another user's process never gets the user's token.
        const auto status = m_runner->readFile(QStringLiteral("/proc/%1/status").arg(e.pid));
        if (!status || ProcStatus::effectiveUid(*status) != m_runner->userId()) continue;
        candidates.append(e.pid);
    }
    const QList<QPair<qint32, QString>> held = listeners(candidates);
    QList<Server> servers;
    // Goes over the entries again and not over the candidates, since several files may name the
    // same process with different ports or folders.
    for (const HubEntry& e : entries) {
        if (!candidates.contains(e.pid)) continue;
        // The token goes only to the port the hub's own process listens on.
        const bool holds = std::any_of(held.begin(), held.end(), [&](const QPair<qint32, QString>& l) {
            return l.first == e.pid && reachesIPv4Loopback(l.second) && portOf(l.second) == e.port;
        });
        if (holds) servers.append(Server{e.port, e.token, e.geminiDir});
    }
    return servers;
}

QStringList GeminiQuotaReader::arguments(qint32 pid) const {
    const auto cmdline = m_runner->readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline || cmdline->isEmpty()) return {};
    QStringList args;
    // The kernel ends each argument with a zero byte, so splitting leaves an empty piece at the
    // end: two arguments give three pieces. Only that last one is removed; empty arguments in
    // between are kept.
    for (const QByteArray& a : cmdline->split('\0')) args.append(QString::fromUtf8(a));
    if (cmdline->endsWith('\0')) args.removeLast();
    return args;
}

// Finds servers without a hub file, by the name of the executable. The name comes from the exe
// link, not from the command line, which a process can set itself. Such servers have no token.
QList<GeminiQuotaReader::Server> GeminiQuotaReader::processServers() const {
    QHash<qint32, QString> dirs;
    QList<qint32> order;
    const quint32 uid = m_runner->userId();
    for (qint32 pid : m_runner->processIds()) {
        if (pid <= 0) continue;
        const auto exe = m_runner->readLink(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!exe) continue;
        const QString name = exe->section(QLatin1Char('/'), -1).toLower();
        if (name != QLatin1String("antigravity") && name != QLatin1String("agy")
            && !name.startsWith(QLatin1String("language_server")))
            continue;
        const auto status = m_runner->readFile(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status || ProcStatus::effectiveUid(*status) != uid) continue;
        // The default folder, used when no argument names another. The first matching argument
        // wins.
        QString folder = m_home + QStringLiteral("/.gemini");
        for (const QString& a : arguments(pid)) {
            if (a.startsWith(QLatin1String("--gemini-dir="))) {
                // 13 is the length of "--gemini-dir=", so "--gemini-dir=/srv/g" gives "/srv/g".
                folder = a.mid(13);
                break;
            }
        }
        // Resolved because the path serves as a key: fetch compares it with the given folders, and
        // FetchJob keeps one result per folder.
        dirs.insert(pid, AgentAccountDirectory::resolvedPath(folder));
        order.append(pid);
    }
    QList<Server> servers;
    // One process may listen on several ports; each becomes a server of its own with the same
    // folder, to be tried in turn.
    for (const auto& [pid, address] : listeners(order)) {
        const auto port = loopbackPort(address);
        if (port && dirs.contains(pid)) servers.append(Server{*port, std::nullopt, dirs.value(pid)});
    }
    return servers;
}

QList<QPair<qint32, QString>> GeminiQuotaReader::listeners(const QList<qint32>& pids) const {
    // An empty id list would not narrow the tool to any process, so it is not run at all.
    if (pids.isEmpty() || m_tools.lsof.isEmpty()) return {};
    QStringList ids;
    for (qint32 pid : pids) ids << QString::number(pid);
    // The -a option joins the conditions with "and"; without it the tool would also list sockets
    // of other processes. -nP keeps addresses and ports numeric, which portOf needs, and -Fpn
    // prints one field per line for parseListeners.
    const ProcessRun run = m_runner->run(m_tools.lsof,
                                         {QStringLiteral("-nP"), QStringLiteral("-a"), QStringLiteral("-iTCP"),
                                          QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-p"),
                                          ids.join(QLatin1Char(',')), QStringLiteral("-Fpn")},
                                         kLsofTimeoutMs);
    return parseListeners(run.output);
}

QList<QPair<qint32, QString>> GeminiQuotaReader::parseListeners(const QString& output) {
    QList<QPair<qint32, QString>> result;
    std::optional<qint32> current;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('p'))) {
            bool ok = false;
            const qint32 pid = line.mid(1).toInt(&ok);
            // An unreadable id clears the current process, so the names that follow are not
            // credited to the one before.
            current = ok ? std::optional<qint32>(pid) : std::nullopt;
        } else if (line.startsWith(QLatin1Char('n')) && current) {
            result.append({*current, line.mid(1)});
        }
    }
    return result;
}

// Stricter than reachesIPv4Loopback in that wildcard addresses do not count: a process found by
// name alone must listen on loopback itself.
std::optional<int> GeminiQuotaReader::loopbackPort(const QString& address) {
    if (!address.startsWith(QLatin1String("127.0.0.1:")) && !address.startsWith(QLatin1String("localhost:"))
        && !address.startsWith(QLatin1String("[::1]:")))
        return std::nullopt;
    return portOf(address);
}

QByteArray GeminiQuotaReader::requestBody() {
    return QByteArrayLiteral(R"({"metadata":{"ideName":"antigravity","extensionName":"antigravity","locale":"en"}})");
}

bool GeminiQuotaReader::ownsLoopbackPort(const QByteArray& tcpTable, int port, quint32 uid) {
    bool reached = false;
    const QList<QByteArray> lines = tcpTable.split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (f.size() < 8 || f[3] != "0A") continue;
        const QList<QByteArray> local = f[1].split(':');
        bool ok = false;
        // The port is in hexadecimal: 8080 appears as 1F90.
        if (local.size() != 2 || local[1].toInt(&ok, 16) != port || !ok) continue;
        // The address as the kernel prints it: 127.0.0.1 is 0100007F, the wildcard 00000000.
        if (local[0] != "0100007F" && local[0] != "00000000") continue;
        const quint32 owner = f[7].toUInt(&ok);
        if (!ok || owner != uid) return false;
        reached = true;
    }
    return reached;
}

// Gives nothing, rather than an error, when the port is out of range, the ownership check fails or
// the server does not answer properly. Callers see one kind of failure and can simply go on.
QFuture<std::optional<GeminiQuotaReader::Result>> GeminiQuotaReader::request(const Server& server, const QDateTime& now) {
    if (server.port < 1 || server.port > 65535) return QtFuture::makeReadyFuture(std::optional<Result>());
    auto promise = std::make_shared<QPromise<std::optional<Result>>>();
    QFuture<std::optional<Result>> future = promise->future();
    promise->start();
    // The socket table is read on a worker just before the request; the request itself runs
    // on this thread.
    auto* context = new QObject();
    const GeminiQuotaReader reader = *this;
    whenFinished(QtConcurrent::run([reader, port = server.port] {
        const auto table = reader.m_runner->readFile(QStringLiteral("/proc/net/tcp"));
        // An unreadable table counts as not owned, so no request is sent.
        return table && ownsLoopbackPort(*table, port, reader.m_runner->userId());
    }), context, [reader, server, now, promise, context](bool owned) {
        context->deleteLater();
        if (!owned) {
            promise->addResult(std::nullopt);
            promise->finish();
            return;
        }
        reader.post(server, now, promise);
    });
    return future;
}

// Must finish the promise exactly once: either here for an invalid address, or in the handler of
// the finished reply.
void GeminiQuotaReader::post(const Server& server, const QDateTime& now,
                             std::shared_ptr<QPromise<std::optional<Result>>> promise) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server.port);
    url.setPath(QLatin1String(kPath));
    if (!url.isValid()) {
        promise->addResult(std::nullopt);
        promise->finish();
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Connect-Protocol-Version", "1");
    // Servers found by process have no token, and the header is then left out.
    if (server.token && !server.token->isEmpty()) request.setRawHeader("X-Codeium-Csrf-Token", server.token->toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect would carry the request off the loopback address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // A client of its own, with no proxy, cache or stored cookies, gone with the request.
    auto* client = new QNetworkAccessManager();
    client->setProxy(QNetworkProxy::NoProxy);
    client->setCookieJar(nullptr);
    QNetworkReply* reply = client->post(request, requestBody());
    std::shared_ptr<Clock::Timer> limit =
        m_clock->singleShot(kRequestTimeoutMs, [guard = QPointer<QNetworkReply>(reply)] {
            // Aborting makes the reply emit finished with an error, so a timeout ends in the same
            // handler as any other failure. The guarded pointer is null once the reply is gone,
            // which makes a late timer harmless.
            if (guard) guard->abort();
        });
    // The lambda holds the timer handle until the reply ends, and is mutable so that it can let go
    // of it first.
    QObject::connect(reply, &QNetworkReply::finished, client, [reply, client, promise, limit, now]() mutable {
        limit.reset();
        std::optional<Result> result;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The status is checked as well as the error, because a redirect that is not followed
        // finishes without an error.
        if (reply->error() == QNetworkReply::NoError && status == 200) result = parse(reply->readAll(), now);
        promise->addResult(result);
        promise->finish();
        // The reply is a child of the client and goes with it; deletion waits until this handler
        // has returned.
        client->deleteLater();
    });
}

// Only a missing user status makes the answer invalid. Absent inner objects read as empty ones, so
// a status without plan or models still gives a result, with no limits.
std::optional<GeminiQuotaReader::Result> GeminiQuotaReader::parse(const QByteArray& body, const QDateTime& now) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue statusValue = doc.object().value(QLatin1String("userStatus"));
    if (!statusValue.isObject()) return std::nullopt;
    const QJsonObject status = statusValue.toObject();

    Result result;
    result.plan = jsonString(status.value(QLatin1String("planStatus"))
                             .toObject()
                             .value(QLatin1String("planInfo"))
                             .toObject()
                             .value(QLatin1String("planName")));
    const QJsonArray configs = status.value(QLatin1String("cascadeModelConfigData"))
                                   .toObject()
                                   .value(QLatin1String("clientModelConfigs"))
                                   .toArray();
    // Models that share a quota report the same remaining share and reset time; they are gathered
    // into one pool and shown as one limit.
    struct Pool {
        double remaining;
        std::optional<QString> reset;
        QStringList families;
    };
    QList<Pool> pools;
    for (const QJsonValue& value : configs) {
        if (!value.isObject()) continue;
        const QJsonObject config = value.toObject();
        // A missing or unreadable flag does not equal true, so the model is kept.
        if (jsonBoolean(config.value(QLatin1String("disabled"))) == true) continue;
        const QJsonValue quotaValue = config.value(QLatin1String("quotaInfo"));
        if (!quotaValue.isObject()) continue;
        const QJsonObject quota = quotaValue.toObject();
        // A quota without a remaining share counts as used up: 0 left gives 100 percent used
        // below.
        const double fraction = jsonNumber(quota.value(QLatin1String("remainingFraction"))).value_or(0);
        const std::optional<QString> reset = jsonString(quota.value(QLatin1String("resetTime")));
        const QString name = jsonString(config.value(QLatin1String("label")))
                                 .value_or(jsonString(config.value(QLatin1String("modelId"))).value_or(QStringLiteral("Gemini")));
        // The variant in brackets is cut off, so "Model X (High)" and "Model X (Low)" both become
        // "Model X" and are listed once within a pool.
        const qsizetype paren = name.indexOf(QLatin1String(" ("));
        const QString family = paren >= 0 ? name.left(paren) : name;
        const double remaining = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
        auto pool = std::find_if(pools.begin(), pools.end(), [&](const Pool& p) {
            // The shares are compared with a tolerance as they are floating point: 0.5 and 0.50005
            // fall together, 0.5 and 0.501 do not. Two missing reset times count as equal.
            return std::fabs(p.remaining - remaining) < 1e-4 && p.reset == reset;
        });
        if (pool != pools.end()) {
            if (!pool->families.contains(family)) pool->families.append(family);
        } else {
            pools.append(Pool{remaining, reset, {family}});
        }
    }
    for (const Pool& p : std::as_const(pools)) {
        AgentRateLimit limit;
        // The reset time is part of the id, so the same families with different reset times stay
        // apart.
        limit.id = p.families.join(QLatin1Char('|')) + p.reset.value_or(QString());
        limit.windowMinutes = 0;
        // Turns the share left into the percentage used: 0.25 left is 75 used.
        limit.usedPercent = (1 - p.remaining) * 100;
        limit.resetsAt = p.reset ? internetDate(*p.reset) : std::nullopt;
        limit.observedAt = now;
        limit.label = p.families.join(QStringLiteral(", "));
        result.limits.append(limit);
    }
    std::stable_sort(result.limits.begin(), result.limits.end(),
                     [](const AgentRateLimit& a, const AgentRateLimit& b) { return a.usedPercent > b.usedPercent; });
    // The list is sorted by use, so the cut keeps the three limits closest to running out. Among
    // equals the stable sort keeps the server's order.
    if (result.limits.size() > 3) result.limits.resize(3);
    result.email = jsonString(status.value(QLatin1String("email")));
    result.name = jsonString(status.value(QLatin1String("name")));
    return result;
}
