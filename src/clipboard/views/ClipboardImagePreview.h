#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>

// Decoded previews of image entries, shared by the list's cards and the preview sheet. A preview
// is decoded on a pool of its own, scaled while reading so no full-size bitmap is made: from the
// JPEG thumbnail of the entry (read from the history when the list does not hold it) for sizes up
// to 360, from the stored PNG otherwise. The image's size is read from its header first: one of
// more than `kMaxSourcePixels` (whose rows a scaled read would still inflate, every one) or of no
// size known gets no preview, the photo symbol standing in. At quit (`stop()`, on the
// application's `aboutToQuit`) a decode under way ends at its next read of the image, so a quit
// never waits for one. At most 64 previews and 24 MiB (size × size × 4 per preview) are kept,
// least recently used going first. Main thread only.
class ClipboardPreviewCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountLimit = 64;
    static constexpr qint64 kCostLimit = 25165824;
    // An 8K screen's worth (7680 × 4320 fits); what Qt itself would decode whole in 128 MiB.
    static constexpr qint64 kMaxSourcePixels = qint64(1) << 25;

    ClipboardPreviewCache();
    ~ClipboardPreviewCache() override;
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

    // Whether `key`'s image was found too large (or of no known size) to preview.
    bool isRefused(const QString& key) const { return m_refused.contains(key); }
    // Ends the decodes under way at their next read and starts no other.
    void stop();

    struct Decoded {
        QImage image;
        bool refused = false;  // decided from the header: too large, or of no known size
    };
    // Decodes on the calling thread (the pool runs this): `bytes`, or `file` when they are empty
    // (read whole through `RegularFile`); a set `cancelled` ends it at its next read of them.
    static Decoded decode(const QByteArray& bytes, const QString& file, int maximumPixelSize,
                          const std::atomic<bool>* cancelled = nullptr);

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
    QSet<QString> m_refused;
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    QThreadPool m_pool;  // not the global one, which the quit waits for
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
