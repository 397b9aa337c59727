/*
 * Checks that clipboard text behaves the same whether it is held wide or in its compact form. One
 * table of texts feeds both tests: the first compares the compacted text with the plain QString it
 * came from, the second compares a whole entry with a copy whose text was compacted. The table
 * also says which texts should take the compact form, so a text that stays wide where it should
 * shrink fails too.
 */
#include "clipboard/ClipboardEntry.h"
#include "clipboard/ClipboardText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    QString text;
    bool compacts;  // UTF-8 is the smaller form
};

QList<TextCase> textCases() {
    // A high surrogate without its partner can't be carried by UTF-8 and read back unchanged. The
    // text has to stay wide although UTF-8 would be shorter than its 10 bytes, so size alone
    // doesn't decide.
    const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xD83D)), QChar(u'b'), QChar(u'c'), QChar(u'd')};
    // Polish letters with marks take two bytes in UTF-8 and plain ones take one, so "zażółć" needs
    // 10 bytes against 12 wide. The ten Japanese characters need 30 against 20 and stay wide. The
    // length 5 given for the nul case keeps the text from ending at its first nul.
    return {
        {"ascii code", QStringLiteral("    const auto value = compute(path); // _4242;\n"), true},
        {"polish", QString::fromUtf8("zażółć gęślą jaźń ZAŻÓŁĆ"), true},
        {"emoji pairs", QString::fromUtf8("ok 😀 done 👍🏽 end"), true},
        {"https link", QStringLiteral("https://example.org/a?b=c"), true},
        {"nul inside", QString::fromUtf8("a\0b\0c", 5), true},
        {"line breaks", QString::fromUtf8("one\r\ntwo\u2028three\u0085four\n"), true},
        {"cjk", QString::fromUtf8("日本語のテキストです"), false},
        {"lone surrogate", QString(lone, 5), false},
        {"empty", QLatin1String(""), false},
        {"null", QString(), false},
    };
}

}  // namespace

TEST(ClipboardText, TheCompactFormReadsAsTheTextItWasMadeFrom) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        const ClipboardText wide(c.text);
        const ClipboardText compact = wide.compacted();
        EXPECT_EQ(compact.isCompact(), c.compacts);
        EXPECT_EQ(compact.toString(), c.text);
        // Checked separately because QString's == treats null and empty as equal.
        EXPECT_EQ(compact.toString().isNull(), c.text.isNull());
        EXPECT_EQ(compact.toUtf8(), c.text.toUtf8());
        // Sizes are in UTF-16 units, not in the bytes of the compact form.
        EXPECT_EQ(compact.size(), c.text.size());
        EXPECT_EQ(compact.isEmpty(), c.text.isEmpty());
        EXPECT_EQ(compact.isNull(), c.text.isNull());
        EXPECT_EQ(compact.trimmed(), c.text.trimmed());
        // Also cuts by UTF-16 units: five of them from the emoji text give "ok 😀", three
        // characters and a surrogate pair, where five bytes would end inside the emoji.
        EXPECT_EQ(compact.left(5), c.text.left(5));
        // Equal to the text whichever way either is held, and compacting twice changes nothing.
        EXPECT_TRUE(compact == wide);
        EXPECT_TRUE(wide == compact);
        EXPECT_TRUE(compact == c.text);
        EXPECT_TRUE(compact.compacted() == compact);
        EXPECT_EQ(compact.compacted().isCompact(), c.compacts);
        // Guards against an equality that holds for everything: one more character must make the
        // texts differ.
        EXPECT_FALSE(compact == ClipboardText(c.text + QLatin1Char('x')).compacted());
        for (const char* prefix : {"https://", "zaż", "ok 😀", "日本", "a"})
            EXPECT_EQ(compact.startsWith(QLatin1String(prefix)), c.text.startsWith(QLatin1String(prefix))) << prefix;
        for (const QString& needle : {QStringLiteral("COMPUTE"), QString::fromUtf8("gęś"), QStringLiteral("\n")})
            EXPECT_EQ(compact.contains(needle, Qt::CaseInsensitive), c.text.contains(needle, Qt::CaseInsensitive));
    }
}

TEST(ClipboardText, AnEntryWithItsTextCompactedAnswersAsItDidWhole) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        ClipboardEntry whole;
        whole.id = QUuid::createUuid();
        whole.text = c.text;
        whole.timestamp = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        whole.htmlData = QByteArray("<b>x</b>");
        // The copy shares the id, timestamp and HTML, so any difference found below comes from how
        // the text is held.
        ClipboardEntry compact = whole;
        compact.text = whole.text.compacted();
        EXPECT_EQ(compact, whole);
        EXPECT_EQ(compact.computeContentKey(), whole.computeContentKey());
        EXPECT_EQ(compact.isURL(), whole.isURL());
        EXPECT_EQ(compact.isCodeSnippet(), whole.isCodeSnippet());
        EXPECT_EQ(compact.lineCount(), whole.lineCount());
        EXPECT_EQ(compact.preview(), whole.preview());
        EXPECT_EQ(compact.isLong(), whole.isLong());
        EXPECT_EQ(compact.toJson(), whole.toJson());
        for (const QString& query : {QStringLiteral("VALUE"), QString::fromUtf8("ŻÓŁ"), QStringLiteral("zzz")})
            EXPECT_EQ(compact.matchesSearch(query), whole.matchesSearch(query)) << qPrintable(query);
        const auto back = ClipboardEntry::fromJson(compact.toJson());
        ASSERT_TRUE(back.has_value());
        // A null text is compared as an empty one after the trip through JSON, so being null is
        // not required to survive it.
        EXPECT_EQ(back->text.toString(), c.text.isNull() ? QLatin1String("") : c.text);
    }
}
