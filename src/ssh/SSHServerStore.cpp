#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "core/Localization.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "core/SaveFailureText.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <functional>

namespace {
// The list is read a record at a time, so its size costs no more than its servers. What save
// writes always stays within this, so the list written is the list read at the next start.
constexpr qint64 kMaxBytes = qint64(1) << 30;
constexpr qsizetype kPieceBytes = 64 * 1024;

char* putHexEscape(char* d, char16_t u) {
    static const char hex[] = "0123456789abcdef";
    *d++ = '\\';
    *d++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *d++ = hex[(u >> shift) & 0xf];
    return d;
}

// A JSON string as Qt's compact writer puts it: UTF-8, the few escapes JSON needs, a lone
// surrogate as \u escape. Written in place into room for the worst case (six bytes a unit), then
// cut to what was used: a list of tens of thousands of servers is not built a byte at a time.
void appendString(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    out.resize(at + 6 * text.size() + 2);
    char* d = out.data() + at;
    *d++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
                case '"':
                    *d++ = '\\';
                    *d++ = '"';
                    break;
                case '\\':
                    *d++ = '\\';
                    *d++ = '\\';
                    break;
                case '\b':
                    *d++ = '\\';
                    *d++ = 'b';
                    break;
                case '\f':
                    *d++ = '\\';
                    *d++ = 'f';
                    break;
                case '\n':
                    *d++ = '\\';
                    *d++ = 'n';
                    break;
                case '\r':
                    *d++ = '\\';
                    *d++ = 'r';
                    break;
                case '\t':
                    *d++ = '\\';
                    *d++ = 't';
                    break;
                default:
                    if (u < 0x20) d = putHexEscape(d, u);
                    else *d++ = char(u);
            }
        } else if (u < 0x800) {
            *d++ = char(0xc0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *d++ = char(0xe0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3f));
            *d++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *d++ = char(0xf0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3f));
            *d++ = char(0x80 | ((c >> 6) & 0x3f));
            *d++ = char(0x80 | (c & 0x3f));
        } else {
            d = putHexEscape(d, u);
        }
    }
    *d++ = '"';
    out.resize(d - out.constData());
}

// The list as QJsonDocument writes it compact (keys in its sorted order), made a few hundred
// servers at a time into one reused piece: a list of tens of thousands of servers is neither
// built as a document nor held whole as text.
class ServersJson {
public:
    explicit ServersJson(const QList<SSHServer>& servers) : m_servers(servers) {}

    bool operator()(QByteArray& out) {
        constexpr qsizetype kPieceBytes = 64 * 1024;
        if (m_next == 0) out += '[';
        while (m_next < m_servers.size() && out.size() < kPieceBytes) {
            if (m_next > 0) out += ',';
            append(out, m_servers[m_next++]);
        }
        if (m_next < m_servers.size()) return true;
        out += ']';
        return false;
    }

private:
    static void append(QByteArray& out, const SSHServer& s) {
        out += "{\"environment\":";
        appendString(out, s.environment);
        out += ",\"host\":";
        appendString(out, s.host);
        out += ",\"id\":";
        appendString(out, JsonCoding::uuidToJson(s.id));
        out += ",\"identityFile\":";
        appendString(out, s.identityFile);
        out += ",\"isPinnedToMenu\":";
        out += s.isPinnedToMenu ? "true" : "false";
        out += ",\"name\":";
        appendString(out, s.name);
        out += ",\"notes\":";
        appendString(out, s.notes);
        out += ",\"port\":";
        out += QByteArray::number(s.port);
        out += ",\"user\":";
        appendString(out, s.user);
        out += '}';
    }

    const QList<SSHServer>& m_servers;
    qsizetype m_next = 0;
};

// Whether the text of the list stays within kMaxBytes: a quick bound (six bytes a UTF-16 unit at
// most) settles almost every list; only one near the limit is written out once to be measured.
bool fitsTheLimit(const QList<SSHServer>& servers) {
    constexpr qint64 kPerServer = 200;  // keys, punctuation, the id and the port
    qint64 bound = 2;
    for (const SSHServer& s : servers)
        bound += kPerServer + 6 * (s.environment.size() + s.host.size() + s.identityFile.size() + s.name.size() +
                                   s.notes.size() + s.user.size());
    if (bound <= kMaxBytes) return true;
    ServersJson json(servers);
    QByteArray piece;
    qint64 total = 0;
    for (bool more = true; more && total <= kMaxBytes;) {
        piece.resize(0);
        more = json(piece);
        total += piece.size();
    }
    return total <= kMaxBytes;
}

// Splits the text of a JSON array, handed over in pieces split anywhere, into the text of each
// element, so that a list of any length is never held whole. Each element is checked against
// JSON's grammar as it comes. What breaks it (junk between records, a record cut short, a raw
// control character inside a string) is damage, and the reading resumes at the next "{" after the
// start of the broken stretch: every record that reads whole after it is still found.
class ArrayElements {
public:
    explicit ArrayElements(std::function<void(QByteArrayView)> element) : m_element(std::move(element)) {}

