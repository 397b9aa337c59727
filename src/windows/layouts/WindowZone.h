#pragma once

#include "core/VaneShortcut.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>
#include <optional>

// A named rectangle given as fractions of a screen's visible area, optionally bound to a global
// shortcut and to a screen edge or corner. Geometry is top-left based: y = 0 is the top.
struct WindowZone {
    // Raw values are stored as they are (Polish words).
    enum class ScreenRule { any, landscape, portrait, ultrawide };
    enum class EdgeTrigger { automatic, none, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

    QUuid id = QUuid::createUuid();
    QString name;
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
    ScreenRule screenRule = ScreenRule::any;
    std::optional<VaneShortcut> shortcut;
    std::optional<EdgeTrigger> edgeTrigger;

    bool operator==(const WindowZone&) const = default;

    bool isValid() const;
    // The zone's rectangle in `area`; edges (not sizes) are rounded, halves away from zero, so
    // zones that share an edge meet exactly.
    QRect frame(const QRectF& area) const;
    QString localizedName() const;

    static QString rawValue(ScreenRule rule);
    static std::optional<ScreenRule> screenRuleFromRaw(const QString& raw);
    static QList<ScreenRule> screenRules();
    static bool applies(ScreenRule rule, const QSizeF& screenSize);

    static QString rawValue(EdgeTrigger trigger);
    static std::optional<EdgeTrigger> edgeTriggerFromRaw(const QString& raw);
    static QList<EdgeTrigger> edgeTriggers();
    static QString title(EdgeTrigger trigger);
    // The edge or corner the zone's geometry belongs to (exact comparisons).
    static EdgeTrigger infer(const WindowZone& zone);

    // The twelve default zones, with fresh ids on every call.
    static QList<WindowZone> defaults();
    // One coordinate typed by the user: "0,5", "50%", "1/3" or a plain number (C locale).
    static std::optional<double> fraction(const QString& text);
    // The zone to use when a window is dragged to the edge whose built-in zone is `builtIn`.
    static WindowZone snappingZone(const WindowZone& builtIn, const QList<WindowZone>& zones,
                                   const QSizeF& screenSize);
};

QJsonObject toJson(const WindowZone& zone);
std::optional<WindowZone> windowZoneFromJson(const QJsonValue& value);
// The stored form: one JSON array. Decoding fails as a whole on any bad element.
QByteArray encodeZones(const QList<WindowZone>& zones);
std::optional<QList<WindowZone>> decodeZones(const QByteArray& data);
