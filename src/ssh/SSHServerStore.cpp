#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "core/Localization.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "core/SaveFailureText.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"
#include "ssh/ServerListScanner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <charconv>
#include <cstring>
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
// surrogate as \u escape; a leading byte-order mark escaped too, since Qt's reader drops it when
// raw (a server named "\uFEFFweb" beside "web" would come back as "web"). Written in place into room
// for the worst case (six bytes a unit, `stringRoom`), then cut to what was used: a list of tens of
// thousands of servers is not built a byte at a time.
char* putString(char* d, const QString& text) {
    *d++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    if (p != end && *p == 0xfeff) d = putHexEscape(d, *p++);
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
    return d;
}
// The most bytes putString writes for the text.
qsizetype stringRoom(const QString& text) { return 6 * text.size() + 2; }

void appendString(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    out.resize(at + stringRoom(text));
    out.resize(putString(out.data() + at, text) - out.constData());
}

// Any value as QJsonDocument writes it compact, its strings as appendString writes them.
void appendValue(QByteArray& out, const QJsonValue& value) {
    if (value.isString()) {
        appendString(out, value.toString());
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        out += '{';
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it != object.begin()) out += ',';
            appendString(out, it.key());
            out += ':';
            appendValue(out, it.value());
        }
        out += '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0) out += ',';
            appendValue(out, array.at(i));
        }
        out += ']';
    } else {
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += QByteArrayView(text).sliced(1, text.size() - 2);  // without the array's brackets
    }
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
        // Keys of other versions go through Qt's object, which orders them among the server's own.
        if (!s.extra.isEmpty() || (s.fileValues && !exactNumber(s.fileValues->port))) return appendValue(out, s.toJson());
        // The record in place, into room for its texts at their longest: one resize a record, not one a key.
        constexpr qsizetype kKeysAndNumbers = 320;  // keys, punctuation, the id, "false", two ports
        qsizetype room = kKeysAndNumbers;
        for (const QString* text : {&s.environment, &s.host, &s.identityFile, &s.name, &s.notes, &s.user})
            room += stringRoom(*text);
        if (s.fileValues)
            for (const QString* text : {&s.fileValues->host, &s.fileValues->identityFile, &s.fileValues->user})
                room += stringRoom(*text);
        const qsizetype at = out.size();
        out.resize(at + room);
        char* d = out.data() + at;
        d = putText(d, "{\"environment\":", s.environment);
        d = putText(d, ",\"host\":", s.host);
        d = putId(put(d, ",\"id\":"), s.id);
        d = putText(d, ",\"identityFile\":", s.identityFile);
        d = s.isPinnedToMenu ? put(d, ",\"isPinnedToMenu\":true") : put(d, ",\"isPinnedToMenu\":false");
        d = putText(d, ",\"name\":", s.name);
        d = putText(d, ",\"notes\":", s.notes);
        d = putNumber(put(d, ",\"port\":"), s.port);
        if (s.fileValues) {
            // As QJsonDocument writes the note: its keys in order, the port an integral double.
            d = putText(d, ",\"sshConfigValues\":{\"host\":", s.fileValues->host);
            d = putText(d, ",\"identityFile\":", s.fileValues->identityFile);
            d = putNumber(put(d, ",\"port\":"), s.fileValues->port);
            d = putText(d, ",\"user\":", s.fileValues->user);
            *d++ = '}';
        }
        d = putText(d, ",\"user\":", s.user);
        *d++ = '}';
        out.resize(d - out.constData());
    }

    // Whether a double holds the number exactly, so JSON writes it as an integer.
    static bool exactNumber(qint64 n) {
        constexpr qint64 kExact = qint64(1) << 53;
        return n > -kExact && n < kExact;
    }

    template <size_t N>
    static char* put(char* d, const char (&text)[N]) {
        std::memcpy(d, text, N - 1);
        return d + N - 1;
    }

    // A key (with the punctuation before it) and its text.
    template <size_t N>
    static char* putText(char* d, const char (&key)[N], const QString& text) {
        return putString(put(d, key), text);
    }

    static char* putNumber(char* d, qint64 n) {
        return std::to_chars(d, d + 20, n).ptr;  // 20 characters hold every qint64
    }

    // The id as `JsonCoding::uuidToJson` writes it, upper-case 8-4-4-4-12, without making its text.
    static char* putId(char* d, const QUuid& id) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto hex = [&d](quint32 value, int digits) {
            for (int i = digits - 1; i >= 0; --i) *d++ = kHex[(value >> (4 * i)) & 0xf];
        };
        *d++ = '"';
        hex(id.data1, 8);
        *d++ = '-';
        hex(id.data2, 4);
        *d++ = '-';
        hex(id.data3, 4);
        *d++ = '-';
        hex(quint32(id.data4[0]) << 8 | id.data4[1], 4);
        *d++ = '-';
        for (int i = 2; i < 8; ++i) hex(id.data4[i], 2);
        *d++ = '"';
        return d;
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
                                   s.notes.size() + s.user.size()) +
                 (s.fileValues ? kPerServer + 6 * (s.fileValues->host.size() + s.fileValues->user.size() +
                                                   s.fileValues->identityFile.size())
                               : 0) +
                 (s.extra.isEmpty() ? 0 : 6 * QJsonDocument(s.extra).toJson(QJsonDocument::Compact).size());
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