    void add(QByteArrayView bytes) {
        // Only the element under way is carried from one piece to the next.
        const qsizetype consumed = m_start >= 0 ? m_start : m_pos;
        if (consumed > 0) {
            m_text.remove(0, consumed);
            m_pos -= consumed;
            if (m_start >= 0) m_start -= consumed;
        }
        m_text.append(bytes.data(), bytes.size());
        run();
    }

    // True when the text was one whole array and nothing else.
    bool finish() {
        while (m_start >= 0) {
            if (m_nest.isEmpty() && m_token == Token::scalar) {  // a number or word at the very end
                endElement(m_text.size());
                break;
            }
            breakElement();  // cut short: what follows its start may still hold whole records
            run();
        }
        return m_state == State::done && !m_damaged;
    }

private:
    enum class State { before, open, afterComma, afterValue, done, skipping, notAList };
    enum class Expect { value, valueOrEnd, keyOrEnd, key, colon, commaOrEnd };
    enum class Token { none, string, scalar };
    enum class Step { more, endsAfter, endsBefore, broken };
    // A broken element longer than this is not read through again for records inside it, so a
    // damaged file costs at most this much more per broken stretch.
    static constexpr qsizetype kRereadBytes = 1024 * 1024;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isScalar(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
               c == '.';
    }

    void run() {
        while (m_pos < m_text.size()) {
            const char c = m_text.at(m_pos);
            if (m_start >= 0) {
                switch (elementStep(c)) {
                case Step::more: ++m_pos; break;
                case Step::endsAfter: endElement(++m_pos); break;
                case Step::endsBefore: endElement(m_pos); break;  // the character is read again
                case Step::broken: breakElement(); break;
                }
                continue;
            }
            if (m_state == State::notAList) {
                m_pos = m_text.size();
                return;
            }
            if (m_state == State::before && m_markAt < 3) {
                // A UTF-8 byte-order mark, as some editors write, is no part of the list.
                static const char kMark[] = "\xEF\xBB\xBF";
                if (c == kMark[m_markAt]) {
                    ++m_markAt;
                    ++m_pos;
                    continue;
                }
                if (m_markAt > 0) m_state = State::notAList;
                m_markAt = 3;
                continue;
            }
            if (isSpace(c) && m_state != State::skipping) {
                ++m_pos;
                continue;
            }
            switch (m_state) {
            case State::before:
                m_state = c == '[' ? State::open : State::notAList;
                ++m_pos;
                break;
            case State::open:
            case State::afterComma:
                if (c == ']') {
                    if (m_state == State::afterComma) m_damaged = true;  // a comma with nothing after it
                    m_state = State::done;
                    ++m_pos;
                } else {
                    beginElement();
                }
                break;
            case State::afterValue:
                if (c == ',' || c == ']') {
                    m_state = c == ',' ? State::afterComma : State::done;
                    ++m_pos;
                } else {
                    skipFromHere();
                }
                break;
            case State::done: skipFromHere(); break;
            case State::skipping:
                // Past damage only a record can be told from junk: it begins with "{".
                if (c == '{') beginElement();
                else ++m_pos;
                break;
            case State::notAList: break;
            }
        }
    }

    void skipFromHere() {
        m_damaged = true;
        m_state = State::skipping;
    }

    void beginElement() {
        m_start = m_pos;
        m_nest.clear();
        m_token = Token::none;
        m_expect = Expect::value;
        m_escaped = false;
        m_key = false;
    }

    void endElement(qsizetype end) {
        m_element(QByteArrayView(m_text).sliced(m_start, end - m_start));
        m_start = -1;
        m_state = State::afterValue;
    }

    // The element under way does not read whole: what follows its first character is read again
    // for the next record, or, past a long stretch, what follows the place it broke.
    void breakElement() {
        if (m_pos - m_start <= kRereadBytes) m_pos = m_start + 1;
        m_start = -1;
        skipFromHere();
    }

    Step valueDone(Step end) {
        if (m_nest.isEmpty()) return end;
        m_expect = Expect::commaOrEnd;
        return Step::more;
    }

    Step close(char c) {
        if (m_nest.isEmpty() || m_nest.back() != (c == '}' ? '{' : '[')) return Step::broken;
        m_nest.chop(1);
        return valueDone(Step::endsAfter);
    }

