// What a preview is made from: decided from the image's header before a row is decoded, and
// never holding up a quit.
#include "clipboard/views/ClipboardImagePreview.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32Of(body), crc.data());
    return out + body + crc;
}

// A PNG whose header gives this size, followed by one row's worth of pixels and no more: only
// a reader that trusts the header for its decision gets anywhere with it.
QByteArray pngHeaderOf(quint32 width, quint32 height) {
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // RGB
    const QByteArray row(1 + 3 * qsizetype(std::min<quint32>(width, 4096)), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", qCompress(row).mid(4)) +
           chunk("IEND", {});
}

QByteArray encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

}  // namespace

TEST(ClipboardImagePreview, APreviewIsDecidedFromTheHeaderBeforeAnyRowIsDecoded) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused;
        QSize decoded;  // empty: nothing decoded
    };
    const Case cases[] = {
        {"a header of 30000 x 30000", pngHeaderOf(30000, 30000), true, {}},
        {"a header just past the limit, 6000 x 6000", pngHeaderOf(6000, 6000), true, {}},
        {"a header of an 8K screen, 7680 x 4320, is decoded (its rows are missing)", pngHeaderOf(7680, 4320),
         false, {}},
        {"a screenshot, scaled on read", encoded(1600, 1000, "PNG"), false, {360, 225}},
        {"a thumbnail smaller than the preview, whole", encoded(200, 100, "JPEG"), false, {200, 100}},
        {"no image at all: no size known", "plain text", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardPreviewCache::Decoded d = ClipboardPreviewCache::decode(c.bytes, {}, 360);
        EXPECT_EQ(d.refused, c.refused);
        EXPECT_EQ(d.image.isNull() ? QSize() : d.image.size(), c.decoded);
    }

    // The stored file is read as any stored file is: a fifo under its name gives nothing, at once.
    QTemporaryDir dir;
    const QString stored = dir.filePath("stored.png"), fifo = dir.filePath("fifo.png");
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(encoded(1600, 1000, "PNG")) > 0);
    file.close();
    EXPECT_EQ(ClipboardPreviewCache::decode({}, stored, 1200).image.size(), QSize(1200, 750));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_TRUE(ClipboardPreviewCache::decode({}, fifo, 1200).image.isNull());

    // Cancelled, a decode gives nothing.
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(ClipboardPreviewCache::decode(encoded(1600, 1000, "PNG"), {}, 360, &cancelled).image.isNull());
}

// A refused image is not tried again at every paint; a stopped cache (the quit) starts no decode
// and takes in none that was under way.
TEST(ClipboardImagePreview, ARefusedImageIsNotTriedAgainAndAStoppedCacheTakesNothingIn) {
    ClipboardEntry huge;
    huge.id = QUuid::createUuid();
    huge.isImage = true;
    huge.thumbnailData = pngHeaderOf(30000, 30000);
    ClipboardEntry screenshot = huge;
    screenshot.id = QUuid::createUuid();
    screenshot.thumbnailData = encoded(1600, 1000, "PNG");

    ClipboardPreviewCache cache;
    QSignalSpy loaded(&cache, &ClipboardPreviewCache::loaded);
    EXPECT_TRUE(cache.preview(huge, {}, 360).isNull());
    const QString hugeKey = ClipboardPreviewCache::key(huge.id, 360);
    ASSERT_TRUE(waitUntil([&] { return cache.isRefused(hugeKey); }));
    EXPECT_TRUE(cache.preview(huge, {}, 360).isNull());
    EXPECT_EQ(cache.count(), 0);

    EXPECT_TRUE(cache.preview(screenshot, {}, 360).isNull());
    ASSERT_TRUE(waitUntil([&] { return !cache.cached(ClipboardPreviewCache::key(screenshot.id, 360)).isNull(); }));
    EXPECT_EQ(loaded.count(), 1);

    ClipboardEntry later = screenshot;
    later.id = QUuid::createUuid();
    EXPECT_TRUE(cache.preview(later, {}, 360).isNull());  // under way, or done but not handed over
    cache.stop();
    EXPECT_TRUE(cache.preview(later, {}, 1200).isNull());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
}
