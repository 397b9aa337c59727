#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// The surface of a whole card of the drop-down panel. Linux has no system glass: the card is
// drawn matte whatever the glass flag says, opaque (the window colour) when translucency is
// unavailable or the desktop asks for reduced transparency.
class SystemMenuSurface : public QWidget {
    Q_OBJECT
public:
    SystemMenuSurface(bool glassEnabled, qreal radius, QWidget* parent = nullptr);

    bool glassEnabled() const { return m_glassEnabled; }
    void setGlassEnabled(bool enabled);
    qreal radius() const { return m_radius; }

    // The fill and the 0.5 border of the matte look.
    static QColor fillColor(const QPalette& palette, bool reduceTransparency, bool translucentWindow);
    static QColor strokeColor(const QPalette& palette, bool increasedContrast);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_glassEnabled;
    qreal m_radius;
};

// A card inside a panel card: a faint fill and a thin border, no clipping.
class SystemMenuContentSurface : public QWidget {
    Q_OBJECT
public:
    explicit SystemMenuContentSurface(qreal radius, QWidget* parent = nullptr);

    static QColor fillColor(const QPalette& palette);
    static QColor strokeColor(const QPalette& palette, bool increasedContrast);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};
