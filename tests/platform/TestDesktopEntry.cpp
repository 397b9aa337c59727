// One reader of desktop entry files: the main group only, escapes, locale keys, lists, and the
// program an entry starts.
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

namespace {

// Parses literal desktop entry texts and checks what can be read back: keys of the main group,
// unescaped values, locale variants, lists, booleans and the program behind Exec or TryExec. The
// tests hand bytes to DesktopEntry::parse, which gives nothing when there is no main group, and
// then question the entry through its accessors. An EntryLookup keeps an absent key apart from an
// empty value: std::nullopt wants contains to be false, while "" wants it true with an empty
// string. Backslashes are doubled for C++, so "\\s" here is the two characters \s in the entry.
struct EntryLookup {
    const char* name;
    QByteArray text;
    QString key;
    std::optional<QString> expected;  // none: the key is not in the main group
};

}  // namespace

TEST(DesktopEntry, ReadsTheMainGroupWithItsEscapesAndSkipsTheRest) {
    const QByteArray main = "[Desktop Entry]\nType=Application\n";
    // Spaces around a value are trimmed, yet \sx gives " x", so trimming must come before the
    // escapes are undone. Two repeats are settled in opposite ways: within the main group the last
    // Name wins, but a second main group is ignored and the first one's Name stays. A header
    // without its closing bracket still ends the group, so the Icon after it does not count.
    const EntryLookup cases[] = {
        {"SpacesAroundTheEqualsSign", main + "Name = Spaced \n", "Name", "Spaced"},
        {"CarriageReturns", "[Desktop Entry]\r\nName=Dos\r\n", "Name", "Dos"},
        {"StringEscapes", main + "Comment=a\\sb\\tc\\nd\\re\\\\f\n", "Comment", "a b\tc\nd\re\\f"},
        {"LeadingSpaceKeptByItsEscape", main + "Name=\\sx\n", "Name", " x"},
        {"UnknownEscapeStays", main + "Name=a\\qb\n", "Name", "a\\qb"},
        {"TrailingBackslashStays", main + "Name=ab\\\n", "Name", "ab\\"},
        {"EmptyValue", main + "Icon=\n", "Icon", ""},
        {"ValueHoldsEquals", main + "Comment=a=b\n", "Comment", "a=b"},
        {"CommentLine", main + "# Name=Comment\n", "Name", std::nullopt},
        {"CommentBeforeTheGroup", "# c\n\n[Desktop Entry]\nName=After\n", "Name", "After"},
        {"ActionGroupIgnored", main + "[Desktop Action new]\nIcon=other\n", "Icon", std::nullopt},
        {"GroupBeforeTheMainOneIgnored", "[X-Extra]\nName=No\n[Desktop Entry]\nName=Yes\n", "Name", "Yes"},
        {"SecondMainGroupIgnored", main + "Name=First\n[Other]\n[Desktop Entry]\nName=Second\n", "Name", "First"},
        {"MalformedHeaderEndsTheGroup", main + "[Desktop Action x\nIcon=other\n", "Icon", std::nullopt},
        {"LineWithoutEquals", main + "Name\n", "Name", std::nullopt},
        {"LineWithoutKey", main + "=value\n", "", std::nullopt},
        {"KeyWithSpaceInside", main + "Bad Key=v\n", "Bad Key", std::nullopt},
        {"KeyWithOpenLocale", main + "Name[pl=v\n", "Name[pl", std::nullopt},
        {"LastOfARepeatedKey", main + "Name=One\nName=Two\n", "Name", "Two"},
        {"VendorKey", main + "X-GNOME-Autostart-enabled = false\n", "X-GNOME-Autostart-enabled", "false"},
    };
    for (const EntryLookup& c : cases) {
        const std::optional<DesktopEntry> entry = DesktopEntry::parse(c.text);
        ASSERT_TRUE(entry) << c.name;
        // Presence is checked for every case, and the value only where one is expected.
        EXPECT_EQ(entry->contains(c.key), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_EQ(entry->string(c.key), *c.expected) << c.name;
        }
    }
    // Text without a complete [Desktop Entry] header is no entry at all, even if a Type line
    // follows.
    for (const QByteArray& none :
         {QByteArray(), QByteArray("garbage"), QByteArray("[Desktop Action x]\nType=Application\n"),
          QByteArray("[Desktop Entry\nType=Application\n")})
        EXPECT_FALSE(DesktopEntry::parse(none)) << none.constData();
}

