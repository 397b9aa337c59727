/*
 * Paints three small animated demonstrations: a product title with feature chips, a window
 * switcher and a pair of snapping windows. Appearing, ticking or a setter changes the state and
 * starts the animated values moving; painting samples those values at the current time and works
 * out the geometry from them. The switcher also records while painting which area it covered, and
 * reports that as its animated region. Sizes are fixed numbers that recur in several places, so a
 * changed size has to be followed through the sums that use it.
 */
#include "onboarding/views/OnboardingScenes.h"

#include "core/Localization.h"
#include "ui/FadedText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

using namespace OnboardingKit;

namespace {

// Opacity must stay between 0 and 1, but a spring can run past its target. Positions and scales
// take the raw value, which keeps the overshoot visible.
qreal unit(qreal v) { return std::clamp<qreal>(v, 0, 1); }
// The factor is not limited: from 0 to 10, a factor of 1.1 gives 11.
qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }
QPointF lerp(const QPointF& a, const QPointF& b, qreal t) { return a + (b - a) * t; }
QRectF lerp(const QRectF& a, const QRectF& b, qreal t) {
    return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
            lerp(a.height(), b.height(), t)};
}

}  // namespace

// ---- welcome ---------------------------------------------------------------------------------------

WelcomeScene::WelcomeScene(Clock* clock, QWidget* parent) : DemoScene(0, clock, parent) {}

// The stage's 280 equals the height in the scene's minimum size hint.
OnboardingStage* WelcomeScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(280, true, new WelcomeScene(clock), parent);
}

// The title's delay of 0.35 lets the frames start closing in first. Each chip takes its delay from
// its index.
void WelcomeScene::appear() {
    m_assembled = true;
    move(m_frames, 1, DemoCurve::spring(0.65, 0.72));
    move(m_title, 1, DemoCurve::easeOut(0.5), 0.35);
    for (int i = 0; i < int(m_chips.size()); ++i)
        move(m_chips[i], 1, DemoCurve::spring(0.6, 0.76), OnboardingDesign::welcomeChipDelay(i));
}

void WelcomeScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const QPointF centre = QRectF(rect()).center();
    const QFont titleFont = OnboardingKit::font(26, QFont::DemiBold);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    // Frames (100), gap (16) and title are centred as one block: a title 32 high makes 148, so the
    // block starts 74 above the centre.
    const qreal top = centre.y() - (100 + 16 + titleHeight) / 2;

    const qreal f = m_frames.at(t);
    const QPointF frameCentre(centre.x(), top + 50);
    // Both positions are offsets from the frames' common centre. Together, the frames reach 11 +
    // 36 = 47 above and below it, inside the 100 reserved for them.
    const struct {
        QPointF scattered, together;
    } frames[] = {{{-110, -46}, {-15, -11}}, {{110, 46}, {15, 11}}};
    painter.save();
    painter.setOpacity(unit(f));
    for (const auto& frame : frames) {
        // An overshoot carries the frames slightly past their rest: at 1.05 the first one's x
        // offset is -110 + 95 * 1.05 = -10.25 instead of -15.
        const QPointF c = frameCentre + lerp(frame.scattered, frame.together, f);
        paintGlassFrame(painter, QRectF(c.x() - 48, c.y() - 36, 96, 72), 11, pal, look.dark);
    }
    painter.restore();

    const qreal title = m_title.at(t);
    painter.save();
    painter.setOpacity(unit(title));
    painter.setFont(titleFont);
    painter.setPen(VaneStyle::primary(pal, 1));
    // The title starts 8 lower and rises into place as it fades in; 116 is the frames' height plus
    // the gap.
    FadedText::draw(painter, QRectF(0, top + 116 + 8 * (1 - title), width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("Tolvane"));
    painter.restore();

    const QList<OnboardingDesign::Feature> features = OnboardingDesign::welcomeFeatures();
    // There are six animated values, so features beyond the sixth are not drawn, and a shorter
    // list leaves values unused.
    for (int i = 0; i < features.size() && i < int(m_chips.size()); ++i) {
        const qreal c = m_chips[i].at(t);
        painter.save();
        painter.setOpacity(unit(c));
        // At 0 a chip sits at the centre, at 1 on its place in the ring. Translating before
        // scaling makes it grow around its own middle.
        const QPointF at = centre + OnboardingDesign::welcomeChipOffset(i, features.size()) * c;
        painter.translate(at);
        const qreal scale = lerp(0.4, 1, c);
        painter.scale(scale, scale);
        paintChip(painter, QPointF(0, 0), features[i].symbol, features[i].title, pal, look);
        painter.restore();
    }
}

