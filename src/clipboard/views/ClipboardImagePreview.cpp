/*
 * Turns image entries into small previews off the main thread, keeps the recent ones and draws
 * them. preview() answers from the cache, or starts a decode on a pool of two threads and returns
 * a null image. The result comes back to the cache's own thread through a future watcher, goes in
 * with insert(), and is announced by loaded() with its key, on which a waiting view asks cached()
 * again. The jobs on the pool touch no member of the cache; they share only the stop flag with it.
 */
#include "clipboard/views/ClipboardImagePreview.h"

#include "clipboard/ClipboardManager.h"
#include "platform/RegularFile.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace {

constexpr qint64 kMaxStoredImageBytes = 256 * 1024 * 1024;  // as a copy back reads it

// A buffer whose reads fail once `cancelled` is set: the image reader then gives up at once.
class CancellableBuffer : public QBuffer {
public:
    explicit CancellableBuffer(const std::atomic<bool>* cancelled) : m_cancelled(cancelled) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Returning -1 is how a QIODevice reports a failed read, which makes the image reader
        // stop. Relaxed order is enough, since the flag guards no other data.
        if (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) return -1;
        return QBuffer::readData(data, maxSize);
    }

private:
    const std::atomic<bool>* m_cancelled;
};

}  // namespace

ClipboardPreviewCache::ClipboardPreviewCache() {
    m_pool.setMaxThreadCount(2);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ClipboardPreviewCache::stop);
}

ClipboardPreviewCache::~ClipboardPreviewCache() { stop(); }

// Final: the flag is never lowered, so preview() starts nothing afterwards. It is raised before
// the wait, or waitForDone() would sit through full decodes.
void ClipboardPreviewCache::stop() {
    // Decodes still queued fail at their first read, as fast.
    m_stopped->store(true);
    m_pool.waitForDone();
}

ClipboardPreviewCache& ClipboardPreviewCache::shared() {
    // Never destroyed: a destructor run by exit() would wait for decodes under way, and they may be
    // reading through the toolkit's statics that exit() has destroyed already. The decodes end at
    // the quit (stop(), on aboutToQuit).
    static auto* instance = new ClipboardPreviewCache;
    return *instance;
}

// The size is part of the key, so one entry wanted at 360 and at 1200 has two previews, ending in
// "-360" and "-1200", loaded and dropped apart from each other.
QString ClipboardPreviewCache::key(const QUuid& id, int maximumPixelSize) {
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(maximumPixelSize);
}

QImage ClipboardPreviewCache::cached(const QString& key) {
    const auto it = m_images.constFind(key);
    if (it == m_images.constEnd()) return {};
    // A hit moves the key to the end of m_order, which keeps it from being dropped next.
    m_order.removeOne(key);
    m_order.append(key);
    return it->image;
}

void ClipboardPreviewCache::insert(const QString& key, const QImage& image, qint64 cost) {
    if (m_images.contains(key)) {
        // The old image's cost leaves the total before the new one's is added, so replacing a key
        // does not count it twice.
        m_cost -= m_images.value(key).cost;
        m_order.removeOne(key);
    }
    m_images.insert(key, {image, cost});
    m_order.append(key);
    m_cost += cost;
    // A preview at 360 costs 360 × 360 × 4 = 518400, so 48 of them fit the cost limit and the 49th
    // pushes out the oldest. The newest is kept even when it is over the limit alone.
    while (m_order.size() > 1 && (m_order.size() > kCountLimit || m_cost > kCostLimit)) {
        const QString oldest = m_order.takeFirst();
        m_cost -= m_images.take(oldest).cost;
    }
}

ClipboardPreviewCache::Decoded ClipboardPreviewCache::decode(const QByteArray& bytes, const QString& file,
                                                             int maximumPixelSize, const std::atomic<bool>* cancelled) {
    if (cancelled && cancelled->load()) return {};
    CancellableBuffer buffer(cancelled);
    // The stored file is read whole (a fifo under its name cannot hold the decode), then decoded.
    buffer.setData(bytes.isEmpty() ? RegularFile::read(file, kMaxStoredImageBytes).bytes : bytes);
    if (buffer.data().isEmpty() || !buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Decided from the header, before a row is read.
    const QSize size = reader.size();
    // The product is taken in 64 bits, since two large sides would overflow an int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxSourcePixels)
        return {QImage(), true};
    // Only ever scales down: 4000 × 3000 at 360 is read as 360 × 270. The bound is square, so an
    // image turned by its orientation still fits.
    if (size.width() > maximumPixelSize || size.height() > maximumPixelSize)
        reader.setScaledSize(size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio));
    // What comes out is at most the preview's size.
    reader.setAllocationLimit(int(qint64(maximumPixelSize) * maximumPixelSize * 4 / (1024 * 1024)) + 1);
    return {reader.read(), false};
}

