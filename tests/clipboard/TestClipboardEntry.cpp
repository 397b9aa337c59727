/*
 * Checks a clipboard entry as a value, as stored JSON and as the source of derived text such as
 * preview, size and search match. minimalStored() gives the smallest object that fromJson()
 * accepts, fullEntry() an entry with its optional fields set, and withText() one for tests that
 * look at text alone. The storage tests take an entry through toJson(), compact bytes and
 * fromJson(), then compare it with the one they began with. The other tests mostly run tables of
 * input and expected result. No changing state is shared between tests.
 */
#include "clipboard/ClipboardEntry.h"
#include "core/JsonCoding.h"
#include "support/JsonLiteral.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Keys that may be absent or null in the stored form; sourceBundleID stands where the entry has
// sourceDesktopId. These eleven and the five keys of a bare entry make up the 16 expected of a
// full one, so a new optional field changes both this list and those counts.
const char* const optionalKeys[] = {"sourceApp", "sourceBundleID", "sourceWindowTitle", "fileURLs",
                                    "rtfData", "htmlData", "imageFingerprint", "imageWidth",
                                    "imageHeight", "byteSize", "thumbnailData"};

// Just the three required keys. The timestamp counts seconds from 2001-01-01 UTC: 8400 days of
// 86400 seconds make 725760000, which is 2024-01-01, and .25 is 250 ms. The lower-case id is
// accepted although toJson() writes upper case.
QJsonObject minimalStored() {
    return QJsonObject{{"id", "b1946ac9-2492-4d2a-9e3f-6f1c2a3b4d5e"}, {"text", "hello"}, {"timestamp", 725760000.25}};
}

// Sets each optional field, so that one lost in copying, comparing or storing shows up. The text
// has letters outside ASCII and a CR LF pair, which must come back unchanged.
ClipboardEntry fullEntry() {
    ClipboardEntry e;
    e.id = QUuid::fromString(QStringLiteral("B1946AC9-2492-4D2A-9E3F-6F1C2A3B4D5E"));
    e.text = QString::fromUtf8("zażółć\r\ngęślą");
    e.timestamp = QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 250), Qt::UTC);
    e.isPinned = true;
    e.sourceApp = "Terminal";
    e.sourceDesktopId = "org.gnome.Terminal";
    e.sourceWindowTitle = "ada@host: ~";
    e.fileURLs = QStringList{"file:///home/ada/a.png", "file:///home/ada/b c.txt"};
    e.rtfData = QByteArray("{\\rtf1 x}");
    e.htmlData = QByteArray("<b>x</b>");
    e.imageFingerprint = "ab12cd";
    e.isImage = true;
    e.imageWidth = 1920;
    e.imageHeight = 1080;
    e.byteSize = 2048;
    // The length is given because the bytes contain a zero: without it the array would end after
    // four bytes.
    e.thumbnailData = QByteArray("\x89PNG\x00\xff", 6);
    return e;
}

ClipboardEntry withText(const QString& text) {
    ClipboardEntry e;
    e.text = text;
    return e;
}

} // namespace

TEST(ClipboardEntry, MissingKeysAreFilled) {
    const auto e = ClipboardEntry::fromJson(minimalStored());
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, "hello");
    EXPECT_EQ(e->timestamp, QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 250), Qt::UTC));
    EXPECT_FALSE(e->isPinned);
    EXPECT_FALSE(e->isImage);
    EXPECT_FALSE(e->sourceApp || e->sourceDesktopId || e->sourceWindowTitle || e->fileURLs || e->rtfData
                 || e->htmlData || e->imageFingerprint || e->imageWidth || e->imageHeight || e->byteSize
                 || e->thumbnailData);

    // For the optional fields and the two flags a null must read like an absent key, so the result
    // has to equal the entry read without them.
    QJsonObject withNulls = minimalStored();
    withNulls.insert("isPinned", QJsonValue::Null);
    withNulls.insert("isImage", QJsonValue::Null);
    for (const char* key : optionalKeys) withNulls.insert(key, QJsonValue::Null);
    EXPECT_EQ(ClipboardEntry::fromJson(withNulls), e);
}

