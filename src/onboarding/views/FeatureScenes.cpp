/*
 * Paints the animated demos of the wizard pages: clipboard history, agent limits, keep awake,
 * developer tools, app cleanup and the final checkmark. Each scene pairs a demo object, which
 * holds the state and answers with values for a given time, with a paintScene() that lays out and
 * draws those values for now(). appear() and tick() change the demo first and then ask for a
 * repaint, and where something moves they also ask the loop for frames until the demo's rest time.
 * The agents scene additionally owns child ring widgets, which it must keep in step with its demo.
 */
#include "onboarding/views/FeatureScenes.h"

#include "agents/views/AgentQuotaRing.h"
#include "core/Localization.h"
#include "ui/FadedText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace OnboardingKit;

namespace {

// Springs may overshoot, so a progress value can leave the range 0 to 1 for a moment. Opacities
// and colour mixes go through here first: 1.04 becomes 1 and -0.02 becomes 0.
qreal sceneUnit(qreal v) { return std::clamp<qreal>(v, 0, 1); }

// Mixes each channel linearly, alpha included, so a faint colour can grow solid: alpha 0.2 towards
// 1 gives 0.6 at t = 0.5. Clamping t keeps the channels between those of a and b.
QColor blend(const QColor& a, const QColor& b, qreal t) {
    t = sceneUnit(t);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Keeps frames coming while the demo moves, and draws the new state at once.
void follow(DemoScene& scene, qint64 restsAt) {
    // A demo already at rest asks for no frames, but its state may just have jumped, so the update
    // below is needed in either case.
    if (restsAt > scene.now()) scene.loop().animateUntil(restsAt);
    scene.update();
}

// A glass surface with its content painted between the layers.
template <typename Content>
void onGlass(QPainter& painter, const QRectF& rect, qreal radius, qreal selected, const QPalette& palette,
             const Appearance& look, Content content) {
    // The order is the point of this helper: whatever content() draws lies above the backing and
    // below the layer that shows the selection.
    Glass::paintBehind(painter, rect, radius, palette, look);
    content();
    Glass::paintOver(painter, rect, radius, selected, palette, look);
}

// Leaves its font and pen set on the painter. Code that draws shapes after a text has to choose
// its own pen, as the status dots of the keep awake rows do.
void sceneText(QPainter& painter, const QRectF& rect, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    FadedText::draw(painter, rect, align, s);
}

// Returns the unrounded width, so sums of paddings and text widths in the layouts below do not
// collect rounding errors.
qreal advance(const QFont& font, const QString& s) { return QFontMetricsF(font).horizontalAdvance(s); }

// Only the family is replaced, so size and weight stay as asked. The style hint lets Qt choose
// another fixed-pitch font where no family of that name exists.
QFont mono(qreal pixels, QFont::Weight weight) {
    QFont f = OnboardingKit::font(pixels, weight);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

// A circle stroked from the top, clockwise, over `fraction` of its length.
void arc(QPainter& painter, const QRectF& rect, qreal fraction, const QColor& color, qreal width) {
    // With round caps even a stroke of no length would leave a dot, so an empty arc must not be
    // drawn at all.
    if (fraction <= 0) return;
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A full or overshooting fraction becomes a closed circle without a seam. Otherwise Qt counts
    // in sixteenths of a degree, starts at 3 o'clock and turns counterclockwise for positive
    // spans: 90 * 16 moves the start to the top and the minus sign makes it clockwise. A fraction
    // of 0.25 spans -1440, from 12 to 3 o'clock.
    if (fraction >= 1)
        painter.drawEllipse(rect);
    else
        painter.drawArc(rect, 90 * 16, -qRound(sceneUnit(fraction) * 360 * 16));
}

}  // namespace

// ---- clipboard ---------------------------------------------------------------------------------

ClipboardScene::ClipboardScene(bool cleanLinks, Clock* clock, QWidget* parent)
    : DemoScene(ClipboardDemo::intervalMs, clock, parent), m_demo(cleanLinks) {}

OnboardingStage* ClipboardScene::staged(ClipboardScene* scene, QWidget* parent) {
    return new OnboardingStage(250, false, scene, parent);
}

void ClipboardScene::setCleanLinks(bool on) {
    // An unchanged value causes no repaint. A changed one is shown at once and leaves the running
    // animation and the tick count alone.
    if (on == m_demo.cleanLinks()) return;
    m_demo.setCleanLinks(on);
    update();
}

void ClipboardScene::tick() {
    // The demo has to tick first, because only then does restsAt() give the end of the movement
    // that this tick starts.
    m_demo.tick(now());
    follow(*this, m_demo.restsAt());
}

// Draws the search bar and, below it, three card slots. Nothing is stored per card: position,
// opacity and scale all follow from the slot number and the progress p of the current step.
void ClipboardScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    constexpr qreal width = 390, bar = 30, cardHeight = 50, gap = 7;
    // Centres the bar and three cards, each with the gap above it: 30 + 3 * 57 = 201, so a height
    // of 250 leaves 24.5 above.
    const qreal top = (height() - (bar + 3 * (cardHeight + gap))) / 2;
    const qreal left = (this->width() - width) / 2;

    // The search bar.
    const QRectF barRect(left, top, width, bar);
    onGlass(painter, barRect, 15, 0, pal, look, [&] {
        const QColor ink = VaneStyle::secondary(pal);
        SymbolIcons::paint(painter, QRectF(left + 12, top, 12, bar), QStringLiteral("magnifyingglass"), ink, 11);
        sceneText(painter, QRectF(left + 12 + 12 + 7, top, width - 50, bar),
             locDirect(QStringLiteral("Szukaj w historii"), QStringLiteral("Search history")), OnboardingKit::font(11.5), ink);
    });

    const qreal p = m_demo.step(t);
    // Top edge of a slot, also for slot -1. That slot starts at top - 20, so its 50 high card ends
    // exactly at the lower edge of the bar, which is where a new card sets off.
    const auto slotY = [&](qreal slot) { return top + bar + gap + slot * (cardHeight + gap); };
    const QFont titleFont = OnboardingKit::font(12.5, QFont::Medium), detailFont = OnboardingKit::font(10.5), labelFont = OnboardingKit::font(9.5, QFont::DemiBold);
    // The tick count doubles as the number of the newest card, and older cards count down from it.
    // With 5 ticks, slots 0, 1 and 2 show cards 5, 4 and 3.
    const qint64 newest = m_demo.ticks();
    // The new card slides out from under the search bar; oldest first, so the newer cards are
    // drawn over the one fading out.
    painter.save();
    // The clip starts 3.5 below the bar, in the middle of the gap, so the part of the new card
    // still behind the bar does not show through the glass.
    painter.setClipRect(QRectF(0, top + bar + gap / 2, this->width(), height()));
    // Slot 3 holds the card being pushed out. It exists only while the step moves, since at rest
    // it would be fully transparent.
    for (qint64 slot = m_demo.moving(t) ? 3 : 2; slot >= 0; --slot) {
        const qint64 value = newest - slot;
        const ClipboardDemo::Card card = m_demo.card(value, slot == 0);
        qreal y, opacity = 1, scale = 1;
        if (slot == 0) {
            // The position takes p unclamped, so the card may swing past its slot, while the
            // opacity must be clamped to stay valid.
            y = DemoMotion::mix(slotY(-1), slotY(0), p);
            opacity = sceneUnit(p);
            scale = DemoMotion::mix(0.96, 1, p);
        } else if (slot == 3) {
            // The leaving card stays in the last slot and fades there while its successor slides
            // down over it.
            y = slotY(2);
            opacity = 1 - sceneUnit(p);
        } else {
            // A card in slot 1 or 2 comes from the slot above, since the tick has already raised
            // every card's slot number by one.
            y = DemoMotion::mix(slotY(slot - 1), slotY(slot), p);
        }
        // The highlight passes from the previous card to the new one: at p = 0.25 slot 0 is
        // selected by 0.25 and slot 1 by 0.75.
        const qreal selected = slot == 0 ? sceneUnit(p) : slot == 1 ? 1 - sceneUnit(p) : 0;
        // Multiplied onto the entry scale, this makes the selected card up to 1.5 % larger, so 390
        // wide becomes 395.85.
        scale *= 1 + 0.015 * selected;
        const QRectF r(left, y, width, cardHeight);
        painter.save();
        painter.setOpacity(opacity);
        // Moving the origin to the card's centre and back makes it scale around itself. Without
        // this it would scale from the scene's corner and drift sideways.
        painter.translate(r.center());
        painter.scale(scale, scale);
        painter.translate(-r.center());
        onGlass(painter, r, 18, selected, pal, look, [&] {
            paintIconTile(painter, QRectF(r.left() + 12, r.center().y() - 15, 30, 30), card.entry.symbol, selected,
                          pal, look);
            // The right edge still free for text. The row is filled from the right, so the label
            // and its tick are placed first and then move this edge to the left.
            qreal trailing = r.right() - 12;
            if (card.cleanLabel) {
                const QString label = locDirect(QStringLiteral("czysty"), QStringLiteral("clean"));
                const qreal w = advance(labelFont, label);
                sceneText(painter, QRectF(trailing - w, r.top(), w, r.height()), label, labelFont, VaneStyle::secondary(pal));
                SymbolIcons::paint(painter, QRectF(trailing - w - 13, r.top(), 10, r.height()),
                                   QStringLiteral("checkmark"), VaneStyle::secondary(pal), 9.5);
                trailing -= w + 13 + 4;
            }
            const qreal x = r.left() + 12 + 30 + 11;
            // At least 10 is kept, so a long label cannot drive the width to zero or below.
            const qreal textWidth = std::max<qreal>(trailing - x - 4, 10);
            const QFontMetricsF tm(titleFont), dm(detailFont);
            // Title and detail are centred as one block with 2 between them, using the real font
            // heights.
            const qreal block = tm.height() + 2 + dm.height();
            const qreal ty = r.center().y() - block / 2;
            // Eliding in the middle keeps both the start and the end of a long title readable.
            sceneText(painter, QRectF(x, ty, textWidth, tm.height()), tm.elidedText(card.entry.title, Qt::ElideMiddle, textWidth),
                 titleFont, VaneStyle::primary(pal, 1));
            sceneText(painter, QRectF(x, ty + tm.height() + 2, textWidth, dm.height()), card.entry.detail, detailFont,
                 VaneStyle::secondary(pal));
        });
        painter.restore();
    }
    painter.restore();
}

// ---- agents ------------------------------------------------------------------------------------

namespace {
// Used by placeRings() for the ring widgets and by paintScene() for the discs behind them, so both
// stay aligned. A disc is 74 + 2 * 12 = 98 across.
constexpr qreal kRingDiameter = 74, kRingPad = 12, kColumnGap = 30, kRowTop = 58;
}

AgentsScene::AgentsScene(QList<AIAgentKind> kinds, Clock* clock, QWidget* parent)
    : DemoScene(AgentsDemo::intervalMs, clock, parent), m_demo(std::move(kinds)) {
    // The rings are widgets of their own and are not drawn by paintScene(), so each frame of the
    // loop has to hand them the current fill.
    connect(&loop(), &DemoLoop::frame, this, &AgentsScene::syncRings);
    rebuildRings();
}

OnboardingStage* AgentsScene::staged(AgentsScene* scene, QWidget* parent) {
    return new OnboardingStage(250, false, scene, parent);
}

void AgentsScene::setKinds(QList<AIAgentKind> kinds) {
    // Compares what the demo shows before and after, not the argument, so the rings are recreated
    // only if the shown agents or their order really change.
    const QList<AIAgentKind> before = m_demo.shown();
    m_demo.setKinds(std::move(kinds));
    if (m_demo.shown() != before) rebuildRings();
    update();
}

void AgentsScene::appear() {
    m_demo.appear(now());
    // The rings are synced directly as well, because a demo that is already at rest gets no
    // further frame to do it.
    syncRings();
    follow(*this, m_demo.restsAt());
}

void AgentsScene::tick() {
    m_demo.tick(now());
    syncRings();
    follow(*this, m_demo.restsAt());
}

// Keeps the rule the other methods rely on: the ring at index i belongs to the agent at index i of
// m_demo.shown().
void AgentsScene::rebuildRings() {
    // qDeleteAll leaves the deleted pointers in the list, so it has to be cleared before new rings
    // are added.
    qDeleteAll(m_rings);
    m_rings.clear();
    for (AIAgentKind kind : m_demo.shown()) {
        auto* ring = new AgentQuotaRing(kind, m_demo.limits(kind, m_demo.fill(now())), false, kRingDiameter, this);
        // Mouse events pass through the ring to the scene below it.
        ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt keeps a child hidden if it is added to a parent that is already visible, as happens
        // when setKinds() changes the agents.
        ring->show();
        m_rings.append(ring);
    }
    // The rings are created with a plain false, so this call is what marks the one at
    // workingIndex(). Placing follows, since new widgets start in the corner.
    syncRings();
    placeRings();
}

// A column is as wide as the widest of its disc, name and remaining text, so it is never narrower
// than 98. placeRings() and paintScene() both take their positions from here.
QList<qreal> AgentsScene::columnWidths() const {
    const QFont name = OnboardingKit::font(12, QFont::DemiBold), rest = OnboardingKit::font(10.5);
    QList<qreal> widths;
    for (AIAgentKind kind : m_demo.shown())
        widths << std::max({kRingDiameter + 2 * kRingPad, advance(name, AIAgentKinds::displayName(kind)),
                            advance(rest, m_demo.remaining(kind))});
    return widths;
}

void AgentsScene::placeRings() {
    const QList<qreal> widths = columnWidths();
    // There is one gap fewer than there are columns: three columns of 98 give 2 * 30 + 294 = 354.
    // With no agents the sum is -30, but then neither loop runs.
    qreal total = kColumnGap * (widths.size() - 1);
    for (qreal w : widths) total += w;
    qreal x = (width() - total) / 2;
    for (int i = 0; i < m_rings.size() && i < widths.size(); ++i) {
        // The vertical centre is 58 + 12 + 37 = 107, the same as that of the disc, 58 + 49, in
        // paintScene().
        const QPointF centre(x + widths[i] / 2, kRowTop + kRingPad + kRingDiameter / 2);
        // Uses the widget's own size, so the ring stays centred even if the widget is larger than
        // the ring's diameter.
        m_rings[i]->move(qRound(centre.x() - m_rings[i]->width() / 2.0), qRound(centre.y() - m_rings[i]->height() / 2.0));
        x += widths[i] + kColumnGap;
    }
}

void AgentsScene::syncRings() {
    const QList<AIAgentKind> shown = m_demo.shown();
    // The fill is read once, so all rings of a frame show the same moment.
    const double fill = m_demo.fill(now());
    for (int i = 0; i < m_rings.size() && i < shown.size(); ++i)
        m_rings[i]->setUsage(m_demo.limits(shown[i], fill), i == m_demo.workingIndex());
}

void AgentsScene::resizeEvent(QResizeEvent* event) {
    DemoScene::resizeEvent(event);
    // The columns are centred in the width, so each change of size moves the rings. The painted
    // discs follow by themselves with the next paint.
    placeRings();
}

QRegion AgentsScene::animatedArea() const {
    // The rings repaint themselves when their usage changes; a frame leaves them alone.
    QRegion area(rect());
    // Cuts out each ring's rectangle in scene coordinates. The qualified call makes sure that
    // QWidget's geometry() is the one used.
    for (const AgentQuotaRing* ring : m_rings) area -= ring->QWidget::geometry();
    return area;
}

// Draws only the discs, texts and banner. The rings are child widgets, which Qt paints after their
// parent, so they land on top of the discs.
void AgentsScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const QList<AIAgentKind> shown = m_demo.shown();
    const QList<qreal> widths = columnWidths();
    // Must match the arithmetic in placeRings(), or discs and rings drift apart.
    qreal total = kColumnGap * (widths.size() - 1);
    for (qreal w : widths) total += w;
    qreal x = (width() - total) / 2;
    const QFont nameFont = OnboardingKit::font(12, QFont::DemiBold), restFont = mono(10.5, QFont::Normal);
    const qreal circle = kRingDiameter + 2 * kRingPad;
    for (int i = 0; i < shown.size() && i < widths.size(); ++i) {
        const qreal cx = x + widths[i] / 2;
        const QRectF disc(cx - circle / 2, kRowTop, circle, circle);
        Glass::paintBehind(painter, disc, circle / 2, pal, look);
        Glass::paintOver(painter, disc, circle / 2, 0, pal, look);
        const qreal nameTop = kRowTop + circle + 9;
        const qreal nameHeight = QFontMetricsF(nameFont).height();
        // The text box reaches 20 beyond the column on both sides. Its centre does not move, so
        // the name stays under the disc.
        sceneText(painter, QRectF(x - 20, nameTop, widths[i] + 40, nameHeight), AIAgentKinds::displayName(shown[i]), nameFont,
             VaneStyle::primary(pal, 1), Qt::AlignCenter);
        sceneText(painter, QRectF(x - 20, nameTop + nameHeight + 9, widths[i] + 40, QFontMetricsF(restFont).height()),
             m_demo.remaining(shown[i]), restFont, VaneStyle::secondary(pal), Qt::AlignCenter);
        x += widths[i] + kColumnGap;
    }

