/*
 * Turns each menu snapshot into a set of placed pieces and paints them as a small copy of the
 * panel. setInput() stores the snapshot and gives the motion object its new target; sync() then
 * samples the motion at the loop's time into m_drawn, the widget's height and the ring widgets.
 * paintEvent() reads only m_drawn, so sync() has to run before update() or the old picture is
 * painted again. Every drawn piece carries the snapshot it belongs to, and the painters take their
 * content from that, not from m_input. The agent rings are real child widgets, so their place and
 * opacity are worked out apart from the painter's.
 */
#include "onboarding/views/OnboardingMenuPreview.h"

#include "agents/views/AgentQuotaRing.h"
#include "core/Localization.h"
#include "core/DemoLoop.h"
#include "onboarding/views/OnboardingKit.h"
#include "ui/FadedText.h"
#include "ui/SymbolIcons.h"
#include "ui/SystemMenuSurface.h"
#include "ui/VaneStyle.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>


namespace {

// Shared by the card's fill and by the clip of its parts; if the two differed, parts would spill
// over the corners or be cut short of them.
constexpr qreal kMenuPreviewRadius = 22;

// Green leaves the switch and uses the return below it, so a value outside the enum also yields a
// colour.
QColor toneColor(MenuPreview::Tone tone) {
    switch (tone) {
    case MenuPreview::Tone::red: return VaneStyle::red();
    case MenuPreview::Tone::yellow: return VaneStyle::yellow();
    case MenuPreview::Tone::green: break;
    }
    return QColor::fromRgbF(0.06f, 0.95f, 0.51f);
}

void previewDivider(QPainter& painter, qreal left, qreal right, qreal y, const QPalette& pal) {
    painter.fillRect(QRectF(left, y, right - left, 1), VaneStyle::primary(pal, 0.1));
}

// The switch of a feature row: on shows the tint.
void previewToggle(QPainter& painter, const QRectF& rect, bool on, const QPalette& pal) {
    // The track hangs on the right edge of the rectangle, whose height only centres it. The 14
    // wide knob keeps 2 from the track all round: 2 + 14 + 2 is the height of 18, and in a track
    // from 200 to 230 the knob starts at 202 when off and at 214 when on.
    const QRectF track(rect.right() - 30, rect.center().y() - 9, 30, 18);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? VaneStyle::accent(pal) : VaneStyle::primary(pal, 0.16));
    painter.drawRoundedRect(track, 9, 9);
    painter.setBrush(Qt::white);
    const qreal knob = 14;
    const qreal x = on ? track.right() - 2 - knob : track.left() + 2;
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    painter.restore();
}

}  // namespace

