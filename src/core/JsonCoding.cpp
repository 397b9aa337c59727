/*
 * Converts between Qt values and the JSON forms in which records are stored. A reader checks the
 * JSON type first and the content after it, and gives nullopt at the first mismatch, so a list or
 * map with one bad element is refused whole rather than shortened. Narrow readers build on wider
 * ones: 32-bit integers pass through the 64-bit reader, and UUIDs and byte data through parsers
 * that also take plain text. No state is kept between calls.
 */
#include "core/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace JsonCoding {

namespace {

constexpr qint64 referenceDateUnixMs = referenceDateUnixSeconds * 1000;
// About ±3 million years: far beyond any real date, and safely inside qint64 milliseconds.
constexpr double maxStoredSeconds = 1e14;

// Compares ASCII ranges because QChar::isDigit() would also accept the digits of other scripts.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isBase64Letter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
        || u == '/';
}

} // namespace

// The difference is taken in whole milliseconds before the division: 1500 ms after the reference
// date gives 1.5. An invalid date becomes 0, which reads back as the reference date itself, so
// invalidity does not survive storage.
double secondsSinceReferenceDate(const QDateTime& date) {
    if (!date.isValid()) return 0;
    return double(date.toMSecsSinceEpoch() - referenceDateUnixMs) / 1000.0;
}

// Rounds to the nearest millisecond: 1.2346 becomes 1235 ms. The result of llround() is
// unspecified for NaN or values beyond its range, so callers must bound the input first, as
// readDate() does.
QDateTime dateFromSecondsSinceReferenceDate(double seconds) {
    const qint64 ms = std::llround(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms + referenceDateUnixMs, Qt::UTC);
}

QJsonValue dateToJson(const QDateTime& date) { return secondsSinceReferenceDate(date); }

QString uuidToJson(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString dataToJson(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

std::optional<QString> readString(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<bool> readBool(const QJsonValue& value) {
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<qint64> readInt64(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // toInteger() gives its default for a fraction or a value outside qint64: two defaults tell.
    const qint64 first = value.toInteger(0);
    // 3.5 answers 0 and then 1, so it is refused; a stored 0 answers 0 both times and passes.
    if (first != value.toInteger(1)) return std::nullopt;
    return first;
}

std::optional<qint32> readInt32(const QJsonValue& value) {
    const auto integer = readInt64(value);
    // The range is tested while the value is still 64 bits wide: 2147483648 fits there but would
    // change its value in the cast.
    if (!integer || *integer < std::numeric_limits<qint32>::min()
        || *integer > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*integer);
}

std::optional<QDateTime> readDate(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double seconds = value.toDouble();
    // Must come before the conversion: 1e14 seconds are 1e17 ms, far below the qint64 limit of
    // about 9.2e18, so neither the rounding nor the added epoch offset can overflow.
    if (!std::isfinite(seconds) || std::abs(seconds) > maxStoredSeconds) return std::nullopt;
    return dateFromSecondsSinceReferenceDate(seconds);
}

std::optional<QUuid> uuidFromText(const QString& text) {
    // Canonical 8-4-4-4-12 form only: QUuid alone would also take braces.
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these indexes. A text of zeros in
        // this form passes too, giving a set optional that holds a null QUuid.
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenSlot ? text[i] != QLatin1Char('-') : !isHexDigit(text[i])) return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QUuid> readUuid(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return uuidFromText(value.toString());
}

std::optional<QByteArray> dataFromBase64(const QString& text) {
    // Standard alphabet, padded to a multiple of four, no white space, '=' only at the end.
    if (text.size() % 4 != 0) return std::nullopt;
    int padding = 0;
    // Counts at most two '=' characters. In "Q===" the third stays in the part checked below and
    // refuses the text, while "QQ==" passes. Empty text passes as well and gives empty data, not
    // nullopt.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == QLatin1Char('='))
        ++padding;
    for (int i = 0; i < text.size() - padding; ++i)
        if (!isBase64Letter(text[i])) return std::nullopt;
    // Only ASCII characters are left here, so toLatin1() loses nothing.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<QByteArray> readData(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return dataFromBase64(value.toString());
}

std::optional<QStringList> readStringList(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString()) return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QMap<QString, QString>> readStringMap(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

std::optional<QJsonObject> readObject(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

QJsonArray stringListToJson(const QStringList& list) { return QJsonArray::fromStringList(list); }

QJsonObject stringMapToJson(const QMap<QString, QString>& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), it.value());
    return object;
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> parseObject(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both tests are needed: "[1]" parses without an error but holds no object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

} // namespace JsonCoding