    // The banner drops in from above the stage.
    const qreal b = m_demo.bannerShown(t);
    // A banner this close to hidden, or swung below zero, is skipped before any text is measured.
    if (b <= 0.001) return;
    const QFont bannerFont = OnboardingKit::font(11.5, QFont::Medium);
    const QString message = m_demo.bannerText();
    const qreal textHeight = QFontMetricsF(bannerFont).height();
    // Across it is padding 14, symbol 13, gap 8, text and padding 14. The parts besides the text
    // add up to 49, which is what the text box below subtracts.
    const QSizeF size(14 + 13 + 8 + advance(bannerFont, message) + 14, 8 + textHeight + 8);
    // The top edge travels from -60, above the scene, to 12: half way, at b = 0.5, it is at -24.
    const QRectF r(QPointF((width() - size.width()) / 2, DemoMotion::mix(-60, 12, b)), size);
    painter.save();
    painter.setOpacity(sceneUnit(b));
    onGlass(painter, r, 17, 0, pal, look, [&] {
        SymbolIcons::paint(painter, QRectF(r.left() + 14, r.top(), 13, r.height()), QStringLiteral("checkmark.circle.fill"),
                           VaneStyle::green(), 13);
        sceneText(painter, QRectF(r.left() + 14 + 13 + 8, r.top(), size.width() - 49, r.height()), message, bannerFont,
             VaneStyle::primary(pal, 1));
    });
    painter.restore();
}