// m_input starts as an empty snapshot, not a null pointer, because input(), cards() and sync()
// dereference it even before the first setInput().
OnboardingMenuPreview::OnboardingMenuPreview(QWidget* parent, Clock* clock)
    : QWidget(parent),
      m_input(std::make_shared<const MenuPreviewInput>()),
      m_loop(new DemoLoop(0, {}, clock ? *clock : *Clock::system(), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(locDirect("Podgląd menu na żywo", "Live menu preview"));
    m_motion.jump(m_input);
    connect(m_loop, &DemoLoop::frame, this, [this] {
        sync();
        update();
    });
    // Passing this widget as the context ends the connection when it is destroyed, which matters
    // because the notifier is shared and outlives it.
    connect(&VaneStyle::notifier(), &VaneStyleSignals::accessibilityChanged, this, [this] {
        if (!VaneStyle::accessibility().reduceMotion || !moving()) return;
        // Reduced motion switched on mid-move: everything stands where it belongs at once.
        m_motion.jump(m_input);
        sync();
        update();
    });
    // Gives the widget its size at once, so a layout has a height to work with before any input
    // arrives.
    sync();
}

// The old snapshot is held until the end of the call, since it is compared with the new one. Each
// snapshot is const and shared, so pieces still on their way out can go on drawing from the one
// they had.
void OnboardingMenuPreview::setInput(const MenuPreviewInput& input) {
    const MenuPreviewMotion::Input previous = m_input;
    m_input = std::make_shared<const MenuPreviewInput>(input);
    const bool first = !m_hasInput;
    m_hasInput = true;
    // With nothing shown yet there is no place to move from, so the first input, or one set while
    // hidden, lands directly at its final layout.
    if (first || !isVisible()) {
        m_motion.jump(m_input);
    } else {
        // Only the sections, the agents and the servers move the preview; any other change, or
        // any change under reduced motion, shows at once.
        const bool spring = !VaneStyle::accessibility().reduceMotion && MenuPreview::animates(*previous, input);
        // Read once, so that the start of the move and the test for whether it lasts use the same
        // instant.
        const qint64 now = m_loop->now();
        m_motion.moveTo(m_input, now, spring ? MenuPreview::spring() : DemoCurve::none());
        if (m_motion.restsAt() > now) m_loop->animateUntil(m_motion.restsAt());
    }
    // A change that shows at once asks for no frames, so this call is what brings it to the
    // screen.
    sync();
    update();
}

// The end instant itself counts as at rest, matching the test in sync().
bool OnboardingMenuPreview::moving() const { return m_loop->now() < m_motion.restsAt(); }

// Laid out from the current input and not taken from m_drawn, so during a spring this already
// gives the destination.
QList<OnboardingMenuPreview::Card> OnboardingMenuPreview::cards() const {
    QList<Card> out;
    for (const MenuPreviewPiece& p : MenuPreview::layout(*m_input))
        if (p.kind == MenuPreviewPiece::Kind::card) out.append({p.key, p.rect});
    return out;
}

void OnboardingMenuPreview::sync() {
    // One instant serves the pieces and the height, which keeps them in step within a frame.
    // Pruning waits until the move has ended and comes before sampling, so m_drawn reflects it.
    const qint64 now = m_loop->now();
    if (now >= m_motion.restsAt()) m_motion.prune(now);
    m_drawn = m_motion.at(now);
    // The host's stage follows the same spring as the cards.
    setFixedSize(kWidth, int(std::ceil(m_motion.heightAt(now))));
    // Points into m_drawn, so it is good only until that list is next assigned. It stays null when
    // no agents card is drawn, and placeRings() then deletes the rings.
    const MenuPreviewMotion::Drawn* agents = nullptr;
    for (const MenuPreviewMotion::Drawn& d : m_drawn)
        if (d.piece.kind == MenuPreviewPiece::Kind::card && d.piece.key == QLatin1String("agents")) agents = &d;
    placeRings(agents);
}

// The card is painted but its rings are widgets, so the card's position, scale and opacity have to
// be applied to them again here, on every sync.
void OnboardingMenuPreview::placeRings(const MenuPreviewMotion::Drawn* agents) {
    if (!agents) {
        qDeleteAll(m_rings);
        m_rings.clear();
        m_ringKinds.clear();
        return;
    }
    // The rings are the agents card's only live children: made anew when its kinds change, and
    // kept from the input a leaving card was drawn with.
    const MenuPreview::AgentStrip strip = MenuPreview::agentStrip(agents->input->agentKinds);
    if (m_rings.isEmpty() || strip.visible != m_ringKinds) {
        // The list must be cleared along with the deletion, or it would keep pointers to dead
        // widgets. A child made after its parent is on screen stays hidden until show() is called.
        qDeleteAll(m_rings);
        m_rings.clear();
        m_ringKinds = strip.visible;
        for (int i = 0; i < strip.visible.size(); ++i) {
            auto* ring = new AgentQuotaRing(strip.visible[i], MenuPreview::sampleLimits(strip.visible[i]), i == 0, 28, this);
            ring->setAttribute(Qt::WA_TransparentForMouseEvents);
            ring->setSample(true);  // the preview has no usage of its own to show
            ring->show();
            m_rings.append(ring);
        }
    }
    const QRectF card = agents->piece.rect;
    // Scaled about the card's top centre, with the card.
    const QPointF anchor(card.center().x(), card.top());
    // With the card at 0, the centres fall at 28, 64 and 100, a step of 28 plus a gap of 8. Scale
    // moves only the centre: for a card 240 wide at half scale, 28 becomes 120 + (28 - 120) * 0.5
    // = 74, while the ring stays 28 across.
    for (int i = 0; i < m_rings.size(); ++i) {
        const QPointF centre(card.left() + 14 + i * (28 + 8) + 14, card.center().y());
        const QPointF at = anchor + (centre - anchor) * agents->scale;
        m_rings[i]->setGeometry(QRect(qRound(at.x() - 14), qRound(at.y() - 14), 28, 28));
        // The painter's opacity does not reach child widgets, so a fading card needs an effect on
        // each ring. The effect is made once and reused from frame to frame; the ring owns it and
        // deletes it when it is replaced by null.
        if (agents->opacity < 1) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_rings[i]->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_rings[i]);
                m_rings[i]->setGraphicsEffect(effect);
            }
            effect->setOpacity(agents->opacity);
        } else if (m_rings[i]->graphicsEffect()) {
            // At rest no off-screen pass is left.
            m_rings[i]->setGraphicsEffect(nullptr);
        }
    }
}

