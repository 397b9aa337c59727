/*
 * Draws a small imitation of the menu panel from one MenuPreviewInput, as a stack of rounded
 * cards. setInput() stores the input, resizes the widget and rebuilds the agent rings, then asks
 * for a repaint. cards() decides which cards exist and where, and both relayout() and paintEvent()
 * use it, so size and drawing agree. The rings are child widgets, while everything else is painted
 * by the paint methods. The height functions and the paint methods step through the same distances
 * separately, so a change to one needs the same change in the other.
 */
#include "onboarding/OnboardingMenuPreview.h"

#include "agents/AgentQuotaRing.h"
#include "core/Localization.h"
#include "onboarding/OnboardingKit.h"
#include "ui/SymbolIcons.h"
#include "ui/SystemMenuSurface.h"
#include "ui/VaneStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>


namespace {

constexpr qreal kSpacing = 8;
constexpr qreal kRadius = 22;
// Used both for the card's height and for painting the rows, which keeps the two in step.
constexpr qreal kRowHeight = 32;

// Adds up the distances paintMain() walks: gauges with their divider, 10 of padding above and
// below the rows, and the dimming block with its divider. Gauges and four rows without dimming
// give 97 + 20 + 128 = 245.
qreal mainHeight(const MenuPreviewInput& input) {
    qreal h = 0;
    if (MenuPreview::showsGauges(input)) h += 96 + 1;
    h += 20 + kRowHeight * MenuPreview::rows(input).size();
    if (input.configuration.screenDimming) h += 1 + 80;
    return h;
}

// Dividers stand only between entries, so three servers need 90 + 2 = 92. The max() keeps an empty
// list at 0 instead of -1.
qreal serversHeight(const MenuPreviewInput& input) {
    const int n = int(MenuPreview::visibleServers(input.sshServers).size());
    return n * 30 + std::max(0, n - 1) * 1;
}

QColor toneColor(MenuPreview::Tone tone) {
    switch (tone) {
    case MenuPreview::Tone::red: return VaneStyle::red();
    case MenuPreview::Tone::yellow: return VaneStyle::yellow();
    // Green leaves the switch for the colour below, which also serves as the fallback, so a colour
    // is returned on every path.
    case MenuPreview::Tone::green: break;
    }
    return QColor::fromRgbF(0.06f, 0.95f, 0.51f);
}

// Fills the unit just below y, so callers advance y by 1 afterwards.
void divider(QPainter& painter, qreal left, qreal right, qreal y, const QPalette& pal) {
    painter.fillRect(QRectF(left, y, right - left, 1), VaneStyle::primary(pal, 0.1));
}

// The switch of a feature row: on shows the tint.
void toggle(QPainter& painter, const QRectF& rect, bool on, const QPalette& pal) {
    // The track sits at the right end of the row, centred on its height. The knob of 14 with 2 on
    // either side fills the height of 18, and switching moves it by 12.
    const QRectF track(rect.right() - 30, rect.center().y() - 9, 30, 18);
    // Called in the middle of the row loop, so the caller's pen and brush are put back at the end.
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

OnboardingMenuPreview::OnboardingMenuPreview(QWidget* parent) : QWidget(parent) {
    // The preview is only looked at: clicks pass through to whatever lies beneath, and it takes no
    // keyboard focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(locDirect("Podgląd menu na żywo", "Live menu preview"));
    // Gives the widget a valid size even before the first setInput().
    relayout();
}

void OnboardingMenuPreview::setInput(const MenuPreviewInput& input) {
    m_input = input;
    // Size and rings are brought up to date before the repaint is requested; paintEvent() later
    // reads the stored m_input.
    relayout();
    update();
}

// Stacks the cards from the top with a gap of 8. The main card and the footer are present for any
// input, so the list is never empty. With a main card of 245, localhost and agents but no servers,
// the tops are 0, 253, 295 and 345, and the stack ends at 389.
QList<OnboardingMenuPreview::Card> OnboardingMenuPreview::cards() const {
    QList<Card> out;
    qreal y = 0;
    auto add = [&](const char* name, qreal height) {
        out.append({QString::fromLatin1(name), QRectF(0, y, kWidth, height)});
        y += height + kSpacing;
    };
    add("main", mainHeight(m_input));
    if (m_input.configuration.localhost) add("localhost", 34);
    if (!m_input.agentKinds.isEmpty()) add("agents", 42);
    if (MenuPreview::showsServerCard(m_input)) add("servers", serversHeight(m_input));
    add("footer", 44);
    return out;
}

void OnboardingMenuPreview::relayout() {
    const QList<Card> all = cards();
    // The footer comes last and so marks the bottom; last() relies on the list not being empty.
    // Rounding up keeps a fractional height from cutting off the footer's edge.
    setFixedSize(kWidth, int(std::ceil(all.last().rect.bottom())));
    // The rings are the agents card's only live children; made anew for each input.
    qDeleteAll(m_rings);
    // qDeleteAll() destroys the rings but leaves their pointers in the list, so it must be emptied
    // before new ones are added.
    m_rings.clear();
    for (const Card& card : all) {
        if (card.name != QLatin1String("agents")) continue;
        const MenuPreview::AgentStrip strip = MenuPreview::agentStrip(m_input.agentKinds);
        // The same start of 14 and step of 36 for each ring that paintAgents() uses to find the
        // free space after them.
        qreal x = card.rect.left() + 14;
        for (int i = 0; i < strip.visible.size(); ++i) {
            // Parented to this widget, which deletes any rings still alive when it is destroyed
            // itself.
            auto* ring = new AgentQuotaRing(strip.visible[i], MenuPreview::sampleLimits(strip.visible[i]), i == 0, 28, this);
            ring->setAttribute(Qt::WA_TransparentForMouseEvents);
            ring->setGeometry(QRect(qRound(x), qRound(card.rect.center().y() - 14), 28, 28));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            ring->show();
            m_rings.append(ring);
            x += 28 + 8;
        }
    }
}

void OnboardingMenuPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaneAccessibility& a11y = VaneStyle::accessibility();
    // Tells the fill colour whether the window itself has a translucent background; without a
    // window it counts as opaque.
    const bool translucent = window() && window()->testAttribute(Qt::WA_TranslucentBackground);
    for (const Card& card : cards()) {
        // The panel's card surface (matte here: there is no system glass to follow the flag).
        QPainterPath shape;
        // Inset by half the 0.5 border, so the stroke's outer edge falls on the card's rectangle
        // and is not clipped at the widget's edge.
        shape.addRoundedRect(card.rect.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);
        painter.fillPath(shape, SystemMenuSurface::fillColor(palette(), a11y.reduceTransparency, translucent));
        painter.setPen(QPen(SystemMenuSurface::strokeColor(palette(), a11y.increasedContrast), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // The names must match those given in cards(); any other name is painted as the footer.
        if (card.name == QLatin1String("main")) paintMain(painter, card.rect);
        else if (card.name == QLatin1String("localhost")) paintLocalhost(painter, card.rect);
        else if (card.name == QLatin1String("agents")) paintAgents(painter, card.rect);
        else if (card.name == QLatin1String("servers")) paintServers(painter, card.rect);
        else paintFooter(painter, card.rect);
    }
}

// Paints from top to bottom with y as the running edge. Each block moves y on by exactly what
// mainHeight() counted for it, or the contents would not fit the card.
void OnboardingMenuPreview::paintMain(QPainter& painter, const QRectF& card) {
    const QPalette& pal = palette();
    qreal y = card.top();
    if (MenuPreview::showsGauges(m_input)) {
        const QList<MenuPreview::Gauge> gauges = MenuPreview::gauges(m_input);
        // Three equal slots with gaps of 10 inside margins of 14. At a width of 260 a slot is
        // about 70.7, which puts the centres near 49.3, 130 and 210.7.
        const qreal slot = (card.width() - 28 - 20) / 3;
        for (int i = 0; i < gauges.size(); ++i) {
            const QPointF c(card.left() + 14 + slot * i + 10 * i + slot / 2, y + 48);
            const QRectF ring(c.x() - 30, c.y() - 30, 60, 60);
            painter.setPen(QPen(VaneStyle::primary(pal, 0.16), 5));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the pen width of 5, so the ring stays within its 60 by 60 square. The
            // arc uses the same inset to lie exactly on the track.
            painter.drawEllipse(ring.adjusted(2.5, 2.5, -2.5, -2.5));
            // A gauge without a value shows just the empty track, with its symbol and title.
            if (const std::optional<int> value = gauges[i].value) {
                QPen arc(toneColor(MenuPreview::gaugeTone(*value)), 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
                painter.setPen(arc);
                // From the top, clockwise.
                const int span = qRound(-MenuPreview::gaugeTrim(*value) * 360 * 16);
                // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: 90
                // * 16 is the top and a negative span runs clockwise. A share of 0.5 gives -2880.
                // A span that rounds to 0 is left out.
                if (span != 0) painter.drawArc(ring.adjusted(2.5, 2.5, -2.5, -2.5), 90 * 16, span);
            }
            SymbolIcons::paint(painter, QRectF(c.x() - 9, c.y() - 17, 18, 17), gauges[i].symbol,
                               VaneStyle::primary(pal, 1), 17);
            painter.setFont(OnboardingKit::font(10, QFont::DemiBold));
            painter.setPen(VaneStyle::primary(pal, 1));
            painter.drawText(QRectF(c.x() - 30, c.y() + 4, 60, 13), Qt::AlignCenter, gauges[i].title);
        }
        y += 96;
        divider(painter, card.left(), card.right(), y, pal);
        y += 1;
    }
    y += 10;
    painter.setFont(OnboardingKit::font(13));
    for (const MenuPreview::Row& row : MenuPreview::rows(m_input)) {
        const QRectF r(card.left() + 14, y, card.width() - 28, kRowHeight);
        painter.setPen(VaneStyle::primary(pal, 1));
        // Keeps 52 free at the right, 30 for the switch and 22 as a gap, so a title gets 180 of
        // the 232. The metrics come from the painter's font, which is why it is set before the
        // loop.
        const QString title = QFontMetricsF(painter.font()).elidedText(row.title, Qt::ElideRight, r.width() - 52);
        painter.drawText(r.adjusted(0, 0, -52, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        toggle(painter, r, row.on, pal);
        y += kRowHeight;
    }
    y += 10;
    if (m_input.configuration.screenDimming) {
        divider(painter, card.left(), card.right(), y, pal);
        y += 1;
        const QRectF block(card.left() + 16, y, card.width() - 32, 80);
        painter.setFont(OnboardingKit::font(13, QFont::Medium));
        painter.setPen(VaneStyle::primary(pal, 1));
        painter.drawText(QRectF(block.left(), block.top() + 16, block.width(), 18), Qt::AlignCenter,
                         locDirect("Przyciemnienie ekranu", "Screen Dimming"));
        const qreal row = block.top() + 52;
        SymbolIcons::paint(painter, QRectF(block.left(), row - 8, 16, 16), QStringLiteral("moon"),
                           VaneStyle::primary(pal, 1), 15);
        SymbolIcons::paint(painter, QRectF(block.right() - 18, row - 9, 18, 18), QStringLiteral("sun.max"),
                           VaneStyle::primary(pal, 1), 17);
        // Fits between the icons with 12 free on each side: 16 + 12 from the left, 18 + 12 from
        // the right. Of the block's 228 this leaves 170.
        const QRectF track(block.left() + 28, row - 2, block.width() - 28 - 30, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VaneStyle::primary(pal, 0.16));
        painter.drawRoundedRect(track, 2, 2);
        painter.setBrush(VaneStyle::accent(pal));
        // The filled part is a fixed sample length, not a brightness reading, and is limited to
        // the track.
        painter.drawRoundedRect(QRectF(track.left(), track.top(), std::min<qreal>(74, track.width()), 4), 2, 2);
    }
}

void OnboardingMenuPreview::paintLocalhost(QPainter& painter, const QRectF& card) {
    const QPalette& pal = palette();
    const qreal cy = card.center().y();
    qreal x = card.left() + 16;
    SymbolIcons::paint(painter, QRectF(x, cy - 6, 12, 12), QStringLiteral("terminal"), VaneStyle::secondary(pal), 12);
    x += 12 + 8;
    painter.setFont(OnboardingKit::font(12, QFont::Medium));
    painter.setPen(VaneStyle::primary(pal, 1));
    painter.drawText(QRectF(x, card.top(), 120, card.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Localhost"));
    // The right side is laid out from the edge inwards: first the chevron, then the badge to its
    // left.
    qreal right = card.right() - 16;
    SymbolIcons::paint(painter, QRectF(right - 9, cy - 5, 9, 10), QStringLiteral("chevron.right"),
                       VaneStyle::primary(pal, 0.3), 9);
    right -= 9 + 8;
    // A count of zero shows no badge at all.
    if (m_input.activeServerCount >= 1) {
        const QString count = QString::number(m_input.activeServerCount);
        QFont f = OnboardingKit::font(10, QFont::DemiBold);
        f.setStyleHint(QFont::Monospace);
        // Measured with the font the number is drawn in, so the badge grows with its digits and
        // keeps 6 on each side.
        const qreal w = QFontMetricsF(f).horizontalAdvance(count) + 12;
        const QRectF badge(right - w, cy - 8, w, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VaneStyle::primary(pal, 0.06));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setFont(f);
        painter.setPen(VaneStyle::primary(pal, 1));
        painter.drawText(badge, Qt::AlignCenter, count);
    }
}

// Paints only what surrounds the rings, which draw themselves as child widgets over this card.
void OnboardingMenuPreview::paintAgents(QPainter& painter, const QRectF& card) {
    const QPalette& pal = palette();
    const MenuPreview::AgentStrip strip = MenuPreview::agentStrip(m_input.agentKinds);
    // The first free place after the rings, found from the same agentStrip() result that
    // relayout() builds them from. Two rings put it at 14 + 72 = 86.
    qreal x = card.left() + 14 + strip.visible.size() * (28 + 8);
    painter.setFont(OnboardingKit::font(11, QFont::Medium));
    painter.setPen(VaneStyle::secondary(pal));
    if (strip.more > 0) {
        const QString more = QStringLiteral("+%1").arg(strip.more);
        painter.drawText(QRectF(x, card.top(), 40, card.height()), Qt::AlignLeft | Qt::AlignVCenter, more);
    }
    const qreal right = card.right() - 14;
    SymbolIcons::paint(painter, QRectF(right - 9, card.center().y() - 5, 9, 10), QStringLiteral("chevron.right"),
                       VaneStyle::primary(pal, 0.3), 9);
    if (!strip.workingText.isEmpty()) {
        painter.setFont(OnboardingKit::font(11));
        // Runs from the free place to 8 before the chevron; longer text is shortened at its end to
        // this width.
        const QRectF text(x, card.top(), right - 9 - 8 - x, card.height());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(strip.workingText, Qt::ElideRight, text.width()));
    }
}

// Steps by 30 for each entry and 1 for each divider, matching serversHeight().
void OnboardingMenuPreview::paintServers(QPainter& painter, const QRectF& card) {
    const QPalette& pal = palette();
    const QList<SSHServer> shown = MenuPreview::visibleServers(m_input.sshServers);
    qreal y = card.top();
    for (int i = 0; i < shown.size(); ++i) {
        const qreal cy = y + 15;
        painter.setPen(Qt::NoPen);
        QColor dot = VaneStyle::secondary(pal);
        // Scales the colour's own alpha instead of replacing it, so any transparency it already
        // has is kept.
        dot.setAlphaF(dot.alphaF() * 0.4);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(card.left() + 16, cy - 3, 6, 6));
        painter.setFont(OnboardingKit::font(12, QFont::Medium));
        painter.setPen(VaneStyle::primary(pal, 1));
        // Leaves 30 on the left for margin, dot and gap, and 30 on the right for gap, icon and
        // margin: 200 of the card's 260.
        const QRectF name(card.left() + 16 + 6 + 8, y, card.width() - 16 - 6 - 8 - 16 - 10 - 4, 30);
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(painter.font()).elidedText(shown[i].name, Qt::ElideRight, name.width()));
        SymbolIcons::paint(painter, QRectF(card.right() - 16 - 10, cy - 5, 10, 10), QStringLiteral("terminal"),
                           VaneStyle::accent(pal), 10);
        y += 30;
        // The last entry has no divider under it, as the card ends there.
        if (i + 1 < shown.size()) {
            divider(painter, card.left() + 14, card.right() - 14, y, pal);
            y += 1;
        }
    }
}

void OnboardingMenuPreview::paintFooter(QPainter& painter, const QRectF& card) {
    painter.setFont(OnboardingKit::font(13, QFont::Medium));
    painter.setPen(VaneStyle::primary(palette(), 1));
    // Both labels share this rectangle and are told apart only by their alignment, one at each
    // end.
    const QRectF inner = card.adjusted(16, 0, -16, 0);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, locDirect("Ustawienia", "Settings"));
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, locDirect("Zakończ", "Quit"));
}
