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
    // The files matched but not read (a fifo or device, past the budget, unreadable), in order;
    // past the budget only the first is named and nothing more is looked for.
    const QStringList& unread() const { return m_unread; }
    // The first file matched that ssh reaches no host through: a fifo it waits on, a device it
    // refuses (no file of the user's), one it cannot open (a link loop, no permission: ssh refuses
    // the whole file then). Empty when none.
    const QString& blocking() const { return m_blocking; }

    // What each file read costs of the budget beyond its bytes: included empty or tiny files are
    // still work, and a fan-out of them must end.
    static constexpr qint64 kFileCost = 512;

private:
    QString m_home;
    qint64 m_left;
    QString m_blocking;
    std::function<void(const QString&, QByteArrayView)> m_seen;
    QStringList m_unread;
};
