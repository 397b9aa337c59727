#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

class ImageCodec;

// The heavy part of recording an image, run on a worker thread: PNG form, fingerprint, pixel
// size, thumbnail and the private PNG file.
struct ClipboardImageWork {
    enum class Result { recorded, duplicate, notAnImage, writeFailed };

    // Inputs.
    QByteArray png;            // the owner's PNG bytes, or empty
    QByteArray other;          // another encoding (TIFF) used when there is no PNG
    QString filePath;          // where the PNG goes
    QString newestFingerprint; // the newest entry's, to skip a repeat without writing

    // Outputs.
    Result result = Result::notAnImage;
    QString fingerprint;
    QSize pixelSize;
    qint64 byteSize = 0;
    std::optional<QByteArray> thumbnail;

    void run(const ImageCodec& codec);

    // Scaled to fit `maxDimension` on both sides, never enlarged, at least 1 pixel each way.
    static QSize thumbnailSize(const QSize& size, int maxDimension);
    // SHA-256 as 64 lowercase hex digits.
    static QString fingerprintOf(const QByteArray& bytes);
};
