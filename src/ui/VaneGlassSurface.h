#pragma once

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QWidget>

// The surface of a glass-capable component (a panel, card or row). Linux has no system glass
// material, so it always draws the matte form: the backdrop, an accent tint when selected, and
// a border inside the rounded shape. `enabled` (the configuration allows glass for the
// component) and the clear-glass choice are kept for when a glass look exists.
class VaneGlassSurface : public QWidget {
    Q_OBJECT
public:
    VaneGlassSurface(bool enabled, qreal radius, bool selected, bool prefersClear, qreal clearDimmingOpacity,
                     QWidget* parent = nullptr);

    static bool systemGlassAvailable() { return false; }
    // Whether this surface draws glass now; never here.
    bool drawsGlass() const;

    bool glassEnabled() const { return m_enabled; }
    void setGlassEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal radius() const { return m_radius; }
    bool prefersClear() const { return m_prefersClear; }
    qreal clearDimmingOpacity() const { return m_clearDimmingOpacity; }

    struct MatteLook {
        QColor backdrop;  // fills the shape
        QColor tint;      // over the backdrop; transparent unless selected
        QBrush stroke;
        qreal strokeWidth;
    };
    static MatteLook matteLook(const QPalette& palette, const QRectF& rect, bool selected, bool reduceTransparency,
                               bool increasedContrast, bool translucentWindow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_enabled;
    qreal m_radius;
    bool m_selected;
    bool m_prefersClear;
    qreal m_clearDimmingOpacity;
};
