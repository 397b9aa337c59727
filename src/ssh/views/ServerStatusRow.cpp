/*
 * Keeps one server's status as a ready-to-draw dot colour, text, text colour and weight, and
 * paints them into places reserved by two spacer items. setStatus() turns a status into these
 * values and asks for a repaint only of the parts in view; paintEvent() then draws from the stored
 * values and decides nothing itself. Font changes resize the text's spacer, and palette changes
 * run the same status through setStatus() again, because the colours are stored rather than looked
 * up while painting. A screen reader reads the stored text through the accessible class below.
 */
#include "ssh/views/ServerStatusRow.h"

#include "core/Localization.h"
#include "ui/VaneStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QSpacerItem>

namespace {

constexpr int kDotSide = 12;
constexpr qreal kTextPoints = 10;
const QColor kOrange(255, 149, 0);

// Both the measuring in textRoom() and the drawing in statusFont() go through here, so the
// reserved room and the painted text agree. The size is fixed; only the rest of the font, such as
// its family, comes from the row.
QFont withWeight(QFont font, QFont::Weight weight) {
    font.setPointSizeF(kTextPoints);
    font.setWeight(weight);
    return font;
}

// The row as a screen reader sees it: its description is the reading drawn at that moment, so
// a new status builds nothing for accessibility unless a screen reader listens.
class ServerStatusRowAccessible : public QAccessibleWidget {
public:
    explicit ServerStatusRowAccessible(ServerStatusRow* row) : QAccessibleWidget(row) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description) return static_cast<const ServerStatusRow*>(widget())->statusText();
        return QAccessibleWidget::text(kind);
    }
};

// Qt hands each factory the class name and the object; a null answer leaves the object to another
// factory.
QAccessibleInterface* serverStatusRowAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("ServerStatusRow")) return nullptr;
    auto* row = qobject_cast<ServerStatusRow*>(object);
    return row ? new ServerStatusRowAccessible(row) : nullptr;
}

}  // namespace

// The spacers go into the row's layouts through dotPlace() and textPlace(), and a layout owns the
// items it takes in. The text spacer starts at 0 by 0 and gets its real size from fitTextPlace().
ServerStatusRow::ServerStatusRow(QWidget* parent)
    : QWidget(parent),
      m_dotPlace(new QSpacerItem(kDotSide, kDotSide, QSizePolicy::Fixed, QSizePolicy::Fixed)),
      m_textPlace(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)) {
    // A static's initialiser runs once per process, so the factory is installed with the first row
    // and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(serverStatusRowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    fitTextPlace();
    setStatus(ServerHealthStatus::unknown());
}

// Measures the candidate readings of both languages, so neither a new status nor a language switch
// changes the row's size. The one extra pixel is added to the widest of them.
QSize ServerStatusRow::textRoom(const QFont& rowFont) {
    const QFontMetrics metrics(withWeight(rowFont, QFont::DemiBold));
    int width = 0;
    for (const QString& text : {QStringLiteral("Pinging..."), QStringLiteral("Sprawdzanie…"), QStringLiteral("Niedostępny"),
                                QStringLiteral("Offline"), QStringLiteral("99999 ms")})
        width = std::max(width, metrics.horizontalAdvance(text));
    return {width + 1, metrics.height()};
}

QFont ServerStatusRow::statusFont() const { return withWeight(font(), m_weight); }

// The layout may give the place more height than the dot needs, so the square is centred in it: in
// a place 20 high it starts (20 - 12) / 2 = 4 pixels down.
QRect ServerStatusRow::dotRect() const {
    const QRect place = m_dotPlace->geometry();
    return QRect(place.left(), place.top() + (place.height() - kDotSide) / 2, kDotSide, kDotSide);
}

QRect ServerStatusRow::textRect() const {
    const QRect place = m_textPlace->geometry();
    // The size comes from the spacer's hint and only the position from the layout, so the text
    // keeps its full room whatever geometry the layout assigned.
    const QSize room = m_textPlace->sizeHint();
    return QRect(place.left(), place.top() + (place.height() - room.height()) / 2, room.width(), room.height());
}

