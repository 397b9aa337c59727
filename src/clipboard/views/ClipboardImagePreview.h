#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QWidget>

// Decoded previews of image entries, shared by the list's cards and the preview sheet. A preview
// is decoded on the thread pool, scaled while reading so no full-size bitmap is made: from the
// JPEG thumbnail of the entry (read from the history when the list does not hold it) for sizes up to 360, from the stored PNG otherwise. At most 64
// previews and 24 MiB (size × size × 4 per preview) are kept, least recently used going first.
// Main thread only.
class ClipboardPreviewCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountLimit = 64;
    static constexpr qint64 kCostLimit = 25165824;

    static ClipboardPreviewCache& shared();

    static QString key(const QUuid& id, int maximumPixelSize);
    // The cached preview, or a null image after starting its decoding (loaded() follows when it
    // decodes; a failure leaves nothing cached, so the next call tries again). The thumbnail of an
    // abridged entry is read from `source`.
    QImage preview(const ClipboardEntry& entry, const QString& directory, int maximumPixelSize,
                   class ClipboardManager* source = nullptr);
    QImage cached(const QString& key);
    int count() const { return int(m_images.size()); }
    void insert(const QString& key, const QImage& image, qint64 cost);

    // Decodes on the calling thread; the pool runs this.
    static QImage decode(const QByteArray& bytes, const QString& file, int maximumPixelSize);

signals:
    void loaded(const QString& key);

private:
    struct Item {
        QImage image;
        qint64 cost = 0;
    };
    QHash<QString, Item> m_images;
    QStringList m_order;  // least recently used first
    qint64 m_cost = 0;
    QSet<QString> m_loading;
};

// A preview of an image entry as a widget (the preview sheet's): a faint backdrop, the decoded
// image scaled to fit, or the photo symbol while there is none.
class ClipboardImagePreview : public QWidget {
    Q_OBJECT
public:
    ClipboardImagePreview(const ClipboardEntry& entry, const QString& directory, int maximumPixelSize,
                          QWidget* parent = nullptr);

    // Draws a preview into a rectangle: used by the cards too.
    static void paint(class QPainter& painter, const QRectF& rect, const QImage& image, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardEntry m_entry;
    QString m_directory;
    int m_size;
    QImage m_image;
};
