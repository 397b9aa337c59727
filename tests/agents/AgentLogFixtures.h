#pragma once

// Helpers for the agent engine's tests: a private copy of the fixture logs with their recorded
// modification times, plain file writes, and a digest of a folder to prove nothing was written.

#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>

namespace AgentLogFixtures {

inline QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC(); }

inline void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) f.setFileTime(when, QFileDevice::FileModificationTime);
}

inline void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(mode)) f.write(bytes);
}

inline void append(const QString& path, const QByteArray& bytes) { writeFile(path, bytes, QIODevice::Append); }

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies tests/fixtures/agents into `target` (hidden files included) and applies mtimes.tsv.
inline void copyAgentFixtures(const QString& target) {
    const QString source = fixturePath(QStringLiteral("agents"));
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = target + from.mid(source.size());
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(from, to);
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QList<QByteArray> lines = readAll(source + QStringLiteral("/mtimes.tsv")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split('\t');
        setModified(target + '/' + QString::fromUtf8(fields.value(0)),
                    QDateTime::fromSecsSinceEpoch(fields.value(1).toLongLong(), Qt::UTC));
    }
}

// Every file under `root` with its size, modification time and content digest.
inline QMap<QString, QByteArray> folderDigest(const QString& root) {
    QMap<QString, QByteArray> digest;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray entry = QByteArray::number(info.size()) + ' ' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ';
        if (info.isFile() && !info.isSymLink())
            entry += QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
        digest.insert(path, entry);
    }
    return digest;
}

}  // namespace AgentLogFixtures