// Parts are left out here because paintCard() draws them within their card. Cards are painted in
// list order, so a later one covers an earlier one where they overlap.
void OnboardingMenuPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MenuPreviewMotion::Drawn& d : m_drawn)
        if (d.piece.kind == MenuPreviewPiece::Kind::card) paintCard(painter, d);
}

void OnboardingMenuPreview::paintCard(QPainter& painter, const MenuPreviewMotion::Drawn& card) {
    // Returns before save(), so the save and restore calls stay paired.
    if (card.opacity <= 0 || card.piece.rect.height() <= 0) return;
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    const QRectF rect = card.piece.rect;
    painter.save();
    painter.setOpacity(card.opacity);
    // Moves the top centre to the origin, scales, and moves it back, so that point stays fixed and
    // the card shrinks towards its upper edge. placeRings() uses the same anchor; changing one
    // alone would pull the rings off the card.
    if (card.scale != 1) {
        painter.translate(rect.center().x(), rect.top());
        painter.scale(card.scale, card.scale);
        painter.translate(-rect.center().x(), -rect.top());
    }
    // The panel's card surface (matte here: there is no system glass to follow the flag).
    OnboardingKit::fillRounded(painter, rect, kMenuPreviewRadius, SystemMenuSurface::fillColor(palette(), a11y.reduceTransparency, translucent),
                               SystemMenuSurface::strokeColor(palette(), a11y.increasedContrast), 0.5);
    // The inset of 0.25 is half the 0.5 edge line, so the parts are clipped along the middle of
    // that line.
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), kMenuPreviewRadius, kMenuPreviewRadius);
    // Three cards have painters of their own; any other key is treated as a card made of parts.
    const QString& name = card.piece.key;
    if (name == QLatin1String("localhost")) {
        paintLocalhost(painter, rect, *card.input);
    } else if (name == QLatin1String("agents")) {
        paintAgents(painter, rect, *card.input);
    } else if (name == QLatin1String("footer")) {
        paintFooter(painter, rect);
    } else {
        // A card of parts: each part at its own place, inside the card as it stands.
        painter.setClipPath(shape, Qt::IntersectClip);
        for (const MenuPreviewMotion::Drawn& part : m_drawn) {
            if (part.piece.kind == MenuPreviewPiece::Kind::card || part.piece.card != name) continue;
            // setOpacity() replaces the value instead of multiplying it, so the card's own fade
            // has to be included: a part at 0.5 in a card at 0.5 is drawn at 0.25.
            painter.setOpacity(card.opacity * part.opacity);
            paintPart(painter, part);
        }
    }
    painter.restore();
}