TEST(ClipboardEntry, RequiredKeysAndTypesAreStrict) {
    // Each required key is tried absent and then null. Both refuse the whole entry, unlike an
    // optional key, where null means unset.
    for (const char* key : {"id", "text", "timestamp"}) {
        QJsonObject stored = minimalStored();
        stored.remove(key);
        EXPECT_FALSE(ClipboardEntry::fromJson(stored).has_value()) << key;
        stored.insert(key, QJsonValue::Null);
        EXPECT_FALSE(ClipboardEntry::fromJson(stored).has_value()) << key;
    }
    struct Case { const char* key; const char* json; };
    // One wrong value refuses the whole entry; nothing is converted or skipped. A list with one
    // number in it is not shortened, 19.5 is not rounded, and iVBORw0 fails because seven
    // characters do not fill groups of four.
    const Case cases[] = {
        {"id", R"("B1946AC9")"},
        {"text", "42"},
        {"timestamp", R"("2024-01-01T00:00:00Z")"},
        {"isPinned", R"("true")"},
        {"isImage", "1"},
        {"sourceApp", "{}"},
        {"fileURLs", R"("file:///a")"},
        {"fileURLs", R"(["file:///a", 1])"},
        {"rtfData", R"("%%%=")"},
        {"htmlData", "[]"},
        {"imageWidth", "19.5"},
        {"byteSize", R"("2048")"},
        {"thumbnailData", R"("iVBORw0")"},
    };
    for (const auto& c : cases) {
        QJsonObject stored = minimalStored();
        stored.insert(c.key, jsonValue(c.json));
        EXPECT_FALSE(ClipboardEntry::fromJson(stored).has_value()) << c.key << " " << c.json;
    }
}

TEST(ClipboardEntry, StoredFormRoundTripsWithoutNulls) {
    const ClipboardEntry full = fullEntry();
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.value("id"), QJsonValue("B1946AC9-2492-4D2A-9E3F-6F1C2A3B4D5E"));
    EXPECT_DOUBLE_EQ(json.value("timestamp").toDouble(), 725760000.25);
    // The six bytes 89 50 4E 47 00 FF make two groups of three, so base64 gives eight characters
    // and no padding. Cut at the zero byte, it would read iVBORw== instead.
    EXPECT_EQ(json.value("thumbnailData"), QJsonValue("iVBORwD/"));
    EXPECT_EQ(json.value("fileURLs"), QJsonValue(QJsonArray{"file:///home/ada/a.png", "file:///home/ada/b c.txt"}));
    EXPECT_EQ(json.size(), 16);
    EXPECT_EQ(ClipboardEntry::fromJson(QJsonDocument::fromJson(JsonCoding::compact(json)).object()), full);

    // Unset fields are left out of the stored form rather than written as null, while the two
    // flags are written even when false. keys() returns a sorted list, hence the alphabetical
    // order expected below.
    ClipboardEntry bare;
    bare.id = full.id;
    bare.text = "x";
    bare.timestamp = full.timestamp;
    const QJsonObject bareJson = bare.toJson();
    EXPECT_EQ(bareJson.keys(), QStringList({"id", "isImage", "isPinned", "text", "timestamp"}));
    EXPECT_EQ(bareJson.value("isPinned"), QJsonValue(false));
    EXPECT_EQ(ClipboardEntry::fromJson(bareJson), bare);
}

// Optional fields keep "not set" in the value itself: an empty or zero value that is set must stay
// set through copies and the stored form, and never read as unset (or the reverse).
TEST(ClipboardEntry, EmptyAndZeroValuesStaySetAndUnsetOnesStayUnset) {
    ClipboardEntry e = fullEntry();
    e.sourceApp = QString();  // set, though null
    e.sourceDesktopId = "";
    e.sourceWindowTitle = std::optional<QString>(QString());
    e.rtfData = QByteArray();
    e.htmlData = "";
    e.imageFingerprint = QStringLiteral("");
    e.imageWidth = 0;
    e.imageHeight = -1;
    e.byteSize = std::numeric_limits<qint64>::max();
    e.thumbnailData = std::optional<QByteArray>(QByteArray());
    const ClipboardEntry copy = e;
    for (const ClipboardEntry* entry : std::initializer_list<const ClipboardEntry*>{&e, &copy}) {
        EXPECT_TRUE(entry->sourceApp && entry->sourceDesktopId && entry->sourceWindowTitle && entry->rtfData
                    && entry->htmlData && entry->imageFingerprint && entry->imageWidth && entry->imageHeight
                    && entry->byteSize && entry->thumbnailData);
        EXPECT_EQ(entry->sourceApp, QString());
        EXPECT_EQ(entry->imageWidth, 0);
        EXPECT_EQ(entry->imageHeight, -1);
        EXPECT_EQ(*entry->byteSize, std::numeric_limits<qint64>::max());
    }
    const QJsonObject json = e.toJson();
    // Still all 16 keys: a null QString has to be stored as an empty string, because fromJson()
    // would read a stored null as unset.
    EXPECT_EQ(json.size(), 16);
    EXPECT_EQ(json.value("sourceApp"), QJsonValue(""));
    EXPECT_EQ(json.value("imageWidth"), QJsonValue(0));
    EXPECT_EQ(json.value("thumbnailData"), QJsonValue(""));
    const auto back = ClipboardEntry::fromJson(QJsonDocument::fromJson(JsonCoding::compact(json)).object());
    ASSERT_TRUE(back.has_value());
    // A double cannot hold 9223372036854775807 exactly, so this equality also needs byteSize to
    // stay an integer through writing and parsing.
    EXPECT_EQ(*back, e);
    EXPECT_TRUE(back->sourceWindowTitle && back->rtfData && back->imageWidth && back->thumbnailData);

    // Unsets fields in three ways: assigning nullopt, calling reset() and assigning an empty
    // optional. Each must have the same effect, and reading the stored form back must give the
    // same unset fields.
    ClipboardEntry unset = e;
    unset.sourceApp = std::nullopt;
    unset.rtfData.reset();
    unset.imageWidth = std::optional<qint64>();
    unset.thumbnailData = std::nullopt;
    EXPECT_FALSE(unset.sourceApp || unset.rtfData || unset.imageWidth || unset.thumbnailData);
    EXPECT_EQ(unset.sourceApp.value_or("fallback"), "fallback");
    EXPECT_EQ(unset.imageWidth.value_or(7), 7);
    EXPECT_NE(unset, e);
    EXPECT_FALSE(unset.toJson().contains("sourceApp") || unset.toJson().contains("imageWidth"));
    EXPECT_EQ(ClipboardEntry::fromJson(unset.toJson()), unset);
    // A set value equal to what a reset one holds inside is still told apart.
    EXPECT_FALSE(unset.imageWidth == e.imageWidth);
    EXPECT_FALSE(unset.sourceApp == QString());
}

TEST(ClipboardEntry, ACopyChangedFieldByFieldLeavesTheOriginalAsItWas) {
    // Copies share their optional strings, byte arrays and lists: a change of one copy's field must
    // reach neither the original nor another copy, and equal values made apart are equal.
    struct Field {
        const char* name;
        std::function<void(ClipboardEntry&)> change;
        std::function<void(ClipboardEntry&)> unset;
    };
    const Field fields[] = {
        {"sourceApp", [](ClipboardEntry& e) { e.sourceApp = "Other"; }, [](ClipboardEntry& e) { e.sourceApp.reset(); }},
        {"sourceDesktopId", [](ClipboardEntry& e) { e.sourceDesktopId.emplace("org.other"); },
         [](ClipboardEntry& e) { e.sourceDesktopId = std::nullopt; }},
        {"sourceWindowTitle", [](ClipboardEntry& e) { e.sourceWindowTitle = std::optional<QString>("t"); },
         [](ClipboardEntry& e) { e.sourceWindowTitle = std::optional<QString>(); }},
        {"fileURLs", [](ClipboardEntry& e) { e.fileURLs = QStringList{"file:///x"}; },
         [](ClipboardEntry& e) { e.fileURLs.reset(); }},
        {"rtfData", [](ClipboardEntry& e) { e.rtfData = QByteArray("{\\rtf1 y}"); }, [](ClipboardEntry& e) { e.rtfData.reset(); }},
        {"htmlData", [](ClipboardEntry& e) { e.htmlData = QByteArray(); }, [](ClipboardEntry& e) { e.htmlData.reset(); }},
        {"imageFingerprint", [](ClipboardEntry& e) { e.imageFingerprint = "other"; },
         [](ClipboardEntry& e) { e.imageFingerprint.reset(); }},
        {"thumbnailData", [](ClipboardEntry& e) { e.thumbnailData = QByteArray(3, 'z'); },
         [](ClipboardEntry& e) { e.thumbnailData.reset(); }},
    };
    const ClipboardEntry original = fullEntry();
    // Taken before any change. If a write leaked through shared storage, original and other would
    // change together and still be equal; this snapshot would show it.
    const QJsonObject stored = original.toJson();
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        for (const auto& change : {field.change, field.unset}) {
            ClipboardEntry copy = original;
            const ClipboardEntry other = copy;
            change(copy);
            EXPECT_NE(copy, original);
            EXPECT_NE(copy.toJson(), stored);
            EXPECT_EQ(original.toJson(), stored);
            EXPECT_EQ(other, original);
            // The same change made to a copy of its own gives an equal entry.
            ClipboardEntry again = original;
            change(again);
            EXPECT_EQ(again, copy);
        }
    }
    // Read from the stored form, so it does not share the original's field storage: equality has
    // to come from comparing contents.
    const ClipboardEntry apart = *ClipboardEntry::fromJson(stored);
    EXPECT_EQ(apart, original);
    EXPECT_EQ(apart.fileURLs, original.fileURLs);
    EXPECT_EQ(*apart.rtfData, *original.rtfData);
}

