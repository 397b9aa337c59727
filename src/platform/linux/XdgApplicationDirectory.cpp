/*
 * Finds desktop entries below the data directories and uses them to name the application behind a
 * window, list applications, look up the default one for a MIME type and activate one that is
 * already running. Window lookups and activation work from a cache under m_mutex, filled by the
 * background loader or by whichever lookup comes first, and emptied by reload(). Listing
 * applications walks the directories afresh and leaves that cache alone. Both go through scan(),
 * which settles which file wins when several share an id.
 */
#include "platform/linux/XdgApplicationDirectory.h"
#include "platform/DesktopExec.h"
#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "platform/Tools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr int kDefaultQueryLimitMs = 3000;

// The order is precedence, as scan() keeps the first file of each id: the user's own directory
// comes before the system ones. A variable set to nothing counts as unset.
QStringList defaultDataDirs() {
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
    dirs.append(home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(u':', Qt::SkipEmptyParts)) dirs.append(dir);
    return dirs;
}

QString readExecutable(qint32 pid) {
    if (pid <= 0) return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

}  // namespace

XdgApplicationDirectory::XdgApplicationDirectory(QStringList dataDirs)
    : m_dataDirs(dataDirs.isEmpty() ? defaultDataDirs() : std::move(dataDirs)) {}

// Gives nothing for text that doesn't parse, a hidden entry or one that isn't an application.
// NoDisplay entries are kept with their flag, so their windows can still be identified;
// installedApplications() drops them.
std::optional<XdgApplicationDirectory::Entry> XdgApplicationDirectory::entryOf(const QByteArray& text,
                                                                               const QString& id) {
    const std::optional<DesktopEntry> desktop = DesktopEntry::parse(text);
    if (!desktop || desktop->hidden() || !desktop->isApplication()) return std::nullopt;
    Entry entry;
    entry.id = id;
    entry.name = desktop->name();
    if (entry.name.isEmpty()) entry.name = QString(id).remove(QStringLiteral(".desktop"));
    entry.iconName = desktop->icon();
    entry.startupWmClass = desktop->startupWmClass();
    entry.program = desktop->program();
    entry.tryExec = desktop->string(QStringLiteral("TryExec"));
    entry.categories = desktop->categories();
    entry.dbusActivatable = desktop->boolean(QStringLiteral("DBusActivatable"));
    entry.terminal = desktop->boolean(QStringLiteral("Terminal"));
    entry.noDisplay = desktop->boolean(QStringLiteral("NoDisplay"));
    return entry;
}

// The loader thread uses this object's members, and destroying a joinable std::thread ends the
// process, so a load under way is waited for.
XdgApplicationDirectory::~XdgApplicationDirectory() {
    if (m_loader.joinable()) m_loader.join();
}

void XdgApplicationDirectory::loadInBackground() {
    // A finished thread stays joinable until joined, so this starts one load at most in the
    // object's lifetime. After reload() the next lookup does the loading itself.
    if (m_loader.joinable()) return;
    m_loader = std::thread([this] {
        QMutexLocker lock(&m_mutex);
        loadLocked();
    });
}

// Only empties the cache; the next identify() or activateRunning() reads the directories again.
// Waits for a load in progress, which holds the mutex throughout.
void XdgApplicationDirectory::reload() {
    QMutexLocker lock(&m_mutex);
    m_loaded = false;
    m_entries.clear();
    m_order.clear();
}

template <typename Visit> void XdgApplicationDirectory::scan(Visit visit) const {
    QSet<QString> taken;
    for (const QString& dataDir : m_dataDirs) {
        const QString base = dataDir + QStringLiteral("/applications");
        QDirIterator it(base, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) files.append(it.next());
        // Two files in one directory can give the same id. Sorting makes the winner independent of
        // the listing order: "a-b.desktop" sorts before "a/b.desktop" and is the one kept.
        files.sort();
        for (const QString& path : files) {
            // The id is the path below applications/ with "/" turned into "-".
            const QString id = path.mid(base.size() + 1).replace(u'/', u'-');
            if (taken.contains(id)) continue;
            // Taken before the file is read, so that one rejected below still blocks its id in
            // later directories.
            taken.insert(id);
            // An unreadable or hidden entry still hides those of its id further down.
            const RegularFile::Read read = RegularFile::read(path, kMaxDesktopEntryBytes);
            if (!read.ok()) continue;
            const std::optional<Entry> entry = entryOf(read.bytes, id);
            if (!entry) continue;
            visit(path, *entry);
        }
    }
}

// The caller holds m_mutex. A scan that finds nothing also counts as loaded, so it isn't repeated
// on each lookup. m_order keeps the scan order, which decides between several matching entries in
// identify().
void XdgApplicationDirectory::loadLocked() const {
    if (m_loaded) return;
    m_loaded = true;
    scan([this](const QString&, const Entry& entry) {
        m_entries.insert(entry.id, entry);
        m_order.append(entry.id);
    });
}

bool XdgApplicationDirectory::tryExecFound(const QString& tryExec) {
    if (tryExec.isEmpty()) return true;
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QList<InstalledApplication> XdgApplicationDirectory::installedApplications() const {
    QList<InstalledApplication> found;
    scan([&found](const QString& path, const Entry& entry) {
        // Filtered here, after scan() has taken the id, so a NoDisplay entry in the user's
        // directory also keeps the system entry of the same id off the list.
        if (entry.noDisplay || !tryExecFound(entry.tryExec)) return;
        found.append({entry.id, entry.name, path, entry.categories, entry.terminal});
    });
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return found;
}

QString XdgApplicationDirectory::defaultApplication(const QString& mimeType) const {
    const QString program = m_xdgMime.isEmpty() ? Tools::firstExecutable({"/usr/bin/xdg-mime", "/bin/xdg-mime"}) : m_xdgMime;
    if (program.isEmpty() || mimeType.isEmpty()) return {};
    const ProcessRun run = ProcessRunner::system()->run(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType},
                                                        kDefaultQueryLimitMs);
    // A run that didn't exit normally or reported failure counts as no default.
    if (!run.exited() || run.exitStatus != 0) return {};
    const QString id = run.output.section(u'\n', 0, 0).trimmed();
    // Accepts only a plain id: "firefox.desktop" passes, while a path or other text gives an empty
    // string.
    return id.endsWith(u".desktop") && !id.contains(u'/') ? id : QString();
}

