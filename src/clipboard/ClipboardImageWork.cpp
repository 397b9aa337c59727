/*
 * Turns image bytes into what a history entry needs: PNG bytes, pixel size, fingerprint, thumbnail
 * and a file on disk. The steps in run go from cheap to costly, and each early return leaves the
 * later outputs at their defaults. Callers must therefore look at the result before using the
 * other fields.
 */
#include "clipboard/ClipboardImageWork.h"

#include "platform/ImageCodec.h"
#include "platform/SafeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <cmath>

QSize ClipboardImageWork::thumbnailSize(const QSize& size, int maxDimension) {
    if (size.width() <= 0 || size.height() <= 0) return {};
    // The 1.0 keeps small images at their size: 4000x3000 within 360 gives 0.09 and 360x270, while
    // 4000x2 rounds to height 0 and is raised to 1.
    const double scale = std::min({double(maxDimension) / size.width(),
                                   double(maxDimension) / size.height(), 1.0});
    return QSize(std::max(1, int(std::round(size.width() * scale))),
                 std::max(1, int(std::round(size.height() * scale))));
}

QString ClipboardImageWork::fingerprintOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void ClipboardImageWork::run(const ImageCodec& codec) {
    const std::optional<QSize> size = codec.pixelSize(png.isEmpty() ? other : png);
    if (!size || size->width() <= 0 || size->height() <= 0) {
        result = Result::notAnImage;
        return;
    }
    if (png.isEmpty()) png = codec.toPng(other);
    if (png.isEmpty()) {
        result = Result::notAnImage;
        return;
    }
    pixelSize = *size;
    // Taken from the PNG form, so an image that arrived in the other encoding is compared by its
    // converted bytes.
    fingerprint = fingerprintOf(png);
    if (fingerprint == newestFingerprint) {
        result = Result::duplicate;
        return;
    }
    const QByteArray jpeg = codec.scaledJpeg(png, thumbnailSize(pixelSize, 360), 85);
    // A failed thumbnail leaves the optional unset and does not stop the recording.
    if (!jpeg.isEmpty()) thumbnail = jpeg;
    byteSize = png.size();
    SafeFile::Options options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    result = SafeFile::write(filePath, png, options) ? Result::writeFailed : Result::recorded;
}
