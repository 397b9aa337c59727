/*
 * Describes window zones as fractions of an area and turns them into pixel frames, names, typed
 * coordinates and JSON. A drag to an edge goes through snappingZone(), which infers the edge from
 * the built-in zone, gathers the valid zones that fit the edge and the screen, and picks one by a
 * fixed preference. The raw value tables supply the words written to JSON, and decoding accepts a
 * list only when each zone in it can be read. Decoding checks the form, not the geometry;
 * isValid() does that separately.
 */
#include "windows/layouts/WindowZone.h"

#include "core/JsonCoding.h"

using JsonCoding::readUuid;
using JsonCoding::uuidToJson;
#include "core/Localization.h"
#include "core/RawValueTable.h"
#include "platform/KeyCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

using ZoneScreenRule = WindowZone::ScreenRule;
using Edge = WindowZone::EdgeTrigger;

// These words are the stored form: toJson() writes them and windowZoneFromJson() reads them back,
// so changing one makes lists saved with the old word fail to decode.
constexpr auto kScreenRules = rawValueTable<ZoneScreenRule>({
    {ZoneScreenRule::any, "Każdy ekran"},
    {ZoneScreenRule::landscape, "Poziomy"},
    {ZoneScreenRule::portrait, "Pionowy"},
    {ZoneScreenRule::ultrawide, "Ultraszeroki"},
});

// Stored like the screen rules, and also shown: title() uses the same words as the Polish text, so
// a change of wording changes the stored form too.
constexpr auto kEdges = rawValueTable<Edge>({
    {Edge::automatic, "Automatycznie"},
    {Edge::none, "Tylko skrót"},
    {Edge::left, "Lewa krawędź"},
    {Edge::right, "Prawa krawędź"},
    {Edge::top, "Górna krawędź"},
    {Edge::bottom, "Dolna krawędź"},
    {Edge::topLeft, "Lewy górny róg"},
    {Edge::topRight, "Prawy górny róg"},
    {Edge::bottomLeft, "Lewy dolny róg"},
    {Edge::bottomRight, "Prawy dolny róg"},
});

// The English half of an edge's title; the Polish half comes from the raw value. An edge without a
// row here gets an empty title.
struct EdgeTitle {
    Edge edge;
    const char* en;
};
constexpr EdgeTitle kEdgeTitles[] = {
    {Edge::automatic, "Automatic"},       {Edge::none, "Shortcut only"},
    {Edge::left, "Left edge"},            {Edge::right, "Right edge"},
    {Edge::top, "Top edge"},              {Edge::bottom, "Bottom edge"},
    {Edge::topLeft, "Top left corner"},   {Edge::topRight, "Top right corner"},
    {Edge::bottomLeft, "Bottom left corner"}, {Edge::bottomRight, "Bottom right corner"},
};

struct KnownName {
    const char* pl;
    const char* en;
    const char* alias;  // a further English spelling that translates too
};
// The Polish names that defaults() gives must match a row here exactly, or those zones stop being
// translated.
constexpr KnownName kKnownNames[] = {
    {"Lewa połowa", "Left half", nullptr},
    {"Prawa połowa", "Right half", nullptr},
    {"Maksymalizuj", "Maximize", nullptr},
    {"Górna połowa", "Top half", nullptr},
    {"Dolna połowa", "Bottom half", nullptr},
    {"Lewy górny róg", "Top left", "Top left corner"},
    {"Prawy górny róg", "Top right", "Top right corner"},
    {"Lewy dolny róg", "Bottom left", "Bottom left corner"},
    {"Prawy dolny róg", "Bottom right", "Bottom right corner"},
    {"Wyśrodkuj", "Center", nullptr},
    {"Lewe dwie trzecie", "Left two thirds", nullptr},
    {"Prawe dwie trzecie", "Right two thirds", nullptr},
    {"Pozostałe miejsce", "Remaining space", nullptr},
    {"Układ", "Layout", nullptr},
};

bool isHorizontalSpace(QChar c) { return c == u' ' || c == u'\t'; }

