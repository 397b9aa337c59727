/*
 * Converts encoded image bytes to other formats, or measures them, wholly in memory through
 * QImage. Each method decodes its input afresh and keeps no state. Undecodable input gives a null
 * image, which encode() turns into an empty array, so toPng() and toTiff() need no check of their
 * own.
 */
#include "platform/linux/QtImageCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may leave some bytes in the buffer, so they are dropped.
    return image.save(&buffer, format, quality) ? out : QByteArray();
}
}  // namespace

std::optional<QSize> QtImageCodec::pixelSize(const QByteArray& encoded) const {
    QBuffer buffer;
    buffer.setData(encoded);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) return size;
    // The reader could not tell a size without decoding, so the whole image is decoded.
    const QImage image = QImage::fromData(encoded);
    if (image.isNull()) return std::nullopt;
    return image.size();
}

QByteArray QtImageCodec::toPng(const QByteArray& encoded) const { return encode(QImage::fromData(encoded), "PNG"); }

QByteArray QtImageCodec::toTiff(const QByteArray& encoded) const {
    return encode(QImage::fromData(encoded), "TIFF");
}

QByteArray QtImageCodec::scaledJpeg(const QByteArray& encoded, const QSize& size, int quality) const {
    const QImage image = QImage::fromData(encoded);
    if (image.isNull() || size.isEmpty()) return {};
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: lay it on white as a viewer would show it.
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QImage argb = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < flat.height(); ++y) {
            auto* dst = reinterpret_cast<QRgb*>(flat.scanLine(y));
            const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < flat.width(); ++x) {
                const int a = qAlpha(src[x]);
                // Premultiplied channels never exceed alpha, so the sum stays within 255. Pure red
                // at alpha 128 is (128, 0, 0) and becomes (255, 127, 127).
                dst[x] = qRgb(qRed(src[x]) + 255 - a, qGreen(src[x]) + 255 - a, qBlue(src[x]) + 255 - a);
            }
        }
    }
    return encode(flat, "JPEG", quality);
}