// Qt's reader drops a byte-order mark that leads a string, as UTF-8 decoding does; the same
// character escaped is kept. A raw mark after any quote reads as the same text escaped, so the
// change never alters what a string holds (lists written before marks were escaped).
QByteArray withLeadingMarksEscaped(QByteArrayView text) {
    static const QByteArray kRaw = "\"\xEF\xBB\xBF", kEscaped = "\"\\ufeff";
    QByteArray bytes = text.toByteArray();
    if (bytes.contains(kRaw)) bytes.replace(kRaw, kEscaped);
    return bytes;
}
}  // namespace

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file
    // (beside the file a link leads to, for a link the save writes through).
    StaleTemporaryFiles::removeBeside(m_path, std::chrono::system_clock::now());
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) return result;
    // A link to nothing or to a folder, or a fifo, is the user's: moved aside, it would be gone
    // from where they put it. A link to another user's file is read, its save refused.
    result.obstacle = SafeFile::obstacleAt(m_path);
    if (result.obstacle && result.obstacle.kind != SafeFile::Obstacle::Kind::linkToOthersFile) {
        result.state = State::blocked;
        m_blocked = obstacleText(result.obstacle, m_path).current();
        return result;
    }
    // Nothing to read and nothing to keep: the next save writes it (through the user's link too).
    if (QFileInfo(m_path).size() == 0) return result;
    // Record by record as the pieces come: a file grown past the limit is set aside unread.
    QSet<QUuid> ids;
    ServerListScanner scanner([&](QByteArrayView text) {
        const QJsonDocument doc = QJsonDocument::fromJson(withLeadingMarksEscaped(text));
        std::optional<SSHServer> server = doc.isObject() ? SSHServer::fromJson(doc.object()) : std::nullopt;
        if (!server) {
            result.someSkipped = true;
            return false;
        }
        // A record copied by hand keeps its place under an id of its own, so each action reaches one.
        if (ids.contains(server->id)) {
            server->id = QUuid::createUuid();
            result.idsRenewed = true;
        }
        ids.insert(server->id);
        result.servers << *server;
        return true;
    });
    const RegularFile::Read read = RegularFile::readInPieces(m_path, kMaxBytes, kPieceBytes,
                                                             [&](QByteArrayView piece) { scanner.add(piece); });
    const bool whole = read.ok() && scanner.finish();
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
    // A link the user made into a dotfiles folder is written through, as ~/.ssh/config is.
    options.link = SafeFile::Link::followToOwnFile;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(m_path, ServersJson(servers), options))
        return saveFailureText(*failure);
    return std::nullopt;
}
