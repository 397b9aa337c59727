#pragma once

#include "platform/SafeFile.h"
#include "ssh/SSHServer.h"

#include <QList>
#include <QString>
#include <optional>

// servers.json: a JSON array of servers, rewritten whole and atomically, private to the user.
class SSHServerStore {
public:
    explicit SSHServerStore(QString path) : m_path(std::move(path)) {}

    // blocked: what the user put under the name (`SafeFile::obstacleAt`) is left as it is, read as
    // no list, and nothing is saved while it is there.
    enum class State { missing, loaded, unreadable, blocked };
    struct Loaded {
        State state = State::missing;
        QList<SSHServer> servers;  // every record that could be read
        // Where the file was kept because some or all of it could not be read; empty otherwise.
        QString asidePath;
        bool someSkipped = false;  // records were left out (none left: the state is unreadable)
        bool idsRenewed = false;   // a repeated id was replaced by a new one: the list wants saving
        // It could not be kept aside (the system's reason): nothing is saved while it is there.
        std::optional<QString> keepFailure;
        SafeFile::Obstacle obstacle;  // for blocked
    };
    // Read record by record as the file is read, never held whole: a record that cannot be read
    // is left out and a copy of the file is kept (servers.json.unreadable, then .1, .2, ...; an
    // identical copy is not made twice) before anything can replace it. A file that cannot be
    // read at all (larger than any save makes it) is moved there instead. A
    // record whose id an earlier one has gets a new id. An empty file is as good as none.
    Loaded load();
    // The system's reason when nothing was written; the file on disk then stays as it was. A list
    // too large for load() to read back is not written.
    std::optional<QString> save(const QList<SSHServer>& servers);

    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::optional<QString> m_blocked;
};