// ---- keep awake --------------------------------------------------------------------------------

AwakeScene::AwakeScene(Clock* clock, QWidget* parent) : DemoScene(AwakeDemo::intervalMs, clock, parent) {}

OnboardingStage* AwakeScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(250, false, new AwakeScene(clock), parent);
}

void AwakeScene::appear() {
    m_demo.appear(now());
    update();
}

void AwakeScene::tick() {
    m_demo.tick(now());
    follow(*this, m_demo.restsAt());
}

// One value l drives the whole picture: 1 is the awake look, 0 the asleep look, and anything
// between is a crossfade. Both states are always laid out, so switching changes colours and
// opacities but moves nothing.
void AwakeScene::paintScene(QPainter& painter) {
    const qreal l = m_demo.look(now());
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    const QColor primary = VaneStyle::primary(pal, 1), secondary = VaneStyle::secondary(pal);
    const QFont rowFont = OnboardingKit::font(11.5, QFont::Medium), statusFont = OnboardingKit::font(15, QFont::DemiBold);
    const qreal rowHeight = 6 + QFontMetricsF(rowFont).height() + 6;

    // The reason rows are drawn in the awake state's texts; only their look follows the switch.
    const QList<AwakeDemo::Reason> reasons = m_demo.reasons();
    qreal columnWidth = 0;
    // Padding 11, symbol 16, gap 8, text, gap 8, dot 6, padding 11: 60 plus the text. The row
    // width further down repeats this sum, and the two must be changed together.
    for (const auto& r : reasons) columnWidth = std::max(columnWidth, 11 + 16 + 8 + advance(rowFont, r.text) + 8 + 6 + 11);
    const QString awakeText = locDirect(QString::fromUtf8("Komputer nie zaśnie"), QStringLiteral("Computer stays awake"));
    const QString asleepText = locDirect(QStringLiteral("Komputer usypia normalnie"), QStringLiteral("Computer sleeps normally"));
    // Both status texts count, whichever is shown, so the centred layout does not jump when the
    // state switches.
    columnWidth = std::max({columnWidth, advance(statusFont, awakeText), advance(statusFont, asleepText)});
    const qreal laptop = 110;
    const qreal total = laptop + 40 + columnWidth;
    const qreal left = (width() - total) / 2;
    const QPointF laptopCentre(left + laptop / 2, height() / 2.0);

    SymbolIcons::paint(painter, QRectF(laptopCentre.x() - 55, laptopCentre.y() - 44, 110, 88),
                       QStringLiteral("laptopcomputer"), primary, 88);
    // The badge is 24 across, and its centre lies 9 above the laptop's centre.
    const QRectF badge(laptopCentre.x() - 12, laptopCentre.y() - 9 - 12, 24, 24);
    painter.save();
    // The opacities complement each other: at l = 0.3 the cup has 0.3 and the moon 0.7.
    // setOpacity() replaces the previous value, so the second call does not multiply with the
    // first.
    painter.setOpacity(sceneUnit(l));
    SymbolIcons::paint(painter, badge, QStringLiteral("cup.and.saucer.fill"), primary, 20);
    painter.setOpacity(sceneUnit(1 - l));
    SymbolIcons::paint(painter, badge, QStringLiteral("moon.zzz.fill"), secondary, 20);
    painter.restore();

    const qreal statusHeight = 4 + QFontMetricsF(statusFont).height();
    // The sum counts exactly three rows with a gap of 8 after each, then the status line. Another
    // number of reasons would need a change here to stay centred.
    qreal y = (height() - (3 * rowHeight + 3 * 8 + statusHeight)) / 2;
    const qreal x = left + laptop + 40;
    for (int i = 0; i < reasons.size(); ++i) {
        // The first two rows follow the awake look; the power adapter row stays off.
        const qreal on = i < 2 ? l : 0;
        const QColor ink = blend(secondary, primary, on);
        const qreal w = 11 + 16 + 8 + advance(rowFont, reasons[i].text) + 8 + 6 + 11;
        const QRectF r(x, y, w, rowHeight);
        onGlass(painter, r, 14, on, pal, look, [&] {
            SymbolIcons::paint(painter, QRectF(r.left() + 11, r.top(), 16, r.height()), reasons[i].symbol, ink, 11);
            sceneText(painter, QRectF(r.left() + 11 + 16 + 8, r.top(), w, r.height()), reasons[i].text, rowFont, ink);
            // The text before has left its pen on the painter, which would otherwise outline the
            // dot.
            painter.setPen(Qt::NoPen);
            painter.setBrush(blend(VaneStyle::primary(pal, 0.2), VaneStyle::green(), on));
            painter.drawEllipse(QRectF(r.right() - 11 - 6, r.center().y() - 3, 6, 6));
        });
        y += rowHeight + 8;
    }
    // y already includes the gap after the last row. The extra 4 is part of statusHeight and is
    // taken off again for the text's own height.
    const QRectF status(x, y + 4, columnWidth, statusHeight - 4);
    painter.save();
    painter.setOpacity(sceneUnit(l));
    sceneText(painter, status, awakeText, statusFont, primary);
    painter.setOpacity(sceneUnit(1 - l));
    sceneText(painter, status, asleepText, statusFont, secondary);
    painter.restore();
}