// The caller holds m_mutex with the entries loaded. Takes the id with its suffix and returns it
// without: "org.gnome.Terminal.desktop" becomes "org.gnome.Terminal".
std::optional<ApplicationIdentity> XdgApplicationDirectory::identityOf(const QString& desktopId) const {
    const auto it = m_entries.constFind(desktopId);
    if (it == m_entries.constEnd()) return std::nullopt;
    ApplicationIdentity identity;
    identity.desktopId = QString(it->id).chopped(int(qstrlen(".desktop")));
    identity.name = it->name;
    identity.iconName = it->iconName;
    identity.dbusActivatable = it->dbusActivatable;
    identity.fromDesktopEntry = true;
    identity.terminalEmulator = it->categories.contains(QStringLiteral("TerminalEmulator"));
    return identity;
}

// Tries the hints in a fixed order and returns at the first match: application id, declared window
// class, entry id, program name, then the process's executable. Changing the order changes which
// entry wins when hints disagree.
std::optional<ApplicationIdentity> XdgApplicationDirectory::identify(const ApplicationHints& hints) const {
    QMutexLocker lock(&m_mutex);
    loadLocked();
    auto findBy = [&](auto matches) -> std::optional<ApplicationIdentity> {
        for (const QString& id : std::as_const(m_order))
            if (matches(m_entries[id])) return identityOf(id);
        return std::nullopt;
    };
    auto same = [](const QString& a, const QString& b) {
        // Two empty strings don't match; otherwise an entry lacking the field would match a
        // missing hint.
        return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
    };
    auto stem = [](const Entry& e) { return QString(e.id).chopped(int(qstrlen(".desktop"))); };

    if (!hints.applicationId.isEmpty()) {
        QString appId = hints.applicationId;
        if (appId.endsWith(u".desktop")) appId.chop(8);
        // The exact id is a direct lookup and beats one differing only in case, which needs a walk
        // through the entries.
        if (auto found = identityOf(appId + QStringLiteral(".desktop"))) return found;
        if (auto found = findBy([&](const Entry& e) { return same(stem(e), appId); })) return found;
    }
    for (const QString& cls : {hints.className, hints.classInstance}) {
        if (cls.isEmpty()) continue;
        if (auto found = findBy([&](const Entry& e) { return same(e.startupWmClass, cls); })) return found;
    }
    for (const QString& cls : {hints.className, hints.classInstance}) {
        if (cls.isEmpty()) continue;
        // An entry that declares a window class is matched by that class alone, so its id is
        // considered only when it declares none.
        if (auto found = findBy([&](const Entry& e) { return e.startupWmClass.isEmpty() && same(stem(e), cls); }))
            return found;
    }
    // Toolkits name the window after the program unless told otherwise ("gimp-2.10", "Gimp-2.10").
    for (const QString& cls : {hints.classInstance, hints.className}) {
        // A program that starts others doesn't tell which application the window belongs to, so
        // its name is not used for matching.
        if (cls.isEmpty() || DesktopExec::startsOtherPrograms(cls)) continue;
        if (auto found = findBy([&](const Entry& e) { return same(e.program, cls); })) return found;
    }
    const QString executable = hints.executable.isEmpty() ? readExecutable(hints.pid) : hints.executable;
    const QString program = QFileInfo(executable).fileName();
    if (!program.isEmpty() && !DesktopExec::startsOtherPrograms(program)) {
        if (auto found = findBy([&](const Entry& e) { return e.program == program; })) return found;
    }
    // Last resort: the window class stands in for both id and name. fromDesktopEntry is not set
    // here, which tells this result from one backed by an entry.
    if (!hints.className.isEmpty()) {
        ApplicationIdentity identity;
        identity.desktopId = hints.className;
        identity.name = hints.className;
        return identity;
    }
    return std::nullopt;
}

QString XdgApplicationDirectory::busName(const QString& desktopId) {
    QString name = desktopId;
    if (name.endsWith(u".desktop")) name.chop(8);
    return name;
}

// Derives the path from the bus name: "org.example.Text-Editor.desktop" gives
// "/org/example/Text_Editor". Dashes become underscores because D-Bus object paths don't allow
// them.
QString XdgApplicationDirectory::objectPath(const QString& desktopId) {
    QString path = QStringLiteral("/") + busName(desktopId);
    path.replace(u'.', u'/').replace(u'-', u'_');
    return path;
}

// True only if the application answered the call; an error reply or no answer within two seconds
// gives false. The lock covers just the entry check, so a slow application doesn't hold up
// identify() in other threads.
bool XdgApplicationDirectory::activateRunning(const QString& desktopId) {
    {
        QMutexLocker lock(&m_mutex);
        loadLocked();
        const QString id = busName(desktopId) + QStringLiteral(".desktop");
        const auto it = m_entries.constFind(id);
        if (it == m_entries.constEnd() || !it->dbusActivatable) return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName(desktopId), objectPath(desktopId),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    // Never start a new instance: only an application that already owns its name is asked.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