// ---- switcher --------------------------------------------------------------------------------------

SwitcherScene::SwitcherScene(WindowSwitcherLayout layout, const QString& shortcut,
                             QList<OnboardingDesign::SwitcherItem> items, Clock* clock, QWidget* parent)
    : DemoScene(kIntervalMs, clock, parent), m_layout(layout), m_shortcut(shortcut), m_items(std::move(items)) {
    // The list runs parallel to the items. The selection starts at 1, so the second item begins
    // highlighted without an animation; a single item begins without a highlight.
    for (int i = 0; i < m_items.size(); ++i) m_emphasis.append(DemoValue(i == m_selected ? 1 : 0));
}

// The scene is built by the caller, who thus has a pointer for later setLayout() and setShortcut()
// calls.
OnboardingStage* SwitcherScene::staged(SwitcherScene* scene, QWidget* parent) {
    return new OnboardingStage(250, false, scene, parent);
}

// The selection is kept. If it lies beyond the new cycle, the next tick() wraps it back, and
// painting checks its range until then.
void SwitcherScene::setLayout(WindowSwitcherLayout layout) {
    if (layout == m_layout) return;
    m_layout = layout;
    update();
}

void SwitcherScene::setShortcut(const QString& shortcut) {
    if (shortcut == m_shortcut) return;
    m_shortcut = shortcut;
    update();
}

// The flag flips at once, while the drawn depth of the keys follows along the curve.
void SwitcherScene::setPressed(bool pressed, DemoCurve curve) {
    m_pressed = pressed;
    move(m_press, pressed ? 1 : 0, curve);
}

void SwitcherScene::tick() {
    // The cycle length depends on the layout as well as the item count. The early return also
    // protects the remainder below from a division by zero.
    const int n = OnboardingDesign::switcherCycleLength(m_layout == WindowSwitcherLayout::vertical, m_items.size());
    if (n <= 0) return;
    setPressed(true, DemoCurve::easeOut(0.08));
    const int previous = m_selected;
    // The remainder also brings back a selection left over from a longer cycle: 4 with a length of
    // 3 becomes 5 % 3 = 2.
    m_selected = (m_selected + 1) % n;
    const DemoCurve spring = DemoCurve::spring(0.28, 0.6);
    // The old selection can lie outside the list, since it starts at 1 even when there is only one
    // item.
    if (previous >= 0 && previous < m_emphasis.size()) move(m_emphasis[previous], 0, spring);
    if (m_selected < m_emphasis.size()) move(m_emphasis[m_selected], 1, spring);
    // The keys come up again even if the scene stops ticking meanwhile; never after it is gone.
    loop().after(kReleaseMs, [this] { setPressed(false, DemoCurve::easeOut(0.12)); });
}

