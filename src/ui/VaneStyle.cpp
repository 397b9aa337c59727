#include "ui/VaneStyle.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace VaneStyle {

QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

QColor accentHighlight(const QPalette& palette) { return accent(palette); }

QColor primary(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    return color;
}

QColor secondary(const QPalette& palette) { return primary(palette, 0.62); }

QColor backdrop(const QPalette& palette, bool reduceTransparency, bool translucentWindow) {
    QColor color = palette.color(QPalette::Window);
    if (!reduceTransparency && translucentWindow) color.setAlphaF(0.92);
    return color;
}

QLinearGradient border(const QPalette& palette, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, primary(palette, 0.12));
    gradient.setColorAt(1, primary(palette, 0.04));
    return gradient;
}

QBrush borderBrush(const QPalette& palette, const QRectF& rect, bool increasedContrast) {
    if (increasedContrast) return secondary(palette);
    return border(palette, rect);
}

namespace {
VaneAccessibility& accessibilitySlot() {
    static VaneAccessibility value;
    return value;
}
}  // namespace

const VaneAccessibility& accessibility() { return accessibilitySlot(); }

void setAccessibility(const VaneAccessibility& value) {
    if (accessibilitySlot() == value) return;
    accessibilitySlot() = value;
    // Surfaces read the wishes while painting: make them paint again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        for (QWidget* window : QApplication::topLevelWidgets()) window->update();
    emit notifier().accessibilityChanged();
}

VaneStyleSignals& notifier() {
    static VaneStyleSignals instance;
    return instance;
}

QString glyph(const QString& symbol) {
    static const QHash<QString, QString> glyphs = {
        {"chevron.left", QString::fromUtf8("\u2039")},
        {"chevron.right", QString::fromUtf8("\u203A")},
        {"arrow.clockwise", QString::fromUtf8("\u21BB")},
        {"magnifyingglass", QString::fromUtf8("\u2315")},
        {"xmark.circle.fill", QString::fromUtf8("\u2715")},
        {"terminal", QString::fromUtf8(">_")},
        {"network", QString::fromUtf8("\u25C9")},
        {"exclamationmark.circle", QString::fromUtf8("\u24D8")},
        {"info.circle", QString::fromUtf8("\u2139")},  // ℹ: DejaVu has no circled i
        {"stop.fill", QString::fromUtf8("\u25A0")},
        {"play.fill", QString::fromUtf8("\u25B6")},
        {"ellipsis", QString::fromUtf8("\u22EF")},
        {"plus", QStringLiteral("+")},
        {"moon", QString::fromUtf8("\u263E")},
        {"sun.max", QString::fromUtf8("\u2600")},
        {"cpu", QString::fromUtf8("\u25A3")},
        {"memorychip", QString::fromUtf8("\u25A4")},
        {"server.rack", QString::fromUtf8("\u25A5")},
        {"rectangle.on.rectangle", QString::fromUtf8("\u25EB")},
        {"menubar.rectangle", QString::fromUtf8("\u229F")},
        {"doc.on.clipboard", QString::fromUtf8("\u274F")},
        {"square.stack.3d.up", QString::fromUtf8("\u2750")},
        {"accessibility", QString::fromUtf8("\u267F")},
        {"doc.on.doc", QString::fromUtf8("\u274F")},
        {"pin.fill", QString::fromUtf8("\u2316")},
        {"key.fill", QString::fromUtf8("\u26B7")},
        {"key.horizontal.fill", QString::fromUtf8("\u26B7")},
        {"arrow.triangle.2.circlepath", QString::fromUtf8("\u21C4")},
        {"arrow.triangle.pull", QString::fromUtf8("\u21C5")},
        {"checkmark.circle.fill", QString::fromUtf8("\u2714")},
        {"exclamationmark.circle.fill", QString::fromUtf8("\u24D8")},
        {"chevron.up", QString::fromUtf8("\u02C4")},
        {"sparkles", QString::fromUtf8("\u2726")},
        {"diamond", QString::fromUtf8("\u25C6")},
        {"gauge.with.dots.needle.33percent", QString::fromUtf8("\u25D4")},
        {"lock.shield", QString::fromUtf8("\u25C8")},
        {"minus.circle", QString::fromUtf8("\u2296")},
        {"circle", QString::fromUtf8("\u25CB")},
        {"app.fill", QString::fromUtf8("\u25FC")},
        {"bell.badge", QString::fromUtf8("\u2691")},
        {"hand.raised", QString::fromUtf8("\u261D")},
        {"xmark.shield", QString::fromUtf8("\u2612")},
        {"folder", QString::fromUtf8("\u25B1")},
        {"keyboard", QString::fromUtf8("\u2328")},
        {"gauge.with.needle", QString::fromUtf8("\u25D4")},
        {"paintbrush", QString::fromUtf8("\u270E")},
        {"moon.zzz", QString::fromUtf8("\u263E")},
        {"moon.stars.fill", QString::fromUtf8("\u263E")},
        {"sun.max.fill", QString::fromUtf8("\u2600")},
        {"macwindow.on.rectangle", QString::fromUtf8("\u25F0")},
        {"photo", QString::fromUtf8("\u25A8")},
        {"doc", QString::fromUtf8("\u2397")},
        {"link", QString::fromUtf8("\u260D")},
        {"text.alignleft", QString::fromUtf8("\u2261")},
        {"chevron.left.forwardslash.chevron.right", QStringLiteral("</>")},
        {"pin", QString::fromUtf8("\u26B2")},
        {"arrow.up.left.and.arrow.down.right", QString::fromUtf8("\u2922")},
        {"xmark", QString::fromUtf8("\u2715")},
        {"text.insert", QString::fromUtf8("\u21A7")},
        {"app", QString::fromUtf8("\u25A2")},
        {"app.badge.checkmark", QString::fromUtf8("\u25A2")},
        {"icloud.slash", QString::fromUtf8("\u2601")},
        {"arrow.turn.down.right", QString::fromUtf8("\u21B3")},
    };
    return glyphs.value(symbol, symbol);
}

QColor green() { return QColor::fromRgbF(0.06f, 0.95f, 0.51f); }
QColor red() { return QColor(255, 59, 48); }
QColor yellow() { return QColor(255, 204, 0); }

}  // namespace VaneStyle