// The piece says where to draw and the part's snapshot says what. Rows and servers are looked up
// by index in lists rebuilt from that snapshot, and an index past the end draws nothing.
void OnboardingMenuPreview::paintPart(QPainter& painter, const MenuPreviewMotion::Drawn& part) {
    const MenuPreviewInput& input = *part.input;
    const QRectF& rect = part.piece.rect;
    switch (part.piece.kind) {
    case MenuPreviewPiece::Kind::card: break;
    case MenuPreviewPiece::Kind::gauges: paintGauges(painter, rect, input); break;
    case MenuPreviewPiece::Kind::row: {
        const QList<MenuPreview::Row> rows = MenuPreview::rows(input);
        if (part.piece.index < rows.size()) paintRow(painter, rect, rows[part.piece.index]);
        break;
    }
    case MenuPreviewPiece::Kind::dimming: paintDimming(painter, rect); break;
    case MenuPreviewPiece::Kind::server: {
        const QList<SSHServer> shown = MenuPreview::visibleServers(input.sshServers);
        // The last visible server gets no divider: of three, those at index 0 and 1 have one.
        if (part.piece.index < shown.size())
            paintServer(painter, rect, shown[part.piece.index], part.piece.index + 1 < shown.size());
        break;
    }
    }
}

void OnboardingMenuPreview::paintGauges(QPainter& painter, const QRectF& rect, const MenuPreviewInput& input) {
    const QPalette& pal = palette();
    const QList<MenuPreview::Gauge> gauges = MenuPreview::gauges(input);
    // Three equal columns remain after margins of 14 and two gaps of 10. A width of 240 gives
    // slots of 64, with centres 46, 120 and 194 from the left.
    const qreal slot = (rect.width() - 28 - 20) / 3;
    for (int i = 0; i < gauges.size(); ++i) {
        const QPointF c(rect.left() + 14 + slot * i + 10 * i + slot / 2, rect.top() + 48);
        const QRectF ring(c.x() - 30, c.y() - 30, 60, 60);
        painter.setPen(QPen(VaneStyle::primary(pal, 0.16), 5));
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so an inset of half the pen width, 2.5, keeps it
        // within the 60 square. The value arc uses the same inset to lie exactly on this track.
        painter.drawEllipse(ring.adjusted(2.5, 2.5, -2.5, -2.5));
        // A gauge without a value keeps its bare track, symbol and title.
        if (const std::optional<int> value = gauges[i].value) {
            QPen arc(toneColor(MenuPreview::gaugeTone(*value)), 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            painter.setPen(arc);
            // From the top, clockwise.
            const int span = qRound(-MenuPreview::gaugeTrim(*value) * 360 * 16);
            // Qt counts arcs in sixteenths of a degree, anticlockwise when positive, so 90 * 16 is
            // the top and a trim of 0.25 gives a span of -1440, a quarter turn clockwise. A zero
            // span is skipped because the round caps could still leave a dot.
            if (span != 0) painter.drawArc(ring.adjusted(2.5, 2.5, -2.5, -2.5), 90 * 16, span);
        }
        SymbolIcons::paint(painter, QRectF(c.x() - 9, c.y() - 17, 18, 17), gauges[i].symbol,
                           VaneStyle::primary(pal, 1), 17);
        painter.setFont(OnboardingKit::font(10, QFont::DemiBold));
        painter.setPen(VaneStyle::primary(pal, 1));
        FadedText::draw(painter, QRectF(c.x() - 30, c.y() + 4, 60, 13), Qt::AlignCenter, gauges[i].title);
    }
    previewDivider(painter, rect.left(), rect.right(), rect.top() + 96, pal);
}

void OnboardingMenuPreview::paintRow(QPainter& painter, const QRectF& r, const MenuPreview::Row& row) {
    const QPalette& pal = palette();
    // The font is set before the title is measured, since the metrics come from the painter. The
    // 52 kept free on the right holds the 30 wide switch and a gap of 22, and the same figure must
    // be used for eliding and drawing.
    painter.setFont(OnboardingKit::font(13));
    painter.setPen(VaneStyle::primary(pal, 1));
    const QString title = QFontMetricsF(painter.font()).elidedText(row.title, Qt::ElideRight, r.width() - 52);
    FadedText::draw(painter, r.adjusted(0, 0, -52, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    previewToggle(painter, r, row.on, pal);
}

void OnboardingMenuPreview::paintDimming(QPainter& painter, const QRectF& rect) {
    const QPalette& pal = palette();
    previewDivider(painter, rect.left(), rect.right(), rect.top(), pal);
    // Starts one pixel down because the divider takes the first row.
    const QRectF block(rect.left() + 16, rect.top() + 1, rect.width() - 32, 80);
    painter.setFont(OnboardingKit::font(13, QFont::Medium));
    painter.setPen(VaneStyle::primary(pal, 1));
    FadedText::draw(painter, QRectF(block.left(), block.top() + 16, block.width(), 18), Qt::AlignCenter,
                     locDirect("Przyciemnienie ekranu", "Screen Dimming"));
    // The centre line shared by both symbols and the slider track.
    const qreal row = block.top() + 52;
    SymbolIcons::paint(painter, QRectF(block.left(), row - 8, 16, 16), QStringLiteral("moon"),
                       VaneStyle::primary(pal, 1), 15);
    SymbolIcons::paint(painter, QRectF(block.right() - 18, row - 9, 18, 18), QStringLiteral("sun.max"),
                       VaneStyle::primary(pal, 1), 17);
    // Leaves 16 for the moon and 18 for the sun, each with a gap of 12: a block 208 wide gives a
    // track of 150. The filled portion is a fixed sample length, capped at the track's width.
    const QRectF track(block.left() + 28, row - 2, block.width() - 28 - 30, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VaneStyle::primary(pal, 0.16));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(VaneStyle::accent(pal));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), std::min<qreal>(74, track.width()), 4), 2, 2);
}

