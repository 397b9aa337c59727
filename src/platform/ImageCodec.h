#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

// Image decoding and encoding for engines that must not link the GUI libraries. Every call is
// safe from any thread.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;

    // The pixel size of encoded image bytes (PNG, TIFF, ...); none when they do not decode.
    virtual std::optional<QSize> pixelSize(const QByteArray& encoded) const = 0;
    // The image as PNG; empty when it does not decode or cannot be encoded.
    virtual QByteArray toPng(const QByteArray& encoded) const = 0;
    // The image as TIFF; empty on failure.
    virtual QByteArray toTiff(const QByteArray& encoded) const = 0;
    // The image scaled smoothly to `size` as JPEG of the given quality (0-100); empty on failure.
    virtual QByteArray scaledJpeg(const QByteArray& encoded, const QSize& size, int quality) const = 0;
};
