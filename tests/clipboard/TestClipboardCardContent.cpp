/*
 * Checks how a clipboard entry is turned into what its card shows or reads out: kind symbol,
 * labels, menu name, headers, age and preview text. The entries are built in memory by two small
 * helpers, and the functions under test are called on them directly, so no clipboard or history is
 * involved. Where many inputs share one check, they stand in a table and a loop names the failing
 * case. Expected wording depends on the language in force, so a ScopedLanguage has to be alive
 * before a translated string is asked for.
 */
#include "clipboard/ClipboardCardContent.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

using namespace ClipboardCardContent;

namespace {

// The kind is left unset: with no image flag and no file list, it has to be worked out from the
// text alone.
ClipboardEntry textEntry(const QString& text) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    return e;
}

// Assigning a list, even an empty one, is what makes the entry a files entry. The text stays
// "files", so a label taken from it by mistake would show up in the expectations.
ClipboardEntry filesEntry(const QStringList& urls) {
    ClipboardEntry e = textEntry("files");
    e.fileURLs = urls;
    return e;
}

}  // namespace

TEST(ClipboardCardContent, KindSymbolAndLabel) {
    ScopedLanguage language("en");
    // The text is a valid link on purpose, so the first case shows that the image flag is looked
    // at before the text.
    ClipboardEntry image = textEntry("https://example.com");
    image.isImage = true;
    struct Case {
        const char* name;
        ClipboardEntry entry;
        QString symbol;
        QString label;
    };
    // The abridged cases need the kind to survive the cut. In the code case the only code-like
    // part, " {", follows 400 letters, so a kind worked out again from the beginning alone would
    // come out as "Text".
    const Case cases[] = {
        {"image wins over a link text", image, "photo", "Image"},
        {"files", filesEntry({"file:///tmp/a.txt", "file:///tmp/b.txt"}), "doc", "Files: 2"},
        {"an empty file list is still files", filesEntry({}), "doc", "Files: 0"},
        {"link with its host", textEntry("https://docs.example.org/path?q=1"), "link", "docs.example.org"},
        {"a link without a host", textEntry("https://"), "link", "Link"},
        {"leading space: text, not a link", textEntry(" https://example.com"), "text.alignleft", "Text"},
        {"upper-case scheme is no link", textEntry("HTTPS://example.com"), "text.alignleft", "Text"},
        {"code", textEntry("func main() {}"), "chevron.left.forwardslash.chevron.right", "Code snippet"},
        {"text", textEntry("groceries"), "text.alignleft", "Text"},
        // As the history's list holds long entries: the beginning, cut here inside an escape.
        {"a long link held in part keeps its host",
         textEntry("https://docs.example.org/x" + QString("%41").repeated(100)).abridged(), "link", "docs.example.org"},
        {"code past the held part", textEntry(QString(400, 'a') + " {").abridged(),
         "chevron.left.forwardslash.chevron.right", "Code snippet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentSymbol(c.entry), c.symbol) << c.name;
        EXPECT_EQ(contentLabel(c.entry), c.label) << c.name;
    }
    // Made while the English one is still alive, the newer object decides the language. They are
    // destroyed in reverse order, Polish first.
    ScopedLanguage polish("pl");
    EXPECT_EQ(contentLabel(filesEntry({"file:///a"})), "Pliki: 1");
    EXPECT_EQ(contentLabel(textEntry("const x = 1")), "Fragment kodu");
}

// A reader tells which entry a menu acts on: the menu is named after what the card shows first.
TEST(ClipboardCardContent, TheMenuIsNamedAfterTheEntrysShownTitle) {
    ClipboardEntry image = textEntry("");
    image.isImage = true;
    image.imageWidth = 1920;
    image.imageHeight = 1080;
    struct Case {
        const char* name;
        ClipboardEntry entry;
        QString en;
        QString pl;
    };
    // Length is counted in visible characters, not in QChars: "z" with its combining accent takes
    // two QChars but counts as one. Of 45 such pairs 39 are kept, and the ellipsis is the fortieth
    // character. Exactly forty letters stay whole. The first case also skips the blank first line
    // and shrinks the run of spaces to one.
    const Case cases[] = {
        {"a text's first line", textEntry("\n  Buy   milk\nand bread"), "Menu of “Buy milk”", "Menu wpisu „Buy milk”"},
        {"a long line, cut after 40 characters",
         textEntry(QString("z\u0301").repeated(45)), "Menu of “" + QString("z\u0301").repeated(39) + "…”",
         "Menu wpisu „" + QString("z\u0301").repeated(39) + "…”"},
        {"forty characters whole", textEntry(QString(40, 'a')), "Menu of “" + QString(40, 'a') + "”",
         "Menu wpisu „" + QString(40, 'a') + "”"},
        {"a link", textEntry("https://example.com/a"), "Menu of “https://example.com/a”",
         "Menu wpisu „https://example.com/a”"},
        {"files by name", filesEntry({"file:///tmp/a.txt", "file:///tmp/b.txt"}), "Menu of “a.txt, b.txt”",
         "Menu wpisu „a.txt, b.txt”"},
        {"an image with its resolution", image, "Menu of “Copied image, 1920 × 1080 px”",
         "Menu wpisu „Skopiowany obraz, 1920 × 1080 px”"},
        {"nothing to show: the kind", filesEntry({}), "Menu of “Files: 0”", "Menu wpisu „Pliki: 0”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the English scope before the Polish one begins.
            ScopedLanguage language("en");
            EXPECT_EQ(menuName(c.entry), c.en);
        }
        ScopedLanguage language("pl");
        EXPECT_EQ(menuName(c.entry), c.pl);
    }
}

TEST(ClipboardCardContent, HeadersOfFilesAndImages) {
    ScopedLanguage language("en");
    const Header one = fileHeader(filesEntry({"file:///tmp/a.txt"}));
    EXPECT_EQ(one.title, "a.txt");
    EXPECT_EQ(one.subtitle, "/tmp");
    // One file shows its folder below the name; several show a count instead, even when, as here,
    // they lie in different folders. "%20" is decoded to a space in the title.
    const Header three = fileHeader(filesEntry({"file:///x/a", "file:///x/b%20c", "file:///y/d"}));
    EXPECT_EQ(three.title, "a, b c, d");
    EXPECT_EQ(three.subtitle, "Items: 3");
    const Header none = fileHeader(filesEntry({}));
    EXPECT_EQ(none.title, "");
    EXPECT_EQ(none.subtitle, "Items: 0");
    // A string that does not parse is skipped.
    EXPECT_EQ(filePaths(filesEntry({"file:///tmp/a%20b", "http://[bad", "file:///tmp/c"})),
              (QStringList{"/tmp/a b", "/tmp/c"}));

    // The text mentions a size, yet the details stay empty: the resolution comes from the width
    // and height fields only.
    ClipboardEntry image = textEntry("Image 10 × 10");
    image.isImage = true;
    EXPECT_EQ(imageHeader(image).subtitle, "Unknown source");
    EXPECT_TRUE(imageDetails(image).isEmpty());
    image.sourceApp = "GIMP";
    image.imageWidth = 1920;
    image.imageHeight = 1080;
    EXPECT_EQ(imageHeader(image).subtitle, "Screenshot or image");
    EXPECT_EQ(imageDetails(image), (QList<QPair<QString, QString>>{{"Resolution", "1920 × 1080 px"}}));
    // 2048 bytes are 2 × 1024, hence "2 KB". Checking the first pair also fixes the order, with
    // the size ahead of the resolution.
    image.byteSize = 2048;
    EXPECT_EQ(imageDetails(image).first(), (QPair<QString, QString>{"Size", "2 KB"}));
}

TEST(ClipboardCardContent, RelativeAgeInBothLanguages) {
    // The present moment is passed in, so the results don't depend on the real clock. Noon leaves
    // room on both sides: 26 hours earlier is 10:00 on the day before, hence "yesterday", and 15
    // days make two whole weeks.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
    struct Case {
        qint64 secondsAgo;
        QString en;
        QString pl;
    };
    const Case cases[] = {
        {0, "now", "teraz"},
        {42, "42 sec. ago", "42 s temu"},
        {5 * 60, "5 min. ago", "5 min temu"},
        {3 * 3600, "3 hr. ago", "3 godz. temu"},
        {26 * 3600, "yesterday", "wczoraj"},
        {3 * 86400, "3 days ago", "3 dni temu"},
        {15 * 86400, "2 wk. ago", "2 tyg. temu"},
    };
    for (const Case& c : cases) {
        const QDateTime then = now.addSecs(-c.secondsAgo);
        {
            ScopedLanguage en("en");
            EXPECT_EQ(relativeAge(then, now), c.en);
        }
        ScopedLanguage pl("pl");
        EXPECT_EQ(relativeAge(then, now), c.pl);
    }
}

TEST(ClipboardCardContent, AccessibilityLabelCutsAfterOneHundredCharacters) {
    ScopedLanguage language("en");
    const QString hundred(100, QLatin1Char('a'));
    // Outer whitespace is removed before counting, so 103 characters come down to 100 and get no
    // dots. With 101 letters the first 100 stay and three dots are added on top, unlike the menu
    // name, whose ellipsis counts towards its limit.
    EXPECT_EQ(accessibilityLabel(textEntry("  " + hundred + "\n")), "Text, " + hundred);
    EXPECT_EQ(accessibilityLabel(textEntry(hundred + "b")), "Text, " + hundred + "...");
    EXPECT_EQ(accessibilityHint(true), "Pastes to previous app");
    EXPECT_EQ(accessibilityHint(false), "Copies to clipboard");
}

TEST(ClipboardCardContent, PreviewTextListsFilePathsOnePerLine) {
    EXPECT_EQ(previewText(filesEntry({"file:///tmp/a.txt", "file:///home/u/b.txt"})), "/tmp/a.txt\n/home/u/b.txt");
    // Plain text keeps its outer spaces here, while the accessibility label trims them.
    EXPECT_EQ(previewText(textEntry("  keep as is ")), "  keep as is ");
}
