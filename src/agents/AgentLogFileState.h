#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentTokens.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The read state of one JSONL log file.
struct AgentLogFileState {
    // The turn state of the file.
    struct Session {
        QString project;
        std::optional<QString> model;
        QDateTime lastActivity = distantPast();
        std::optional<QDateTime> turnStartedAt;
        bool isWorking = false;
        std::optional<QDateTime> finishDeadline;
        qint64 turnTokens = 0;
        bool notifiable = false;  // seen running live, so its end may be announced
        bool operator==(const Session&) const = default;
    };

    // Which file a path named when it was last read; another identity means another file.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    AIAgentKind kind = AIAgentKind::Claude;
    QString accountID;
    quint64 offset = 0;          // bytes consumed, including those held in `partial`
    QByteArray partial;          // the start of a line whose newline has not arrived
    bool discardingLine = false;  // the pending line grew past the cap: drop it up to its newline
    Session session;
    std::optional<AgentTokens> codexTotal;  // last cumulative Codex totals of this file
    std::optional<Identity> identity;
    QByteArray head;  // the file's first bytes: a file rewritten in place no longer starts with them
    std::optional<qint64> modifiedNs;  // modification time at the last read: a same-size rewrite changes it
    quint32 fileNumber = 0;   // the file's number in the usage records (0: none)
    qint32 accountNumber = -1;  // the account's number in the usage records, once known
    QByteArray cwd;           // the working folder the project name was last taken from
    QByteArray modelBytes;    // the model name last decoded

    static QDateTime distantPast() {
        static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        return past;
    }
};
