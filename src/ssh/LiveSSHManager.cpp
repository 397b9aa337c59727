#include "ssh/LiveSSHManager.h"
#include "platform/LogCategories.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "core/SaveFailureText.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"
#include "platform/Terminal.h"
#include "platform/Tools.h"
#include "ssh/SSHConfigAppendRefusal.h"
#include "ssh/SSHConfigAppendWrite.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigServers.h"
#include "ssh/SSHKeyFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <mutex>
#include <utility>

namespace {

// A key generation's private work folder is a temporary of this name.
const QString kKeyWorkBase = QStringLiteral("keygen");
// What ssh-keygen writes in the work folder: the key and its public half.
const QString kKeyWorkFile = QStringLiteral("key");
const QStringList kKeyWorkFiles{kKeyWorkFile, kKeyWorkFile + QStringLiteral(".pub")};

}  // namespace

LiveSSHManager::Services LiveSSHManager::Services::system(Terminal* terminal) {
    Services s;
    s.runner = ProcessRunner::system();
    s.terminal = terminal;
    s.clock = Clock::system();
    s.sshProgram = Tools::system().ssh;
    s.sshKeygenProgram = Tools::system().sshKeygen;
    s.storagePath = Paths::appSupportDir() + QStringLiteral("/servers.json");
    s.sshDirectory = Paths::homeDir() + QStringLiteral("/.ssh");
    s.configCheck = SSHConfigCheck::system(s.runner, s.sshProgram);
    return s;
}

LiveSSHManager::LiveSSHManager(Services services, QObject* parent)
    : SSHManager(parent),
      m_services(std::move(services)),
      m_readCancel(std::make_shared<ConfigReadCancel>()),
      m_store(m_services.storagePath) {
    if (m_services.configCheck) m_configCheck = std::make_shared<SSHConfigCheckCache>(m_services.configCheck);
    if (!m_services.clock) m_services.clock = Clock::system();
    m_saver.setMaxThreadCount(1);
    loadServers();
    scanSSHKeys();
    removeStaleCandidates();
}

void LiveSSHManager::removeStaleCandidates() {
    const QString folder = m_services.sshDirectory;
    const QString config = sshConfigPath();
    QThreadPool::globalInstance()->start([folder, config] {
        // Under the append's lock: a candidate of a running append is never taken away.
        std::lock_guard<std::mutex> hold(SSHConfigFile::appendLock());
        const auto now = std::chrono::system_clock::now();
        StaleTemporaryFiles::remove(folder, SSHConfigFile::kAppendCandidateBase, now);
        StaleTemporaryFiles::removeWorkFolders(folder, kKeyWorkBase, kKeyWorkFiles, now);
        // A config that is a link is replaced where it leads, so a killed save left its temporary there.
        const QFileInfo info(config);
        if (!info.isSymLink()) return;
        const QString canonical = info.canonicalFilePath();
        const QFileInfo target(canonical.isEmpty() ? info.symLinkTarget() : canonical);
        StaleTemporaryFiles::remove(target.absolutePath(), target.fileName(), now);
    });
}

LiveSSHManager::~LiveSSHManager() {
    // The loading thread is joined below (with the pool) but stops at its next line, file or host;
    // readings on the thread pool end as soon, their results going nowhere.
    m_readCancel->cancel();
    m_saver.waitForDone();
    if (!m_services.probes) return;
    for (const Probe& probe : std::as_const(m_probes)) m_services.probes->cancel(probe.ticket);
    m_services.probes->setReceiver({});
}

std::optional<QString> LiveSSHManager::configNotice() const {
    QStringList notices;
    if (m_configProblem) notices << configProblemText();
    if (m_configRemarks.refusal) notices << SSHConfigFile::refusalText(*m_configRemarks.refusal);
    if (!m_configRemarks.userAtHost.isEmpty()) notices << SSHConfigFile::userAtHostText(m_configRemarks.userAtHost);
    if (!m_configRemarks.notUtf8Lines.isEmpty())
        notices << SSHConfigFile::notUtf8LinesText(m_configRemarks.notUtf8Lines);
    if (!m_configRemarks.undecided.isEmpty()) notices << SSHConfigFile::undecidedHostsText(m_configRemarks.undecided);
    if (!m_configRemarks.canonicalName.isEmpty())
        notices << SSHConfigFile::canonicalNameHostsText(m_configRemarks.canonicalName);
    if (!m_configRemarks.unusable.isEmpty()) notices << SSHConfigHosts::unusableText(m_configRemarks.unusable);
    if (notices.isEmpty()) return std::nullopt;
    return notices.join('\n');
}