// ---- developer ---------------------------------------------------------------------------------

DeveloperScene::DeveloperScene(Clock* clock, QWidget* parent)
    : DemoScene(DeveloperDemo::intervalMs, clock, parent) {}

OnboardingStage* DeveloperScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(250, false, new DeveloperScene(clock), parent);
}

void DeveloperScene::appear() {
    m_demo.appear(now());
    follow(*this, m_demo.restsAt());
}

void DeveloperScene::tick() {
    m_demo.tick(now());
    // Does not use follow(), which would repaint the whole scene. Once the gauges rest,
    // animatedArea() limits the update to the strip with the pulsing dots.
    if (m_demo.restsAt() > now()) loop().animateUntil(m_demo.restsAt());
    update(animatedArea());
}

namespace {
// Shared by the drawing and by serversColumn(), so the strip that is repainted always matches
// where the dots are drawn. A gauge box is a ring of 60 with 8 around it, 76 in all.
constexpr qreal kServerColumn = 255, kServerRow = 40, kServerGap = 6, kGaugeBox = 60 + 16, kGaugeGap = 12;
}

// Centres servers and gauges together: 255 + 26 + 3 * 76 + 2 * 12 = 533 across, while the rows are
// 3 * 40 + 2 * 6 = 132 high. The local height hides the widget's method, hence this->height().
QRectF DeveloperScene::serversColumn() const {
    const qreal total = kServerColumn + 26 + 3 * kGaugeBox + 2 * kGaugeGap;
    const qreal height = 3 * kServerRow + 2 * kServerGap;
    return {(width() - total) / 2, (this->height() - height) / 2, kServerColumn, height};
}