TEST(DesktopEntry, LocaleKeysFallBackFromTheMostExactToTheKeyItself) {
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(
        "[Desktop Entry]\nName=Files\nName[pl]=Pliki\nName[pl_PL]=Pliki (PL)\nName[sr@latin]=Datoteke\n"
        "Name[de_AT@euro]=Dateien (AT)\nGenericName=Browser\nGenericName[pl]=Przegl\\u0105darka\\s\n");
    ASSERT_TRUE(entry);
    struct Case {
        QString locale;
        QString name;
    };
    // The encoding after the dot plays no part. pl_PL@euro has no key of its own and falls to
    // pl_PL, pl_CZ falls to pl, and sr_RS@latin drops the country but keeps the modifier. de_AT
    // does not match the key de_AT@euro, because a modifier is never added, so it ends at the
    // plain Name.
    const Case cases[] = {
        {"pl", "Pliki"},
        {"pl_PL", "Pliki (PL)"},
        {"pl_PL.UTF-8", "Pliki (PL)"},
        {"pl_CZ", "Pliki"},
        {"pl_PL@euro", "Pliki (PL)"},
        {"sr_RS@latin", "Datoteke"},
        {"de_AT@euro", "Dateien (AT)"},
        {"de_AT", "Files"},
        {"en", "Files"},
        {"en_GB.UTF-8", "Files"},
        {"", "Files"},
        {"C", "Files"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry->localeString("Name", c.locale), c.name) << c.locale.toStdString();
    // The localized value has its escapes undone like any other.
    EXPECT_EQ(entry->localeString("GenericName", "pl_PL"), "Przegl\\u0105darka ");
    EXPECT_EQ(entry->name(), "Files");
}

TEST(DesktopEntry, ListsSplitAtUnescapedSemicolons) {
    // In a\;b the semicolon is escaped and stays in the item. In e\\; the two backslashes form one
    // escaped backslash, so the semicolon after them does separate and the item is e\. The empty
    // pieces at the end of Categories are dropped.
    const std::optional<DesktopEntry> entry =
        DesktopEntry::parse("[Desktop Entry]\nCategories=Development;IDE;;\nKeywords=a\\;b;c\\sd;e\\\\;\nMimeType=\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->categories(), (QStringList{"Development", "IDE"}));
    EXPECT_EQ(entry->list("Keywords"), (QStringList{"a;b", "c d", "e\\"}));
    EXPECT_TRUE(entry->list("MimeType").isEmpty());
    // A missing key and an empty value both give an empty list; contains is what tells them apart.
    EXPECT_TRUE(entry->list("Missing").isEmpty());
}

TEST(DesktopEntry, BooleansAndTheWellKnownKeys) {
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(
        "[Desktop Entry]\nType=Application\nName=Vault\nIcon=vault\nHidden=true\nNoDisplay=True\n"
        "StartupWMClass=VaultWindow\nExec=vault\\s--new %U\n");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isApplication());
    EXPECT_TRUE(entry->hidden());
    EXPECT_FALSE(entry->boolean("NoDisplay"));  // only "true" is true
    // A key that is not there reads as false.
    EXPECT_FALSE(entry->boolean("Terminal"));
    EXPECT_EQ(entry->icon(), "vault");
    EXPECT_EQ(entry->startupWmClass(), "VaultWindow");
    // Exec stays as written: its escapes belong to the command line's own rules.
    EXPECT_EQ(entry->exec(), "vault\\s--new %U");
    // An entry of another type still parses; only isApplication turns it down.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Link\n")->isApplication());
}

TEST(DesktopEntry, ProgramIsTheApplicationsOwnWhateverStartsIt) {
    struct Case {
        const char* name;
        QByteArray keys;
        QString program;
    };
    // The result is the last part of the program's path. For env, options and assignments are
    // passed over first: env GDK_BACKEND=x11 LANG=C /opt/editor/bin/editor gives editor. python3,
    // sh and flatpak only start something else, so they give an empty string unless TryExec names
    // the program, as scripttool does. An unbalanced quote gives an empty string too.
    const Case cases[] = {
        {"PlainName", "Exec=gimp-2.10 %U", "gimp-2.10"},
        {"AbsolutePath", "Exec=/usr/share/code/code --unity-launch %F", "code"},
        {"QuotedPathWithSpaces", "Exec=\"/opt/My App/run\" --x", "run"},
        {"SingleQuoted", "Exec='/opt/Other App/start' %u", "start"},
        {"EscapedSpaceInsideQuotes", "Exec=\"/opt/My\\\\ App/go\"", "go"},
        {"EnvWithVariables", "Exec=env GDK_BACKEND=x11 LANG=C /opt/editor/bin/editor --new %F", "editor"},
        {"EnvWithOption", "Exec=/usr/bin/env -i PATH=/bin tool", "tool"},
        {"EnvWithQuotedProgram", "Exec=env QT_SCALE=1 \"/opt/kate/bin/kate\" -b %U", "kate"},
        {"InterpreterWithTryExec", "Exec=python3 /opt/script.py\nTryExec=/usr/bin/scripttool", "scripttool"},
        {"InterpreterAlone", "Exec=python3 /opt/script.py", ""},
        {"SandboxLauncher", "Exec=/usr/bin/flatpak run org.example.App", ""},
        {"EnvOfAnInterpreter", "Exec=env A=1 sh -c 'x'", ""},
        {"OnlyTryExec", "TryExec=tool", "tool"},
        {"UnbalancedQuote", "Exec=\"/opt/x/run --y", ""},
        {"NoExec", "Name=x", ""},
    };
    for (const Case& c : cases) {
        const std::optional<DesktopEntry> entry =
            DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + c.keys + "\n");
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->program(), c.program) << c.name;
    }
}
