#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "core/SaveFailureText.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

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
}  // namespace

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file.
    const QFileInfo info(m_path);
    StaleTemporaryFiles::remove(info.absolutePath(), info.fileName(), std::chrono::system_clock::now());
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink()) return result;
    // A fifo, device, folder or oversized file under the name is set aside unread.
    const RegularFile::Read read = RegularFile::read(m_path, kMaxBytes);
    QJsonParseError parseError;
    const QJsonDocument doc = read.ok() ? QJsonDocument::fromJson(read.bytes, &parseError) : QJsonDocument();
    const bool isList = read.ok() && parseError.error == QJsonParseError::NoError && doc.isArray();
    if (isList) {
        for (const QJsonValue& value : doc.array()) {
            const std::optional<SSHServer> server =
                value.isObject() ? SSHServer::fromJson(value.toObject()) : std::nullopt;
            if (server) result.servers << *server;
            else result.someSkipped = true;
        }
        if (!result.someSkipped) {
            result.state = State::loaded;
            return result;
        }
        // Nothing readable is left: as good as no list, so the program may seed one anew.
        result.state = result.servers.isEmpty() ? State::unreadable : State::loaded;
    } else {
        result.state = State::unreadable;
    }
    const SafeFile::KeptAside kept =
        SafeFile::keepAside(m_path, read.ok() ? std::optional<QByteArray>(read.bytes) : std::nullopt);
    result.asidePath = kept.path;
    if (kept.failure) result.keepFailure = kept.failure->reason;
    m_blocked = result.keepFailure;
    return result;
}

std::optional<QString> SSHServerStore::save(const QList<SSHServer>& servers) {
    // A file that could not be read nor kept aside is never overwritten.
    if (m_blocked) return m_blocked;
    Paths::ensurePrivateDir(QFileInfo(m_path).absolutePath());
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(m_path, ServersJson(servers), options))
        return saveFailureText(*failure);
    return std::nullopt;
}