QString LiveSSHManager::configProblemText() const {
    switch (m_configProblem->kind) {
    case ConfigProblem::Kind::notRegular:
        return locDirect("~/.ssh/config nie jest zwykłym plikiem, więc go nie odczytano.",
                         "~/.ssh/config is not a regular file, so it was not read.");
    case ConfigProblem::Kind::tooLarge:
        return locDirect("~/.ssh/config ma ponad 16 MB, więc go nie odczytano.",
                         "~/.ssh/config is larger than 16 MB, so it was not read.");
    case ConfigProblem::Kind::byteOrderMark:
        return locDirect("~/.ssh/config zaczyna się znacznikiem kolejności bajtów (BOM), którego ssh nie przyjmuje, więc "
                         "go nie odczytano. Zapisz plik jako UTF-8 bez BOM.",
                         "~/.ssh/config begins with a byte-order mark (BOM), which ssh does not accept, so it was not "
                         "read. Save the file as UTF-8 without a BOM.");
    case ConfigProblem::Kind::utf16:
        return locDirect(
            "~/.ssh/config jest zapisany w UTF-16, którego ssh nie czyta, więc go nie odczytano. Zapisz plik "
            "jako UTF-8.",
            "~/.ssh/config is saved as UTF-16, which ssh does not read, so it was not read. Save the file "
            "as UTF-8.");
    case ConfigProblem::Kind::includeSkipped:
        // A file Include names past the budget, or Include lines nested deeper than ssh follows them.
        if (m_configProblem->error.isEmpty())
            return locDirect(
                "~/.ssh/config dołącza pliki przez Include głębiej, niż ssh je czyta; hostów z nich "
                "nie odczytano.",
                "~/.ssh/config includes files nested deeper than ssh reads them; their hosts were "
                "not read.");
        return locDirect(
                   "Pliku %1, który ~/.ssh/config dołącza przez Include, nie odczytano (ponad 16 MB, które "
                   "Tolvane czyta z pliku i tego, co dołącza); hostów z niego brak.",
                   "%1, which ~/.ssh/config includes, was not read (past the 16 MB Tolvane reads of the file "
                   "and what it includes); its hosts are missing.")
            .arg(m_configProblem->error);
    case ConfigProblem::Kind::includeBlocks:
        // ssh waits on a fifo, refuses a device and gives up on a file it cannot open: no host is listed.
        return locDirect("Plik %1, który ~/.ssh/config dołącza przez Include, nie jest zwykłym plikiem lub nie da się "
                         "go otworzyć; ssh wtedy nie łączy się z żadnym hostem z ~/.ssh/config, więc nie dodano "
                         "żadnego.",
                         "%1, which ~/.ssh/config includes, is not a regular file or cannot be opened; ssh then "
                         "reaches no host of ~/.ssh/config, so none was added.")
            .arg(m_configProblem->error);
    case ConfigProblem::Kind::tooManyPatterns:
        return locDirect("~/.ssh/config ma tyle bloków Host ze wzorcami dla tylu hostów, że odczytano tylko pierwsze "
                         "z nich; pozostałych nie dodano.",
                         "~/.ssh/config has so many Host blocks with patterns for so many hosts that only the first "
                         "hosts were read; the others were not added.");
    case ConfigProblem::Kind::unreadable: break;
    }
    return locDirect("Nie można odczytać ~/.ssh/config: ", "Could not read ~/.ssh/config: ") + m_configProblem->error;
}

QString LiveSSHManager::sshConfigPath() const { return m_services.sshDirectory + QStringLiteral("/config"); }

// ---- servers ----

