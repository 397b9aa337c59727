/*
 * Turns a search query into terms for SQLite's FTS5 trigram index, and looks for that query in
 * UTF-8 bytes with the same answer as Qt's case-blind search. Both term builders first check the
 * query against a table of case folds on which the index and Qt disagree, and return empty if it
 * holds such a character. The index only narrows, so a needle built once from the query can then
 * decide on each text. The fold tables are made on first use and kept as shared statics, which
 * prepare() can fill early.
 */
#include "clipboard/ClipboardSearchText.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Case folds (Qt's, as ClipboardEntry::matchesSearch compares) under which the index's tokenizer
// keeps two characters apart that Qt takes as equal (for instance ſ and s, ς and σ): a query
// holding such a character cannot narrow the search through the index. Asked of SQLite itself,
// once, so a library with other case tables is still right.
const QSet<char32_t>& foldsTheIndexSplits() {
    // Made by the first caller, while others arriving at the same time wait; after that it is only
    // read.
    static const QSet<char32_t> split = [] {
        QHash<char32_t, QList<char32_t>> classes;
        for (char32_t c = 1; c <= 0x10FFFF; ++c) {
            // Surrogates are not characters by themselves and have no UTF-8 form to store.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char32_t folded = QChar::toCaseFolded(c);
            // Grouped under the folded form: 'A' joins the class of 'a'. Characters that fold to
            // themselves appear only as keys.
            if (folded != c) classes[folded] << c;
        }
        QSet<char32_t> result;
        sqlite3* db = nullptr;
        // Runs on every return, also after a failed open, which can still leave a handle to close.
        // The statements are finalized before it, since SQLite refuses to close a database that
        // has open ones.
        auto closing = qScopeGuard([&] { sqlite3_close(db); });
        if (sqlite3_open(":memory:", &db) != SQLITE_OK
            || sqlite3_exec(db,
                            "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='trigram');"
                            "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance');"
                            "BEGIN",
                            nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Unknown: every character with another form is taken as split.
            for (auto it = classes.cbegin(); it != classes.cend(); ++it) result.insert(it.key());
            return result;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t(rowid, x) VALUES (?1, ?2)", -1, &insert, nullptr);
        auto add = [&](char32_t c) {
            // Three copies of a character make exactly one trigram, and the rowid is its code
            // point, so each term leads back to its character: 'K' is stored as "KKK" in row 75.
            const QByteArray three = QString::fromUcs4(&c, 1).repeated(3).toUtf8();
            sqlite3_bind_int64(insert, 1, qint64(c));
            sqlite3_bind_text(insert, 2, three.constData(), int(three.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        };
        for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
            add(it.key());
            for (char32_t c : it.value()) add(c);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        QHash<char32_t, QString> token;
        sqlite3_stmt* terms = nullptr;
        sqlite3_prepare_v2(db, "SELECT doc, term FROM v", -1, &terms, nullptr);
        while (terms && sqlite3_step(terms) == SQLITE_ROW)
            token.insert(char32_t(sqlite3_column_int64(terms, 0)),
                         QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(terms, 1)),
                                           sqlite3_column_bytes(terms, 1)));
        sqlite3_finalize(terms);
        // One member whose term differs from that of the folded form bars the whole class. If ſ
        // keeps a term other than that of s, then 's' goes in, and queries with s, S or ſ all do
        // without the index.
        for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
            const QString first = token.value(it.key());
            for (char32_t c : it.value())
                if (token.value(c) != first) result.insert(it.key());
        }
        return result;
    }();
    return split;
}

bool isAscii(QByteArrayView bytes) {
    // Eight bytes at a time: bodies run to many kilobytes.
    qsizetype i = 0;
    // Gathers the bits of all bytes, so one test at the end shows whether any byte had its top bit
    // set. Empty input counts as ASCII.
    quint64 high = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        // Copied rather than read through a cast pointer, because the view may start at any
        // address.
        std::memcpy(&word, bytes.data() + i, 8);
        high |= word;
    }
    // The last bytes, up to seven, fall into the lowest byte of the word, which the mask covers
    // too.
    for (; i < bytes.size(); ++i) high |= uchar(bytes[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// The UTF-8 forms of the characters beyond ASCII that Qt's case folding turns into ASCII (the
// long s, the Kelvin sign): only they let an ASCII query match text that its bytes do not hold.
const QList<QByteArray>& foldedIntoAscii() {
    static const QList<QByteArray> forms = [] {
        QList<QByteArray> found;
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c)
            if ((c < 0xD800 || c > 0xDFFF) && QChar::toCaseFolded(c) < 0x80) found << QString::fromUcs4(&c, 1).toUtf8();
        return found;
    }();
    return forms;
}

constexpr std::array<uchar, 256> kAsciiLower = [] {
    // Bytes from 0x80 up map to themselves, so they never equal a byte of an ASCII needle.
    std::array<uchar, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = uchar(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

// Expects a lower-case byte. Other characters get 0 and are compared exactly: with 0x20 a search
// for '{' (0x7B) would also accept '[' (0x5B).
uchar caseBit(uchar c) { return c >= 'a' && c <= 'z' ? 0x20 : 0; }

bool indexKeepsQtsFolds(const QList<uint>& points) {
    const QSet<char32_t>& split = foldsTheIndexSplits();
    // The set holds folded forms, so each character is folded before it is looked up.
    return std::none_of(points.begin(), points.end(),
                        [&](uint c) { return c == 0 || split.contains(QChar::toCaseFolded(char32_t(c))); });
}

}  // namespace

// "abcd" gives "abc" AND "bcd" as quoted terms. A text such as "abc bcd" passes this filter
// without holding the query, so a hit still has to be checked.
QString ClipboardSearchText::trigramFilter(const QString& query) {
    const QList<uint> points = query.toUcs4();
    if (points.size() < 3 || !indexKeepsQtsFolds(points)) return {};
    QStringList terms;
    // Steps by code points, not UTF-16 units, so a surrogate pair is never cut in two.
    for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
        QString term = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3).toCaseFolded();
        // Inside a quoted FTS5 string a quote is written twice.
        term.replace(QLatin1Char('"'), QLatin1String("\"\""));
        term = QLatin1Char('"') + term + QLatin1Char('"');
        if (!terms.contains(term)) terms << term;
    }
    return terms.join(QLatin1String(" AND "));
}

void ClipboardSearchText::prepare() {
    foldsTheIndexSplits();
    foldedIntoAscii();
}

QByteArray ClipboardSearchText::termStart(const QString& query) {
    const QList<uint> points = query.toUcs4();
    if (points.isEmpty() || points.size() > 2 || points.contains(uint('\n')) || !indexKeepsQtsFolds(points)) return {};
    // The index's tokenizer folds the query itself (it may fold a character Qt leaves as it is):
    // the query padded to one trigram with a character it keeps, and the padding cut off again.
    static QMutex lock;
    // Held until the return: all callers share the database and its single row, which must stay
    // this query's until its term is read.
    const QMutexLocker locked(&lock);
    // Opened once and kept open. A failure is kept as null, and every later call then returns
    // empty.
    static sqlite3* const db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK
            || sqlite3_exec(opened,
                            "CREATE VIRTUAL TABLE t USING fts5(x, tokenize='trigram');"
                            "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance')",
                            nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(opened);
            return static_cast<sqlite3*>(nullptr);
        }
        return opened;
    }();
    if (!db) return {};
    const qsizetype padding = 3 - points.size();
    // 'A' becomes "A##", comes back as "a##" and is cut to "a". '#' is one byte in UTF-8, so the
    // same count serves for characters and bytes.
    const QByteArray padded = query.toUtf8() + QByteArray(padding, '#');
    QByteArray term;
    sqlite3_stmt* statement = nullptr;
    // Row 1 is used for each query, so the last one has to go first; the vocabulary then lists a
    // single term.
    sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t(rowid, x) VALUES (1, ?1)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, padded.constData(), int(padded.size()), SQLITE_TRANSIENT);
    const bool stored = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    statement = nullptr;
    if (stored && sqlite3_prepare_v2(db, "SELECT term FROM v", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        term = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    // The padding is one or two here, so a term left empty by a failed step is turned away as
    // well.
    if (!term.endsWith(QByteArray(padding, '#'))) return {};
    return term.chopped(padding);
}

ClipboardSearchText::Needle::Needle(const QString& query) : m_query(query) {
    const QByteArray utf8 = query.toUtf8();
    if (!isAscii(utf8)) {
        const QList<uint> points = query.toUcs4();
        // "é" sets this, and plain ASCII text is then rejected undecoded. The Kelvin sign alone
        // does not, since it folds to 'k' and can match ASCII.
        m_beyondAscii = std::any_of(points.begin(), points.end(),
                                    [](uint c) { return QChar::toCaseFolded(char32_t(c)) >= 0x80; });
        return;
    }
    // Being non-null is what tells foundIn() that the query is ASCII.
    m_folded = utf8;
    for (char& c : m_folded) c = char(kAsciiLower[uchar(c)]);
    m_letters = std::any_of(m_folded.begin(), m_folded.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool ClipboardSearchText::Needle::foundIn(QByteArrayView text) const {
    if (m_folded.isNull()) {
        if (m_beyondAscii && isAscii(text)) return false;
        return QString::fromUtf8(text).contains(m_query, Qt::CaseInsensitive);
    }
    // From cheap to dear: a hit in the bytes settles it, and pure ASCII text has nothing more to
    // offer. For "ask" in "aſk" the bytes miss, the form of ſ is found, and only then is the text
    // decoded.
    if (findAscii(text)) return true;
    if (isAscii(text)) return false;
    for (const QByteArray& form : foldedIntoAscii())
        if (memmem(text.data(), size_t(text.size()), form.constData(), size_t(form.size())))
            return QString::fromUtf8(text).contains(m_query, Qt::CaseInsensitive);
    return false;
}

// The folded query in `text`, ASCII letters in either case. Sixteen places at a time where the
// first two bytes fit (a letter's case is one bit: 0x20), each then compared whole.
bool ClipboardSearchText::Needle::findAscii(QByteArrayView text) const {
    const qsizetype m = m_folded.size();
    const qsizetype n = text.size();
    // Also keeps the reads below inside the text.
    if (m > n) return false;
    if (!m_letters) return memmem(text.data(), size_t(n), m_folded.constData(), size_t(m)) != nullptr;
    const auto* hay = reinterpret_cast<const uchar*>(text.data());
    const auto* needle = reinterpret_cast<const uchar*>(m_folded.constData());
    auto fitsAt = [&](qsizetype at) {
        for (qsizetype j = 0; j < m; ++j)
            if (kAsciiLower[hay[at + j]] != needle[j]) return false;
        return true;
    };
    qsizetype i = 0;
#ifdef __SSE2__
    // A one-byte needle compares its only byte twice, so nothing past it is needed.
    const qsizetype second = m > 1 ? 1 : 0;
    const __m128i first = _mm_set1_epi8(char(needle[0]));
    const __m128i firstCase = _mm_set1_epi8(char(caseBit(needle[0])));
    const __m128i next = _mm_set1_epi8(char(needle[second]));
    const __m128i nextCase = _mm_set1_epi8(char(caseBit(needle[second])));
    // The second load ends at i + second + 15, which must lie inside the text. With 20 bytes and a
    // longer needle one block runs, and places 16 onward are left to the last loop.
    for (; i + 16 + second <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + second));
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first),
                                                                 _mm_cmpeq_epi8(_mm_or_si128(b, nextCase), next))));
        // Takes the candidates from the left, clearing the lowest set bit each time.
        for (; bits; bits &= bits - 1) {
            const qsizetype at = i + __builtin_ctz(bits);
            // Only the first two bytes are known to lie in the text, so the whole length is
            // checked before comparing.
            if (at + m <= n && fitsAt(at)) return true;
        }
    }
#endif
    // Goes on where the blocks stopped, or from the start when there were none.
    for (; i + m <= n; ++i)
        if (fitsAt(i)) return true;
    return false;
}
