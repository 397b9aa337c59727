#include "ssh/ServerListScanner.h"

#include <algorithm>
#include <limits>

namespace {
enum class Kind : quint8 { string, number, boolean };
struct RecordKey {
    QByteArrayView name;
    Kind kind;
};
// The keys SSHServer::fromJson requires.
constexpr RecordKey kRecordKeys[] = {
    {"environment", Kind::string}, {"host", Kind::string},           {"id", Kind::string},
    {"identityFile", Kind::string}, {"isPinnedToMenu", Kind::boolean}, {"name", Kind::string},
    {"notes", Kind::string},        {"port", Kind::number},            {"user", Kind::string},
};
constexpr quint16 kEveryKey = (1u << std::size(kRecordKeys)) - 1;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isScalar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
           c == '.';
}
bool isKind(char first, Kind kind) {
    switch (kind) {
    case Kind::string: return first == '"';
    case Kind::number: return first == '-' || (first >= '0' && first <= '9');
    case Kind::boolean: return first == 't' || first == 'f';
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key's text between its quotes with its escapes undone, as far as a record key can be spelt
// (ASCII only); empty when it cannot be one.
QByteArray unescapedAsciiKey(QByteArrayView raw) {
    QByteArray key;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            if (++i >= raw.size()) return {};
            c = raw[i];
            if (c == 'u') {
                if (i + 4 >= raw.size()) return {};
                int value = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int h = hexValue(raw[i + k]);
                    if (h < 0) return {};
                    value = value * 16 + h;
                }
                if (value >= 0x80) return {};
                c = char(value);
                i += 4;
            } else if (c != '"' && c != '\\' && c != '/') {
                return {};  // \b, \n and the like are in no record key
            }
        }
        key += c;
    }
    return key;
}

// Which record key the text between a key's quotes names, or -1.
qint8 recordKey(QByteArrayView raw) {
    // Escapes are rare: a key spelt with them is at most six bytes a letter of the longest name.
    QByteArray unescaped;
    if (raw.contains('\\')) {
        if (raw.size() > 6 * 14) return -1;
        unescaped = unescapedAsciiKey(raw);
        raw = unescaped;
    }
    for (qsizetype i = 0; i < qsizetype(std::size(kRecordKeys)); ++i)
        if (raw.size() == kRecordKeys[i].name.size() && raw == kRecordKeys[i].name) return qint8(i);
    return -1;
}
}  // namespace

void ServerListScanner::add(QByteArrayView piece) {
    // Qt 6.4 grows a byte array to the size asked when appending, so the text held under a long
    // stretch of damage would be copied whole at each piece: it grows by doubling here.
    if (m_text.size() + piece.size() > m_text.capacity())
        m_text.reserve(std::max(m_text.size() + piece.size(), 2 * m_text.capacity()));
    m_text.append(piece.data(), piece.size());
    run(piece);
    offerReady(oldestOpen());
    // Only what a reading still open or a record not yet offered may need is kept; the front goes
    // once it is the larger part, so the text is moved a bounded number of times per byte.
    qint64 keep = std::min(oldestOpen(), m_base + m_text.size());
    if (!m_ready.empty()) keep = std::min(keep, m_ready.begin()->first);
    const qsizetype drop = qsizetype(keep - m_base);
    if (drop > 0 && drop >= m_text.size() / 2) {
        m_text.remove(0, drop);
        m_base += drop;
    }
}

bool ServerListScanner::finish() {
    // The text is cut short: every reading still open ends unfinished.
    for (int slot = 0; slot < int(m_chains.size()); ++slot)
        if (!m_chains[slot].levels.empty()) broke(slot);
    offerReady(std::numeric_limits<qint64>::max());
    return m_strict == Strict::done;
}

qint64 ServerListScanner::oldestOpen() const {
    qint64 oldest = std::numeric_limits<qint64>::max();
    for (const Chain& chain : m_chains)
        if (!chain.levels.empty()) oldest = std::min(oldest, chain.levels.front().start);
    return oldest;
}

QByteArrayView ServerListScanner::text(qint64 from, qint64 to) const {
    return QByteArrayView(m_text).sliced(qsizetype(from - m_base), qsizetype(to - from));
}

void ServerListScanner::run(QByteArrayView piece) {
    const qint64 first = m_base + m_text.size() - piece.size();
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        const qint64 at = first + i;
        const bool strictBusy = m_strict == Strict::inElement;
        int openedIn = -1;  // the chain whose reading of a "{" here began
        for (int slot = 0; slot < int(m_chains.size()); ++slot) {
            Chain& chain = m_chains[slot];
            if (chain.levels.empty()) continue;
            ++m_steps;
            if (!step(chain, slot, c, at)) broke(slot);
            else if (c == '{' && !chain.levels.empty() && chain.levels.back().start == at) openedIn = slot;
        }
        if (c == '{' && openedIn < 0) {
            // No chain reads it as a value: it begins one of its own, in the chain that is free.
            for (int slot = 0; slot < int(m_chains.size()) && openedIn < 0; ++slot) {
                if (!m_chains[slot].levels.empty()) continue;
                Chain& chain = m_chains[slot];
                chain.expect = Expect::keyOrEnd;  // its stack keeps its room from the last reading
                chain.token = Token::none;
                chain.escaped = chain.inKey = false;
                chain.levels.push_back(Level{at});
                openedIn = slot;
            }
            Q_ASSERT(openedIn >= 0);  // the other chain is inside a string here, so one is free
        }
        if (!strictBusy) strictStep(c, at, openedIn);
    }
}