void OnboardingMenuPreview::paintLocalhost(QPainter& painter, const QRectF& card, const MenuPreviewInput& input) {
    const QPalette& pal = palette();
    const qreal cy = card.center().y();
    qreal x = card.left() + 16;
    SymbolIcons::paint(painter, QRectF(x, cy - 6, 12, 12), QStringLiteral("terminal"), VaneStyle::secondary(pal), 12);
    x += 12 + 8;
    painter.setFont(OnboardingKit::font(12, QFont::Medium));
    painter.setPen(VaneStyle::primary(pal, 1));
    FadedText::draw(painter, QRectF(x, card.top(), 120, card.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Localhost"));
    // Works inwards from the right edge: after the chevron and its gap, the badge ends 33 from the
    // card's edge.
    qreal right = card.right() - 16;
    SymbolIcons::paint(painter, QRectF(right - 9, cy - 5, 9, 10), QStringLiteral("chevron.right"),
                       VaneStyle::primary(pal, 0.3), 9);
    right -= 9 + 8;
    // No badge is drawn for a count of zero. The badge is as wide as its digits plus 12, so a
    // longer number grows to the left and the chevron stays put.
    if (input.activeServerCount >= 1) {
        const QString count = QString::number(input.activeServerCount);
        QFont f = OnboardingKit::font(10, QFont::DemiBold);
        f.setStyleHint(QFont::Monospace);
        const qreal w = QFontMetricsF(f).horizontalAdvance(count) + 12;
        const QRectF badge(right - w, cy - 8, w, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VaneStyle::primary(pal, 0.06));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setFont(f);
        painter.setPen(VaneStyle::primary(pal, 1));
        FadedText::draw(painter, badge, Qt::AlignCenter, count);
    }
}

void OnboardingMenuPreview::paintAgents(QPainter& painter, const QRectF& card, const MenuPreviewInput& input) {
    const QPalette& pal = palette();
    const MenuPreview::AgentStrip strip = MenuPreview::agentStrip(input.agentKinds);
    // Skips the space where the ring widgets sit, so the 14, 28 and 8 must agree with
    // placeRings(). Three rings put the text at 14 + 3 * 36 = 122 from the card's left.
    qreal x = card.left() + 14 + strip.visible.size() * (28 + 8);
    painter.setFont(OnboardingKit::font(11, QFont::Medium));
    painter.setPen(VaneStyle::secondary(pal));
    if (strip.more > 0) {
        const QString more = QStringLiteral("+%1").arg(strip.more);
        FadedText::draw(painter, QRectF(x, card.top(), 40, card.height()), Qt::AlignLeft | Qt::AlignVCenter, more);
    }
    const qreal right = card.right() - 14;
    SymbolIcons::paint(painter, QRectF(right - 9, card.center().y() - 5, 9, 10), QStringLiteral("chevron.right"),
                       VaneStyle::primary(pal, 0.3), 9);
    if (!strip.workingText.isEmpty()) {
        painter.setFont(OnboardingKit::font(11));
        // Fills what is left between the rings and the chevron: on a card 240 wide with three
        // rings, 226 - 9 - 8 - 122 = 87.
        const QRectF text(x, card.top(), right - 9 - 8 - x, card.height());
        FadedText::draw(painter, text, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(strip.workingText, Qt::ElideRight, text.width()));
    }
}

void OnboardingMenuPreview::paintServer(QPainter& painter, const QRectF& rect, const SSHServer& server, bool divided) {
    const QPalette& pal = palette();
    const qreal cy = rect.top() + 15;
    painter.setPen(Qt::NoPen);
    QColor dot = VaneStyle::secondary(pal);
    // setAlphaF() overwrites the alpha, so the colour's own value is multiplied in: 0.6 becomes
    // 0.24.
    dot.setAlphaF(dot.alphaF() * 0.4);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(rect.left() + 16, cy - 3, 6, 6));
    painter.setFont(OnboardingKit::font(12, QFont::Medium));
    painter.setPen(VaneStyle::primary(pal, 1));
    // Takes 30 off each side, for the margin, dot and gap on the left and the gap, symbol and
    // margin on the right. A row 240 wide leaves the name 180.
    const QRectF name(rect.left() + 16 + 6 + 8, rect.top(), rect.width() - 16 - 6 - 8 - 16 - 10 - 4, 30);
    FadedText::draw(painter, name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(server.name, Qt::ElideRight, name.width()));
    SymbolIcons::paint(painter, QRectF(rect.right() - 16 - 10, cy - 5, 10, 10), QStringLiteral("terminal"),
                       VaneStyle::accent(pal), 10);
    // Drawn just below the 30 high line of the server, so it takes one more pixel.
    if (divided) previewDivider(painter, rect.left() + 14, rect.right() - 14, rect.top() + 30, pal);
}

void OnboardingMenuPreview::paintFooter(QPainter& painter, const QRectF& card) {
    painter.setFont(OnboardingKit::font(13, QFont::Medium));
    painter.setPen(VaneStyle::primary(palette(), 1));
    // Both labels share this rectangle and are kept apart only by their opposite alignment;
    // neither is elided.
    const QRectF inner = card.adjusted(16, 0, -16, 0);
    FadedText::draw(painter, inner, Qt::AlignLeft | Qt::AlignVCenter, locDirect("Ustawienia", "Settings"));
    FadedText::draw(painter, inner, Qt::AlignRight | Qt::AlignVCenter, locDirect("Zakończ", "Quit"));
}
