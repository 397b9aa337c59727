#include "clipboard/ClipboardHistoryDatabase.h"

#include "clipboard/ClipboardSearchText.h"
#include "clipboard/ClipboardSqlStatement.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

// The search over the history's rows: the trigram index narrows, each row is checked by the
// entry's own rule.

namespace {

using ClipboardSql::Statement;
using ClipboardSql::entryOf;

// A query the index names no more rows for is answered from those rows alone; one with more
// walks the list in order and reads the index alongside.
constexpr qsizetype kFewCandidates = 1024;

// A short query whose matches are fewer than one in four of the rows it reads first is answered
// through the index; a common one reads on.
constexpr int kShortFirstRows = 64;
// More index terms than this beginning with a short query: it is common; the rows are read.
constexpr int kShortMostTerms = 2048;

}  // namespace

QString ClipboardHistoryDatabase::termsBeginningWith(const QByteArray& start, int most) {
    // Past every term that begins with `start`: no UTF-8 character begins with these bytes.
    const QByteArray end = start + QByteArray("\xF4\x90", 2);
    std::set<QByteArray> terms;
    // The parts share most of their terms: past this many seeks in all the query is common.
    qint64 seeks = 0;
    for (const qint64 part : std::as_const(m_parts)) {
        // The part's words, one row per word and entry, read only as far as the first entry of each.
        const QByteArray name = searchPartName(part);
        if (!exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp." + name + "_terms USING fts5vocab(main, " + name
                  + ", 'instance')"))
            return {};
        Statement first(m_db, "SELECT term FROM temp." + name + "_terms WHERE term >= ?1 AND term < ?2 LIMIT 1");
        Statement next(m_db, "SELECT term FROM temp." + name + "_terms WHERE term > ?1 AND term < ?2 LIMIT 1");
        first.bindUtf8(1, start).bindUtf8(2, end);
        Statement* step = &first;
        while (step->step() == SQLITE_ROW) {
            const QByteArray term = step->utf8(0).toByteArray();
            terms.insert(term);
            if (int(terms.size()) > most || ++seeks > 4 * qint64(most)) return {};
            next.reset();
            next.bindUtf8(1, term).bindUtf8(2, end);
            step = &next;
        }
    }
    QStringList quoted;
    for (const QByteArray& term : terms)
        quoted << QLatin1Char('"') + QString::fromUtf8(term).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return quoted.isEmpty() ? QStringLiteral("") : quoted.join(QLatin1String(" OR "));
}

