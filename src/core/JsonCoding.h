#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <utility>

// The stored JSON formats shared by every record: dates as seconds since 2001-01-01 00:00:00 UTC,
// UUIDs as upper-case canonical text, byte data as standard Base64, compact output.
// Readers return no value for a wrong JSON type; they never guess.
namespace JsonCoding {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
inline constexpr qint64 referenceDateUnixSeconds = 978307200;

double secondsSinceReferenceDate(const QDateTime& date); // invalid date: 0
QDateTime dateFromSecondsSinceReferenceDate(double seconds); // UTC, millisecond precision

QJsonValue dateToJson(const QDateTime& date);
QString uuidToJson(const QUuid& uuid);      // "0F8FAD5B-D9CB-469F-A165-70867728950E"
QString dataToJson(const QByteArray& data); // standard Base64 with padding

std::optional<QString> readString(const QJsonValue& value);
std::optional<bool> readBool(const QJsonValue& value);
// A JSON number with an integral value that fits the type; 3.5 or 1e30 is not an integer.
std::optional<qint64> readInt64(const QJsonValue& value);
std::optional<qint32> readInt32(const QJsonValue& value);
std::optional<QDateTime> readDate(const QJsonValue& value);     // a number (seconds)
std::optional<QUuid> readUuid(const QJsonValue& value);         // canonical text, either case, no braces
std::optional<QUuid> uuidFromText(const QString& text);
std::optional<QByteArray> readData(const QJsonValue& value);    // strict Base64 string
std::optional<QByteArray> dataFromBase64(const QString& text);
std::optional<QStringList> readStringList(const QJsonValue& value);          // array of strings only
std::optional<QMap<QString, QString>> readStringMap(const QJsonValue& value); // object of strings only
std::optional<QJsonObject> readObject(const QJsonValue& value);

QJsonArray stringListToJson(const QStringList& list);
QJsonObject stringMapToJson(const QMap<QString, QString>& map);

QByteArray compact(const QJsonObject& object);
QByteArray compact(const QJsonArray& array);
// No value when the bytes are not JSON or not an object.
std::optional<QJsonObject> parseObject(const QByteArray& json);

// A missing key reads as undefined; the stored formats treat null the same way.
inline bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Optional keys are written only when set, never as null.
// `Optional`: std::optional or a type that reads like it (CompactOptional).
template <typename Optional, typename Encode>
void insertIfSet(QJsonObject& object, const QString& key, const Optional& value, Encode encode) {
    if (value) object.insert(key, QJsonValue(encode(*value)));
}
template <typename Optional>
void insertIfSet(QJsonObject& object, const QString& key, const Optional& value) {
    if (value) object.insert(key, QJsonValue(*value));
}

// Reads the keys of one stored record and collects the keys whose values could not be read.
// Strict readers give up on the record when failedKeys() is not empty; the settings reader keeps
// the fallback and reports the keys.
class RecordReader {
public:
    explicit RecordReader(const QJsonObject& object) : m_object(object) {}

    // The key must be present, not null, and readable.
    template <typename T, typename Read>
    void required(const QString& key, T& out, Read read) {
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) return fail(key);
        if (auto parsed = read(value)) out = std::move(*parsed);
        else fail(key);
    }

    // Missing or null reads as absent.
    template <typename Optional, typename Read>
    void optional(const QString& key, Optional& out, Read read) {
        out.reset();
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) return;
        if (auto parsed = read(value)) out = std::move(*parsed);
        else fail(key);
    }

    // Missing or null reads as the fallback; so does an unreadable value, which is also reported.
    template <typename T, typename Read>
    void orDefault(const QString& key, T& out, Read read, const T& fallback) {
        out = fallback;
        const QJsonValue value = m_object.value(key);
        if (isAbsent(value)) return;
        if (auto parsed = read(value)) out = std::move(*parsed);
        else fail(key);
    }

    const QJsonObject& object() const { return m_object; }
    bool ok() const { return m_failedKeys.isEmpty(); }
    const QStringList& failedKeys() const { return m_failedKeys; }

private:
    void fail(const QString& key) { m_failedKeys.append(key); }

    QJsonObject m_object;
    QStringList m_failedKeys;
};

} // namespace JsonCoding