void ServerStatusRow::setStatus(const ServerHealthStatus& status) {
    const bool polish = LocalizationManager::shared().isPolish();
    // The language is compared too, as the same status reads differently in Polish. m_shown is
    // false until the first call, so the constructor's unknown status is not skipped as already
    // shown.
    if (m_shown && status == m_status && polish == m_polish) return;
    m_shown = true;
    m_status = status;
    m_polish = polish;
    const QString before = m_text;
    switch (status.kind()) {
    case ServerHealthStatus::Kind::online:
        m_dotColor = VaneStyle::green();
        // A latency of 42 gives "42 ms".
        m_text = QString::number(status.latencyMs()) + QStringLiteral(" ms");
        m_textColor = VaneStyle::green();
        m_weight = QFont::DemiBold;
        break;
    case ServerHealthStatus::Kind::offline:
        m_dotColor = VaneStyle::red();
        m_text = polish ? QStringLiteral("Niedostępny") : QStringLiteral("Offline");
        m_textColor = VaneStyle::red();
        m_weight = QFont::Medium;
        break;
    case ServerHealthStatus::Kind::checking:
        m_dotColor = kOrange;
        m_text = polish ? QStringLiteral("Sprawdzanie…") : QStringLiteral("Pinging...");
        m_textColor = VaneStyle::secondary(palette());
        m_weight = QFont::Normal;
        break;
    case ServerHealthStatus::Kind::unknown:
        m_dotColor = VaneStyle::primary(palette(), 0.3);
        // Nothing is drawn for an empty text, so the invalid colour set next is not used by
        // paintEvent().
        m_text.clear();
        m_textColor = QColor();
        m_weight = QFont::Normal;
        break;
    }
    // Must follow the switch: a screen reader may answer the event by asking for the description,
    // which is read from m_text. A change of colour alone is not announced.
    if (m_text != before) describe();
    // A row outside the visible part of the page is drawn as it is when it is scrolled into view:
    // asking for a repaint of it would only make the window go over its widgets for nothing.
    // One walk up to the window for both places: most rows of a long list are out of sight.
    const QRect shown = shownPart();
    if (shown.isEmpty()) return;
    for (const QRect place : {dotRect(), textRect()})
        if (place.intersects(shown)) update(place);
}

// Moves the row's rectangle into each parent's coordinates in turn and clips it there, then shifts
// what is left back by the summed offset. Example: a row 50 high at y 300, in a page scrolled to y
// -120 inside a viewport 200 high, lands at y 180; 20 pixels survive the clip, and moving back by
// 180 gives the row's top 20 pixels. With the page at -100 the row lands at 200 and the result is
// empty.
QRect ServerStatusRow::shownPart() const {
    if (!isVisible()) return {};
    QRect place = rect();
    QPoint offset;  // of the row in the widget the walk has reached
    const QWidget* widget = this;
    while (!widget->isWindow()) {
        offset += widget->pos();
        place.translate(widget->pos());
        widget = widget->parentWidget();
        place &= widget->rect();
        if (place.isEmpty()) return {};
    }
    return place.translated(-offset);
}

void ServerStatusRow::describe() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void ServerStatusRow::setDividerAbove(bool shown) {
    // Without this return a repeated call would add or take the divider's pixel from the top
    // margin again.
    if (shown == m_dividerAbove) return;
    m_dividerAbove = shown;
    if (QLayout* rows = layout()) {
        QMargins margins = rows->contentsMargins();
        margins.setTop(margins.top() + (shown ? kDividerHeight : -kDividerHeight));
        rows->setContentsMargins(margins);
    }
    update(0, 0, width(), kDividerHeight);
}

void ServerStatusRow::fitTextPlace() {
    const QSize room = textRoom(font());
    if (room == m_textPlace->sizeHint()) return;
    m_textPlace->changeSize(room.width(), room.height(), QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A layout does not notice changeSize() by itself; it has to be invalidated to use the new
    // size. In the constructor there is no layout yet.
    if (layout()) layout()->invalidate();
}

void ServerStatusRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitTextPlace();
    // The faint and secondary colours follow the palette.
    if (event->type() == QEvent::PaletteChange) {
        // The status itself is unchanged, so setStatus() would return early and keep the old
        // palette's colours if this were not cleared.
        m_shown = false;
        setStatus(m_status);
    }
    QWidget::changeEvent(event);
}

void ServerStatusRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The divider lies in the top pixel row, so a repaint that starts lower, such as one for the
    // dot or the text, skips it.
    if (m_dividerAbove && event->rect().top() < kDividerHeight) {
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        painter.fillRect(QRect(margins.left(), 0, width() - margins.left() - margins.right(), kDividerHeight),
                         VaneStyle::primary(palette(), 0.1));
    }
    const QRect dot = dotRect();
    if (event->rect().intersects(dot)) {
        // The dot keeps the normal weight for every status, so its shape does not vary with the
        // reading's weight.
        painter.setFont(withWeight(font(), QFont::Normal));
        painter.setPen(m_dotColor);
        painter.drawText(dot, Qt::AlignCenter, QString::fromUtf8("\u25CF"));
    }
    const QRect text = textRect();
    if (!m_text.isEmpty() && event->rect().intersects(text)) {
        painter.setFont(statusFont());
        painter.setPen(m_textColor);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
}
