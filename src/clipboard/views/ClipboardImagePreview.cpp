#include "clipboard/views/ClipboardImagePreview.h"

#include "clipboard/ClipboardManager.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

ClipboardPreviewCache& ClipboardPreviewCache::shared() {
    static ClipboardPreviewCache instance;
    return instance;
}

QString ClipboardPreviewCache::key(const QUuid& id, int maximumPixelSize) {
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + QString::number(maximumPixelSize);
}

QImage ClipboardPreviewCache::cached(const QString& key) {
    const auto it = m_images.constFind(key);
    if (it == m_images.constEnd()) return {};
    m_order.removeOne(key);
    m_order.append(key);
    return it->image;
}

void ClipboardPreviewCache::insert(const QString& key, const QImage& image, qint64 cost) {
    if (m_images.contains(key)) {
        m_cost -= m_images.value(key).cost;
        m_order.removeOne(key);
    }
    m_images.insert(key, {image, cost});
    m_order.append(key);
    m_cost += cost;
    while (m_order.size() > 1 && (m_order.size() > kCountLimit || m_cost > kCostLimit)) {
        const QString oldest = m_order.takeFirst();
        m_cost -= m_images.take(oldest).cost;
    }
}

QImage ClipboardPreviewCache::decode(const QByteArray& bytes, const QString& file, int maximumPixelSize) {
    QBuffer buffer;
    QImageReader reader;
    if (!bytes.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(file);
    }
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maximumPixelSize || size.height() > maximumPixelSize))
        reader.setScaledSize(size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio));
    return reader.read();
}

QImage ClipboardPreviewCache::preview(const ClipboardEntry& entry, const QString& directory, int maximumPixelSize,
                                      ClipboardManager* source) {
    const QString k = key(entry.id, maximumPixelSize);
    if (QImage image = cached(k); !image.isNull()) return image;
    if (m_loading.contains(k)) return {};
    m_loading.insert(k);
    const QString file = QDir(directory).filePath(entry.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    auto decodeOnPool = [this, k, file, maximumPixelSize](const QByteArray& bytes) {
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, k, maximumPixelSize] {
            watcher->deleteLater();
            m_loading.remove(k);
            const QImage image = watcher->result();
            if (image.isNull()) return;
            insert(k, image, qint64(maximumPixelSize) * maximumPixelSize * 4);
            emit loaded(k);
        });
        watcher->setFuture(QtConcurrent::run([bytes, file, maximumPixelSize] { return decode(bytes, file, maximumPixelSize); }));
    };
    if (maximumPixelSize > 360) {
        decodeOnPool(QByteArray());
    } else if (entry.thumbnailData || !entry.isAbridged || !source) {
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
        QSizeF size = image.size().scaled(inner.size().toSize(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(inner.center());
        painter.drawImage(target, image);
    } else {
        SymbolIcons::paint(painter, rect, QStringLiteral("photo"), VaneStyle::secondary(palette), 30);
    }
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
