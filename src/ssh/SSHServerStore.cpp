#include "ssh/SSHServerStore.h"

#include "core/JsonCoding.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "platform/StaleTemporaryFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

void appendHexEscape(QByteArray& out, char16_t u) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xf];
}

// A JSON string as Qt's compact writer puts it: UTF-8, the few escapes JSON needs, a lone
// surrogate as \u escape.
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (u < 0x20) appendHexEscape(out, u);
                    else out += char(u);
            }
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            appendHexEscape(out, u);
        }
    }
    out += '"';
}

// The list as QJsonDocument writes it compact (keys in its sorted order), without building a
// document of tens of thousands of objects first.
QByteArray serversJson(const QList<SSHServer>& servers) {
    QByteArray out;
    out.reserve(servers.size() * 256 + 2);
    out += '[';
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const SSHServer& s = servers[i];
        if (i > 0) out += ',';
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
    out += ']';
    return out;
}
}  // namespace

SSHServerStore::Loaded SSHServerStore::load() {
    Loaded result;
    // A save cut short (the program killed mid-write) can leave its temporary copy beside the file.
    const QFileInfo info(m_path);
    StaleTemporaryFiles::remove(info.absolutePath(), info.fileName() + '.', std::chrono::system_clock::now());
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
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(m_path, serversJson(servers), options))
        return failure->reason;
    return std::nullopt;
}
