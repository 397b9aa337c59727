/*
 * Checks the conversion between Qt values and JSON in both directions, mostly with tables of an
 * input and its expected result. The readers return an optional that is empty when the JSON has
 * the wrong type or form, so a bad value can be told apart from a zero or an empty one. Inputs
 * whose JSON spelling matters are passed to jsonValue() as text; the others are built as
 * QJsonValue directly. The last test runs a reader through RecordReader, which gathers the keys
 * that failed instead of stopping at the first.
 */
#include "core/JsonCoding.h"
#include "support/JsonLiteral.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace JsonCoding;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(JsonCoding, DatesAreSecondsSinceTwoThousandOneUtc) {
    struct Case { QDateTime date; double seconds; };
    // 2001 to 2024 is 23 years with 5 leap days, so 8400 days * 86400 s = 725760000. Instants
    // before 2001 are negative, and milliseconds become the fraction.
    const Case cases[] = {
        {utc(2001, 1, 1, 0, 0, 0), 0.0},
        {utc(2001, 1, 1, 0, 0, 1, 500), 1.5},
        {utc(2000, 12, 31, 23, 59, 59), -1.0},
        {utc(2024, 1, 1, 0, 0, 0, 250), 725760000.25},
        // The same instant written with an offset.
        {QDateTime(QDate(2024, 1, 1), QTime(2, 0), QTimeZone(7200)), 725760000.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(dateToJson(c.date).toDouble(), c.seconds) << c.date.toString(Qt::ISODateWithMs).toStdString();
        const auto read = readDate(QJsonValue(c.seconds));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.date);
        // QDateTime compares instants, so the check above passes for the offset case whatever the
        // zone. That the reader gives UTC needs a check of its own.
        EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }
}

TEST(JsonCoding, DatesFromOtherWritersRoundToTheNearestMillisecond) {
    // .1239 s is 123.9 ms and becomes 124; cutting the fraction off would give 123.
    EXPECT_EQ(readDate(QJsonValue(725760000.1239)), utc(2024, 1, 1, 0, 0, 0, 124));
    // Rounding must also go to the nearest below zero: -1000.6 ms becomes -1001, one millisecond
    // before 23:59:59. Cutting off would give -1000.
    EXPECT_EQ(readDate(QJsonValue(-1.0006)), utc(2000, 12, 31, 23, 59, 58, 999));
}

TEST(JsonCoding, DateReadNeedsAPlausibleNumber) {
    // The quoted "0" is a JSON string and is not converted. 1e300 is a valid JSON number, but far
    // outside what a millisecond count in 64 bits can hold.
    for (const char* text : {R"("0")", "true", "null", "{}", "1e300", "-1e300"})
        EXPECT_FALSE(readDate(jsonValue(text)).has_value()) << text;
    EXPECT_TRUE(readDate(jsonValue("7")).has_value()); // a whole number is a date too
}