void SwitcherScene::paintScene(QPainter& painter) {
    const QStringList keys = OnboardingDesign::switcherKeys(m_shortcut);
    const bool vertical = m_layout == WindowSwitcherLayout::vertical;
    // The list is three rows of 46 with two gaps of 6, 150 in all; the strip is a card of 96 with
    // 10 above and below, 116.
    const qreal imitationHeight = vertical ? 3 * 46 + 2 * 6 : 96 + 20;
    // Key caps take 30 and the gap under them 16. Without keys both vanish and the imitation is
    // centred alone.
    const qreal keysHeight = keys.isEmpty() ? 0 : 30 + 16;
    const qreal top = (height() - keysHeight - imitationHeight) / 2;
    if (!keys.isEmpty())
        paintKeycapRow(painter, QPointF(width() / 2.0, top + 15), keys, 6, m_press.at(now()), palette(),
                       appearanceOf(this));
    const QRectF area(0, top + keysHeight, width(), imitationHeight);
    // Wide enough for the strip, the list or the keys, with room for a highlight's growth.
    qreal half = vertical ? 170 : (m_items.size() * 104 + 12) / 2.0;
    // The widest cap times the number of caps is used as half the width, a generous bound that
    // leaves room for the gaps: three caps of 40 with gaps of 6 span 132, and the bound allows
    // 240.
    for (const QString& key : keys) half = std::max(half, keycapSize(key).width() * keys.size());
    // The margin of 12 covers the highlighted list row, which grows from 340 to about 354, or 7 on
    // either side. The rectangle is rounded outwards and then cut to the widget.
    m_drawn = QRectF(width() / 2.0 - half - 12, top - 6, 2 * half + 24, keysHeight + imitationHeight + 12)
                  .toAlignedRect()
                  .intersected(rect());
    if (vertical)
        paintVertical(painter, area);
    else
        paintHorizontal(painter, area);
}

// Before the first paint nothing has been recorded, so the whole widget counts. Later the area is
// that of the last paint, which is why a change of layout or shortcut calls a full update().
QRegion SwitcherScene::animatedArea() const { return m_drawn.isValid() ? m_drawn : rect(); }

void SwitcherScene::paintHorizontal(QPainter& painter, const QRectF& area) {
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const int n = m_items.size();
    // This equals the n * 104 + 12 used for the recorded area: four items give 428.
    const qreal stripWidth = n * 96 + (n - 1) * 8 + 20;
    const QRectF strip(area.center().x() - stripWidth / 2, area.top(), stripWidth, area.height());
    // The glass is painted in two passes with the cards between them, so the order of these calls
    // matters.
    Glass::paintBehind(painter, strip, 26, pal, look);
    const qint64 t = now();
    auto card = [&](int i) {
        const qreal e = m_emphasis[i].at(t);
        // The step of 104 is a card of 96 and a gap of 8. Drawing around the card's centre lets
        // the highlight grow evenly, by about 4 on each side.
        const QRectF box(strip.left() + 10 + i * 104, strip.top() + 10, 96, 96);
        painter.save();
        painter.translate(box.center());
        const qreal s = 1 + 0.08 * e;
        painter.scale(s, s);
        const QRectF local(-48, -48, 96, 96);
        // In 64 steps of emphasis, so the highlight reuses its kept images as it fades.
        fillRounded(painter, local, 18, VaneStyle::primary(pal, 0.09 * std::round(unit(e) * 64) / 64));
        paintIconTile(painter, QRectF(-23, -34, 46, 46), m_items[i].symbol, unit(e), pal, look);
        painter.setFont(OnboardingKit::font(11, QFont::Medium));
        painter.setPen(VaneStyle::primary(pal, 1));
        FadedText::draw(painter, QRectF(-48, 20, 96, 16), Qt::AlignCenter, m_items[i].title);
        painter.restore();
    };
    // The highlighted card is drawn above its neighbours.
    for (int i = 0; i < n; ++i)
        if (i != m_selected) card(i);
    // The range check matters with a single item, where the selection is 1 until the first tick.
    if (m_selected >= 0 && m_selected < n) card(m_selected);
    Glass::paintOver(painter, strip, 26, 0, pal, look);
}

