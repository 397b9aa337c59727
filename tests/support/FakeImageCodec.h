/*
 * Lets tests handle images as short readable text, with no real encoding. pixelSize() is the gate:
 * conversions and scaling call it first and return an empty array when it finds no size. The JPEG
 * text is an end result, since pixelSize() accepts only the words PNG and TIFF.
 */
#pragma once

#include "platform/ImageCodec.h"

#include <QList>

// Images in a made-up text form: "PNG <w>x<h> <payload>" or "TIFF <w>x<h> <payload>".
// Conversions swap the word; scaling gives "JPEG <w>x<h> q<quality>".
class FakeImageCodec : public ImageCodec {
public:
    static QByteArray png(int w, int h, const QByteArray& payload = "x") {
        return "PNG " + QByteArray::number(w) + 'x' + QByteArray::number(h) + ' ' + payload;
    }
    static QByteArray tiff(int w, int h, const QByteArray& payload = "x") {
        return "TIFF " + QByteArray::number(w) + 'x' + QByteArray::number(h) + ' ' + payload;
    }

    std::optional<QSize> pixelSize(const QByteArray& encoded) const override {
        const QList<QByteArray> parts = encoded.split(' ');
        if (parts.size() < 2 || (parts[0] != "PNG" && parts[0] != "TIFF")) return std::nullopt;
        const QList<QByteArray> wh = parts[1].split('x');
        // "4x3" gives two parts and passes; "4" or "4x3x2" gives no size. A part that is not a
        // number still passes and counts as 0, as toInt() returns.
        if (wh.size() != 2) return std::nullopt;
        return QSize(wh[0].toInt(), wh[1].toInt());
    }
    QByteArray toPng(const QByteArray& encoded) const override { return convert(encoded, "PNG"); }
    QByteArray toTiff(const QByteArray& encoded) const override { return convert(encoded, "TIFF"); }
    QByteArray scaledJpeg(const QByteArray& encoded, const QSize& size, int quality) const override {
        if (!pixelSize(encoded)) return {};
        // Takes the requested size as it is and drops the payload: 100x50 at quality 80 gives
        // "JPEG 100x50 q80", whatever the source's proportions.
        return "JPEG " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + " q" +
               QByteArray::number(quality);
    }

private:
    QByteArray convert(const QByteArray& encoded, const QByteArray& word) const {
        if (!pixelSize(encoded)) return {};
        // Keeps everything from the first space on: for "PNG 4x3 x" that is index 3, so converting
        // to TIFF gives "TIFF 4x3 x".
        return word + encoded.mid(encoded.indexOf(' '));
    }
};
