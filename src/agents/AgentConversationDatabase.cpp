/*
 * Reads the conversation rows of one database, updates the matching entries in the shared
 * AgentUsageState and returns a finished turn for each conversation seen to go from working to
 * stopped. A turn comes from comparing a row with the entry an earlier read stored under the same
 * root and id, so a conversation met for the first time gives none. Reads that are not live still
 * update the entries but report nothing. A file that is absent, cannot be opened or lacks the
 * expected columns gives an empty list and leaves the state untouched.
 */
#include "agents/AgentConversationDatabase.h"

#include "agents/AgentLogDate.h"

#include <QFile>
#include <QScopeGuard>
#include <QUrl>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {
constexpr int kBusyTimeoutMs = 250;
constexpr qint64 kUserInputWindowSeconds = 86400;
constexpr const char* kQuery =
    "SELECT conversation_id, status, not_fully_idle, killed, last_modified_time, last_user_input_time, "
    "workspace_uris FROM conversation_summaries";

// A NULL column becomes an empty string. The byte count is asked for after the text, so it
// measures the UTF-8 form just fetched.
QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// How to open the database without creating anything beside it. A WAL database needs its -wal
// and -shm files to be read as usual, and a reader creates them (and leaves them behind) where
// no writer has them open. Without them everything is in the main file, which is then read as
// it stands ("immutable": no locks, no side files). The URI carries the path percent-encoded, so
// no character of it can add a parameter.
QByteArray openName(const QString& path, int* flags) {
    QFile file(path);
    QByteArray header;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) header = file.read(20);
    // A file that is unreadable or shorter than 20 bytes counts as not WAL and is opened by its
    // plain name, leaving SQLite to judge it.
    const bool wal = header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2;
    if (!wal || (QFile::exists(path + QStringLiteral("-wal")) && QFile::exists(path + QStringLiteral("-shm"))))
        return QFile::encodeName(path);
    *flags |= SQLITE_OPEN_URI;
    return "file:" + QFile::encodeName(path).toPercentEncoding("/") + "?immutable=1";
}

bool digitsAt(const QString& s, qsizetype from, qsizetype count) {
    if (from + count > s.size()) return false;
    for (qsizetype i = from; i < from + count; ++i)
        if (!s.at(i).isDigit() || s.at(i).unicode() > '9') return false;
    return true;
}
}  // namespace