    // One character of the element under way, checked against JSON's grammar; the values of
    // numbers, words and escapes are left to the decoder.
    Step elementStep(char c) {
        if (m_token == Token::string) {
            if (m_escaped) {
                m_escaped = false;
                return Step::more;
            }
            if (c == '\\') m_escaped = true;
            else if (static_cast<unsigned char>(c) < 0x20) return Step::broken;  // JSON has no raw control character
            else if (c == '"') {
                m_token = Token::none;
                if (!m_key) return valueDone(Step::endsAfter);
                m_key = false;
                m_expect = Expect::colon;
            }
            return Step::more;
        }
        if (m_token == Token::scalar) {
            if (isScalar(c)) return Step::more;
            m_token = Token::none;
            if (valueDone(Step::endsBefore) == Step::endsBefore) return Step::endsBefore;
        }
        if (isSpace(c)) return Step::more;
        switch (m_expect) {
        case Expect::valueOrEnd:
            if (c == ']') return close(c);
            [[fallthrough]];
        case Expect::value:
            if (c == '{' || c == '[') {
                m_nest += c;
                m_expect = c == '{' ? Expect::keyOrEnd : Expect::valueOrEnd;
            } else if (c == '"') {
                m_token = Token::string;
            } else if (isScalar(c)) {
                m_token = Token::scalar;
            } else {
                return Step::broken;
            }
            return Step::more;
        case Expect::keyOrEnd:
            if (c == '}') return close(c);
            [[fallthrough]];
        case Expect::key:
            if (c != '"') return Step::broken;
            m_token = Token::string;
            m_key = true;
            return Step::more;
        case Expect::colon:
            if (c != ':') return Step::broken;
            m_expect = Expect::value;
            return Step::more;
        case Expect::commaOrEnd:
            if (c == ',') {
                m_expect = m_nest.back() == '{' ? Expect::key : Expect::value;
                return Step::more;
            }
            if (c == '}' || c == ']') return close(c);
            return Step::broken;
        }
        return Step::broken;
    }

    std::function<void(QByteArrayView)> m_element;
    State m_state = State::before;
    int m_markAt = 0;       // bytes of a leading byte-order mark seen; 3 once past it
    bool m_damaged = false;
    QByteArray m_text;      // from the start of the element under way, else from m_pos
    qsizetype m_pos = 0;    // the next character to read
    qsizetype m_start = -1; // where the element under way begins, or -1
    // The element under way: its open objects and arrays, what comes next, the token inside.
    QByteArray m_nest;
    Expect m_expect = Expect::value;
    Token m_token = Token::none;
    bool m_escaped = false;
    bool m_key = false;
};
}  // namespace

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file.
    const QFileInfo info(m_path);
    StaleTemporaryFiles::remove(info.absolutePath(), info.fileName(), std::chrono::system_clock::now());
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) return result;
    // Record by record as the pieces come: a fifo, device, folder or oversized file under the name
    // is set aside unread.
    QSet<QUuid> ids;
    ArrayElements elements([&](QByteArrayView text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray());
        std::optional<SSHServer> server = doc.isObject() ? SSHServer::fromJson(doc.object()) : std::nullopt;
        if (!server) {
            result.someSkipped = true;
            return;
        }
        // A record copied by hand keeps its place under an id of its own, so each action reaches one.
        if (ids.contains(server->id)) {
            server->id = QUuid::createUuid();
            result.idsRenewed = true;
        }
        ids.insert(server->id);
        result.servers << *server;
    });
    const RegularFile::Read read = RegularFile::readInPieces(m_path, kMaxBytes, kPieceBytes,
                                                             [&](QByteArrayView piece) { elements.add(piece); });
    const bool whole = read.ok() && elements.finish();
    if (!read.ok()) {
        result.servers.clear();  // a file that failed midway, or grew past the limit, is not taken in part
        result.state = State::unreadable;
    } else if (whole && !result.someSkipped) {
        result.state = State::loaded;
        return result;
    } else {
        result.someSkipped = true;
        // Nothing readable is left: as good as no list, so the program may seed one anew.
        result.state = result.servers.isEmpty() ? State::unreadable : State::loaded;
    }
    // The good records stay in the file until a save replaces it, so a copy is kept of it; a file
    // with none is moved aside whole (a large one is never copied for nothing).
    const SafeFile::KeptAside kept = result.state == State::loaded ? SafeFile::copyAside(m_path)
                                                                   : SafeFile::keepAside(m_path, std::nullopt);
    result.asidePath = kept.path;
    if (kept.failure) result.keepFailure = kept.failure->reason;
    m_blocked = result.keepFailure;
    return result;
}

std::optional<QString> SSHServerStore::save(const QList<SSHServer>& servers) {
    // A file that could not be read nor kept aside is never overwritten.
    if (m_blocked) return m_blocked;
    if (!fitsTheLimit(servers))
        return locDirect("lista ma ponad 1 GB", "the list is larger than 1 GB");
    Paths::ensurePrivateDir(QFileInfo(m_path).absolutePath());
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(m_path, ServersJson(servers), options))
        return saveFailureText(*failure);
    return std::nullopt;
}