// One character of a chain, checked against JSON's grammar (the values of numbers, words and
// escapes are left to the decoder); false when the chain breaks.
bool ServerListScanner::step(Chain& chain, int slot, char c, qint64 at) {
    if (chain.token == Token::string) {
        if (chain.escaped) {
            chain.escaped = false;
            return true;
        }
        if (c == '\\') {
            chain.escaped = true;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20) return false;  // JSON has no raw control character
        if (c != '"') return true;
        chain.token = Token::none;
        if (chain.inKey) {
            chain.inKey = false;
            chain.expect = Expect::colon;
            chain.levels.back().key = recordKey(text(chain.keyStart + 1, at));
        } else {
            chain.expect = Expect::commaOrEnd;
        }
        return true;
    }
    if (chain.token == Token::scalar) {
        if (isScalar(c)) return true;
        chain.token = Token::none;
        chain.expect = Expect::commaOrEnd;
    }
    if (isSpace(c)) return true;
    switch (chain.expect) {
    case Expect::valueOrEnd:
        if (c == ']') return close(chain, slot, c, at);
        [[fallthrough]];
    case Expect::value: {
        Level& top = chain.levels.back();
        if (top.key >= 0) {
            const qint64 bit = qint64(1) << top.key;
            top.valid = isKind(c, kRecordKeys[top.key].kind) ? (top.valid | bit) : (top.valid & ~bit);
            top.key = -1;
        }
        if (c == '{') {
            chain.levels.push_back(Level{at});
            chain.expect = Expect::keyOrEnd;
        } else if (c == '[') {
            chain.levels.push_back(Level{});
            chain.expect = Expect::valueOrEnd;
        } else if (c == '"') {
            chain.token = Token::string;
        } else if (isScalar(c)) {
            chain.token = Token::scalar;
        } else {
            return false;
        }
        return true;
    }
    case Expect::keyOrEnd:
        if (c == '}') return close(chain, slot, c, at);
        [[fallthrough]];
    case Expect::key:
        if (c != '"') return false;
        chain.token = Token::string;
        chain.inKey = true;
        chain.keyStart = at;
        return true;
    case Expect::colon:
        if (c != ':') return false;
        chain.expect = Expect::value;
        return true;
    case Expect::commaOrEnd:
        if (c == ',') {
            chain.expect = chain.levels.back().start >= 0 ? Expect::key : Expect::value;
            return true;
        }
        if (c == '}' || c == ']') return close(chain, slot, c, at);
        return false;
    }
    return false;
}

bool ServerListScanner::close(Chain& chain, int slot, char c, qint64 at) {
    const Level top = chain.levels.back();
    if ((c == '}') != (top.start >= 0)) return false;
    chain.levels.pop_back();
    chain.expect = Expect::commaOrEnd;
    if (top.start >= 0) closed(slot, top.start, at + 1, top.valid == kEveryKey);
    return true;  // a chain whose first object closed has no reading left and stops
}

void ServerListScanner::closed(int slot, qint64 start, qint64 end, bool record) {
    const bool listElement = m_strict == Strict::inElement && start == m_elementStart && slot == m_elementSlot;
    if (listElement) m_strict = record ? Strict::afterValue : Strict::damaged;
    if (record) m_ready.emplace(start, Candidate{end, listElement});
}

void ServerListScanner::broke(int slot) {
    if (m_strict == Strict::inElement && slot == m_elementSlot) m_strict = Strict::damaged;
    m_chains[slot].levels.clear();
}

// The list as it should be: "[", records parted by commas, "]", white space between.
void ServerListScanner::strictStep(char c, qint64 at, int slot) {
    if (m_strict == Strict::damaged) return;
    if (m_strict == Strict::before && m_markAt < 3) {
        // A UTF-8 byte-order mark, as some editors write, is no part of the list.
        static const char kMark[] = "\xEF\xBB\xBF";
        if (c == kMark[m_markAt] && at == m_markAt) {
            ++m_markAt;
            return;
        }
        if (m_markAt > 0) {
            m_strict = Strict::damaged;
            return;
        }
        m_markAt = 3;
    }
    if (isSpace(c)) return;
    switch (m_strict) {
    case Strict::before: m_strict = c == '[' ? Strict::open : Strict::damaged; return;
    case Strict::open:
    case Strict::afterComma:
        if (c == ']') {
            m_strict = m_strict == Strict::open ? Strict::done : Strict::damaged;  // no comma before the end
        } else if (c == '{') {
            m_strict = Strict::inElement;
            m_elementStart = at;
            m_elementSlot = slot;
        } else {
            m_strict = Strict::damaged;
        }
        return;
    case Strict::afterValue:
        if (c == ',') m_strict = Strict::afterComma;
        else m_strict = c == ']' ? Strict::done : Strict::damaged;
        return;
    case Strict::done:
    case Strict::inElement:
    case Strict::damaged: m_strict = Strict::damaged; return;
    }
}

// Offers, oldest first, the whole records no reading older than them can still cover.
void ServerListScanner::offerReady(qint64 barrier) {
    while (!m_ready.empty() && m_ready.begin()->first < barrier) {
        const qint64 start = m_ready.begin()->first;
        const Candidate candidate = m_ready.begin()->second;
        m_ready.erase(m_ready.begin());
        if (start < m_offeredEnd) {
            // Inside the last record: a value of one of its keys, or damage read two ways.
            if (candidate.listElement) m_strict = Strict::damaged;
            continue;
        }
        if (!m_offer(text(start, candidate.end))) m_strict = Strict::damaged;
        m_offeredEnd = candidate.end;
    }
}
