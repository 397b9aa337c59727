#pragma once

#include <QPalette>
#include <QRectF>
#include <QWidget>

// The card of the settings pages: a faint diagonal gradient of the text colour and a thin border
// inside a rounded shape. A host that draws its component with glass marks its subtree with the
// "vaneGlassEnabled" property, and the cards inside it then fill more lightly.
class VaneSurface : public QWidget {
    Q_OBJECT
public:
    explicit VaneSurface(qreal radius, QWidget* parent = nullptr);

    static constexpr const char* kGlassEnabledProperty = "vaneGlassEnabled";
    static constexpr qreal kBorderWidth = 0.75;

    // Opacities of the text colour at the top-left and bottom-right corners.
    struct Fill {
        qreal start;
        qreal end;
        bool operator==(const Fill&) const = default;
    };
    static Fill fillOpacities(bool reduceTransparency, bool glassEnabled);
    // The nearest "vaneGlassEnabled" of the widget or its ancestors; false where nobody set it.
    static bool glassEnabledAt(const QWidget* widget);

    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};
