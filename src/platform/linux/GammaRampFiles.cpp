/*
 * Stores gamma ramps on disk, one file per display and CRTC, and reads them back. write checks the
 * channels, encodes the ramp and hands the bytes to SafeFile; read bounds the file and passes its
 * bytes to decode, which refuses whatever does not match the layout exactly. encode and decode
 * share prepare and must keep the same field order. File names come from pathFor, and filesOf
 * finds them again by the same prefix, display name and suffix.
 */
#include "platform/linux/GammaRampFiles.h"

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {
constexpr quint32 kMagic = 0x54564752;  // "TVGR"
// decode refuses any other number, so a change to the layout needs a new one here.
constexpr quint16 kVersion = 1;
constexpr int kMaxDisplayName = 255;
// RandR sends the ramp size as a 16-bit count.
constexpr quint32 kMaxRampSize = 65535;
constexpr int kHashSize = 32;
// The terms follow encode's field order, with three channels of two bytes per entry: 287 + 393210
// + 32 = 393529 bytes. A new field must be added here too.
constexpr qint64 kMaxFileSize = 4 + 2 + 2 + kMaxDisplayName + 4 + 4 + 8 + 8 + 6 * qint64(kMaxRampSize) + kHashSize;
const QString kPrefix = QStringLiteral("gamma-");
const QString kSuffix = QStringLiteral(".ramp");

// Letters, digits and dots stay; the rest (':' and '-' among them) becomes '_', so the name
// never holds the '-' that ends it.
QString sanitised(const QString& display) {
    QString out = display;
    for (QChar& c : out)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.') c = '_';
    return out;
}

// The finite test refuses NaN and infinities, which damaged or foreign bytes can decode to.
bool validFactor(double factor) { return std::isfinite(factor) && factor >= 0.0 && factor <= 1.0; }

// Pins the stream format, so files stay readable when a later Qt changes its defaults; double
// precision makes each factor 8 bytes, as kMaxFileSize counts.
void prepare(QDataStream& stream) {
    stream.setVersion(QDataStream::Qt_6_0);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}
}  // namespace

namespace GammaRampFiles {

QString currentDisplay() {
    QString display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // The search starts after the last colon, so dots in a host name stay: "my.host:10.0" becomes
    // "my.host:10" and ":0.1" becomes ":0". Screens of one display thus share their files.
    const int dot = display.indexOf('.', colon + 1);
    if (colon >= 0 && dot > colon) display.truncate(dot);
    return display.isEmpty() ? QStringLiteral("default") : display;
}

QString pathFor(const QString& folder, const QString& display, quint32 crtc) {
    return folder + '/' + kPrefix + sanitised(display) + '-' + QString::number(crtc) + kSuffix;
}

// One lock name per display, such as gamma-_0.lock for ":0"; it has another suffix than the ramps,
// so filesOf does not list it.
QString lockPathFor(const QString& folder, const QString& display) {
    return folder + '/' + kPrefix + sanitised(display) + QStringLiteral(".lock");
}

QStringList filesOf(const QString& folder, const QString& display) {
    const QString start = kPrefix + sanitised(display) + '-';
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({start + '*' + kSuffix}, QDir::Files | QDir::System)) {
        // What the wildcard matched must be a CRTC number: gamma-_0-63.ramp gives "63", while an
        // empty part, letters or a second '-' drop the file.
        const QString crtc = name.mid(start.size(), name.size() - start.size() - kSuffix.size());
        bool number = false;
        crtc.toUInt(&number);
        if (number && !crtc.startsWith('+')) paths << dir.filePath(name);
    }
    return paths;
}

// Only the size of red is written, so the three channels must be equally long; write checks that
// before calling. For ":0" with 256 entries the file has 34 + 1536 + 32 = 1602 bytes.
QByteArray encode(const SavedGammaRamp& ramp) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        const QByteArray display = ramp.display.toUtf8().left(kMaxDisplayName);
        out << kMagic << kVersion << quint16(display.size());
        out.writeRawData(display.constData(), display.size());
        out << ramp.crtc << quint32(ramp.red.size()) << ramp.factor << ramp.previousFactor;
        for (const QList<quint16>* channel : {&ramp.red, &ramp.green, &ramp.blue})
            for (quint16 value : *channel) out << value;
    }
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<SavedGammaRamp> decode(const QByteArray& bytes) {
    if (bytes.size() <= kHashSize || bytes.size() > kMaxFileSize) return std::nullopt;
    const QByteArray body = bytes.left(bytes.size() - kHashSize);
    // The hash covers everything before it, so a cut or altered file is refused before a field is
    // parsed.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(kHashSize)) return std::nullopt;

    QDataStream in(body);
    prepare(in);
    quint32 magic = 0, size = 0;
    quint16 version = 0, displayLength = 0;
    in >> magic >> version >> displayLength;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion || displayLength > kMaxDisplayName)
        return std::nullopt;
    QByteArray display(displayLength, Qt::Uninitialized);
    if (in.readRawData(display.data(), displayLength) != displayLength) return std::nullopt;
    SavedGammaRamp ramp;
    ramp.display = QString::fromUtf8(display);
    in >> ramp.crtc >> size >> ramp.factor >> ramp.previousFactor;
    if (in.status() != QDataStream::Ok || size == 0 || size > kMaxRampSize || !validFactor(ramp.factor) ||
        !validFactor(ramp.previousFactor))
        return std::nullopt;
    // The three channels share the one size, and nothing may follow them.
    if (body.size() - in.device()->pos() != 6 * qint64(size)) return std::nullopt;
    for (QList<quint16>* channel : {&ramp.red, &ramp.green, &ramp.blue}) {
        channel->resize(size);
        for (quint16& value : *channel) in >> value;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    return ramp;
}

// On failure the reason goes to error, which must not be null.
bool write(const QString& folder, const SavedGammaRamp& ramp, QString* error) {
    if (ramp.red.isEmpty() || ramp.red.size() > qsizetype(kMaxRampSize) || ramp.green.size() != ramp.red.size() ||
        ramp.blue.size() != ramp.red.size()) {
        *error = QStringLiteral("the ramp has no valid size");
        return false;
    }
    if (!Paths::ensurePrivateDir(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (const std::optional<SafeFile::Failure> failure = SafeFile::write(pathFor(folder, ramp.display, ramp.crtc), encode(ramp), options)) {
        *error = failure->reason;
        return false;
    }
    return true;
}

std::optional<SavedGammaRamp> read(const QString& path) {
    // Only a plain file: a link could lead to a device that never ends.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxFileSize) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than allowed is asked for, so a file that grew after the size check comes out
    // too long and decode refuses it instead of seeing a cut copy.
    return decode(file.read(kMaxFileSize + 1));
}

}  // namespace GammaRampFiles