TEST(ClipboardEntry, FormattedByteSize) {
    struct Case { std::optional<qint64> size; std::optional<QString> text; };
    // The unit is chosen from the raw size, before rounding: 1048575 is 1023.999 KB and reads 1024
    // KB, while one byte more reads 1.0 MB. Halves round to the even number, so 1.5 KB (1536) and
    // 2.5 KB (2560) both read 2 KB. MB is the largest unit here, and zero or negative sizes give
    // no text.
    const Case cases[] = {
        {std::nullopt, std::nullopt},      {0, std::nullopt},            {-4, std::nullopt},
        {1, QString("1 B")},               {512, QString("512 B")},      {1023, QString("1023 B")},
        {1024, QString("1 KB")},           {1536, QString("2 KB")},      {2560, QString("2 KB")},
        {1048575, QString("1024 KB")},     {1048576, QString("1.0 MB")}, {1572864, QString("1.5 MB")},
        {5368709120, QString("5120.0 MB")},
    };
    for (const auto& c : cases) {
        ClipboardEntry e;
        e.byteSize = c.size;
        EXPECT_EQ(e.formattedByteSize(), c.text) << c.size.value_or(-999);
    }
}

TEST(ClipboardEntry, ResolutionString) {
    struct Case { std::optional<qint64> width, height; std::optional<QString> text; };
    // Text comes only when both sides are set and above zero; one bad side drops the whole string
    // rather than giving half of it.
    const Case cases[] = {
        {1920, 1080, QString::fromUtf8("1920 × 1080 px")},
        {1, 1, QString::fromUtf8("1 × 1 px")},
        {0, 1080, std::nullopt},
        {1920, 0, std::nullopt},
        {-1, 10, std::nullopt},
        {std::nullopt, 1080, std::nullopt},
        {1920, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ClipboardEntry e;
        e.imageWidth = c.width;
        e.imageHeight = c.height;
        EXPECT_EQ(e.resolutionString(), c.text);
    }
}

TEST(ClipboardEntry, PreviewTrimsAndCutsAtHundredCharacters) {
    // Up to 100 characters pass whole; beyond that the first 100 are kept and three dots added, so
    // a result can be 103 long. Trimming comes before counting: the padded string is back at 100
    // and gets no dots.
    const QString hundred(100, QLatin1Char('a'));
    EXPECT_EQ(withText(hundred).preview(), hundred);
    EXPECT_EQ(withText(hundred + "b").preview(), hundred + "...");
    EXPECT_EQ(withText("\n\t  " + hundred + "  \r\n").preview(), hundred);
    EXPECT_EQ(withText("  ").preview(), "");

    // Characters as the user sees them: an emoji is never split into half a surrogate pair.
    const QString emoji = QString::fromUtf8("😀");
    EXPECT_EQ(withText(QString(99, QLatin1Char('a')) + emoji + emoji).preview(), QString(99, QLatin1Char('a')) + emoji + "...");
    EXPECT_EQ(withText(QString(99, QLatin1Char('a')) + emoji).preview(), QString(99, QLatin1Char('a')) + emoji);
}

TEST(ClipboardEntry, LineCount) {
    struct Case { QString text; int lines; };
    // The count is the number of separators plus one, so empty text has one line and a trailing
    // newline opens another. CR and LF count separately, which is why a CR LF pair between two
    // letters gives 3.
    const Case cases[] = {
        {"", 1}, {"one", 1}, {"a\nb", 2}, {"a\n", 2}, {"a\r\nb", 3}, {"a\rb\nc", 3},
        {QString::fromUtf8("a\u2028b"), 2}, {"\n\n", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(withText(c.text).lineCount(), c.lines) << c.text.toStdString();
}

TEST(ClipboardEntry, TextKinds) {
    struct Case { const char* text; bool url; bool code; };
    const Case cases[] = {
        {"http://localhost:3000", true, false},
        {"https://example.com/{id}", true, true},
        {"HTTP://example.com", false, false},
        {" https://example.com", false, false},
        {"Import this", false, false},
        {"import os", false, true},
        {"x = {", false, true},
        {"}", false, true},
        {"const x = 1", false, true},
        {"constant", false, false},
        {"def f(): pass", false, true},
        {"func main()", false, true},
        {"define", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withText(c.text).isURL(), c.url) << c.text;
        EXPECT_EQ(withText(c.text).isCodeSnippet(), c.code) << c.text;
    }
}

TEST(ClipboardEntry, MatchesSearch) {
    ClipboardEntry e = withText("Hello World");
    e.sourceApp = "Terminal";
    e.sourceDesktopId = "org.gnome.Terminal";
    e.sourceWindowTitle = QString::fromUtf8("Zażółć – Edytor");
    e.fileURLs = QStringList{"file:///home/ada/Report.PDF"};
    struct Case { const char* query; bool match; };
    // The query is sought as one piece, ignoring case, in the text and the source and file fields:
    // gnome occurs only in the desktop id, report.pdf only in the file URL. It is not trimmed, so
    // a space before world matches inside Hello World, but one after it finds nothing.
    const Case cases[] = {
        {"", true}, {"world", true}, {"o w", true}, {"gnome", true}, {"TERMINAL", true},
        {"ZAŻÓŁĆ", true}, {"report.pdf", true}, {" world", true}, {"world ", false}, {"firefox", false},
    };
    for (const auto& c : cases) EXPECT_EQ(e.matchesSearch(QString::fromUtf8(c.query)), c.match) << c.query;

    EXPECT_TRUE(ClipboardEntry().matchesSearch(QString()));
    EXPECT_FALSE(ClipboardEntry().matchesSearch("a"));
}

// The content key: equal for the same content whatever else differs, different when any part of
// the content differs, also where parts could run together.
TEST(ClipboardEntry, ContentKeyFollowsTheWholeContentOnly) {
    // Leaving rtf or html out means unset, which the key must tell apart from an empty array
    // passed in.
    auto text = [](const QString& t, std::optional<QByteArray> rtf = {}, std::optional<QByteArray> html = {}) {
        ClipboardEntry e = withText(t);
        e.rtfData = rtf;
        e.htmlData = html;
        return e;
    };
    auto image = [](const QString& fingerprint) {
        ClipboardEntry e = withText("Screenshot 3×3");
        e.isImage = true;
        e.imageFingerprint = fingerprint;
        return e;
    };
    ClipboardEntry other = text("same");
    other.id = QUuid::createUuid();
    other.isPinned = true;
    other.sourceApp = "Terminal";
    EXPECT_EQ(other.computeContentKey(), text("same").computeContentKey());
    EXPECT_EQ(image("f1").computeContentKey(), image("f1").computeContentKey());
    // Equal keys would prove little if both were null, so the key is also checked to be a real
    // one.
    EXPECT_FALSE(text("same").computeContentKey().isNull());

    struct Case {
        const char* name;
        ClipboardEntry a, b;
    };
    const QString head(600, 'x');
    // Each pair rules out a shortcut in building the key. The 600 shared characters rule out using
    // only the beginning, ab against a plus b rules out plain joining, and the text f1 against the
    // fingerprint f1 rules out leaving out the kind of content.
    const Case differ[] = {
        {"text past a long shared beginning", text(head + "1"), text(head + "2")},
        {"rich text absent or empty", text("t"), text("t", QByteArray(""))},
        {"rtf or html with the same bytes", text("t", QByteArray("b")), text("t", {}, QByteArray("b"))},
        {"parts do not run together", text("ab"), text("a", QByteArray("b"))},
        {"text against an image named alike", text("f1"), image("f1")},
        {"two images", image("f1"), image("f2")},
    };
    for (const Case& c : differ) EXPECT_NE(c.a.computeContentKey(), c.b.computeContentKey()) << c.name;

    // An entry with file URLs gets a null key, so its content cannot be matched by key.
    ClipboardEntry files = withText("a.txt");
    files.fileURLs = QStringList{"file:///tmp/a.txt"};
    EXPECT_TRUE(files.computeContentKey().isNull());
    // The key survives its stored form.
    const ClipboardContentKey key = text("same").computeContentKey();
    EXPECT_EQ(ClipboardContentKey::fromBytes(key.toBytes()), key);
    // Bytes that do not form a whole key give a null key rather than a partial one.
    EXPECT_TRUE(ClipboardContentKey::fromBytes("short").isNull());
}
