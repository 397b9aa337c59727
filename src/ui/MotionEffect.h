#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointF>

// Draws a widget moved, scaled about its centre, faded and blurred, over an optional picture of
// what it replaces, which moves on its own. Meant for the few frames of a change: a view sets it
// when a change starts, feeds it a look per frame and removes it at rest, so a resting view pays
// nothing. Everything is clipped to the widget.
class MotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    struct Look {
        qreal dx = 0;
        qreal dy = 0;
        qreal scale = 1;
        qreal opacity = 1;
        qreal blur = 0;  // about the radius in logical pixels
        bool operator==(const Look&) const = default;
    };

    explicit MotionEffect(QObject* parent = nullptr);

    // The picture of what leaves, drawn at `at` in the widget's coordinates.
    void setLeaving(QPixmap picture, QPointF at = {});
    void setLooks(const Look& shown, const Look& leaving);
    void setLooks(const Look& shown);
    const Look& shown() const { return m_shown; }
    const Look& leaving() const { return m_leavingLook; }

    // Paints a picture with a look; `rect` is where it stands unmoved.
    static void paintMoved(QPainter& painter, const QPixmap& picture, const QRectF& rect, const Look& look);

protected:
    void draw(QPainter* painter) override;

private:
    QPixmap m_leaving;
    QPointF m_leavingAt;
    Look m_shown;
    Look m_leavingLook;
};