TEST(JsonCoding, UuidsAreUpperCaseCanonicalAndReadInEitherCase) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(uuidToJson(uuid), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(readUuid(QJsonValue(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"))), uuid);
    EXPECT_EQ(readUuid(QJsonValue(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"))), uuid);

    // The reader is stricter than QUuid::fromString, which takes the braced form used above. Apart
    // from letter case, the text must have exactly the shape that uuidToJson writes.
    const char* rejected[] = {
        "{0F8FAD5B-D9CB-469F-A165-70867728950E}", // braces
        "0F8FAD5BD9CB469FA16570867728950E",       // no hyphens
        "0F8FAD5B-D9CB-469F-A165-70867728950",    // short
        "0F8FAD5B-D9CB-469F-A165-70867728950EE",  // long
        "0F8FAD5B-D9CB-469F-A165-70867728950G",   // not hex
        "0F8FAD5B-D9CB-469FA-165-70867728950E",   // hyphen out of place
        " 0F8FAD5B-D9CB-469F-A165-70867728950E",  // padded
        "",
    };
    for (const char* text : rejected) EXPECT_FALSE(readUuid(QJsonValue(QString::fromLatin1(text))).has_value()) << text;
    EXPECT_FALSE(readUuid(QJsonValue(5)).has_value());
}

TEST(JsonCoding, DataIsStandardPaddedBase64) {
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and yield an empty array. The bytes are chosen so that the encoded text holds both '/'
    // and '+', the two characters in which the standard and URL alphabets differ.
    const QByteArray binary("\x00\xff\xfe/+a", 6);
    EXPECT_EQ(dataToJson(binary), QStringLiteral("AP/+Lyth"));
    EXPECT_EQ(dataToJson("a"), QStringLiteral("YQ=="));
    // std::nullopt stands for rejected text. Empty text is valid and gives empty bytes, which is a
    // different result.
    struct Case { const char* text; std::optional<QByteArray> bytes; };
    const Case cases[] = {
        {"AP/+Lyth", binary},
        {"YQ==", QByteArray("a")},
        {"YWI=", QByteArray("ab")},
        {"", QByteArray()},
        {"YQ", std::nullopt},        // padding is required
        {"YQ=", std::nullopt},
        {"Y===", std::nullopt},
        {"=YQ=", std::nullopt},      // '=' only at the end
        {"YQ==YQ==", std::nullopt},
        {"Y Q==", std::nullopt},     // no white space
        {"YQ==\n", std::nullopt},
        {"AP_-Lyth", std::nullopt},  // the URL alphabet is not the standard one
        {"*Q==", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readData(QJsonValue(QString::fromLatin1(c.text))), c.bytes) << c.text;
    EXPECT_FALSE(readData(QJsonValue(12)).has_value());
}

TEST(JsonCoding, IntegersMustBeWholeNumbersThatFit) {
    struct Case { const char* text; std::optional<qint64> int64; std::optional<qint32> int32; };
    const Case cases[] = {
        {"20", 20, 20},
        {"-5", -5, -5},
        {"20.0", 20, 20},
        {"1e2", 100, 100},
        {"2147483648", 2147483648LL, std::nullopt},
        {"-2147483648", -2147483648LL, -2147483647 - 1},
        {"9007199254740993", 9007199254740993LL, std::nullopt}, // kept exactly, beyond double precision
        {"20.5", std::nullopt, std::nullopt},
        {"1e30", std::nullopt, std::nullopt},
        {R"("20")", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readInt64(jsonValue(c.text)), c.int64) << c.text;
        EXPECT_EQ(readInt32(jsonValue(c.text)), c.int32) << c.text;
    }
}

TEST(JsonCoding, ScalarAndContainerReadersRejectOtherTypes) {
    EXPECT_EQ(readBool(jsonValue("false")), false);
    EXPECT_FALSE(readBool(jsonValue("0")).has_value());
    EXPECT_FALSE(readBool(jsonValue(R"("true")")).has_value());
    EXPECT_EQ(readString(jsonValue(R"("")")), QString(""));
    EXPECT_FALSE(readString(jsonValue("1")).has_value());

    EXPECT_EQ(readStringList(jsonValue(R"(["a","b"])")), QStringList({"a", "b"}));
    // One element of the wrong type rejects the whole list; it is not skipped. The map reader
    // below treats a value of the wrong type the same way.
    EXPECT_FALSE(readStringList(jsonValue(R"(["a",null])")).has_value());
    EXPECT_FALSE(readStringList(jsonValue(R"("a")")).has_value());

    const QMap<QString, QString> map{{"A", "1"}, {"B", ""}};
    EXPECT_EQ(readStringMap(jsonValue(R"({"A":"1","B":""})")), map);
    EXPECT_FALSE(readStringMap(jsonValue(R"({"A":1})")).has_value());
    EXPECT_FALSE(readStringMap(jsonValue(R"([])")).has_value());
    EXPECT_EQ(readStringMap(QJsonValue(stringMapToJson(map))), map);
}

TEST(JsonCoding, OutputIsCompactAndOnlyObjectsParse) {
    // The space inside "e f" belongs to the data and must survive, which is why the checks below
    // look for the separators ": " and ", " and not for any space.
    const QJsonObject object{{"a", 1}, {"b", QJsonArray{"x", true}}, {"c", QJsonObject{{"d", "e f"}}}};
    const QByteArray text = compact(object);
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(": "));
    EXPECT_FALSE(text.contains(", "));
    EXPECT_EQ(parseObject(text), object);

    for (const char* json : {"", "not json", "[]", "[{}]", "5", "null", R"("text")", R"({"a":)"})
        EXPECT_FALSE(parseObject(json).has_value()) << json;
    // An empty object is a success and must not be confused with the empty optional of a failed
    // parse.
    EXPECT_EQ(parseObject("{}"), QJsonObject());
}

TEST(JsonCoding, OptionalKeysAreOmittedNeverNull) {
    QJsonObject object;
    insertIfSet(object, "absent", std::optional<QString>());
    insertIfSet(object, "bytes", std::optional<QByteArray>(QByteArray("a")), dataToJson);
    // Zero is a set value. The key is left out for an empty optional, not for a value that tests
    // as false.
    insertIfSet(object, "number", std::optional<qint64>(0));
    EXPECT_FALSE(object.contains("absent"));
    EXPECT_EQ(object.value("bytes"), QJsonValue("YQ=="));
    EXPECT_EQ(object.value("number"), QJsonValue(0));
}

TEST(JsonCoding, RecordReaderTellsMissingNullAndUnreadableApart) {
    RecordReader in(QJsonObject{{"req", "x"}, {"nul", QJsonValue::Null}, {"bad", 5}, {"opt", "y"}});
    QString req, missingReq, nullReq;
    in.required("req", req, readString);
    // nullOpt starts with a value so that the test shows optional() clearing the target on null,
    // not merely leaving it alone.
    std::optional<QString> opt, nullOpt = QString("stale"), missingOpt;
    in.optional("opt", opt, readString);
    in.optional("nul", nullOpt, readString);
    in.optional("missing", missingOpt, readString);
    QString fallbackBad, fallbackNull;
    // Both calls yield the fallback, but a value of the wrong type is also recorded as a failure,
    // while null counts as absent and is not.
    in.orDefault("bad", fallbackBad, readString, QString("fb"));
    in.orDefault("nul", fallbackNull, readString, QString("fb"));
    EXPECT_EQ(req, "x");
    EXPECT_EQ(opt, QString("y"));
    EXPECT_FALSE(nullOpt.has_value());
    EXPECT_FALSE(missingOpt.has_value());
    EXPECT_EQ(fallbackBad, "fb");
    EXPECT_EQ(fallbackNull, "fb");
    EXPECT_EQ(in.failedKeys(), QStringList({"bad"}));

    in.required("missing", missingReq, readString);
    in.required("nul", nullReq, readString);
    // "nul" was accepted by optional() and orDefault() above; it is listed now because required()
    // treats null as a failure, just like a missing key.
    EXPECT_EQ(in.failedKeys(), QStringList({"bad", "missing", "nul"}));
    EXPECT_FALSE(in.ok());
}