QRegion DeveloperScene::animatedArea() const {
    // Once the gauges have grown only the status dots pulse.
    if (m_demo.gauge(0, now()) != DeveloperDemo::gauges().first().value) return rect();
    const QRectF column = serversColumn();
    // The dots run from 12 to 19 inside the column, and the strip from 10 to 21, so 2 are left on
    // each side for smoothed edges. toAlignedRect() rounds outwards and cannot cut that margin.
    return QRectF(column.left() + 10, column.top(), 11, column.height()).toAlignedRect();
}

void DeveloperScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    constexpr qreal column = kServerColumn, rowHeight = kServerRow, rowGap = kServerGap, gaugeBox = kGaugeBox,
                    gaugeGap = kGaugeGap;
    const qreal left = serversColumn().left();

    const QFont address = mono(11.5, QFont::Medium), command = OnboardingKit::font(10.5);
    qreal y = serversColumn().top();
    for (const DeveloperDemo::Server& server : DeveloperDemo::servers()) {
        const QRectF r(left, y, column, rowHeight);
        onGlass(painter, r, 14, 0, pal, look, [&] {
            QColor dot = VaneStyle::green();
            // The alpha depends on the time alone, so the dots of all servers pulse together.
            dot.setAlphaF(sceneUnit(m_demo.dot(t)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QRectF(r.left() + 12, r.center().y() - 3.5, 7, 7));
            sceneText(painter, QRectF(r.left() + 12 + 7 + 9, r.top(), 140, r.height()), server.address, address,
                 VaneStyle::primary(pal, 1));
            // The right side is laid out from the edge inwards: in a row 255 wide the stop symbol
            // starts at 230, and the command ends 9 before it.
            const qreal stopLeft = r.right() - 12 - 13;
            SymbolIcons::paint(painter, QRectF(stopLeft, r.top(), 13, r.height()), QStringLiteral("stop.circle"),
                               VaneStyle::secondary(pal), 12);
            sceneText(painter, QRectF(stopLeft - 9 - 80, r.top(), 80, r.height()), server.command, command,
                 VaneStyle::secondary(pal), Qt::AlignRight | Qt::AlignVCenter);
        });
        y += rowHeight + rowGap;
    }

    const QList<DeveloperDemo::Gauge> gauges = DeveloperDemo::gauges();
    const QFont labelFont = OnboardingKit::font(8, QFont::DemiBold);
    qreal x = left + column + 26;
    // The gauges are centred on the scene's height by themselves, which puts them level with the
    // middle of the server rows.
    const qreal gy = (height() - gaugeBox) / 2;
    for (int i = 0; i < gauges.size(); ++i) {
        const QRectF box(x, gy, gaugeBox, gaugeBox);
        onGlass(painter, box, gaugeBox / 2, 0, pal, look, [&] {
            const QRectF ring = box.adjusted(8, 8, -8, -8);
            // The faint full circle is the track. It has to come first, so that the value's arc of
            // the same width covers it.
            arc(painter, ring, 1, VaneStyle::primary(pal, 0.12), 5);
            arc(painter, ring, m_demo.gauge(i, t), QColor::fromRgbF(0.06, 0.95, 0.51), 5);
            const qreal labelHeight = QFontMetricsF(labelFont).height();
            // Symbol, gap and label are centred as one block, so the symbol sits above the middle
            // of the ring.
            const qreal block = 14 + 3 + labelHeight;
            const qreal top = box.center().y() - block / 2;
            SymbolIcons::paint(painter, QRectF(box.center().x() - 8, top, 16, 14), gauges[i].symbol,
                               VaneStyle::primary(pal, 1), 14);
            sceneText(painter, QRectF(box.left(), top + 14 + 3, box.width(), labelHeight), gauges[i].label, labelFont,
                 VaneStyle::primary(pal, 1), Qt::AlignCenter);
        });
        x += gaugeBox + gaugeGap;
    }
}

