#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The files Include lines of ~/.ssh/config name, found as ssh finds them: "~" is the home folder,
// a relative path lies under ~/.ssh, the word is a glob pattern whose matches are read in sorted
// order. Each goes through the non-blocking, size-capped reader, all of them together within one
// budget. Not thread-safe: one per reading.
class SSHConfigIncludes {
public:
    // `seen`, when given, is told each file read with its bytes (for a digest of the whole reading).
    SSHConfigIncludes(QString home, qint64 budget,
                      std::function<void(const QString& path, QByteArrayView bytes)> seen = {});

    // The bytes of each file the word names; a folder gives nothing, as for ssh.
    QList<QByteArray> files(const QString& word);
    // The path a word stands for before globbing.
    QString pattern(const QString& word) const;
    // The files matched but not read (a fifo or device, past the budget, unreadable), in order.
    const QStringList& unread() const { return m_unread; }

private:
    QString m_home;
    qint64 m_left;
    std::function<void(const QString&, QByteArrayView)> m_seen;
    QStringList m_unread;
};
