#pragma once

#include "core/VaneShortcut.h"
#include "windows/layouts/WindowZone.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// What the zone editor holds while one zone is edited: the zone itself (name, screen rule and
// trigger are edited in place), the four coordinates as typed and the shortcut choice.
struct ZoneForm {
    // Offered when a zone without a shortcut gets one: Control-Option-Left.
    static constexpr VaneShortcut kOfferedShortcut{123, 0x1800};

    WindowZone zone;
    QString x = QStringLiteral("0");
    QString y = QStringLiteral("0");
    QString width = QStringLiteral("50%");
    QString height = QStringLiteral("100%");
    bool hasShortcut = false;
    VaneShortcut shortcut = kOfferedShortcut;

    // The form as it opens for `zone`: its coordinates as decimals with the interface language's
    // decimal sign (the fields' hint shows it; the parser reads both), its shortcut if it has one.
    static ZoneForm opening(const WindowZone& zone);
    // The zone a save would store; none while a coordinate does not read or the zone is not valid.
    std::optional<WindowZone> updated() const;

    // The shortest decimal that reads back to the same number, always with a fractional part
    // (0 gives "0.0", a third "0.3333333333333333").
    static QString decimalText(double value);
    static QString decimalText(double value, bool decimalComma);
    // The zone's rectangle in a miniature screen of `size` (y grows downwards).
    static QRectF diagramRect(const WindowZone& zone, const QSizeF& size);
    // A new zone as "Add Zone" makes it, named in the language of the moment.
    static WindowZone newZone();
};

// The title shown for a screen rule, in the interface language.
QString screenRuleTitle(WindowZone::ScreenRule rule);
