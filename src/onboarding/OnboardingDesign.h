#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// The rules behind the wizard's cards, tiles and demo scenes, kept apart from the drawing so
// they can be checked without a display. Colours are named by what they are made of: the text
// colour of the appearance (primary), absolute white or black, the control background, at an
// opacity.
namespace OnboardingDesign {

struct Ink {
    enum class Base { clear, primary, white, black, controlBackground, material };
    Base base = Base::clear;
    double opacity = 0;
    bool operator==(const Ink&) const = default;
};

// The hairline edge of icon tiles, stages and material surfaces.
Ink edge(bool dark, bool increasedContrast);

// A rounded surface behind a card, chip or keycap.
struct GlassLook {
    enum class Kind { systemGlass, material, solid };
    Kind kind = Kind::material;
    Ink fill;       // behind the content
    Ink tint;       // over the content
    Ink stroke;     // border inside the shape
    double strokeWidth = 0;
    bool operator==(const GlassLook&) const = default;
};
GlassLook glassLook(bool systemGlassAvailable, bool glassEnabled, bool reduceTransparency, bool increasedContrast,
                    bool dark, bool selected);

// The stage's own fill under the scene.
double stageFillOpacity(bool dark);
constexpr double kStageRadius = 26;

struct TileMetrics {
    double symbolPointSize;
    double cornerRadius;
    double fillOpacity;
    double symbolOpacity;
    bool operator==(const TileMetrics&) const = default;
};
TileMetrics iconTile(double size, bool emphasized);

struct FrameRadii {
    double outer;
    double inner;
};
FrameRadii glassFrame(double width, double height, double thickness);

// ---- the wizard's frame --------------------------------------------------------------------------

// How a page looks while it comes or goes: moved sideways by `x`, blurred by `blur`, faded to
// `opacity` and scaled about its centre by `scale`.
struct OnboardingPageMotion {
    double x = 0;
    double blur = 0;
    double opacity = 1;
    double scale = 1;
    bool operator==(const OnboardingPageMotion&) const = default;
};
// `progress` runs from 0 (the change starts) to 1 (at rest); a spring may pass 1 on the way.
// Going forward the new page comes 44 from the right and the old one drifts 22 to the left; going
// back the directions mirror. Under reduced motion pages only fade.
OnboardingPageMotion pageEntering(double progress, bool forward, bool reduceMotion);
OnboardingPageMotion pageLeaving(double progress, bool forward, bool reduceMotion);
constexpr double kPageShift = 44;

// The footer's progress capsules while the step cursor stands at `position` (between two steps
// while it moves): the current one 20 wide in the accent, the others 6 wide in the text colour.
struct ProgressCapsule {
    double width = 6;
    double accent = 0;       // share of the accent colour, 1 on the current step
    double baseOpacity = 0;  // text colour at 0.35 for passed steps, 0.14 for the ones ahead
};
QList<ProgressCapsule> progressCapsules(int count, double position);
constexpr double kCapsuleHeight = 6;
constexpr double kCapsuleSpacing = 5;

// ---- welcome, switcher and windows scenes ------------------------------------------------------

struct Feature {
    QString symbol;
    QString title;
};
// The welcome chips in the language in force.
QList<Feature> welcomeFeatures();
// Where chip `index` of `count` comes to rest, from the centre (y downwards).
QPointF welcomeChipOffset(int index, int count);
double welcomeChipDelay(int index);

struct SwitcherItem {
    QString symbol;
    QString title;
    QString subtitle;
};
QList<SwitcherItem> switcherItems();
// The keycaps of a shortcut label ("Super+Tab" gives Super and Tab, "Alt+Num +" Alt and Num +).
QStringList switcherKeys(const QString& shortcut);
// The items the imitation cycles through: the vertical list shows the first three.
int switcherCycleLength(bool vertical, int itemCount);

// The miniature windows of the windows scene, from the screen's top-left corner.
struct WindowsFrames {
    QRectF code;
    QRectF notes;
};
WindowsFrames windowsFrames(bool snapped);

}  // namespace OnboardingDesign
