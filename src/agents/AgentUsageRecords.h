#pragma once

#include "agents/AIAgentKind.h"
#include "agents/AgentTokens.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The token records of the last eight days and their running totals per account and kind.
//
// A Claude Code request is known by a 64-bit digest of its account, message and request ids;
// a second, independent 32-bit digest tells two requests sharing the first apart, and only
// then are the full ids kept. Every file lists the records it gave, so a file read again from
// its start takes back exactly what it said (a request several files repeat stays while one of
// them still holds it). The today and week totals follow each record as it is added, grown,
// dropped, and as the windows move; a time-ordered index makes a window move cost only the
// records it passes over.
class AgentUsageRecords {
public:
    struct Totals {
        AgentTokens today;
        AgentTokens week;
        qint64 todayRecords = 0;  // how many records lie in each window
        qint64 weekRecords = 0;
    };
    // One record as the tests and the bench look at it.
    struct Entry {
        QDateTime date;
        AIAgentKind kind = AIAgentKind::Claude;
        QString accountID;
        AgentTokens tokens;
    };
    static constexpr quint32 kNoFile = 0;

    quint16 account(const QString& accountID);
    QString accountID(quint16 account) const { return m_accounts.value(account); }
    quint32 file(const QString& path);

    // Keeps the request's largest count once; returns how much its sum grew (0: not larger).
    qint64 addClaude(quint16 account, quint32 file, std::string_view message, std::string_view request, qint64 ms,
                     const AgentTokens& tokens);
    void addCodex(quint16 account, quint32 file, qint64 ms, const AgentTokens& tokens);
    // Takes back everything the file gave.
    void dropFile(quint32 file);
    // Drops the records dated before the cutoff.
    void prune(qint64 cutoffMs);
    // Moves the windows: the week from `weekStartMs` on, today from `todayStartMs` on (both open-ended).
    void setWindows(qint64 weekStartMs, qint64 todayStartMs);

    // Keyed by account and kind (totalsKey); only pairs that ever had a record.
    const QHash<quint32, Totals>& totals() const { return m_totals; }
    static quint32 totalsKey(quint16 account, AIAgentKind kind) { return (quint32(account) << 2) | quint32(kind); }
    static quint16 totalsAccount(quint32 key) { return quint16(key >> 2); }
    static AIAgentKind totalsKind(quint32 key) { return AIAgentKind(key & 3); }

    // The last block of Claude Code usage among the records dated after `afterMs`: the first record
    // opens a block at `startOf(its date)`; the first record dated `lengthMs` or more after a
    // block's opening opens the next. Costs a few searches of the time index; the tokens of the
    // last block are kept as records come, grow and go, and counted again only when it moves.
    struct Block {
        qint64 startMs = 0;
        qint64 tokens = 0;
    };
    std::optional<Block> claudeBlock(qint64 afterMs, qint64 lengthMs, const std::function<qint64(qint64)>& startOf);

    qsizetype count(AIAgentKind kind) const;
    // In the order they were first recorded.
    QList<Entry> entries(AIAgentKind kind) const;
    std::optional<Entry> claude(const QString& accountID, std::string_view message, std::string_view request) const;
    void clear();
    // Room for about this many records, so a first read does not keep moving them.
    void reserve(qsizetype records);
    // Gives back room reserved beyond what is held, keeping a margin for the records still to come.
    void squeeze();
    // While on (a first read), records dated before the newest are indexed in order only once it ends.
    void setBulk(bool on);

private:
    struct Record {
        qint64 ms = 0;
        AgentTokens tokens;
        quint64 digest = 0;  // Claude Code: the request's first digest
        quint32 refs = 0;    // Claude Code: how many times file lists hold it
        quint16 account = 0;
        quint8 kind = 0;
        quint8 flags = 0;
    };
    enum Flag : quint8 { Alive = 1, InFullKeys = 2 };
    struct TimeEntry {
        qint64 ms;
        quint32 record;
    };
    static bool earlier(const TimeEntry& a, const TimeEntry& b) { return a.ms < b.ms; }
    struct Key {
        QByteArray bytes;  // raw data of a stack buffer: copied only where kept
        quint64 digest = 0;
        quint32 check = 0;
    };

    static Key claudeKey(char* buffer, qsizetype capacity, QByteArray& spill, quint16 account, std::string_view message,
                         std::string_view request);
    std::optional<quint32> findClaude(const Key& key) const;
    quint32 append(const Record& record);
    void count(const Record& r, const AgentTokens& tokens, int sign);
    void kill(quint32 index);
    void sortIndex();
    void compactIfSparse();

    std::vector<Record> m_records;
    // Every record once, by date from m_head on (those before it are pruned): sorted unless
    // m_sorted is false (a bulk read sorts it once at its end). A record dated before the newest
    // is put in its place when it is among the last kLateLimit; an older one waits in m_late,
    // also sorted, until kLateLimit of them are merged in one pass.
    std::vector<TimeEntry> m_byTime;
    size_t m_head = 0;
    bool m_sorted = true;
    bool m_bulk = false;
    std::vector<TimeEntry> m_late;
    static constexpr size_t kLateLimit = 4096;
    void index(const TimeEntry& entry);
    void mergeLate();
    // Calls fn(record) for every record dated from `lo` up to (not including) `hi`.
    template <typename Fn>
    void forEachBetween(qint64 lo, qint64 hi, Fn fn);
    // The date of the first live Claude Code record dated from `fromMs` on.
    std::optional<qint64> firstClaude(qint64 fromMs);
    // Keeps the last block's tokens as a Claude Code record's count changes.
    void blockDelta(const Record& r, qint64 before, qint64 after) {
        if (m_blockFrom && r.ms >= *m_blockFrom && AIAgentKind(r.kind) == AIAgentKind::Claude) m_blockTokens += after - before;
    }
    std::optional<qint64> m_blockFrom;  // the first record of the last block as last computed
    __int128 m_blockTokens = 0;         // the tokens dated from it on; wide, so taking back is exact
    qsizetype m_dead = 0;
    QHash<quint64, quint64> m_claudeIndex;  // digest -> record number << 32 | second digest
    QHash<QByteArray, quint32> m_fullKeys;  // requests whose first digest another request also has
    std::vector<std::vector<quint32>> m_fileRecords;  // by file number
    QHash<QString, quint32> m_files;
    QStringList m_accounts;
    QHash<QString, quint16> m_accountIndex;
    QHash<quint32, Totals> m_totals;
    qsizetype m_alive[3] = {0, 0, 0};
    std::optional<qint64> m_weekStart;
    std::optional<qint64> m_todayStart;
};

