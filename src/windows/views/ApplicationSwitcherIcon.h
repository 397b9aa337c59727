#pragma once

#include "windows/ApplicationIconTheme.h"

#include <QImage>
#include <QWidget>
#include <optional>

class QPainter;

// An application's icon in a square of `size` points: its own image (style original, when there
// is one) or the themed tile, with a small badge on tabs. Hidden from accessibility.
class ApplicationSwitcherIcon : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString name;
        std::optional<QString> desktopId;
        SwitcherIconStyle style = SwitcherIconStyle::themed;
        std::optional<QImage> original;
        qreal size = 46;
        bool isTab = false;
    };

    explicit ApplicationSwitcherIcon(Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(Look look);

    // Draws the icon centred in `rect` (any larger square area works).
    static void paint(QPainter& painter, const QRectF& rect, const Look& look);
    // True when `paint` draws the image rather than the tile.
    static bool drawsOriginal(const Look& look);
    // The two colours of the tile's gradient, top-leading then bottom-trailing.
    static QColor tileTop(double hue);
    static QColor tileBottom(double hue);
    static qreal cornerRadius(qreal size) { return size * 0.23; }
    static qreal symbolSize(qreal size) { return size * 0.48; }
    static qreal badgeSymbolSize(qreal size) { return std::max<qreal>(8, size * 0.18); }
    // The tab badge's rectangle for an icon of this size drawn in `square`.
    static QRectF badgeRect(const QRectF& square, qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