void SwitcherScene::paintVertical(QPainter& painter, const QRectF& area) {
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const qint64 t = now();
    const qreal left = area.center().x() - 170;
    auto row = [&](int i) {
        // Three rows are always asked for, so a shorter list leaves the remaining places blank.
        if (i >= m_items.size()) return;
        const qreal e = m_emphasis[i].at(t);
        const QRectF box(left, area.top() + i * 52, 340, 46);
        painter.save();
        painter.translate(box.center());
        const qreal s = 1 + 0.04 * e;
        painter.scale(s, s);
        const QRectF local(-170, -23, 340, 46);
        // Here each row has its own glass, painted inside the scaled coordinates so that it grows
        // with the row. The emphasis also goes to the second glass pass, where the horizontal
        // strip passes 0.
        Glass::paintBehind(painter, local, 16, pal, look);
        paintIconTile(painter, QRectF(local.left() + 12, -15, 30, 30), m_items[i].symbol, unit(e), pal, look);
        // Padding, icon and gap put the text at -117; with a width of 260 it ends at 143, 27 short
        // of the row's right edge.
        const qreal textLeft = local.left() + 12 + 30 + 11;
        painter.setFont(OnboardingKit::font(12.5, QFont::DemiBold));
        painter.setPen(VaneStyle::primary(pal, 1));
        FadedText::draw(painter, QRectF(textLeft, -17, 260, 17), Qt::AlignLeft | Qt::AlignBottom, m_items[i].title);
        painter.setFont(OnboardingKit::font(10.5));
        painter.setPen(VaneStyle::secondary(pal));
        FadedText::draw(painter, QRectF(textLeft, 1, 260, 14), Qt::AlignLeft | Qt::AlignTop, m_items[i].subtitle);
        Glass::paintOver(painter, local, 16, unit(e), pal, look);
        painter.restore();
    };
    for (int i = 0; i < 3; ++i)
        if (i != m_selected) row(i);
    // As in the strip, the selected row comes last so that its growth covers its neighbours.
    if (m_selected >= 0 && m_selected < 3) row(m_selected);
}

// ---- windows ---------------------------------------------------------------------------------------

WindowsScene::WindowsScene(Clock* clock, QWidget* parent) : DemoScene(kIntervalMs, clock, parent) {}

OnboardingStage* WindowsScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(250, false, new WindowsScene(clock), parent);
}

void WindowsScene::appear() {
    // First seen snapped, without animation, also under reduced motion.
    m_snapped = true;
    m_snap.set(1, now(), DemoCurve::none());
    update();
}

void WindowsScene::tick() {
    // As appear() shows the windows snapped, the first tick after it lets them loose and the
    // second snaps them again.
    m_snapped = !m_snapped;
    move(m_snap, m_snapped ? 1 : 0, DemoCurve::spring(0.5, 0.78));
}

qreal WindowsScene::contentWidth() const {
    const QFontMetricsF metrics(OnboardingKit::font(11));
    // The 10 stands for the two gaps of 5 between three caps, the same spacing that the rows are
    // painted with.
    qreal keysWidth = 10;
    for (const QString& k : {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QString::fromUtf8("←")})
        keysWidth += keycapSize(k).width();
    // The labels are measured in the language in use, so the width can change with it.
    const qreal columnWidth = std::max({keysWidth, metrics.horizontalAdvance(locDirect("lewa połowa", "left half")),
                                        metrics.horizontalAdvance(locDirect("prawa połowa", "right half"))});
    return 315 + 36 + columnWidth;
}

