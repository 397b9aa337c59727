#pragma once

#include "platform/ImageCodec.h"

// Image work through QImage, which is safe on worker threads.
class QtImageCodec : public ImageCodec {
public:
    std::optional<QSize> pixelSize(const QByteArray& encoded) const override;
    QByteArray toPng(const QByteArray& encoded) const override;
    QByteArray toTiff(const QByteArray& encoded) const override;
    QByteArray scaledJpeg(const QByteArray& encoded, const QSize& size, int quality) const override;
};