// ---- cleanup -----------------------------------------------------------------------------------

CleanupScene::CleanupScene(Clock* clock, QWidget* parent) : DemoScene(CleanupDemo::intervalMs, clock, parent) {}

OnboardingStage* CleanupScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(250, false, new CleanupScene(clock), parent);
}

void CleanupScene::appear() {
    m_demo.appear(now());
    update();
}

void CleanupScene::tick() {
    m_demo.tick(now());
    follow(*this, m_demo.restsAt());
}

void CleanupScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    // The trash takes 120, the gap 46 and the rows a fixed 230. Rows are as wide as their own
    // names, so the names do not influence the centring.
    const qreal total = 120 + 46 + 230;
    const qreal left = (width() - total) / 2;
    const QPointF trashCentre(left + 60, height() / 2.0);

    const QRectF trash(trashCentre.x() - 55, trashCentre.y() - 55, 110, 110);
    // Painted before the app tile, so that the tile stays visible in front of the trash while it
    // moves.
    onGlass(painter, trash, 55, 0, pal, look, [&] {
        SymbolIcons::paint(painter, trash.adjusted(30, 30, -30, -30), QStringLiteral("trash"), VaneStyle::primary(pal, 1),
                           46);
    });
    // y grows downwards, so a positive lift puts the tile above the trash and a lift of 0 puts it
    // on the centre.
    const QPointF tileCentre = trashCentre - QPointF(0, m_demo.tileLift(t));
    const qreal scale = m_demo.tileScale(t);
    painter.save();
    painter.setOpacity(sceneUnit(m_demo.tileOpacity(t)));
    // With the origin on the tile's centre, the tile is drawn from -20 to 20 and shrinks or grows
    // around its middle.
    painter.translate(tileCentre);
    painter.scale(scale, scale);
    paintIconTile(painter, QRectF(-20, -20, 40, 40), QStringLiteral("app"), 1, pal, look);
    painter.restore();

    const QFont nameFont = OnboardingKit::font(11.5, QFont::Medium);
    const qreal rowHeight = 7 + QFontMetricsF(nameFont).height() + 7;
    const QStringList names = CleanupDemo::leftovers();
    // Unlike the keep awake rows, this follows the number of names: n rows have n - 1 gaps of 7
    // between them.
    qreal y = (height() - (names.size() * rowHeight + (names.size() - 1) * 7)) / 2;
    const qreal x = left + 120 + 46;
    for (int i = 0; i < names.size(); ++i) {
        const qreal w = 11 + 14 + 8 + 14 + 8 + advance(nameFont, names[i]) + 11;
        // The shift is subtracted, so a row with a positive shift stands left of its final place.
        // Each row has its own shift and opacity, asked by index.
        const QRectF r(x - m_demo.rowShift(i, t), y, w, rowHeight);
        painter.save();
        painter.setOpacity(m_demo.rowOpacity(i, t));
        onGlass(painter, r, 15, 0, pal, look, [&] {
            SymbolIcons::paint(painter, QRectF(r.left() + 11, r.top(), 14, r.height()),
                               QStringLiteral("checkmark.circle.fill"), VaneStyle::accent(pal), 13);
            SymbolIcons::paint(painter, QRectF(r.left() + 11 + 14 + 8, r.top(), 14, r.height()), QStringLiteral("folder"),
                               VaneStyle::secondary(pal), 13);
            sceneText(painter, QRectF(r.left() + 11 + 14 + 8 + 14 + 8, r.top(), w, r.height()), names[i], nameFont,
                 VaneStyle::primary(pal, 1));
        });
        painter.restore();
        y += rowHeight + 7;
    }
}

