#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <functional>

class DisplayScreens;
class QWidget;

// Keeps a translucent top-level window looking right with and without a compositor. With one,
// its transparent pixels show what lies under it; without one they would show black, so the
// window is cut by a mask to the shape it paints solid. Follows the compositor coming and going
// (and the window's size); the window asks blends() when it paints.
class CompositorShape : public QObject {
public:
    using Shape = std::function<QRegion(const QSize&)>;

    // displays: what says whether a compositor runs; none counts as no compositor.
    CompositorShape(QWidget* window, const DisplayScreens* displays, Shape solidShape);

    bool blends() const;
    // A rounded rectangle of the size as a region (what the mask keeps of a rounded card).
    static QRegion roundedRect(const QSize& size, qreal radius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget* m_window;
    QPointer<const DisplayScreens> m_displays;
    Shape m_shape;
};