QImage ClipboardPreviewCache::preview(const ClipboardEntry& entry, const QString& directory, int maximumPixelSize,
                                      ClipboardManager* source) {
    const QString k = key(entry.id, maximumPixelSize);
    if (QImage image = cached(k); !image.isNull()) return image;
    // A decode under way is not started twice, and a refused image is not read again on each
    // repaint.
    if (m_loading.contains(k) || m_refused.contains(k) || m_stopped->load()) return {};
    m_loading.insert(k);
    const QString file = QDir(directory).filePath(entry.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    auto decodeOnPool = [this, k, file, maximumPixelSize](const QByteArray& bytes) {
        // The history may answer after stop(), so the flag is looked at again here.
        if (m_stopped->load()) return;
        auto* watcher = new QFutureWatcher<Decoded>(this);
        connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, k, maximumPixelSize] {
            watcher->deleteLater();
            // Taken out before the outcome is known, so a failed decode can be tried again by the
            // next call.
            m_loading.remove(k);
            if (watcher->isCanceled() || m_stopped->load()) return;
            const Decoded decoded = watcher->result();
            if (decoded.refused) m_refused.insert(k);
            if (decoded.image.isNull()) return;
            insert(k, decoded.image, qint64(maximumPixelSize) * maximumPixelSize * 4);
            emit loaded(k);
        });
        // The job holds its own share of the flag and copies of the rest. The watcher is connected
        // before it gets the future, so a quick finish is not missed.
        watcher->setFuture(QtConcurrent::run(&m_pool, [bytes, file, maximumPixelSize, stopped = m_stopped] {
            return decode(bytes, file, maximumPixelSize, stopped.get());
        }));
    };
    if (maximumPixelSize > 360) {
        decodeOnPool(QByteArray());
    } else if (entry.thumbnailData || !entry.isAbridged || !source) {
        // Without a thumbnail the bytes are empty, and decode() falls back to the stored file.
        decodeOnPool(entry.thumbnailData.value_or(QByteArray()));
    } else {
        // The list does not hold thumbnails: the history reads this one, then it is decoded.
        source->readWhole(entry.id, this, [decodeOnPool](const std::optional<ClipboardEntry>& whole) {
            decodeOnPool(whole ? whole->thumbnailData.value_or(QByteArray()) : QByteArray());
        });
    }
    return {};
}

ClipboardImagePreview::ClipboardImagePreview(const ClipboardEntry& entry, const QString& directory,
                                             int maximumPixelSize, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_directory(directory), m_size(maximumPixelSize) {
    setAccessibleName(QStringLiteral("Miniatura obrazu"));
    ClipboardPreviewCache& cache = ClipboardPreviewCache::shared();
    const QString key = ClipboardPreviewCache::key(entry.id, maximumPixelSize);
    connect(&cache, &ClipboardPreviewCache::loaded, this, [this, key](const QString& loaded) {
        // The cache announces other entries and sizes too.
        if (loaded != key) return;
        m_image = ClipboardPreviewCache::shared().cached(key);
        update();
    });
    m_image = cache.preview(entry, directory, maximumPixelSize);
}

void ClipboardImagePreview::paint(QPainter& painter, const QRectF& rect, const QImage& image, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(rect, 8, 8);
    painter.setClipPath(shape);
    painter.fillPath(shape, VaneStyle::primary(palette, 0.035));
    if (!image.isNull()) {
        const QRectF inner = rect.adjusted(4, 4, -4, -4);
        // Fits the inset area, enlarging a small image too: 1200 × 600 in a 200 × 100 rectangle
        // has 192 × 92 to fill and becomes 184 × 92.
        QSizeF size = image.size().scaled(inner.size().toSize(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(inner.center());
        painter.drawImage(target, image);
    } else {
        SymbolIcons::paint(painter, rect, QStringLiteral("photo"), VaneStyle::secondary(palette), 30);
    }
    // The clip goes before the border is drawn, and the border is inset by about half its pen, so
    // the line is neither cut nor outside the rectangle.
    painter.setClipping(false);
    painter.setPen(QPen(VaneStyle::primary(palette, 0.1), 0.65));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.33, 0.33, -0.33, -0.33), 8, 8);
    painter.restore();
}

void ClipboardImagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_image, palette());
}
