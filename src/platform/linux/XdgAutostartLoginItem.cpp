#include "platform/linux/XdgAutostartLoginItem.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Creates the folder (parents too); the system's reason when it is not a folder afterwards.
std::optional<QString> makeFolder(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!QFileInfo(folder).isDir()) return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    return std::nullopt;
}
}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executable) : m_executable(std::move(executable)) {}

QString XdgAutostartLoginItem::entryPath() { return Paths::configHome() + "/autostart/tolvane.desktop"; }

QString XdgAutostartLoginItem::execValue(const QString& executable) {
    // Inside a quoted Exec argument ", `, $ and \ take a backslash; "%" is a field code unless
    // doubled. The value as a whole is a desktop-file string, where a backslash is written twice.
    QString quoted;
    for (QChar c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted.replace("\\", "\\\\");
    return '"' + quoted + '"';
}

QByteArray XdgAutostartLoginItem::entryContents(const QString& executable) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Version=1.4\n"
               "Name=Tolvane\n"
               "Comment=Tray utility for software developers\n"
               "Exec=%1\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(executable))
        .toUtf8();
}

LoginItem::Status XdgAutostartLoginItem::status() const {
    // A fifo or device under the entry's name must not hang or flood the page that asks.
    const RegularFile::Read read = RegularFile::read(entryPath(), kMaxEntryBytes);
    if (!read.ok()) return Status::NotRegistered;
    // The desktop's session settings switch an entry off without removing it.
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(read.bytes);
    if (entry && (entry->hidden() || entry->raw(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false"))
        return Status::NotRegistered;
    return Status::Enabled;
}

std::optional<LoginItem::Failure> XdgAutostartLoginItem::registerItem() {
    const QString path = entryPath();
    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    for (QChar c : executable)
        if (c.category() == QChar::Other_Control)
            return Failure{path, QStringLiteral("The program's path holds a control character")};
    if (const std::optional<QString> reason = makeFolder(QFileInfo(path).absolutePath()))
        return Failure{path, *reason};
    // Written beside and renamed over the path: a symbolic link there is replaced, never followed.
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    options.link = SafeFile::Link::replace;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(path, entryContents(executable), options))
        return Failure{path, failure->reason, failure->refusal};
    return std::nullopt;
}

std::optional<LoginItem::Failure> XdgAutostartLoginItem::unregisterItem() {
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists() && !QFileInfo(path).isSymLink()) return std::nullopt;
    if (!file.remove()) return Failure{path, file.errorString()};
    return std::nullopt;
}
