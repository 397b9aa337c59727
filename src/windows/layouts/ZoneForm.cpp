/*
 * Turns a zone into editable text and back. opening() writes the four fractions as decimals, and
 * updated() parses whatever the fields hold by then over a copy of the zone, giving a result only
 * if all of it reads. The other functions supply a starting zone, its rectangle in a miniature and
 * the wording of the screen rules.
 */
#include "windows/layouts/ZoneForm.h"

#include "core/Localization.h"

#include <QLocale>

ZoneForm ZoneForm::opening(const WindowZone& zone) {
    ZoneForm form;
    form.zone = zone;
    const bool comma = LocalizationManager::shared().isPolish();
    form.x = decimalText(zone.x, comma);
    form.y = decimalText(zone.y, comma);
    form.width = decimalText(zone.width, comma);
    form.height = decimalText(zone.height, comma);
    form.hasShortcut = zone.shortcut.has_value();
    // Without a shortcut the form keeps its default, kOfferedShortcut, ready for when one is
    // switched on.
    if (zone.shortcut) form.shortcut = *zone.shortcut;
    return form;
}

std::optional<WindowZone> ZoneForm::updated() const {
    const std::optional<double> fx = WindowZone::fraction(x);
    if (!fx) return std::nullopt;
    const std::optional<double> fy = WindowZone::fraction(y);
    if (!fy) return std::nullopt;
    const std::optional<double> fw = WindowZone::fraction(width);
    if (!fw) return std::nullopt;
    const std::optional<double> fh = WindowZone::fraction(height);
    if (!fh) return std::nullopt;
    // Starting from a copy carries over the id, name, screen rule and trigger, which are not
    // parsed from text here.
    WindowZone result = zone;
    result.x = *fx;
    result.y = *fy;
    result.width = *fw;
    result.height = *fh;
    // Switching the shortcut off drops it from the result only; the form still remembers it.
    result.shortcut = hasShortcut ? std::optional<VaneShortcut>(shortcut) : std::nullopt;
    if (!result.isValid()) return std::nullopt;
    return result;
}

QString ZoneForm::decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number such as 1 comes out as "1" and becomes "1.0"; exponents, "nan" and "inf" stay
    // as they are.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QString ZoneForm::decimalText(double value, bool decimalComma) {
    QString text = decimalText(value);
    if (decimalComma) text.replace(u'.', u',');
    return text;
}

QRectF ZoneForm::diagramRect(const WindowZone& zone, const QSizeF& size) {
    // In a 46 by 30 miniature, x 0.5 and width 0.5 give left 23 and width 23.
    return QRectF(zone.x * size.width(), zone.y * size.height(), zone.width * size.width(),
                  zone.height * size.height());
}

WindowZone ZoneForm::newZone() {
    WindowZone zone;
    zone.id = QUuid::createUuid();
    zone.name = locDirect(QStringLiteral("Nowa strefa"), QStringLiteral("New Zone"));
    zone.x = 0;
    zone.y = 0;
    zone.width = 0.5;
    zone.height = 1.0;
    zone.screenRule = WindowZone::ScreenRule::any;
    return zone;
}

QString screenRuleTitle(WindowZone::ScreenRule rule) {
    switch (rule) {
    case WindowZone::ScreenRule::any: return locDirect(QStringLiteral("Każdy ekran"), QStringLiteral("Any display"));
    case WindowZone::ScreenRule::landscape: return locDirect(QStringLiteral("Poziomy"), QStringLiteral("Landscape"));
    case WindowZone::ScreenRule::portrait: return locDirect(QStringLiteral("Pionowy"), QStringLiteral("Portrait"));
    case WindowZone::ScreenRule::ultrawide:
        return locDirect(QStringLiteral("Ultraszeroki"), QStringLiteral("Ultrawide"));
    }
    return {};
}
