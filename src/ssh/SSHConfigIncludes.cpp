#include "ssh/SSHConfigIncludes.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <glob.h>

#include <algorithm>
#include <cstring>
#include <vector>

SSHConfigIncludes::SSHConfigIncludes(QString home, qint64 budget,
                                     std::function<void(const QString&, QByteArrayView)> seen)
    : m_home(std::move(home)), m_left(budget), m_seen(std::move(seen)) {}

QString SSHConfigIncludes::pattern(const QString& word) const {
    if (word == QLatin1String("~")) return m_home;
    if (word.startsWith(QLatin1String("~/"))) return m_home + word.mid(1);
    // ssh anchors a user's relative path in ~/.ssh; "~name" is left to glob, as ssh does.
    if (!word.startsWith('/') && !word.startsWith('~')) return m_home + QStringLiteral("/.ssh/") + word;
    return word;
}

QList<QByteArray> SSHConfigIncludes::files(const QString& word) {
    QList<QByteArray> out;
    // Spent: a fan-out of Include lines costs no more than a glance at each line from here on.
    if (m_left < 0) {
        if (m_unread.isEmpty()) m_unread << pattern(word);
        return out;
    }
    glob_t found{};
    const QByteArray path = QFile::encodeName(pattern(word));
    if (::glob(path.constData(), GLOB_TILDE | GLOB_NOSORT, nullptr, &found) != 0) {
        ::globfree(&found);
        return out;
    }
    // In byte order, as ssh's glob sorts them in the C locale it keeps for collation; the program's
    // own locale would order "B" and "a" otherwise.
    std::vector<const char*> paths(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    std::sort(paths.begin(), paths.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    for (const char* match : paths) {
        const QString file = QFile::decodeName(match);
        if (m_left < 0) {
            m_unread << file;
            continue;
        }
        const RegularFile::Read read = RegularFile::read(file, m_left);
        if (read.status == RegularFile::Status::missing) continue;
        // ssh reads a folder as an empty file.
        if (read.status == RegularFile::Status::notRegular && QFileInfo(file).isDir()) continue;
        if ((read.status == RegularFile::Status::notRegular || read.status == RegularFile::Status::unreadable) &&
            m_blocking.isEmpty())
            m_blocking = file;
        if (read.status == RegularFile::Status::tooLarge) m_left = -1;
        if (!read.ok()) {
            m_unread << file;
            continue;
        }
        m_left -= read.bytes.size() + kFileCost;
        if (m_seen) m_seen(file, read.bytes);
        out << read.bytes;
    }
    ::globfree(&found);
    return out;
}
