// A desktop entry's Exec line as a program and its arguments: quoting undone, field codes
// replaced once, whatever the files or addresses hold staying whole arguments.
#include "platform/DesktopExec.h"

#include <gtest/gtest.h>

namespace {

const QString kOdd = "/home/u/my \"odd\" 'project' $HOME `id` %f";

struct Case {
    const char* name;
    QString exec;
    QStringList targets;
    std::optional<QStringList> expected;
};

}  // namespace

TEST(DesktopExec, ExpandsLinesIntoWholeArguments) {
    const DesktopExec::EntryFacts facts{"Code Editor", "code-icon", "/usr/share/applications/code.desktop"};
    const QList<Case> cases = {
        {"one file, spaces and quotes kept", "code %f", {kOdd}, QStringList{"code", kOdd}},
        {"one address takes the first", "firefox %u", {"http://a/", "http://b/"}, QStringList{"firefox", "http://a/"}},
        {"lists as separate arguments", "kate -b %U", {kOdd, "/tmp/b"}, QStringList{"kate", "-b", kOdd, "/tmp/b"}},
        {"no targets leave no empty argument", "code --new %F", {}, QStringList{"code", "--new"}},
        {"a line without codes takes no targets", "xterm", {"/tmp/a"}, QStringList{"xterm"}},
        {"code inside an argument", "app --file=%f", {kOdd}, QStringList{"app", "--file=" + kOdd}},
        {"percent sign", "printf 100%% %%f", {"/x"}, QStringList{"printf", "100%", "%f"}},
        {"icon, name and location", "app %i --title=%c %k", {},
         QStringList{"app", "--icon", "code-icon", "--title=Code Editor", "/usr/share/applications/code.desktop"}},
        {"deprecated codes are dropped", "app %d %D %n %N %v %m -x", {"/a"}, QStringList{"app", "-x"}},
        {"quoted program path with spaces", R"("/opt/My App/bin/app" %F)", {"/a"}, QStringList{"/opt/My App/bin/app", "/a"}},
        {"escapes inside quotes", R"(sh -c "echo \"hi\" \\$HOME")", {}, QStringList{"sh", "-c", R"(echo "hi" $HOME)"}},
        // The string escapes come first: an escaped space outside quotes still separates.
        {"string escape for a space", R"(app "arg\sone" two\sthree)", {}, QStringList{"app", "arg one", "two", "three"}},
        {"single quotes keep their text", "sh -c 'echo $1' %u", {"x"}, QStringList{"sh", "-c", "echo $1", "x"}},
        {"env prefix stays plain arguments", "env A=1 app %U", {"/a"}, QStringList{"env", "A=1", "app", "/a"}},
        // Lines that cannot be run as written.
        {"unknown code", "app %x", {"/a"}, std::nullopt},
        {"lone percent at the end", "app 50%", {}, std::nullopt},
        {"list code inside a word", "app --files=%F", {"/a"}, std::nullopt},
        {"icon code inside a word", "app --icon=%i", {}, std::nullopt},
        {"unbalanced quote", R"("/opt/app %f)", {"/a"}, std::nullopt},
        {"nothing to run", "%f", {}, std::nullopt},
        {"empty line", "", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExec::expand(c.exec, c.targets, facts), c.expected) << c.name;
}

TEST(DesktopExec, ReplacementsAreNeverReadAgain) {
    // A target that looks like a code or a quote stays exactly as given.
    EXPECT_EQ(DesktopExec::expand("app %U", {"%f", "\"a b\"", "%%"}), (QStringList{"app", "%f", "\"a b\"", "%%"}));
    EXPECT_EQ(DesktopExec::expand("app %c", {}, {"%k \"x\"", {}, "/loc"}), (QStringList{"app", "%k \"x\""}));
    // No icon: %i gives nothing at all.
    EXPECT_EQ(DesktopExec::expand("app %i %f", {"/a"}), (QStringList{"app", "/a"}));
}