void LiveSSHManager::loadServers() {
    // On the saving thread, so every save queued after it finds the file as the load left it.
    // With no list to load, the same run seeds one from ~/.ssh/config and saves it before handing
    // it over: a large list goes to the GUI thread once, not there and back.
    m_saver.start([this, store = m_store, gate = m_services.loadGate, config = sshConfigPath(),
                   check = m_configCheck, cancel = m_readCancel]() mutable {
        if (gate) gate();
        SSHServerStore::Loaded loaded = store.load();
        std::optional<Seeded> seeded;
        if (loaded.state == SSHServerStore::State::missing || loaded.state == SSHServerStore::State::unreadable) {
            // The same merge as an import's, into an empty list, saved once ssh has answered. The
            // servers are taken from the reading: noting what the file gave each in a list shared
            // with it would copy every one.
            ConfigServers read = readConfigServers(config, check, cancel);
            if (cancel->cancelled()) return;
            QList<SSHServer> servers = mergeConfigServers({}, std::move(read.servers), read.withoutUser).servers;
            std::optional<std::optional<QString>> saveFailure;
            if (!servers.isEmpty()) saveFailure = store.save(servers);
            seeded = Seeded{std::move(servers), read.problem, std::move(read.remarks), saveFailure};
        }
        QMetaObject::invokeMethod(
            this,
            [this, store = std::move(store), loaded = std::move(loaded), seeded = std::move(seeded)] {
                m_store = store;  // with what the load learnt (a file that must not be written over)
                applyLoad(loaded, seeded);
            },
            Qt::QueuedConnection);
    });
}

void LiveSSHManager::applyLoad(const SSHServerStore::Loaded& loaded, const std::optional<Seeded>& seeded) {
    m_unreadableAside = loaded.asidePath;
    if (loaded.keepFailure)
        qCWarning(lcSsh) << "Server list unreadable and not kept aside:" << m_store.path() << *loaded.keepFailure;
    else if (!loaded.asidePath.isEmpty())
        qCWarning(lcSsh) << "Server list"
                         << (loaded.state == SSHServerStore::State::loaded ? "partly unreadable," : "unreadable,")
                         << "kept as" << loaded.asidePath;
    // What stands under the name is the user's: a link to another user's file is read, as for the
    // settings, and never written through; said now, not at the first save.
    if (loaded.state == SSHServerStore::State::blocked ||
        loaded.obstacle.kind == SafeFile::Obstacle::Kind::linkToOthersFile) {
        const bool blocked = loaded.state == SSHServerStore::State::blocked;
        const LocalizedText what = obstacleText(loaded.obstacle, m_store.path());
        qCWarning(lcSsh) << (blocked ? "Server list left as it is, and not saved while it is there:"
                                     : "Server list read but not saved while it is there:")
                         << what.en;
        m_loadNotice = what + (blocked ? LocalizedText{". Lista serwerów nie będzie odczytana ani zapisana, dopóki to "
                                                       "się nie zmieni i Tolvane nie zostanie uruchomiony ponownie; "
                                                       "niczego tam nie zmieniono.",
                                                       ". The server list is not read or saved until that is mended "
                                                       "and Tolvane started again; nothing there was changed."}
                                       : LocalizedText{". Lista serwerów jest odczytana, ale zmiany nie będą "
                                                       "zapisywane, dopóki to się nie zmieni i Tolvane nie zostanie "
                                                       "uruchomiony ponownie; niczego tam nie zmieniono.",
                                                       ". The server list was read, but changes are not saved until "
                                                       "that is mended and Tolvane started again; nothing there was "
                                                       "changed."});
    } else if (loaded.keepFailure)
        m_loadNotice = LocalizedText{"Nie udało się odczytać listy serwerów ani jej odłożyć (%1). Zmiany nie będą "
                                     "zapisywane, dopóki plik tam jest: %2",
                                     "The server list could not be read or kept aside (%1). Changes are not saved "
                                     "while the file is there: %2"}
                           .arg(*loaded.keepFailure, m_store.path());
    else if (loaded.someSkipped && loaded.state == SSHServerStore::State::loaded)
        m_loadNotice = LocalizedText{"Części zapisanych serwerów nie udało się odczytać i je pominięto. Plik zachowano "
                                     "jako %1",
                                     "Some saved servers could not be read and were left out. The file was kept as %1"}
                           .arg(loaded.asidePath);
    else if (!loaded.asidePath.isEmpty())
        m_loadNotice = LocalizedText{"Nie udało się odczytać listy serwerów. Zachowano ją jako %1",
                                     "The server list could not be read. It was kept as %1"}
                           .arg(loaded.asidePath);
    // Servers added meanwhile go after the stored or seeded ones; their saves waited for this.
    const QList<SSHServer>& first = seeded ? seeded->servers : loaded.servers;
    if (seeded) {
        m_configProblem = seeded->problem;
        m_configRemarks = seeded->remarks;
    }
    m_servers = m_servers.isEmpty() ? first : first + m_servers;
    m_loaded = true;
    if (seeded && seeded->saveFailure) tellSave(*seeded->saveFailure);
    // Servers added meanwhile have ids of their own; the ones the load renewed are kept from now on.
    if (std::exchange(m_saveWhenLoaded, false) || (!seeded && loaded.idsRenewed)) saveServers();
    if (std::exchange(m_importWhenLoaded, false)) syncFromSSHConfig();
    // The file may have changed since the list was saved (a typo mended): what it gave and nobody
    // edited follows it now, not at the next Connect.
    else if (!seeded && !m_servers.isEmpty()) withConfigHosts([](const SSHConfigHosts&) {});
    announce();
}