// ---- ready -------------------------------------------------------------------------------------

ReadyScene::ReadyScene(Clock* clock, QWidget* parent) : DemoScene(0, clock, parent) {}

OnboardingStage* ReadyScene::staged(Clock* clock, QWidget* parent) {
    return new OnboardingStage(200, false, new ReadyScene(clock), parent);
}

void ReadyScene::appear() {
    // The demo itself decides between spring and jump. After a jump, the update in follow() still
    // draws the finished mark.
    m_demo.appear(now(), reduceMotion());
    follow(*this, m_demo.restsAt());
}

void ReadyScene::paintScene(QPainter& painter) {
    const qint64 t = now();
    const QPalette& pal = palette();
    const Appearance look = appearanceOf(this);
    // Converted to QRectF first, because the centre of an integer QRect is rounded: for a width of
    // 100 it gives 49 instead of 50.
    const QPointF centre = QRectF(rect()).center();

    // Grows from 0.7 to 1 and may briefly pass 1 with the spring. The disc is drawn around the
    // origin so that it scales from its centre.
    const qreal scale = m_demo.discScale(t);
    painter.save();
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF disc(-64, -64, 128, 128);
    Glass::paintBehind(painter, disc, 64, pal, look);
    Glass::paintOver(painter, disc, 64, 0, pal, look);
    // Ends the scaling here, so the ring and the checkmark keep their size and stroke width while
    // the disc still grows.
    painter.restore();

    // The clamped progress drives both the ring and the checkmark, so they start and finish
    // together and do not react to an overshoot.
    const qreal trim = m_demo.trim(t);
    arc(painter, QRectF(centre.x() - 48, centre.y() - 48, 96, 96), trim, VaneStyle::primary(pal, 0.85), 3);

    // In this box of 40 by 30 the path runs from (-20, 0) through (-4.8, 15) to (20, -15),
    // measured from the centre. It is then cut to the drawn share of its length.
    const QList<QPointF> tick = DemoMotion::trimmed(ReadyDemo::checkmark(QRectF(centre.x() - 20, centre.y() - 15, 40, 30)), trim);
    // A line needs two points, and with round caps an unstarted path could show up as a dot.
    if (trim > 0 && tick.size() >= 2) {
        QPen pen(VaneStyle::primary(pal, 1), 5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(tick.constData(), int(tick.size()));
    }
}
