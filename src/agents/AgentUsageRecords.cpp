/*
 * Stores token records of Claude and Codex and keeps their week and today totals current as
 * records come and go. A record's number is its position in m_records; the time index, the file
 * lists and the Claude key index refer to it by that number. addClaude() and addCodex() append,
 * dropFile() and prune() mark records dead through kill(), and compactIfSparse() later removes the
 * dead and renumbers the rest. Totals stay uncounted until the first setWindows(); after that
 * changes are applied as differences.
 */
#include "agents/AgentUsageRecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr quint32 kGone = std::numeric_limits<quint32>::max();
// Two seeds give two separate hashes of the same key bytes: the digest picks the index slot, the
// check tells apart keys that share it.
constexpr size_t kDigestSeed = 0x9e3779b97f4a7c15ULL;
constexpr size_t kCheckSeed = 0xc2b2ae3d27d4eb4fULL;
}  // namespace

// Numbers follow the order of first sight, from 0, and stay fixed until clear(). The largest
// quint16 is never assigned: further accounts share it once 65535 are known.
quint16 AgentUsageRecords::account(const QString& accountID) {
    const auto it = m_accountIndex.constFind(accountID);
    if (it != m_accountIndex.constEnd()) return *it;
    const quint16 n = quint16(std::min<qsizetype>(m_accounts.size(), std::numeric_limits<quint16>::max()));
    if (n == std::numeric_limits<quint16>::max()) return n;  // never in practice: accounts are a handful
    m_accounts.append(accountID);
    m_accountIndex.insert(accountID, n);
    return n;
}

// A file keeps its number even after dropFile(), which only empties its list, so the same path can
// be read again under it. The first path gets 1.
quint32 AgentUsageRecords::file(const QString& path) {
    if (m_fileRecords.empty()) m_fileRecords.resize(1);  // number 0: records of no file
    const auto it = m_files.constFind(path);
    if (it != m_files.constEnd()) return *it;
    const quint32 n = quint32(m_fileRecords.size());
    m_fileRecords.emplace_back();
    m_files.insert(path, n);
    return n;
}

