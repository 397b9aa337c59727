/*
 * A button that draws a percentage as an arc over a faint full ring. setValue stores a reading,
 * schedules a repaint and notifies assistive technology, while the hover and focus handlers only
 * schedule repaints around their state change. paintEvent then works out the whole picture from
 * the current state, taking tone, arc fraction and value text from MiniMenuRules.
 */
#include "tray/MenuMetricGauge.h"

#include "core/Localization.h"
#include "tray/MiniMenuRules.h"
#include "tray/PanelAccessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QAccessible>
#include <QPainter>

MenuMetricGauge::MenuMetricGauge(const QString& title, const QString& symbol, std::optional<int> value,
                                 bool monitoringEnabled, bool compact, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_symbol(symbol), m_value(value),
      m_monitoringEnabled(monitoringEnabled), m_compact(compact) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(locDirect("Otwiera ustawienia monitorowania systemu", "Opens system monitoring settings"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PanelAccessibility::install();
}

void MenuMetricGauge::setValue(std::optional<int> value, bool monitoringEnabled) {
    // An unchanged reading causes neither a repaint nor an accessibility event.
    if (m_value == value && m_monitoringEnabled == monitoringEnabled) return;
    m_value = value;
    m_monitoringEnabled = monitoringEnabled;
    update();
    // A missing reading is announced as an empty QVariant, not as 0.
    QAccessibleValueChangeEvent event(this, value ? QVariant(*value) : QVariant());
    QAccessible::updateAccessibility(&event);
}

// The monitoring flag affects only this text; the painted gauge looks the same whether monitoring
// is off or a reading is missing.
QString MenuMetricGauge::accessibleValue() const {
    return MiniMenuRules::gaugeAccessibleValue(m_value, m_monitoringEnabled);
}

QSize MenuMetricGauge::sizeHint() const { return {60, m_compact ? 82 : 96}; }

void MenuMetricGauge::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuMetricGauge::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// isActive() depends on hasFocus(), so a focus change switches the centre between symbol and
// percentage and needs a repaint.
void MenuMetricGauge::focusInEvent(QFocusEvent* event) {
    update();
    QAbstractButton::focusInEvent(event);
}

void MenuMetricGauge::focusOutEvent(QFocusEvent* event) {
    update();
    QAbstractButton::focusOutEvent(event);
}

void MenuMetricGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = m_compact ? 54 : 60;
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Inset by half the pen width of 5, so the stroke's outer edge stays inside the square: a side
    // of 60 gives a ring 55 wide.
    const QRectF ring = square.adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(VaneStyle::primary(palette(), 0.16), 5));
    painter.drawEllipse(ring);
    // Without a reading only the faint ring is drawn.
    if (m_value) {
        QColor color = VaneStyle::green();
        switch (MiniMenuRules::gaugeTone(*m_value)) {
        case MiniMenuRules::GaugeTone::red: color = VaneStyle::red(); break;
        case MiniMenuRules::GaugeTone::yellow: color = VaneStyle::yellow(); break;
        case MiniMenuRules::GaugeTone::green: break;
        }
        QPen pen(color, 5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt measures arcs in sixteenths of a degree, counterclockwise when positive. The negative
        // span runs clockwise from 12 o'clock (90 * 16): a value of 25 gives -0.25 * 360 * 16 =
        // -1440, a quarter turn.
        const int span = int(-MiniMenuRules::gaugeFraction(*m_value) * 360 * 16);
        if (span != 0) painter.drawArc(ring, 90 * 16, span);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    QFont font = painter.font();
    // Hover or focus is enough, so a focused gauge keeps its percentage after the pointer leaves.
    if (isActive()) {
        font.setPointSizeF(m_compact ? 12 : 13);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(square, Qt::AlignCenter, MiniMenuRules::gaugeValueText(m_value));
        return;
    }
    font.setPointSizeF(m_compact ? 11 : 12);
    const int symbolSide = QFontInfo(font).pixelSize();
    const QPixmap symbol = SymbolIcons::pixmap(m_symbol, symbolSide, palette().color(QPalette::WindowText), devicePixelRatioF());
    // Cutting 22% off the bottom raises the centre by 11% of the side, 6.6 for a side of 60, which
    // leaves room for the title.
    const QRectF symbolArea = square.adjusted(0, 0, 0, -side * 0.22);
    painter.drawPixmap(QRectF(symbolArea.center() - QPointF(symbolSide / 2.0, symbolSide / 2.0), QSizeF(symbolSide, symbolSide)),
                       symbol, QRectF(symbol.rect()));
    font.setPointSizeF(7.5);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // Moving the top down by 30% of the side lowers the text centre by 15%, 9 for a side of 60.
    painter.drawText(square.adjusted(0, side * 0.3, 0, 0), Qt::AlignCenter, m_title);
}