bool ClipboardHistoryDatabase::walk(const QString& query, const std::function<bool()>& wanted,
                                    const std::function<bool(qint64, const QUuid&)>& match) {
    if (!m_db) return true;
    if (wanted && !wanted()) return false;
    const ClipboardSearchText::Needle needle(query);
    // Source, window title and files are joined by line breaks in `extra`: a query without one
    // cannot match across them; one with a line break is checked on the whole entry (its record
    // read only then: it lies past the body, which a row would otherwise read twice).
    const bool acrossLines = query.contains(QLatin1Char('\n'));
    Statement row(m_db, "SELECT id, text, extra FROM entries WHERE seq = ?1");
    Statement whole(m_db, "SELECT pinned, text, record FROM entries WHERE seq = ?1");
    int visited = 0;
    int matches = 0;
    // Reads the live row `seq` and checks it as the entry checks itself; false when given up.
    auto check = [&](qint64 seq, qint64 pos) {
        if (wanted && ++visited % 16 == 0 && !wanted()) return false;
        row.reset();
        if (row.bind(1, seq).step() != SQLITE_ROW) return true;
        bool matched = query.isEmpty() || needle.foundIn(row.utf8(1));
        if (!matched && !acrossLines) matched = needle.foundIn(row.utf8(2));
        if (!matched && acrossLines) {
            whole.reset();
            if (whole.bind(1, seq).step() == SQLITE_ROW) {
                const auto entry = entryOf(whole.text(1), whole.integer(0) != 0, whole.text(2));
                matched = entry && entry->matchesSearch(query);
            }
        }
        matches += matched ? 1 : 0;
        return !matched || match(pos, QUuid::fromString(row.utf8(0)));
    };

    // Every live row in the panel's order: the index on (pinned, pos) backwards, the pinned, then
    // the rest, newest first, so a common query finds its first page among the first rows.
    Statement order(m_db, "SELECT seq, pinned, pos FROM entries INDEXED BY entries_pinned_pos"
                          " WHERE pos > 0 ORDER BY pinned DESC, pos DESC");
    auto readOn = [&] {
        while (order.step() == SQLITE_ROW)
            if (!check(order.integer(0), order.integer(2))) return false;
        return true;
    };
    QString filter = query.isEmpty() || !m_fullText ? QString() : ClipboardSearchText::trigramFilter(query);
    const QByteArray start = query.isEmpty() || !m_fullText || !filter.isNull() ? QByteArray()
                                                                                : ClipboardSearchText::termStart(query);
    if (filter.isNull() && start.isEmpty()) return readOn();

    QSet<qint64> named;  // candidates read so far
    QSet<qint64> walked;  // rows a short query has already checked
    qint64 readBelow = 0;  // rows under this seq are read whatever the index says
    if (!start.isEmpty()) {
        // Common in the newest rows: its first page is there, and reading on costs less than
        // the index's many terms would.
        while (walked.size() < kShortFirstRows) {
            if (order.step() != SQLITE_ROW) return true;
            walked.insert(order.integer(0));
            if (!check(order.integer(0), order.integer(2))) return false;
        }
        if (matches * 4 >= kShortFirstRows) return readOn();
        filter = termsBeginningWith(start, kShortMostTerms);
        if (filter.isNull()) return readOn();
        // The rows holding the query among their last characters, and those stored before
        // their last characters were kept.
        // Kept case folded, as Qt compares ignoring case.
        Statement ends(m_db, "SELECT seq FROM ends WHERE instr(tail, ?1) > 0");
        ends.bind(1, query.toCaseFolded());
        while (ends.step() == SQLITE_ROW) named.insert(ends.integer(0));
        readBelow = m_endsFrom;
    }

    // The rows whose trigrams include all of the query's, read from the search index newest
    // first (its parts from the newest down, each newest first), as far as the walk needs them:
    // no query waits for all of its candidates.
    const QList<qint64> parts = m_parts;
    qsizetype nextPart = parts.size() - 1;
    std::optional<Statement> candidates;
    qint64 lowest = std::numeric_limits<qint64>::max();
    bool more = !filter.isEmpty();
    auto readOne = [&] {
        while (!candidates || candidates->step() != SQLITE_ROW) {
            if (nextPart < 0) {
                more = false;
                return;
            }
            const QByteArray name = searchPartName(parts.at(nextPart--));
            candidates.emplace(m_db, "SELECT rowid FROM " + name + " WHERE " + name + " MATCH ?1 ORDER BY rowid DESC");
            candidates->bind(1, filter);
        }
        lowest = candidates->integer(0);
        named.insert(lowest);
    };
    while (more && named.size() < kFewCandidates) readOne();
    // `+pos`: these rows are found by their seq; through the index on pos SQLite would read the
    // whole list to find the few (or none) above or below a seq.
    if (!more && named.size() < kFewCandidates
        && Statement(m_db, "SELECT 1 FROM entries WHERE seq < ?1 AND +pos > 0 LIMIT 1").bind(1, readBelow).step()
               != SQLITE_ROW) {
        // Few: just those and the rows newer than the index, put in the panel's order.
        QList<std::tuple<bool, qint64, qint64>> rows;  // pinned, pos, seq
        Statement live(m_db, "SELECT pinned, pos FROM entries WHERE seq = ?1 AND pos > 0");
        Statement fresh(m_db, "SELECT seq FROM entries WHERE seq > ?1 AND +pos > 0");
        fresh.bind(1, m_indexed);
        while (fresh.step() == SQLITE_ROW) named.insert(fresh.integer(0));
        for (const qint64 seq : std::as_const(named)) {
            live.reset();
            if (!walked.contains(seq) && live.bind(1, seq).step() == SQLITE_ROW)
                rows.append({live.integer(0) != 0, live.integer(1), seq});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a > b; });
        for (const auto& [pinned, pos, seq] : std::as_const(rows))
            if (!check(seq, pos)) return false;
        return true;
    }
    // Many: the walk reads a row the index names (its candidates read alongside, down to the
    // row), a row newer than the index, and a pinned one (few, and often old: it never makes the
    // walk read the index far ahead). A row once pinned and moved up stands above newer ones; the
    // index is then read down to it at once, and what it named on the way is kept.
    for (int step = 1; order.step() == SQLITE_ROW; ++step) {
        if (wanted && step % 256 == 0 && !wanted()) return false;
        const qint64 seq = order.integer(0);
        if (order.integer(1) == 0 && seq <= m_indexed && seq >= readBelow) {
            while (more && lowest > seq) readOne();
            if (!named.contains(seq)) continue;
        }
        if (!check(seq, order.integer(2))) return false;
    }
    return true;
}

bool ClipboardHistoryDatabase::search(const QString& query, int firstPage, const std::function<bool()>& wanted,
                                      const Found& found) {
    QList<QUuid> batch;
    qsizetype handed = 0;
    const bool done = walk(query, wanted, [&](qint64, const QUuid& id) {
        batch << id;
        if (batch.size() < std::max<qsizetype>(handed, firstPage)) return true;
        handed += batch.size();
        found(std::exchange(batch, {}), false);
        return !wanted || wanted();  // overtaken while the page went out: nothing more
    });
    if (done) found(batch, true);
    return done;
}

std::optional<QList<QUuid>> ClipboardHistoryDatabase::search(const QString& query, const std::function<bool()>& wanted) {
    QList<std::pair<qint64, QUuid>> found;
    if (!walk(query, wanted, [&](qint64 pos, const QUuid& id) {
            found.append({pos, id});
            return true;
        }))
        return std::nullopt;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QUuid> ids;
    ids.reserve(found.size());
    for (const auto& [pos, id] : std::as_const(found)) ids << id;
    return ids;
}