// Lays out the key as two account bytes, message, separator, request: ids of 28 and 30 characters
// give 2 + 28 + 1 + 30 = 61 bytes. The separator keeps "ab" + "c" apart from "a" + "bc". Keys
// beyond `capacity` go to `spill`. key.bytes only points at that memory, so the buffer and `spill`
// must outlive the key unchanged.
AgentUsageRecords::Key AgentUsageRecords::claudeKey(char* buffer, qsizetype capacity, QByteArray& spill, quint16 account,
                                                    std::string_view message, std::string_view request) {
    const qsizetype size = qsizetype(sizeof(account) + message.size() + 1 + request.size());
    char* out = buffer;
    if (size > capacity) {
        spill.resize(size);
        out = spill.data();
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
    std::memcpy(out, &account, sizeof(account));
    if (!message.empty()) std::memcpy(out + sizeof(account), message.data(), message.size());
    out[sizeof(account) + message.size()] = '\x1f';
    if (!request.empty()) std::memcpy(out + sizeof(account) + message.size() + 1, request.data(), request.size());
    Key key;
    key.bytes = QByteArray::fromRawData(out, size);
    key.digest = quint64(qHashBits(out, size_t(size), kDigestSeed));
    key.check = quint32(qHashBits(out, size_t(size), kCheckSeed));
    return key;
}

std::optional<quint32> AgentUsageRecords::findClaude(const Key& key) const {
    const auto it = m_claudeIndex.constFind(key.digest);
    // The value holds the record number in its high 32 bits and the check in its low 32. A digest
    // with another check belongs to a different request, so the search goes on among the full
    // keys.
    if (it != m_claudeIndex.constEnd() && quint32(*it) == key.check) return quint32(*it >> 32);
    if (m_fullKeys.isEmpty()) return std::nullopt;
    const auto full = m_fullKeys.constFind(key.bytes);
    if (full != m_fullKeys.constEnd()) return *full;
    return std::nullopt;
}

// Adds or takes away tokens only; the record counts change in append() and kill(), because a
// larger copy of a request changes the sums but not the number of records.
void AgentUsageRecords::count(const Record& r, const AgentTokens& tokens, int sign) {
    if (!m_weekStart) return;  // the first setWindows() counts everything
    const bool week = r.ms >= *m_weekStart;
    const bool today = week && r.ms >= *m_todayStart;
    if (!week) return;
    Totals& t = m_totals[totalsKey(r.account, AIAgentKind(r.kind))];
    if (sign > 0) {
        t.week += tokens;
        if (today) t.today += tokens;
    } else {
        t.week -= tokens;
        if (today) t.today -= tokens;
    }
}

quint32 AgentUsageRecords::append(const Record& record) {
    const quint32 n = quint32(m_records.size());
    m_records.push_back(record);
    index({record.ms, n});
    ++m_alive[record.kind];
    if (m_weekStart && record.ms >= *m_weekStart) {
        Totals& t = m_totals[totalsKey(record.account, AIAgentKind(record.kind))];
        ++t.weekRecords;
        if (record.ms >= *m_todayStart) ++t.todayRecords;
    }
    count(record, record.tokens, 1);
    blockDelta(record, 0, record.tokens.sum());
    return n;
}

void AgentUsageRecords::index(const TimeEntry& entry) {
    // Past m_head lies the unpruned part; when it is empty there is no last entry to compare with,
    // so any time is in order.
    const bool inOrder = m_byTime.size() == m_head || entry.ms >= m_byTime.back().ms;
    if (inOrder || !m_sorted || m_bulk) {
        m_sorted = m_sorted && inOrder;
        m_byTime.push_back(entry);
        return;
    }
    // Agents writing side by side hand in records a little out of order: those go in place.
    const size_t near = std::max(m_head, m_byTime.size() > kLateLimit ? m_byTime.size() - kLateLimit : size_t(0));
    // Not older than the start of that tail, so the insertion moves at most kLateLimit entries;
    // anything older goes to m_late, which is kept as short.
    if (m_byTime[near].ms <= entry.ms) {
        m_byTime.insert(std::upper_bound(m_byTime.begin() + qsizetype(near), m_byTime.end(), entry, earlier), entry);
        return;
    }
    m_late.insert(std::upper_bound(m_late.begin(), m_late.end(), entry, earlier), entry);
    if (m_late.size() > kLateLimit) mergeLate();
}

void AgentUsageRecords::mergeLate() {
    if (m_late.empty()) return;
    const qsizetype middle = qsizetype(m_byTime.size());
    m_byTime.insert(m_byTime.end(), m_late.begin(), m_late.end());
    m_late.clear();
    if (m_sorted) std::inplace_merge(m_byTime.begin() + qsizetype(m_head), m_byTime.begin() + middle, m_byTime.end(), earlier);
}

// While on, records out of order are appended without search or shift, and one sort at the end
// puts them right.
void AgentUsageRecords::setBulk(bool on) {
    m_bulk = on;
    if (!on) sortIndex();
}

// Returns by how much the stored total grew: copies of 120, 300 and 250 tokens return 120, 180 and
// 0, leaving 300. A new request without tokens is neither stored nor listed under the file.
qint64 AgentUsageRecords::addClaude(quint16 account, quint32 file, std::string_view message, std::string_view request,
                                    qint64 ms, const AgentTokens& tokens) {
    if (file >= m_fileRecords.size()) m_fileRecords.resize(file + 1);
    char buffer[256];
    QByteArray spill;
    const Key key = claudeKey(buffer, sizeof(buffer), spill, account, message, request);
    const qint64 after = tokens.sum();
    const std::optional<quint32> found = findClaude(key);
    if (!found) {
        if (after <= 0) return 0;
        Record r;
        r.ms = ms;
        r.tokens = tokens;
        r.digest = key.digest;
        r.refs = 1;
        r.account = account;
        r.kind = quint8(AIAgentKind::Claude);
        r.flags = Alive;
        const quint32 n = append(r);
        // findClaude() found nothing, so a taken slot must hold another check. The stored key is a
        // deep copy, since key.bytes points into this call's buffer.
        if (m_claudeIndex.contains(key.digest)) {
            // Another request shares the first digest: this one is kept by its full ids.
            m_fullKeys.insert(QByteArray(key.bytes.constData(), key.bytes.size()), n);
            m_records[n].flags |= InFullKeys;
        } else {
            m_claudeIndex.insert(key.digest, (quint64(n) << 32) | key.check);
        }
        m_fileRecords[file].push_back(n);
        return after;
    }
    Record& r = m_records[*found];
    std::vector<quint32>& list = m_fileRecords[file];
    // Copies of a request follow each other in a file: one listing covers them.
    if (list.empty() || list.back() != *found) {
        list.push_back(*found);
        // Counts listings, not files: requests A, B, A in one file list A twice, and dropFile()
        // gives back one ref for each listing.
        ++r.refs;
    }
    const qint64 before = r.tokens.sum();
    if (after <= before) return 0;
    // A later, larger copy of the request: its count replaces the smaller one, at the first copy's date.
    count(r, r.tokens, -1);
    blockDelta(r, before, after);
    r.tokens = tokens;
    count(r, r.tokens, 1);
    return after - before;
}

// Codex records carry no request key, so every call adds one, and each belongs to a single file.
void AgentUsageRecords::addCodex(quint16 account, quint32 file, qint64 ms, const AgentTokens& tokens) {
    if (file >= m_fileRecords.size()) m_fileRecords.resize(file + 1);
    Record r;
    r.ms = ms;
    r.tokens = tokens;
    r.account = account;
    r.kind = quint8(AIAgentKind::Codex);
    r.flags = Alive;
    m_fileRecords[file].push_back(append(r));
}

void AgentUsageRecords::kill(quint32 index) {
    Record& r = m_records[index];
    // dropFile() leaves its dead records in the time index, where prune() meets them again; their
    // tokens must come off only once.
    if (!(r.flags & Alive)) return;
    count(r, r.tokens, -1);
    blockDelta(r, r.tokens.sum(), 0);
    if (m_weekStart && r.ms >= *m_weekStart) {
        Totals& t = m_totals[totalsKey(r.account, AIAgentKind(r.kind))];
        --t.weekRecords;
        if (r.ms >= *m_todayStart) --t.todayRecords;
    }
    // The record stays in place, so the other numbers hold while callers loop over them;
    // compactIfSparse() frees the space.
    r.flags &= quint8(~Alive);
    --m_alive[r.kind];
    ++m_dead;
    if (AIAgentKind(r.kind) != AIAgentKind::Claude) return;
    if (r.flags & InFullKeys) {
        m_fullKeys.removeIf([index](const QHash<QByteArray, quint32>::iterator it) { return *it == index; });
    } else {
        const auto it = m_claudeIndex.find(r.digest);
        if (it != m_claudeIndex.end() && quint32(*it >> 32) == index) m_claudeIndex.erase(it);
    }
}

void AgentUsageRecords::dropFile(quint32 file) {
    if (file == kNoFile || file >= m_fileRecords.size()) return;
    std::vector<quint32> list;
    list.swap(m_fileRecords[file]);
    for (quint32 n : list) {
        Record& r = m_records[n];
        if (!(r.flags & Alive)) continue;
        // Another listing still holds the request: with refs at 2, the first drop leaves 1 and the
        // record alive, the second kills it.
        if (AIAgentKind(r.kind) == AIAgentKind::Claude && r.refs > 1) {
            --r.refs;
            continue;
        }
        kill(n);
    }
    // Only after the loop, because it renumbers records and `list` holds the old numbers.
    compactIfSparse();
}

// Only an unsorted index takes in m_late here; a sorted one leaves it apart, which is why readers
// walk both lists. Equal times fall back to the record number, the order of arrival.
void AgentUsageRecords::sortIndex() {
    if (m_sorted) return;
    m_byTime.insert(m_byTime.end(), m_late.begin(), m_late.end());
    m_late.clear();
    std::sort(m_byTime.begin() + qsizetype(m_head), m_byTime.end(),
              [](const TimeEntry& a, const TimeEntry& b) { return a.ms != b.ms ? a.ms < b.ms : a.record < b.record; });
    m_sorted = true;
}

// Visits records dated from `lo` up to but not including `hi`, first the main index, then the late
// one, so not in overall time order. Dead records may be visited too, so callers check Alive. `fn`
// must not change either index, as the walk holds iterators into them.
template <typename Fn>
void AgentUsageRecords::forEachBetween(qint64 lo, qint64 hi, Fn fn) {
    sortIndex();
    auto walk = [&](const std::vector<TimeEntry>& index, size_t head) {
        auto it = std::lower_bound(index.begin() + qsizetype(head), index.end(), lo,
                                   [](const TimeEntry& e, qint64 v) { return e.ms < v; });
        for (; it != index.end() && it->ms < hi; ++it) fn(it->record);
    };
    walk(m_byTime, m_head);
    walk(m_late, 0);
}

void AgentUsageRecords::prune(qint64 cutoffMs) {
    sortIndex();
    size_t end = m_head;
    for (; end < m_byTime.size() && m_byTime[end].ms < cutoffMs; ++end) kill(m_byTime[end].record);
    auto lateEnd = m_late.begin();
    for (; lateEnd != m_late.end() && lateEnd->ms < cutoffMs; ++lateEnd) kill(lateEnd->record);
    if (end == m_head && lateEnd == m_late.begin()) return;
    m_late.erase(m_late.begin(), lateEnd);
    // The pruned entries go in one move once they are half the index, not at every prune.
    m_head = end;
    // With 10 entries, a head of 4 is kept (8 < 10), and one of 5 is erased (10 >= 10).
    if (m_head * 2 >= m_byTime.size()) {
        m_byTime.erase(m_byTime.begin(), m_byTime.begin() + qsizetype(m_head));
        m_head = 0;
    }
    compactIfSparse();
}

// The first call counts every living record from the week's start; later ones only visit the
// records between the old and new starts.
void AgentUsageRecords::setWindows(qint64 weekStartMs, qint64 todayStartMs) {
    todayStartMs = std::max(todayStartMs, weekStartMs);  // today counts only what the week counts
    if (!m_weekStart) {
        m_weekStart = weekStartMs;
        m_todayStart = todayStartMs;
        for (auto& t : m_totals) t = Totals{};
        for (const Record& r : m_records) {
            if (!(r.flags & Alive) || r.ms < weekStartMs) continue;
            Totals& t = m_totals[totalsKey(r.account, AIAgentKind(r.kind))];
            t.week += r.tokens;
            ++t.weekRecords;
            if (r.ms >= todayStartMs) {
                t.today += r.tokens;
                ++t.todayRecords;
            }
        }
        return;
    }
    sortIndex();
    // Records between the old and the new start leave the window (start moved on) or enter it (moved back).
    auto shift = [&](qint64& start, qint64 to, bool today) {
        if (start == to) return;
        const qint64 lo = std::min(start, to), hi = std::max(start, to);
        // Moving a start from 100 to 160 gives -1 and takes out the records dated 100 to 159;
        // moving it back gives 1 and adds them again.
        const int sign = to > start ? -1 : 1;
        forEachBetween(lo, hi, [&](quint32 n) {
            const Record& r = m_records[n];
            if (!(r.flags & Alive)) return;
            Totals& t = m_totals[totalsKey(r.account, AIAgentKind(r.kind))];
            AgentTokens& sum = today ? t.today : t.week;
            qint64& inWindow = today ? t.todayRecords : t.weekRecords;
            if (sign > 0) sum += r.tokens;
            else sum -= r.tokens;
            inWindow += sign;
        });
        start = to;
    };
    // Today shrinks first and grows last, so it never counts a record the week does not.
    if (todayStartMs > *m_todayStart) shift(*m_todayStart, todayStartMs, true);
    shift(*m_weekStart, weekStartMs, false);
    if (todayStartMs < *m_todayStart) shift(*m_todayStart, todayStartMs, true);
}

std::optional<qint64> AgentUsageRecords::firstClaude(qint64 fromMs) {
    sortIndex();
    auto first = [&](const std::vector<TimeEntry>& index, size_t head) -> std::optional<qint64> {
        auto it = std::lower_bound(index.begin() + qsizetype(head), index.end(), fromMs,
                                   [](const TimeEntry& e, qint64 v) { return e.ms < v; });
        for (; it != index.end(); ++it) {
            const Record& r = m_records[it->record];
            if ((r.flags & Alive) && AIAgentKind(r.kind) == AIAgentKind::Claude) return it->ms;
        }
        return std::nullopt;
    };
    const auto main = first(m_byTime, m_head), late = first(m_late, 0);
    if (main && late) return std::min(*main, *late);
    return main ? main : late;
}
// Finds the last block of Claude use after `afterMs` by hopping from block to block. With a length
// of 5 h and openings rounded down to the hour, a record at 9:20 opens at 9:00, and the next block
// starts at the first record from 14:00 on. `startOf` must return a time less than `lengthMs`
// before its argument, or the loop could find the same record again and not end.
std::optional<AgentUsageRecords::Block> AgentUsageRecords::claudeBlock(qint64 afterMs, qint64 lengthMs, const std::function<qint64(qint64)>& startOf) {
    std::optional<qint64> from = firstClaude(afterMs + 1);
    if (!from) return std::nullopt;
    qint64 start = startOf(*from);
    // A block's records all lie after its opening, so only the length ends it: the next block opens
    // at the first record dated `lengthMs` after this one's opening (each jump moves hours on).
    while (const auto next = firstClaude(start + lengthMs)) {
        from = next;
        start = startOf(*next);
    }
    // While the first record's time is unchanged the running sum is reused; a different one has
    // the block's records summed afresh.
    if (m_blockFrom != from) {
        m_blockFrom = from;
        m_blockTokens = 0;
        forEachBetween(*from, std::numeric_limits<qint64>::max(), [&](quint32 n) {
            const Record& r = m_records[n];
            if ((r.flags & Alive) && AIAgentKind(r.kind) == AIAgentKind::Claude) m_blockTokens += r.tokens.sum();
        });
    }
    const qint64 tokens = m_blockTokens > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max()
                                                                              : qint64(m_blockTokens);
    return Block{start, tokens};
}

qsizetype AgentUsageRecords::count(AIAgentKind kind) const { return m_alive[int(kind)]; }

QList<AgentUsageRecords::Entry> AgentUsageRecords::entries(AIAgentKind kind) const {
    QList<Entry> out;
    for (const Record& r : m_records)
        if ((r.flags & Alive) && AIAgentKind(r.kind) == kind)
            out.append({QDateTime::fromMSecsSinceEpoch(r.ms, Qt::UTC), kind, accountID(r.account), r.tokens});
    return out;
}

std::optional<AgentUsageRecords::Entry> AgentUsageRecords::claude(const QString& accountID, std::string_view message,
                                                                  std::string_view request) const {
    const auto a = m_accountIndex.constFind(accountID);
    if (a == m_accountIndex.constEnd()) return std::nullopt;
    char buffer[256];
    QByteArray spill;
    const auto n = findClaude(claudeKey(buffer, sizeof(buffer), spill, *a, message, request));
    if (!n) return std::nullopt;
    const Record& r = m_records[*n];
    return Entry{QDateTime::fromMSecsSinceEpoch(r.ms, Qt::UTC), AIAgentKind::Claude, accountID, r.tokens};
}

// Runs once at least 4096 records are dead and they make up half the store: 5000 dead of 9000
// compact, 5000 of 12000 wait. The living keep their relative order, so a sorted index stays
// sorted. Record numbers held by a caller are void afterwards.
void AgentUsageRecords::compactIfSparse() {
    if (m_dead < 4096 || m_dead * 2 < qsizetype(m_records.size())) return;
    std::vector<quint32> moved(m_records.size(), kGone);
    std::vector<Record> kept;
    kept.reserve(m_records.size() - size_t(m_dead));
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (!(m_records[i].flags & Alive)) continue;
        moved[i] = quint32(kept.size());
        kept.push_back(m_records[i]);
    }
    m_records.swap(kept);
    m_records.shrink_to_fit();
    auto remapped = [&](const std::vector<TimeEntry>& from) {
        std::vector<TimeEntry> to;
        to.reserve(from.size());
        for (const TimeEntry& e : from)
            if (moved[e.record] != kGone) to.push_back({e.ms, moved[e.record]});
        return to;
    };
    // Pruned entries name dead records, so the remapping drops them too.
    m_byTime = remapped(m_byTime);
    m_head = 0;
    m_late = remapped(m_late);
    // kill() removes the keys of dead records, so each number here has a new one; the check in the
    // low half is kept.
    for (auto it = m_claudeIndex.begin(); it != m_claudeIndex.end(); ++it)
        *it = (quint64(moved[quint32(*it >> 32)]) << 32) | quint32(*it);
    for (auto it = m_fullKeys.begin(); it != m_fullKeys.end(); ++it) *it = moved[*it];
    for (auto& list : m_fileRecords) {
        std::vector<quint32> remapped;
        remapped.reserve(list.size());
        for (quint32 n : list)
            if (moved[n] != kGone) remapped.push_back(moved[n]);
        list.swap(remapped);
    }
    m_dead = 0;
}

// Account and file numbers handed out before are void, and totals start again with the next
// setWindows().
void AgentUsageRecords::clear() { *this = AgentUsageRecords(); }

void AgentUsageRecords::reserve(qsizetype records) {
    if (records <= qsizetype(m_records.size())) return;
    m_records.reserve(size_t(records));
    m_byTime.reserve(size_t(records));
    m_claudeIndex.reserve(records);
}

namespace {
// Leaves room for an eighth more: the first records after a read would otherwise copy them all.
template <typename T>
void trim(std::vector<T>& v) {
    // With 8000 entries, a capacity of 10000 is left alone, while 16000 is cut to 9000 by copying.
    if (v.capacity() <= v.size() + v.size() / 4) return;
    std::vector<T> kept;
    kept.reserve(v.size() + v.size() / 8);
    kept.assign(v.begin(), v.end());
    v.swap(kept);
}
}  // namespace

void AgentUsageRecords::squeeze() {
    trim(m_records);
    trim(m_byTime);
    // Likewise the requests' index, which would otherwise be rebuilt whole by some later line.
    m_claudeIndex.reserve(m_claudeIndex.size() + m_claudeIndex.size() / 8);
}