void LiveSSHManager::saveServers() {
    // Before the stored list is in, a save would write the changes without it.
    if (!m_loaded) {
        m_saveWhenLoaded = true;
        return;
    }
    // One writer thread takes the saves in order; the GUI thread never waits for a large list.
    // Each outcome comes back in the same order; a failed save keeps the list in memory and the
    // file as it was, and the next save retries. The pool is waited for before this object goes.
    m_saver.start([this, store = m_store, servers = m_servers]() mutable {
        std::optional<QString> failure = store.save(servers);
        QMetaObject::invokeMethod(
            this, [this, failure = std::move(failure)] { tellSave(failure); }, Qt::QueuedConnection);
    });
}

void LiveSSHManager::waitForSaves() {
    // Twice: a load that ends here may queue the save of what was changed before it.
    for (int round = 0; round < 2; ++round) {
        m_saver.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void LiveSSHManager::tellSave(const std::optional<QString>& failure) {
    std::optional<LocalizedText> notice;
    if (failure) qCWarning(lcSsh) << "Server list not saved:" << m_store.path() << *failure;
    if (failure)
        notice = LocalizedText{"Nie zapisano zmian listy serwerów (%1) w %2", "Changes to the server list were not saved (%1) to %2"}
                     .arg(*failure, m_store.path());
    if (notice == m_saveNotice) return;
    m_saveNotice = notice;
    emit changed();
}

std::optional<QString> LiveSSHManager::storeNotice() const {
    QStringList parts;
    for (const std::optional<LocalizedText>& notice : {m_loadNotice, m_saveNotice})
        if (notice) parts << notice->current();
    // A host or user ssh refuses came from servers.json itself (the form takes none): said until
    // mended. A user the file gave goes to ssh through the alias, where ssh never checks it.
    constexpr qsizetype kNamed = 3;
    QStringList refused;
    qsizetype refusedCount = 0;
    for (const SSHServer& server : m_servers)
        if (!sshAcceptsHost(server.host) || (!sshAcceptsUser(server.user) && !SSHConfigHosts::userFromFile(server)))
            if (++refusedCount <= kNamed) refused << server.name;
    if (refusedCount > kNamed) refused << QStringLiteral("…");
    if (refusedCount > 0)
        parts << locDirect("ssh odrzuca hosta lub użytkownika zapisanych serwerów: %1. Połącz i Kopiuj nic dla nich nie "
                           "robią, dopóki nie zostaną poprawione w edycji serwera.",
                           "ssh refuses the host or user of stored servers: %1. Connect and Copy do nothing for them "
                           "until they are corrected in Edit Server.")
                     .arg(refused.join(QStringLiteral(", ")));
    if (parts.isEmpty()) return std::nullopt;
    return parts.join('\n');
}

QList<SSHServer> LiveSSHManager::parseSSHConfig() const {
    return readConfigServers(sshConfigPath(), nullptr).servers;
}

void LiveSSHManager::addServer(const SSHServer& server) {
    // The last import's count is of the list it left; any other change makes it old news.
    m_importedCount.reset();
    m_servers << server;
    saveServers();
    announce();
    checkHealth(server);
}

void LiveSSHManager::updateServer(const SSHServer& server) {
    for (SSHServer& entry : m_servers) {
        if (entry.id != server.id) continue;
        SSHServer renamed = server;
        SSHConfigHosts::keepAlias(entry, renamed);
        entry = renamed;
        m_importedCount.reset();
        saveServers();
        announce();
        checkHealth(entry);
        return;
    }
}

void LiveSSHManager::deleteServer(const QUuid& id) {
    endProbe(id);
    if (m_statuses.remove(id)) m_statusesMoved << id;
    if (m_servers.removeIf([&](const SSHServer& s) { return s.id == id; }) > 0) m_importedCount.reset();
    saveServers();
    announce();
}

void LiveSSHManager::syncFromSSHConfig() {
    // Compared with the stored list, so it waits for it.
    if (!m_loaded) {
        m_importWhenLoaded = true;
        m_importedCount.reset();
        announce();
        return;
    }
    struct Import {
        ConfigServers read;
        SSHConfigMerge merged;  // the list as it was asked for, with the new hosts after it
    };
    const quint64 reading = ++m_configRead;
    m_importing = true;
    m_importedCount.reset();
    announce();
    // Read, parsed and compared on the thread pool: the GUI thread only takes the result.
    inBackground(
        this,
        [path = sshConfigPath(), base = m_servers, check = m_configCheck, cancel = m_readCancel] {
            Import out{readConfigServers(path, check, cancel), {}};
            out.merged = mergeConfigServers(base, out.read.servers, out.read.withoutUser);
            return out;
        },
        [this, reading, base = m_servers](const Import& import) {
            if (reading != m_configRead) return;  // a newer read is on its way
            m_importing = false;
            m_configProblem = import.read.problem;
            m_configRemarks = import.read.remarks;
            SSHConfigMerge merged = import.merged;
            // The same shared list unless it was changed meanwhile.
            if (m_servers != base) merged = mergeConfigServers(m_servers, import.read.servers, import.read.withoutUser);
            m_servers = merged.servers;
            m_importedCount = merged.added;
            m_importDiffering = merged.differing;
            saveServers();
            checkAllServers();
        });
}

std::optional<QString> LiveSSHManager::importNotice() const {
    if (!m_loaded) return locDirect("Wczytywanie listy serwerów…", "Loading the server list…");
    if (m_importing)
        return locDirect("Odczytywanie hostów z ~/.ssh/config…", "Reading the hosts of ~/.ssh/config…");
    if (!m_importedCount) return std::nullopt;
    const qsizetype n = *m_importedCount;
    // The user's entries stay as they are; those whose alias the file now reads otherwise are named.
    const QString differing =
        m_importDiffering.isEmpty() ? QString() : '\n' + SSHConfigFile::differingEntriesText(m_importDiffering);
    if (n == 0) return locDirect("~/.ssh/config nie ma nowych hostów.", "~/.ssh/config has no new hosts.") + differing;
    const qsizetype tens = n % 100, ones = n % 10;
    const QString polish = n == 1 ? QStringLiteral("Dodano %1 nowy serwer z ~/.ssh/config.")
                           : (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
                               ? QStringLiteral("Dodano %1 nowe serwery z ~/.ssh/config.")
                               : QStringLiteral("Dodano %1 nowych serwerów z ~/.ssh/config.");
    const QString english = n == 1 ? QStringLiteral("Added %1 new server from ~/.ssh/config.")
                                   : QStringLiteral("Added %1 new servers from ~/.ssh/config.");
    return locDirect(polish, english).arg(n) + differing;
}

std::shared_ptr<SSHConfigAppend> LiveSSHManager::appendToSSHConfigFile(
    const SSHServer& server, std::function<void(std::optional<QString>)> done) {
    auto finish = [done](std::optional<QString> error) {
        if (done) done(std::move(error));
    };
    auto control = std::make_shared<SSHConfigAppend>();
    if (std::optional<QString> error = SSHConfigFile::validationError(server)) {
        finish(error);
        return control;
    }
    const SSHConfigAppendJob append{m_services.sshDirectory, sshConfigPath(), m_services.sshProgram, m_services.runner,
                              server, control};
    inBackground(
        this,
        [append]() -> std::optional<QString> {
            std::lock_guard<std::mutex> hold(SSHConfigFile::appendLock());
            return SSHConfigFile::appendHostBlock(append, kConfigCheckTimeoutMs);
        },
        finish);
    return control;
}

// ---- reachability ----

int LiveSSHManager::latencyMs(qint64 nanoseconds) { return int(std::max<qint64>(1, nanoseconds / 1000000)); }

TcpProbes& LiveSSHManager::probes() {
    if (!m_services.probes) m_services.probes = TcpProbes::system();
    if (!m_probesReceiving) {
        m_probesReceiving = true;
        m_services.probes->setReceiver([this](const QList<TcpProbes::Answer>& answers) { answered(answers); });
    }
    return *m_services.probes;
}

void LiveSSHManager::endProbe(const QUuid& id) {
    m_waiting.removeIf([&](const Target& t) { return t.id == id; });
    const auto it = m_probes.constFind(id);
    if (it == m_probes.constEnd()) return;
    probes().cancel(it->ticket);
    m_probeTickets.remove(it->ticket);
    m_probes.erase(it);
}

void LiveSSHManager::answered(const QList<TcpProbes::Answer>& answers) {
    for (const TcpProbes::Answer& answer : answers) {
        // A probe replaced by a newer one, or of a deleted server, was cancelled and has no say.
        const auto ticket = m_probeTickets.constFind(answer.ticket);
        if (ticket == m_probeTickets.constEnd()) continue;
        const QUuid id = *ticket;
        m_probeTickets.erase(ticket);
        m_probes.remove(id);
        setStatus(id, answer.connected ? ServerHealthStatus::online(latencyMs(answer.elapsedNs))
                                               : ServerHealthStatus::offline(answer.error));
    }
    startWaitingProbes();
    publishAnswers();
}

void LiveSSHManager::probeLimitPassed() {
    m_probeLimit.reset();
    const qint64 now = m_services.clock->nowMs();
    QList<QUuid> late;
    for (auto [id, probe] : m_probes.asKeyValueRange())
        if (probe.deadlineMs <= now) late << id;
    for (const QUuid& id : late) {
        endProbe(id);
        setStatus(id, ServerHealthStatus::offline(QStringLiteral("Przekroczono limit czasu (timeout)")));
    }
    startWaitingProbes();
    if (!late.isEmpty()) publishAnswers();
}

void LiveSSHManager::armProbeLimit() {
    if (m_probes.isEmpty()) {
        m_probeLimit.reset();
        return;
    }
    qint64 due = std::numeric_limits<qint64>::max();
    for (const Probe& probe : std::as_const(m_probes)) due = std::min(due, probe.deadlineMs);
    // A timer due earlier than needed stays: it finds nothing late and sets the next one.
    if (m_probeLimit && m_probeLimitDue <= due) return;
    m_probeLimitDue = due;
    m_probeLimit = m_services.clock->singleShot(due - m_services.clock->nowMs(), [this] { probeLimitPassed(); });
}

void LiveSSHManager::publishAnswers() {
    if (m_answerFrame) return;  // already due at the frame's end
    const qint64 now = m_services.clock->nowMs();
    const qint64 wait = m_answersPublishedMs + kAnswerFrameMs - now;
    if (wait <= 0) {
        m_answersPublishedMs = now;
        announce();
        return;
    }
    m_answerFrame = m_services.clock->singleShot(wait, [this] {
        m_answerFrame.reset();
        m_answersPublishedMs = m_services.clock->nowMs();
        announce();
    });
}

void LiveSSHManager::setStatus(const QUuid& id, const ServerHealthStatus& status) {
    m_statuses.insert(id, status);
    m_statusesMoved << id;
}

void LiveSSHManager::announce() {
    if (!m_statusesMoved.isEmpty()) emit statusesChanged(std::exchange(m_statusesMoved, {}));
    emit changed();
}

bool LiveSSHManager::queueProbe(const SSHServer& server) {
    if (server.port < 1 || server.port > 65535) {
        setStatus(server.id, ServerHealthStatus::offline(QStringLiteral("Nieprawidłowy port")));
        return false;
    }
    setStatus(server.id, ServerHealthStatus::checking());
    m_waiting.append(Target{server.id, server.host, quint16(server.port)});
    return true;
}

void LiveSSHManager::startWaitingProbes() {
    QList<TcpProbes::Request> requests;
    while (!m_waiting.isEmpty() && m_probes.size() < kMaxProbes) requests << bookProbe(m_waiting.takeFirst());
    if (!requests.isEmpty()) probes().start(requests);
    armProbeLimit();
    endCheckAllWhenDone();
}

TcpProbes::Request LiveSSHManager::bookProbe(const Target& target) {
    const quint64 ticket = ++m_nextProbe;
    m_probes[target.id] = Probe{ticket, m_services.clock->nowMs() + kProbeTimeoutMs};
    m_probeTickets.insert(ticket, target.id);
    return TcpProbes::Request{ticket, target.host, target.port};
}

void LiveSSHManager::checkHealth(const SSHServer& server) {
    endProbe(server.id);
    queueProbe(server);
    announce();
    startWaitingProbes();
}

void LiveSSHManager::checkAllServers() {
    m_isCheckingAll = true;
    m_checkAllTimeUp = false;
    for (const Probe& probe : std::as_const(m_probes)) probes().cancel(probe.ticket);
    m_probes.clear();
    m_probeTickets.clear();
    m_waiting.clear();
    m_waiting.reserve(m_servers.size());
    // Read only: the list stays shared with the pages that show it, so they still see it unchanged
    // at a glance rather than server by server.
    for (const SSHServer& server : std::as_const(m_servers)) queueProbe(server);
    announce();
    m_checkAllReset = m_services.clock->singleShot(kCheckAllMs, [this] {
        m_checkAllTimeUp = true;
        endCheckAllWhenDone();
    });
    startWaitingProbes();
}

void LiveSSHManager::endCheckAllWhenDone() {
    // The check-all state lasts its time, and longer while servers still wait for a probe.
    if (!m_isCheckingAll || !m_checkAllTimeUp || !m_waiting.isEmpty()) return;
    m_isCheckingAll = false;
    announce();
}

void LiveSSHManager::launchTerminal(const SSHServer& server) {
    // A host ssh refuses is refused whatever the file says; a user only where it goes on the command line.
    if (const std::optional<QString> refusal = sshRefusalText(server, SSHUserGiven::byFile)) {
        emit terminalLaunchFailed(server.id, *refusal);
        return;
    }
    const QString ssh = m_services.sshProgram.isEmpty() ? QStringLiteral("/usr/bin/ssh") : m_services.sshProgram;
    withConfigHosts([this, ssh, server](const SSHConfigHosts& hosts) {
        if (const std::optional<QString> refusal = hosts.refusal(server)) {
            emit terminalLaunchFailed(server.id, *refusal);
            return;
        }
        // A terminal that closes with an error right after its start showed nothing: said in the row too.
        QPointer<LiveSSHManager> self(this);
        const auto ended = [self, id = server.id, name = server.name](const std::optional<LaunchFailure>& failure) {
            if (self && failure) emit self->terminalLaunchFailed(id, terminalFailureText(name, *failure));
        };
        // Most terminals close as soon as ssh ends, whatever its status: after ssh's own failure the
        // window stays open with its words until the user has read them, and the row says it too.
        Terminal::Hold hold;
        hold.statuses = {kSshFailedStatus};
        hold.text = sshFailedHeldText();
        hold.finished = [self, id = server.id, name = server.name](int status) {
            if (self && status == kSshFailedStatus) emit self->terminalLaunchFailed(id, sshFailedText(name));
        };
        const std::optional<LaunchFailure> failure =
            m_services.terminal
                ? m_services.terminal->runCommand(QStringList{ssh} + hosts.arguments(server), ended, hold)
                : LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
        if (failure) emit terminalLaunchFailed(server.id, terminalFailureText(server.name, *failure));
    });
}

void LiveSSHManager::sshCommandFor(const SSHServer& server, QObject* context, CommandDone done) {
    QPointer<QObject> guard(context);
    if (const std::optional<QString> refusal = sshRefusalText(server, SSHUserGiven::byFile)) {
        done({}, refusal);
        return;
    }
    withConfigHosts([server, guard, done](const SSHConfigHosts& hosts) {
        if (!guard) return;
        // No command exists for what ssh refuses: the refusal instead.
        if (const std::optional<QString> refusal = hosts.refusal(server)) done({}, refusal);
        else done(hosts.command(server), std::nullopt);
    });
}

void LiveSSHManager::withConfigHosts(std::function<void(const SSHConfigHosts&)> use) {
    inBackground(
        this,
        [path = sshConfigPath(), cancel = m_readCancel] {
            // The file's values as ssh reads them now: what the user saved since the last import counts.
            const ConfigServers read = readConfigServers(path, nullptr, cancel);
            return std::make_shared<const SSHConfigHosts>(hostsOf(read));
        },
        [this, use](const std::shared_ptr<const SSHConfigHosts>& hosts) {
            // The file read again: what it gave a server and nobody edited follows it in the list too.
            if (m_loaded && hosts->follow(m_servers)) {
                saveServers();
                announce();
            }
            use(*hosts);
        });
}

// ---- keys ----

void LiveSSHManager::scanSSHKeys() {
    const quint64 scan = ++m_keyScan;
    const QString folder = m_services.sshDirectory;
    inBackground(
        this, [folder] { return SSHKeyInfo::scanFolder(folder); },
        [this, scan](const QList<SSHKeyInfo>& keys) {
            if (scan != m_keyScan) return;  // a newer scan is on its way
            m_keys = keys;
            announce();
        });
}

void LiveSSHManager::testGitHubConnection(const SSHKeyInfo& key) {
    using Kind = GitHubKeyCheck::Kind;
    const QString filename = key.filename;
    m_gitHub.insert(filename, GitHubKeyCheck{Kind::checking, {}});
    announce();
    const QString ssh = m_services.sshProgram;
    const std::shared_ptr<ProcessRunner> runner = m_services.runner;
    const QString privateKey = key.privateKeyPath;
    inBackground(
        this,
        [=]() -> GitHubKeyCheck {
            // Only the key under test is offered, so a login earned by another key never shows here.
            if (!QFileInfo(privateKey).isFile()) return {Kind::noPrivateKey, privateKey};
            if (ssh.isEmpty()) return {Kind::noSsh, {}};
            const QStringList args{"-T", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=accept-new",
                                   "-o", "IdentitiesOnly=yes", "-i", privateKey,
                                   "git@" + QString::fromLatin1(SSHConfigFile::kGitHubHost)};
            const ProcessRun run = runner->run(ssh, args, kGitHubTimeoutMs);
            if (run.outcome == ProcessRun::Outcome::FailedToStart) return {Kind::failedToStart, run.error};
            if (run.outcome == ProcessRun::Outcome::TimedOut) return {Kind::timedOut, {}};
            return GitHubKeyCheck::fromAnswer(run.output);
        },
        [this, filename](const GitHubKeyCheck& result) {
            if (result.kind == Kind::failedToStart)
                qCWarning(lcSsh) << "GitHub key check of" << filename << "did not start ssh:" << result.detail;
            m_gitHub.insert(filename, result);
            announce();
        });
}

QString LiveSSHManager::cleanKeyName(const QString& name) {
    return name.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
}

void LiveSSHManager::generateNewEd25519Key(const QString& name, const QString& email,
                                           std::function<void(SSHKeyGeneration)> done) {
    const QString clean = cleanKeyName(name);
    const QString folder = m_services.sshDirectory;
    const QString keyPath = folder + QLatin1Char('/') + clean;
    if (m_services.sshKeygenProgram.isEmpty()) {
        if (done) done(SSHKeyGeneration{QString(), locDirect("Nie znaleziono programu ssh-keygen.", "ssh-keygen was not found.")});
        return;
    }
    const QString keygen = m_services.sshKeygenProgram;
    const std::shared_ptr<ProcessRunner> runner = m_services.runner;
    const QString comment = email.trimmed();
    inBackground(
        this,
        [=]() -> SSHKeyGeneration {
            // The key must land in ~/.ssh itself, under a name of its own that ssh does not read.
            if (std::optional<QString> error = SSHKeyFiles::nameError(folder, clean)) return {QString(), error};
            if (!SSHConfigFile::makePrivateFolder(folder))
                return {QString(), locDirect("Nie można utworzyć folderu ~/.ssh.", "Could not create the ~/.ssh folder.")};
            // ssh-keygen writes into a private folder of its own; the pair is then created anew
            // under its name, so no file or link put there meanwhile is written through.
            QTemporaryDir work(folder + QLatin1Char('/') + StaleTemporaryFiles::templateFor(kKeyWorkBase));
            if (!work.isValid())
                return {QString(), locDirect("Nie można utworzyć folderu tymczasowego w ~/.ssh.",
                                             "Could not create a temporary folder in ~/.ssh.")};
            const QString madePath = work.filePath(kKeyWorkFile);
            const ProcessRun run =
                runner->run(keygen, {"-t", "ed25519", "-f", madePath, "-N", "", "-C", comment}, kKeygenTimeoutMs);
            if (run.outcome == ProcessRun::Outcome::FailedToStart)
                return {QString(), locDirect("Nie można uruchomić ssh-keygen: ", "Could not start ssh-keygen: ") + run.error};
            if (run.outcome == ProcessRun::Outcome::TimedOut)
                return {QString(), locDirect("ssh-keygen: przekroczono limit czasu", "ssh-keygen: timed out")};
            if (!run.exited())
                return {QString(), locDirect("ssh-keygen został przerwany", "ssh-keygen was stopped before it finished")};
            if (run.exitStatus != 0)
                return {QString(), locDirect("ssh-keygen zakończony błędem %1", "ssh-keygen ended with error %1")
                                       .arg(run.exitStatus)};
            if (std::optional<QString> error = SSHKeyFiles::install(madePath, keyPath)) return {QString(), error};
            return {keyPath, std::nullopt};
        },
        [this, done](const SSHKeyGeneration& result) {
            if (!result.error) scanSSHKeys();
            if (done) done(result);
        });
}
