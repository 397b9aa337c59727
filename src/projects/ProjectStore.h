#pragma once

#include "core/Project.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// projects.json: one JSON array of project records in list order, written atomically with mode
// 0600. A file that could not be read in full is never overwritten before a copy of it is kept
// beside it (projects.json.unreadable, then .1, .2, ... so no earlier copy is replaced).
class ProjectStore {
public:
    explicit ProjectStore(QString path) : m_path(std::move(path)) {}

    // Every record that can be read. A record whose taskCommands value is malformed is kept
    // without its task commands; any loss marks the file for keeping aside.
    QList<Project> load();
    // The system's reason when nothing was written: the unreadable file could not be kept aside,
    // or the write failed (the file on disk stays as it was). The list in memory stays as it is.
    std::optional<QString> save(const QList<Project>& projects);

    // Larger than any real list; a bigger file is kept aside unread.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    QString path() const { return m_path; }
    // The last load found the file unreadable and it could not be kept aside yet: nothing is saved.
    bool isUnreadablePending() const { return m_unreadable; }
    // Where the unreadable file was kept; empty until then.
    QString keptAsidePath() const { return m_keptAside; }

private:
    bool keepUnreadableAside();

    QString m_path;
    // The file could not be read in full: its bytes (when it opened) wait to be kept aside.
    bool m_unreadable = false;
    std::optional<QByteArray> m_unreadableBytes;
    QString m_keptAside;
    QString m_lastFailure;
};
