/*
 * Works out the numbers behind the wizard's look: surface colours, tile and frame sizes, page
 * transitions, progress capsules and the contents of the demo scenes. The functions keep no state
 * between calls and depend on their arguments, apart from the sample texts, which follow the
 * language in force. Progress and position values may be fractional, so callers can sample them at
 * any point of an animation.
 */
#include "onboarding/OnboardingDesign.h"

#include "core/Localization.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace OnboardingDesign {

using Base = Ink::Base;

// Increased contrast is tested first and so overrides the dark and light variants.
Ink edge(bool dark, bool increasedContrast) {
    if (increasedContrast) return {Base::primary, 0.45};
    if (dark) return {Base::white, 0.16};
    return {Base::black, 0.08};
}

GlassLook glassLook(bool systemGlassAvailable, bool glassEnabled, bool reduceTransparency, bool increasedContrast,
                    bool dark, bool selected) {
    const Ink tint = selected ? Ink{Base::primary, 0.08} : Ink{};
    // System glass needs all three conditions and brings no fill or border of its own here.
    // Without it the material is used, unless transparency is reduced, which leads to the solid
    // surface.
    if (systemGlassAvailable && glassEnabled && !reduceTransparency)
        return {GlassLook::Kind::systemGlass, {}, tint, {}, 0};
    if (!reduceTransparency)
        return {GlassLook::Kind::material, {Base::material, 1}, tint, edge(dark, increasedContrast), 0.75};
    return {GlassLook::Kind::solid, {Base::controlBackground, 1}, tint,
            {Base::primary, increasedContrast ? 0.4 : 0.12}, 0.5};
}

double stageFillOpacity(bool dark) { return dark ? 0.045 : 0.035; }

TileMetrics iconTile(double size, bool emphasized) {
    return {size * 0.44, size * 0.27, emphasized ? 0.12 : 0.07, emphasized ? 1.0 : 0.8};
}

FrameRadii glassFrame(double width, double height, double thickness) {
    const double outer = std::min(width, height) * 0.26;
    // The inner corner follows the outer one at the frame's thickness but never drops below 2: 100
    // by 60 with thickness 4 gives 15.6 and 11.6.
    return {outer, std::max(outer - thickness, 2.0)};
}

OnboardingPageMotion pageEntering(double progress, bool forward, bool reduceMotion) {
    // Turns negative when a spring passes 1: the page then slides slightly beyond its place, while
    // blur and opacity are clamped. Halfway forward, x is 22, blur 5 and scale 0.9925.
    const double left = 1 - progress;  // share of the way still to go
    OnboardingPageMotion m;
    m.opacity = std::clamp(progress, 0.0, 1.0);
    if (reduceMotion) return m;
    m.x = (forward ? kPageShift : -kPageShift) * left;
    m.blur = std::max(0.0, 10 * left);
    m.scale = 1 - 0.015 * left;
    return m;
}

OnboardingPageMotion pageLeaving(double progress, bool forward, bool reduceMotion) {
    OnboardingPageMotion m;
    m.opacity = std::clamp(1 - progress, 0.0, 1.0);
    if (reduceMotion) return m;
    // Half the entering distance and the opposite direction; halfway forward, x is -11.
    m.x = -(forward ? kPageShift : -kPageShift) / 2 * progress;
    m.blur = std::max(0.0, 8 * progress);
    m.scale = 1 - 0.015 * progress;
    return m;
}

QList<ProgressCapsule> progressCapsules(int count, double position) {
    QList<ProgressCapsule> out;
    for (int i = 0; i < count; ++i) {
        // A capsule is current by how near the cursor stands to it, so a move hands the width over.
        const double near = std::max(0.0, 1 - std::abs(i - position));
        ProgressCapsule c;
        c.width = 6 + 14 * near;
        c.accent = near;
        c.baseOpacity = i < position ? 0.35 : 0.14;
        out << c;
    }
    return out;
}

QList<Feature> welcomeFeatures() {
    return {
        {"rectangle.on.rectangle", locDirect("Przełącznik", "Switcher")},
        {"doc.on.clipboard", locDirect("Schowek", "Clipboard")},
        {"sparkles", locDirect("Agenci AI", "AI agents")},
        {"rectangle.split.2x1", locDirect("Układanie", "Layouts")},
        {"cup.and.saucer", locDirect("Bez uśpienia", "Keep awake")},
        {"terminal", QStringLiteral("Localhost")},
    };
}

QPointF welcomeChipOffset(int index, int count) {
    // Spreads the chips evenly on an ellipse, clockwise on screen from the upper right; count must
    // not be 0. Of six, chip 0 is at -60 degrees, about (114, -90), and chip 1 at (228, 0).
    const double angle = (2.0 * index / count - 1.0 / 3.0) * M_PI;
    return {228 * std::cos(angle), 104 * std::sin(angle)};
}

double welcomeChipDelay(int index) { return 0.4 + 0.06 * index; }

QList<SwitcherItem> switcherItems() {
    // Sample windows; applications named by a brand keep their name in both languages.
    return {
        {"globe", "Firefox", "tolvane.dev"},
        {"chevron.left.forwardslash.chevron.right", "Code", "Tolvane.cpp"},
        {"folder", locDirect("Pliki", "Files"), locDirect("Projekty", "Projects")},
        {"message", locDirect("Wiadomości", "Messages"), "Ania"},
    };
}

QStringList switcherKeys(const QString& shortcut) {
    // Labels read "Ctrl+Alt+←"; a "+" that ends the label is a key's own ("Alt+Num +", "Ctrl++").
    static const QRegularExpression joint(QStringLiteral("\\+(?=.)"));
    return shortcut.split(joint, Qt::SkipEmptyParts);
}

int switcherCycleLength(bool vertical, int itemCount) { return vertical ? 3 : itemCount; }

WindowsFrames windowsFrames(bool snapped) {
    // Snapped, the windows stand side by side with a gap of 5; otherwise they are staggered and
    // overlap by 2 across.
    if (snapped) return {QRectF(5, 16, 150, 148), QRectF(160, 16, 150, 148)};
    return {QRectF(34, 38, 124, 92), QRectF(156, 78, 112, 82)};
}

}  // namespace OnboardingDesign