// Strips spaces and tabs only; other white space, such as a line break, stays and counts as text.
QString trimZoneSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start])) ++start;
    while (end > start && isHorizontalSpace(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// A whole text read as a double in the C locale, whatever the process's locale is.
std::optional<double> zoneNumber(const QString& text) {
    // strtod skips leading white space by itself, so it is refused here to keep the whole text
    // strict: in "1/ 3" the second piece is no number.
    if (text.isEmpty() || text[0].isSpace()) return std::nullopt;
    // Created once and kept for the life of the process. In a locale with a decimal comma, plain
    // strtod would stop at the dot of "0.5".
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Refuses text with no number at its start, and anything left after one, as in "0.5x". Words
    // strtod knows, such as "inf" and "nan", do pass; isValid() refuses them in a zone.
    if (end == bytes.constData() || *end != '\0') return std::nullopt;
    return value;
}

// Tolerates rounded fractions: x 0.33333 with width 0.66666 ends at 0.99999 and still reaches the
// right edge.
bool near(double a, double b) { return std::abs(a - b) < 0.0001; }

// The zone's geometry belongs to the edge or corner.
bool geometryMatches(const WindowZone& z, Edge trigger) {
    const bool atLeft = near(z.x, 0);
    const bool atTop = near(z.y, 0);
    const bool atRight = near(z.x + z.width, 1);
    const bool atBottom = near(z.y + z.height, 1);
    // Keeps zones of full width or height apart from narrower ones. A maximized zone (0, 0, 1, 1)
    // thus fits the top and the bottom but neither side, and a left half fits the left edge but no
    // corner.
    const bool narrow = z.width < 1;
    const bool low = z.height < 1;
    switch (trigger) {
    case Edge::left: return atLeft && atTop && near(z.height, 1) && narrow;
    case Edge::right: return atRight && atTop && near(z.height, 1) && narrow;
    case Edge::top: return atLeft && atTop && near(z.width, 1);
    case Edge::bottom: return atLeft && atBottom && near(z.width, 1);
    case Edge::topLeft: return atLeft && atTop && narrow && low;
    case Edge::topRight: return atRight && atTop && narrow && low;
    case Edge::bottomLeft: return atLeft && atBottom && narrow && low;
    case Edge::bottomRight: return atRight && atBottom && narrow && low;
    // Neither is a place a window can be dragged to.
    case Edge::automatic:
    case Edge::none: return false;
    }
    return false;
}

// An unset trigger counts as automatic and lets the geometry decide. An explicit edge applies
// whatever the geometry, and none keeps the zone off the edges even where its geometry would fit.
bool triggerMatches(const WindowZone& zone, Edge trigger) {
    const Edge own = zone.edgeTrigger.value_or(Edge::automatic);
    if (own == Edge::none) return false;
    if (own == Edge::automatic) return geometryMatches(zone, trigger);
    return own == trigger;
}

WindowZone makeZone(const char* name, double x, double y, double w, double h, std::optional<quint32> key) {
    WindowZone zone;
    zone.name = QString::fromUtf8(name);
    zone.x = x;
    zone.y = y;
    zone.width = w;
    zone.height = h;
    // Only a zone given a key gets a shortcut, and each such shortcut uses the same two modifiers.
    if (key) zone.shortcut = VaneShortcut{*key, KeyCodes::kControl | KeyCodes::kOption};
    return zone;
}

}  // namespace

bool WindowZone::isValid() const {
    // Tested first because comparisons with NaN are false, so a NaN would slip through the range
    // checks below.
    for (double v : {x, y, width, height})
        if (!std::isfinite(v)) return false;
    if (x < 0 || y < 0) return false;
    if (width < 0.05 || height < 0.05) return false;
    // The slack absorbs floating-point error in the sums: 1.000001 passes, 1.0001 does not.
    if (x + width > 1.00001 || y + height > 1.00001) return false;
    return !trimZoneSpaces(name).isEmpty();
}

// Width and height come from the rounded edges. In an area 1365 wide starting at 0, the middle
// 682.5 rounds to 683, so the left half is 683 wide and the right half 682; rounding the sizes
// would give 683 twice, one pixel too many.
QRect WindowZone::frame(const QRectF& area) const {
    const double w = area.width();
    const double h = area.height();
    const double left = std::round(area.x() + w * x);
    const double top = std::round(area.y() + h * y);
    const double right = std::round(area.x() + w * (x + width));
    const double bottom = std::round(area.y() + h * (y + height));
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// Translates only on display, and the stored name stays as it was. A name that matches no spelling
// in the table, such as one the user typed, is returned unchanged.
QString WindowZone::localizedName() const {
    for (const KnownName& known : kKnownNames) {
        const QString pl = QString::fromUtf8(known.pl);
        const QString en = QString::fromUtf8(known.en);
        if (name == pl || name == en || (known.alias && name == QString::fromUtf8(known.alias)))
            return locDirect(pl, en);
    }
    return name;
}

QString WindowZone::rawValue(ScreenRule rule) { return kScreenRules.raw(rule); }
std::optional<WindowZone::ScreenRule> WindowZone::screenRuleFromRaw(const QString& raw) { return kScreenRules.parse(raw); }
QList<WindowZone::ScreenRule> WindowZone::screenRules() { return kScreenRules.cases(); }

bool WindowZone::applies(ScreenRule rule, const QSizeF& size) {
    switch (rule) {
    case ScreenRule::any: return true;
    // A square screen counts as landscape, so exactly one of landscape and portrait holds for
    // ordinary sizes.
    case ScreenRule::landscape: return size.height() <= size.width();
    case ScreenRule::portrait: return size.width() < size.height();
    // The lower bound on the height avoids dividing by zero. 3440 by 1440 gives about 2.39 and
    // qualifies; 1920 by 1080 gives about 1.78 and does not. An ultrawide screen is also
    // landscape.
    case ScreenRule::ultrawide: return size.width() / std::max(size.height(), 1.0) >= 2;
    }
    return false;
}

QString WindowZone::rawValue(EdgeTrigger trigger) { return kEdges.raw(trigger); }
std::optional<WindowZone::EdgeTrigger> WindowZone::edgeTriggerFromRaw(const QString& raw) { return kEdges.parse(raw); }
QList<WindowZone::EdgeTrigger> WindowZone::edgeTriggers() { return kEdges.cases(); }

QString WindowZone::title(EdgeTrigger trigger) {
    for (const EdgeTitle& t : kEdgeTitles)
        if (t.edge == trigger) return locDirect(kEdges.raw(trigger), QString::fromUtf8(t.en));
    return {};
}

// Meant for zones that touch an edge or corner, since other geometry still falls through to some
// answer: a centred zone ends as bottom right. Width is tested before height, so a maximized zone
// (0, 0, 1, 1) gives top.
WindowZone::EdgeTrigger WindowZone::infer(const WindowZone& z) {
    if (z.width == 1) return z.y == 0 ? Edge::top : Edge::bottom;
    if (z.height == 1) return z.x == 0 ? Edge::left : Edge::right;
    if (z.x == 0) return z.y == 0 ? Edge::topLeft : Edge::bottomLeft;
    return z.y == 0 ? Edge::topRight : Edge::bottomRight;
}

// The order matters to snappingZone(), which falls back to the first candidate. Several defaults
// share an edge: the maximized zone and the top half both fit the top.
QList<WindowZone> WindowZone::defaults() {
    return {
        makeZone("Lewa połowa", 0, 0, 0.5, 1, 123),
        makeZone("Prawa połowa", 0.5, 0, 0.5, 1, 124),
        makeZone("Maksymalizuj", 0, 0, 1, 1, 126),
        makeZone("Górna połowa", 0, 0, 1, 0.5, std::nullopt),
        makeZone("Dolna połowa", 0, 0.5, 1, 0.5, std::nullopt),
        makeZone("Lewy górny róg", 0, 0, 0.5, 0.5, 32),
        makeZone("Prawy górny róg", 0.5, 0, 0.5, 0.5, 34),
        makeZone("Lewy dolny róg", 0, 0.5, 0.5, 0.5, 38),
        makeZone("Prawy dolny róg", 0.5, 0.5, 0.5, 0.5, 40),
        makeZone("Wyśrodkuj", 0.14, 0.11, 0.72, 0.78, 8),
        makeZone("Lewe dwie trzecie", 0, 0, 2.0 / 3.0, 1, std::nullopt),
        makeZone("Prawe dwie trzecie", 1.0 / 3.0, 0, 2.0 / 3.0, 1, std::nullopt),
    };
}

// The value is not limited to 0 to 1: "150%" gives 1.5, and isValid() judges the resulting zone.
std::optional<double> WindowZone::fraction(const QString& input) {
    QString text = trimZoneSpaces(input);
    // The comma becomes a dot before any parsing, so "0,5" reads as 0.5 and "12,5%" as 0.125.
    text.replace(u',', u'.');
    if (text.endsWith(u'%')) {
        if (const std::optional<double> percent = zoneNumber(text.chopped(1))) return *percent / 100;
    }
    // Empty pieces are dropped: "1//3" and "/1/3" are a third too.
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        const std::optional<double> numerator = zoneNumber(pieces[0]);
        const std::optional<double> denominator = zoneNumber(pieces[1]);
        // A zero denominator falls through to the last line, where "1/0" fails because the number
        // stops at the slash. Texts with three pieces end the same way.
        if (numerator && denominator && *denominator != 0) return *numerator / *denominator;
    }
    return zoneNumber(text);
}

WindowZone WindowZone::snappingZone(const WindowZone& builtIn, const QList<WindowZone>& zones,
                                    const QSizeF& screenSize) {
    const Edge trigger = infer(builtIn);
    // The pointers refer into the caller's list, which outlives them here; what is returned is a
    // copy.
    QList<const WindowZone*> candidates;
    for (const WindowZone& zone : zones)
        if (zone.isValid() && applies(zone.screenRule, screenSize) && triggerMatches(zone, trigger))
            candidates.append(&zone);
    // With no fitting zone the drag still gets the built-in one.
    if (candidates.isEmpty()) return builtIn;

    // The trigger is a real edge or corner, so an unset or automatic trigger does not count as
    // explicit even when the geometry fits.
    const auto explicitTrigger = [trigger](const WindowZone* z) { return z->edgeTrigger == trigger; };
    const auto specificRule = [](const WindowZone* z) { return z->screenRule != ScreenRule::any; };
    // The passes go from strongest claim to weakest: explicit edge with a specific screen rule,
    // then a specific rule, then an explicit edge. Going backwards makes the later zone in the
    // list win a tie.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (explicitTrigger(*it) && specificRule(*it)) return **it;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (specificRule(*it)) return **it;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it)
        if (explicitTrigger(*it)) return **it;
    // What remains is for any screen and fits by geometry alone, so the zone equal to the built-in
    // one is preferred. For a left half, the default left half has distance 0, while the left two
    // thirds differ by about 0.167 in width.
    for (const WindowZone* z : candidates) {
        const double distance = std::abs(z->x - builtIn.x) + std::abs(z->y - builtIn.y) +
                                std::abs(z->width - builtIn.width) + std::abs(z->height - builtIn.height);
        if (distance < 0.001) return *z;
    }
    // Reached when no candidate has the built-in geometry: with the left half removed from the
    // list, the left two thirds would take its edge.
    return *candidates.first();
}

QJsonObject toJson(const WindowZone& zone) {
    QJsonObject object{
        {"id", uuidToJson(zone.id)},
        {"name", zone.name},
        {"x", zone.x},
        {"y", zone.y},
        {"width", zone.width},
        {"height", zone.height},
        {"screenRule", WindowZone::rawValue(zone.screenRule)},
    };
    // Unset options are left out of the object; the reader takes a missing key and a null alike as
    // unset.
    if (zone.shortcut) object.insert("shortcut", toJson(*zone.shortcut));
    if (zone.edgeTrigger) object.insert("edgeTrigger", WindowZone::rawValue(*zone.edgeTrigger));
    return object;
}

// Reads one zone or nothing: a missing id, name, number or screen rule fails the zone instead of
// leaving a default in place. Ranges are not checked here, so a decoded zone can still fail
// isValid().
std::optional<WindowZone> windowZoneFromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    WindowZone zone;
    const std::optional<QUuid> id = readUuid(object.value("id"));
    if (!id || !object.value("name").isString()) return std::nullopt;
    zone.id = *id;
    zone.name = object.value("name").toString();
    // Each key is paired with a pointer to the field it fills. The value must be a JSON number;
    // the string "0.5" fails.
    for (auto [key, field] : {std::pair{"x", &zone.x}, std::pair{"y", &zone.y}, std::pair{"width", &zone.width},
                              std::pair{"height", &zone.height}}) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isDouble()) return std::nullopt;
        *field = v.toDouble();
    }
    const std::optional<WindowZone::ScreenRule> rule =
        object.value("screenRule").isString() ? WindowZone::screenRuleFromRaw(object.value("screenRule").toString())
                                              : std::nullopt;
    if (!rule) return std::nullopt;
    zone.screenRule = *rule;
    if (object.contains("shortcut") && !object.value("shortcut").isNull()) {
        zone.shortcut = vaneShortcutFromJson(object.value("shortcut"));
        // A shortcut that is present but unreadable fails the zone, rather than passing for a zone
        // that has none. The edge trigger below follows the same rule.
        if (!zone.shortcut) return std::nullopt;
    }
    if (object.contains("edgeTrigger") && !object.value("edgeTrigger").isNull()) {
        const QJsonValue v = object.value("edgeTrigger");
        zone.edgeTrigger = v.isString() ? WindowZone::edgeTriggerFromRaw(v.toString()) : std::nullopt;
        if (!zone.edgeTrigger) return std::nullopt;
    }
    return zone;
}

// The list's order is kept in the array, and snappingZone() depends on it to settle ties.
QByteArray encodeZones(const QList<WindowZone>& zones) {
    QJsonArray array;
    for (const WindowZone& zone : zones) array.append(toJson(zone));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<WindowZone>> decodeZones(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Empty data is a parse error and gives nothing, while an empty array gives an empty list, so
    // callers can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<WindowZone> zones;
    for (const QJsonValue& value : document.array()) {
        std::optional<WindowZone> zone = windowZoneFromJson(value);
        if (!zone) return std::nullopt;
        zones.append(*zone);
    }
    return zones;
}