std::optional<QDateTime> AgentConversationDatabase::sqliteDate(const QString& text) {
    // Date, space, time, an optional six-digit fraction, then an offset with a colon.
    if (text.size() < 25 || text.at(10) != QLatin1Char(' ')) return std::nullopt;
    // Without a fraction the offset starts at 19 and the text has 25 characters; with one, as in
    // "2025-11-20 14:03:07.123456+00:00", it starts at 26 and the text has 32. The exact length
    // test rejects trailing text and, coming first, keeps at(zone) in range.
    qsizetype zone = 19;
    if (text.at(19) == QLatin1Char('.')) {
        if (!digitsAt(text, 20, 6)) return std::nullopt;
        zone = 26;
    }
    if (text.size() != zone + 6 || (text.at(zone) != QLatin1Char('+') && text.at(zone) != QLatin1Char('-')))
        return std::nullopt;
    QString iso = text;
    iso[10] = QLatin1Char('T');
    const QByteArray bytes = iso.toLatin1();
    return AgentLogDate::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QString AgentConversationDatabase::projectName(const QString& workspaceURIs) {
    static const QString kSeparators = QStringLiteral("\"',[]{} \n\t");
    QString piece;
    bool found = false;
    for (qsizetype i = 0; i <= workspaceURIs.size() && !found; ++i) {
        if (i == workspaceURIs.size() || kSeparators.contains(workspaceURIs.at(i))) {
            if (piece.startsWith(QLatin1String("file://"))) found = true;
            else piece.clear();
        } else {
            piece += workspaceURIs.at(i);
        }
    }
    if (!found) return {};
    const QUrl url(piece, QUrl::StrictMode);
    if (!url.isValid()) return {};
    // Percent escapes are decoded, so a folder written as my%20app gives "my app". The root folder
    // alone gives an empty name.
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

QList<AgentFinishedTurn> AgentConversationDatabase::read(const QString& rootPath, const QString& accountID, bool live,
                                                         const QDateTime& now, AgentUsageState& usage) {
    QList<AgentFinishedTurn> turns;
    const QString file = rootPath + QStringLiteral("/conversation_summaries.db");
    const QByteArray path = QFile::encodeName(file);
    // Only a regular file: opening a fifo of that name would block the store's thread.
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return turns;

    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READONLY;
    const QByteArray name = openName(file, &flags);
    const int opened = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    // Set up before the result is checked because SQLite can hand back a handle even when opening
    // fails. Being declared before the finalizer, it runs after it, so the statement is gone
    // before the connection closes.
    const auto closer = qScopeGuard([&db] { sqlite3_close_v2(db); });
    if (opened != SQLITE_OK || !db) return turns;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return turns;
    }
    const auto finalizer = qScopeGuard([statement] { sqlite3_finalize(statement); });
    // Reached only once the query has compiled, so the account counts as found even when the table
    // has no rows.
    usage.foundGemini.insert(accountID);

    const QDateTime cutoff = now.addSecs(-AgentUsageState::kScanWindowSeconds);
    // An error ends the loop just as the last row does; entries stored up to then stay.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString modifiedText = columnText(statement, 4);
        if (modifiedText.isEmpty()) continue;
        const auto modified = sqliteDate(modifiedText);
        if (!modified || *modified < cutoff) continue;
        const QString id = columnText(statement, 0);
        const QString status = columnText(statement, 1);
        const bool killed = sqlite3_column_int64(statement, 3) != 0;
        // A killed conversation is never working. Otherwise either the not_fully_idle flag or a
        // status other than idle is enough, and a missing status counts as idle.
        const bool rawWorking = !killed
            && (sqlite3_column_int64(statement, 2) != 0
                || (!status.isEmpty() && status != QLatin1String("CASCADE_RUN_STATUS_IDLE")));
        std::optional<QDateTime> userInput = sqliteDate(columnText(statement, 5));
        // Input a day or more older than the last change is dropped, so it cannot become the start
        // of a turn.
        if (userInput && userInput->msecsTo(*modified) >= kUserInputWindowSeconds * 1000) userInput.reset();

        const QString key = rootPath + QLatin1Char('|') + id;
        // An iterator into the stored conversations, so everything needed from the old entry is
        // read before setGeminiConversation() replaces it.
        const auto previous = usage.geminiConversations.constFind(key);
        const bool hasPrevious = previous != usage.geminiConversations.constEnd();
        AgentUsageState::GeminiConversation next;
        next.accountID = accountID;
        next.project = projectName(columnText(statement, 6));
        // A row still marked as working counts as stopped once its last change is as old as the
        // idle limit, so time alone can end a turn.
        next.isWorking = rawWorking && modified->msecsTo(now) < AgentUsageState::kIdleLimitSeconds * 1000;
        next.lastModified = *modified;
        next.lastUserInput = userInput;
        // Set when the conversation is seen working, carried over while it is idle, and cleared
        // below once its turn is reported.
        next.notifiable = next.isWorking || (hasPrevious && previous->notifiable);

        if (live && !killed && hasPrevious && previous->isWorking && previous->notifiable && !next.isWorking) {
            AgentFinishedTurn turn;
            turn.kind = AIAgentKind::Gemini;
            turn.project = next.project;
            // Prefers this row's user input, then the earlier entry's, then that entry's last
            // change. Input at 14:00:00 and a last change at 14:03:07 give 187 seconds; a start
            // later than the finish is clamped to 0.
            turn.startedAt = userInput.value_or(previous->lastUserInput.value_or(previous->lastModified));
            turn.finishedAt = *modified;
            turn.duration = std::max(0.0, double(turn.startedAt.msecsTo(turn.finishedAt)) / 1000.0);
            turn.tokens = 0;
            turn.accountName = usage.displayName(accountID);
            turns.append(turn);
            next.notifiable = false;
        }
        usage.setGeminiConversation(key, next);
    }
    return turns;
}