void WindowsScene::paintScene(QPainter& painter) {
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const qreal s = m_snap.at(now());
    const QStringList left{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QString::fromUtf8("←")};
    const QStringList right{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QString::fromUtf8("→")};
    const QString leftLabel = locDirect("lewa połowa", "left half");
    const QString rightLabel = locDirect("prawa połowa", "right half");
    const QFont labelFont = OnboardingKit::font(11);
    const QFontMetricsF metrics(labelFont);
    qreal keysWidth = 10;
    for (const QString& k : left) keysWidth += keycapSize(k).width();
    const qreal total = contentWidth();
    // Taking off the same 315 and 36 that contentWidth() adds gives back the column's width; these
    // numbers must change together.
    const qreal columnWidth = total - 315 - 36;
    const QPointF origin((width() - total) / 2, (height() - 170) / 2.0);

    // The screen.
    const QRectF screen(origin, QSizeF(315, 170));
    painter.save();
    // No clip: the windows stay inside the screen in both phases and on the way.
    const QColor face = VaneStyle::primary(pal, 0.04), bar = VaneStyle::primary(pal, 0.06);
    // The key carries both colours because the picture depends on them, so a changed palette asks
    // for a different picture.
    OnboardingKit::paintCached(painter, screen, QStringLiteral("screen|%1|%2").arg(face.rgba()).arg(bar.rgba()),
                               [&](QPainter& p) {
                                   QPainterPath shape;
                                   shape.addRoundedRect(screen, 14, 14);
                                   p.fillPath(shape, face);
                                   QPainterPath strip;
                                   strip.addRect(QRectF(screen.topLeft(), QSizeF(315, 11)));
                                   // The bar is only 11 high and the corners have a radius of 14,
                                   // so it is intersected with the screen's shape to keep it from
                                   // sticking out at the top.
                                   p.fillPath(strip.intersected(shape), bar);
                               });
    const OnboardingDesign::WindowsFrames loose = OnboardingDesign::windowsFrames(false);
    const OnboardingDesign::WindowsFrames snapped = OnboardingDesign::windowsFrames(true);
    auto window = [&](const QRectF& frame, const QString& symbol) {
        // The frames are given relative to the screen's top left corner.
        const QRectF r = frame.translated(origin);
        Glass::paintBehind(painter, r, 10, pal, look);
        painter.save();
        // The clip keeps the contents inside a window's frame; it is lifted again before the
        // second glass pass.
        painter.setClipRect(r);
        const qreal x = r.left() + 10;
        qreal y = r.top() + 10;
        painter.setPen(Qt::NoPen);
        painter.setBrush(VaneStyle::primary(pal, 0.22));
        for (int i = 0; i < 3; ++i) painter.drawEllipse(QRectF(x + i * 10, y, 6, 6));
        y += 6 + 9;
        SymbolIcons::paint(painter, QRectF(x, y, 15, 15), symbol, VaneStyle::primary(pal, 1), 15);
        y += 15 + 9;
        painter.setBrush(VaneStyle::primary(pal, 0.2));
        painter.drawRoundedRect(QRectF(x, y, 64, 3), 2, 2);
        y += 3 + 9;
        painter.setBrush(VaneStyle::primary(pal, 0.12));
        painter.drawRoundedRect(QRectF(x, y, 42, 3), 2, 2);
        painter.restore();
        Glass::paintOver(painter, r, 10, 0, pal, look);
    };
    // The raw spring value moves and resizes both windows together. The notes window is drawn
    // second and so lies on top wherever the two overlap.
    window(lerp(loose.code, snapped.code, s), QStringLiteral("chevron.left.forwardslash.chevron.right"));
    window(lerp(loose.notes, snapped.notes, s), QStringLiteral("note.text"));
    painter.restore();

    // The keys.
    const qreal columnHeight = 30 + 10 + metrics.height() + 10 + 30 + 10 + metrics.height();
    const qreal cx = origin.x() + 315 + 36;
    // The column is two key rows, each with its label, all 10 apart: labels 14 high give 118,
    // which starts at 66 in a height of 250.
    qreal y = (height() - columnHeight) / 2;
    // The left shortcut's press follows the windows' own value, so its keys go down as they snap
    // and come up as they part. The right shortcut is passed 0 and stays up.
    paintKeycapRow(painter, QPointF(cx + keysWidth / 2, y + 15), left, 5, s, pal, look);
    y += 30 + 10;
    painter.setFont(labelFont);
    painter.setPen(VaneStyle::secondary(pal));
    FadedText::draw(painter, QRectF(cx, y, columnWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, leftLabel);
    y += metrics.height() + 10;
    paintKeycapRow(painter, QPointF(cx + keysWidth / 2, y + 15), right, 5, 0, pal, look);
    y += 30 + 10;
    // Font and pen are set again so that the label does not depend on what painting the key caps
    // left in the painter.
    painter.setFont(labelFont);
    painter.setPen(VaneStyle::secondary(pal));
    FadedText::draw(painter, QRectF(cx, y, columnWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, rightLabel);
}
