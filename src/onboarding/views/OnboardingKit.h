#pragma once

#include "core/DemoLoop.h"
#include "onboarding/OnboardingDesign.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// The wizard's design kit: glass surfaces, the stage of each demonstration, icon tiles, keycaps,
// chips and glass frames, all drawn with QPainter, and DemoScene, the base of every animated
// demonstration. Sizes are logical pixels; fonts are sized in pixels to match the geometry.
namespace OnboardingKit {

// The appearance the drawing follows.
struct Appearance {
    bool dark = false;
    bool increasedContrast = false;
    bool reduceTransparency = false;
    bool glassEnabled = false;
};
// Read from the palette, the desktop's accessibility wishes and the nearest "vaneGlassEnabled".
Appearance appearanceOf(const QWidget* widget);
bool isDark(const QPalette& palette);
// A dark palette, for the stage that forces the dark appearance.
QPalette darkPalette(const QPalette& base);

QColor inkColor(const OnboardingDesign::Ink& ink, const QPalette& palette);
QColor edgeColor(const QPalette& palette, const Appearance& look);

// A system font of `pixels`, of the weight, optionally rounded.
QFont font(qreal pixels, QFont::Weight weight = QFont::Normal);

// The rounded surface of a card, chip or keycap: paintBehind before the content, paintOver after.
// Linux has no system glass, so the glass look falls back to the material one.
namespace Glass {
void paintBehind(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette, const Appearance& look);
void paintOver(QPainter& painter, const QRectF& rect, qreal radius, qreal selected, const QPalette& palette,
               const Appearance& look);
}  // namespace Glass

// Draws what `paint` draws within `bounds` (the painter's logical coordinates) from a kept image when
// the same `key` was drawn before at the same size, scale and quarter-pixel offset. Qt's raster
// engine hands antialiased fills taller than a few dozen rows to its thread pool, and on a demo
// frame that hand-off costs far more than the fill; a kept image is blitted on the painting thread.
// `paint` must draw relative to `bounds` and `key` must name everything else it depends on.
// Paints directly where a blit could not match (rotation, another composition mode).
void paintCached(QPainter& painter, const QRectF& bounds, const QString& key,
                 const std::function<void(QPainter&)>& paint);
// A rounded rectangle of one colour with an optional edge line inside it, drawn the way glass
// surfaces are (see paintCached).
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color,
                 const QColor& edge = Qt::transparent, qreal edgeWidth = 0);
// The kept images; emptied when the last stage closes.
int cachedImageCount();
void dropCachedImages();

// A rounded tile with one symbol, `rect` square.
void paintIconTile(QPainter& painter, const QRectF& rect, const QString& symbol, qreal emphasized,
                   const QPalette& palette, const Appearance& look);
// A frosted band `thickness` wide around a rounded frame.
void paintGlassFrame(QPainter& painter, const QRectF& rect, qreal thickness, const QPalette& palette, bool dark);

// One keyboard key; `pressed` from 0 (up) to 1 (down) so a scene can animate it.
QSizeF keycapSize(const QString& key);
void paintKeycap(QPainter& painter, const QPointF& centre, const QString& key, qreal pressed,
                 const QPalette& palette, const Appearance& look);
// A row of keycaps centred on `centre`, `spacing` apart; returns its width.
qreal paintKeycapRow(QPainter& painter, const QPointF& centre, const QStringList& keys, qreal spacing,
                     qreal pressed, const QPalette& palette, const Appearance& look);

// A small chip with a symbol and a title.
QSizeF chipSize(const QString& title);
void paintChip(QPainter& painter, const QPointF& centre, const QString& symbol, const QString& title,
               const QPalette& palette, const Appearance& look);

}  // namespace OnboardingKit

// The welcome picture, read once from the resources and kept for the process; a null image when
// it is missing or unreadable.
namespace OnboardingArtwork {
const QImage& welcome();
QImage load(const QString& path);
inline constexpr const char* kWelcomePath = ":/onboarding/welcome-glass.png";
}  // namespace OnboardingArtwork

// The rounded panel a demonstration stands on: a faint fill, the welcome picture under a dark
// veil when `artwork` (then drawn in the dark appearance), the content, and a hairline edge on
// top. Hidden from accessibility as a whole.
class OnboardingStage : public QWidget {
    Q_OBJECT
public:
    OnboardingStage(std::optional<int> height, bool artwork, QWidget* content, QWidget* parent = nullptr);
    ~OnboardingStage() override;

    QWidget* content() const { return m_content; }
    bool artwork() const { return m_artwork; }

    // Set on a widget to keep it and its children out of the accessibility tree.
    static constexpr const char* kAccessibilityHiddenProperty = "tolvaneAccessibilityHidden";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The stage never moves, but it repaints under every frame of its scene: it is drawn once
    // into a pixmap, again only when its size, scale, palette or look changes.
    void paintBackground(QPainter& painter) const;
    QString backgroundKey() const;

    QPixmap m_background;
    QString m_backgroundKey;
    bool m_artwork;
    QWidget* m_content;
    QWidget* m_edge;
};

// A square icon tile as a widget, for rows and pages.
class OnboardingIconTile : public QWidget {
    Q_OBJECT
public:
    OnboardingIconTile(const QString& symbol, int size, bool emphasized, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_emphasized;
};

// The base of every demonstration: owns the scene's DemoLoop, starts it when shown, stops it when
// hidden or under reduced motion, and repaints on every animation frame. A scene paints itself in
// paintScene() and keeps its own state.
class DemoScene : public QWidget {
    Q_OBJECT
public:
    // `clock` null: the real clock. An interval of 0: the scene only has an appear action.
    DemoScene(qint64 intervalMs, Clock* clock, QWidget* parent = nullptr);

    DemoLoop& loop() { return *m_loop; }
    const DemoLoop& loop() const { return *m_loop; }
    qint64 now() const { return m_loop->now(); }
    bool reduceMotion() const { return m_loop->reduceMotion(); }

protected:
    // The scene's appear action; runs each time the scene is shown.
    virtual void appear() {}
    virtual void tick() {}
    virtual void paintScene(QPainter& painter) = 0;
    // The width the scene is laid out for; given less (a narrow wizard window), it is drawn smaller
    // about its centre, whole. 0: it fits any width.
    virtual qreal naturalWidth() const { return 0; }
    // Keeps frames coming until the value rests.
    void animate(const DemoValue& value);
    // What the frames repaint: the part of the scene that moves.
    virtual QRegion animatedArea() const { return rect(); }
    // Moves a value: with the curve, or at once under reduced motion.
    void move(DemoValue& value, double target, DemoCurve curve, double delaySeconds = 0);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DemoLoop* m_loop;
    bool m_appeared = false;
};
