// Which agent account folders are found in a home folder, in which order, and under which ids.
#include "agents/AgentAccountDirectory.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a throwaway home folder for each test, fills it with folders, files and links, and
// compares the accounts found there with the expected ids, roots and names. SetUp has to come
// first, because it creates the home and points the environment at it, so the search stays in the
// temporary folder. A test then lays out its folders, changes the shared configuration or
// environment if it needs to, and only then searches. The ids are compared as an ordered list, so
// a wrong order fails like a wrong account.
class AccountDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may itself be reached through a link. Paths are compared as text
        // and the directory reports resolved ones, so the expected paths must start from the
        // resolved form too.
        home = QFileInfo(dir.path()).canonicalFilePath() + "/home";
        QDir().mkpath(home);
        env.home = home;
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(home + "/" + relative)); }
    // Opening a file for writing does not create its folders, so they are made first. The file
    // stays empty: its presence is all that counts here.
    void touch(const QString& relative) {
        QDir().mkpath(QFileInfo(home + "/" + relative).absolutePath());
        QFile f(home + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void link(const QString& target, const QString& relative) {
        ASSERT_TRUE(QFile::link(target, home + "/" + relative));
    }
    // Hidden accounts are included by default, so that only the test about hiding has to think of
    // them.
    QList<AgentAccount> find(const QStringList& discovered = {}, bool includeHidden = true) {
        return AgentAccountDirectory::accounts(config, discovered, includeHidden, env);
    }
    static QStringList ids(const QList<AgentAccount>& accounts) {
        QStringList out;
        for (const auto& a : accounts) out << a.id;
        return out;
    }

    QTemporaryDir dir;
    QString home;
    AgentAccountDirectory::Environment env;
    AIAgentConfiguration config;
};

TEST_F(AccountDirectory, NothingOnTheMachineGivesNoAccount) {
    mkdir(".codex-old");  // empty variant folder
    touch(".claude-notes");  // a file, not a folder
    EXPECT_TRUE(find().isEmpty());
}

TEST_F(AccountDirectory, DefaultsInOrderWithTheirRootsNamesAndConfigurationFile) {
    mkdir(".claude/projects");
    mkdir(".config/claude/projects");
    mkdir(".codex/sessions");
    mkdir(".gemini/antigravity");  // no database: not a root
    touch(".gemini/antigravity-ide/conversation_summaries.db");

    const auto all = find();
    ASSERT_EQ(ids(all), (QStringList{"claude:default", "codex:default", "gemini:default"}));
    EXPECT_EQ(all[0].basePath, home + "/.claude");
    // Both Claude places feed one account, with the folder directly in the home first; that one is
    // also the base path.
    EXPECT_EQ(all[0].logRoots, (QStringList{home + "/.claude/projects", home + "/.config/claude/projects"}));
    // The path is given although no such file was created, so it says where the file belongs, not
    // that it exists.
    EXPECT_EQ(all[0].claudeConfigPath, home + "/.claude.json");
    EXPECT_EQ(all[0].defaultName, "Claude Code");
    EXPECT_TRUE(all[0].isDefault);
    EXPECT_FALSE(all[0].isUserAdded);
    EXPECT_EQ(all[1].logRoots, QStringList{home + "/.codex/sessions"});
    EXPECT_EQ(all[1].claudeConfigPath, std::nullopt);
    EXPECT_EQ(all[1].defaultName, "Codex");
    EXPECT_EQ(all[2].logRoots, QStringList{home + "/.gemini/antigravity-ide"});
    EXPECT_EQ(all[2].defaultName, "Gemini");
}

TEST_F(AccountDirectory, ClaudeConfigurationFileAloneMakesTheDefaultAccount) {
    touch(".claude.json");
    const auto all = find();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].id, "claude:default");
    // An account can exist without a single log root, so users of the list must cope with an empty
    // one.
    EXPECT_TRUE(all[0].logRoots.isEmpty());
    EXPECT_EQ(all[0].claudeConfigPath, home + "/.claude.json");
}

TEST_F(AccountDirectory, LinkedClaudeFoldersGiveOneRoot) {
    mkdir(".claude/projects");
    mkdir(".config/claude");
    // The link resolves to the folder already listed, so counting it as a second root would read
    // the same logs twice.
    link(home + "/.claude/projects", ".config/claude/projects");
    EXPECT_EQ(find().value(0).logRoots, QStringList{home + "/.claude/projects"});
}

TEST_F(AccountDirectory, ClaudeConfigDirMovesTheDefaultAccount) {
    mkdir("claude-alt/projects");
    mkdir(".config/claude/projects");
    link(home + "/claude-alt", "alt-link");
    // The setting replaces the usual places: .config/claude/projects exists but does not show up
    // as a root. The link is resolved, so alt-link is reported as claude-alt, and the
    // configuration file is now expected inside the folder, not beside it.
    env.claudeConfigDir = home + "/alt-link";
    const auto all = find();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].id, "claude:default");
    EXPECT_EQ(all[0].basePath, home + "/claude-alt");
    EXPECT_EQ(all[0].logRoots, QStringList{home + "/claude-alt/projects"});
    EXPECT_EQ(all[0].claudeConfigPath, home + "/claude-alt/.claude.json");
}

TEST_F(AccountDirectory, HomeVariantsSortedNamedAndNeverTwice) {
    mkdir(".claude/projects");
    mkdir(".claude-work/projects");
    mkdir(".claude_work/projects");
    mkdir(".codex-b/sessions");
    mkdir(".codex-a/sessions");
    touch(".gemini-x/antigravity/conversation_summaries.db");
    link(home + "/.claude", ".claude-same");  // the default folder again

    const auto all = find();
    // Kinds come as Claude, Codex, Gemini, the default before its variants, and variants by path:
    // '-' sorts before '_', and codex-a comes before codex-b although it was made later.
    ASSERT_EQ(ids(all), (QStringList{"claude:default", "claude:" + home + "/.claude-work",
                                     "claude:" + home + "/.claude_work", "codex:" + home + "/.codex-a",
                                     "codex:" + home + "/.codex-b", "gemini:" + home + "/.gemini-x"}));
    // The name is built from the folder name without its leading dot.
    EXPECT_EQ(all[1].defaultName, QString("Claude Code \u00B7 claude-work"));
    EXPECT_EQ(all[2].defaultName, QString("Claude Code \u00B7 claude_work"));
    EXPECT_EQ(all[3].defaultName, QString("Codex \u00B7 codex-a"));
    EXPECT_EQ(all[1].claudeConfigPath, home + "/.claude-work/.claude.json");
    EXPECT_FALSE(all[1].isDefault);
}

TEST_F(AccountDirectory, DiscoveredAndAddedFoldersCountWithoutLogsOnce) {
    mkdir("g2");
    mkdir(".gemini/antigravity");
    mkdir("work-claude");
    mkdir(".codex/sessions");
    config.extraAccounts = {{AIAgentKind::Claude, home + "/work-claude"},
                            {AIAgentKind::Codex, home + "/.codex"},  // the default folder again
                            {AIAgentKind::Claude, home + "/work-claude/"}};
    const auto all = find({home + "/g2", home + "/g2", home + "/.gemini", home + "/missing"});
    // The repeated g2 counts once, the missing folder is dropped, and .gemini gives no account,
    // having no database. The trailing slash does not make work-claude a second account. Added
    // folders follow discovered ones, which is why a Claude account stands after a Gemini one.
    ASSERT_EQ(ids(all), (QStringList{"codex:default", "gemini:" + home + "/g2", "claude:" + home + "/work-claude"}));
    EXPECT_TRUE(all[1].logRoots.isEmpty());
    EXPECT_FALSE(all[1].isUserAdded);
    EXPECT_TRUE(all[2].isUserAdded);
    EXPECT_TRUE(all[2].logRoots.isEmpty());
}

TEST_F(AccountDirectory, HiddenAccountsAndSwitchedOffKindsAreLeftOutOnRequest) {
    mkdir(".claude/projects");
    mkdir(".claude-work/projects");
    mkdir(".codex/sessions");
    config.codexEnabled = false;
    config.hiddenAccounts = {"claude:default"};
    // One Claude account goes by its id, the Codex one because its kind is off. The next call gets
    // all three back from the same configuration.
    EXPECT_EQ(ids(find({}, false)), QStringList{"claude:" + home + "/.claude-work"});
    EXPECT_EQ(find({}, true).size(), 3);
}

TEST_F(AccountDirectory, ValidFoldersByKind) {
    mkdir("c1/projects");
    touch("c2/.claude.json");
    touch("x1/config.toml");
    mkdir("x2/sessions");
    mkdir("g1/antigravity-ide");
    mkdir("empty");
    struct Case {
        const char* folder;
        AIAgentKind kind;
        bool valid;
    };
    // Validity depends on the kind: c1 passes for Claude and fails for Codex. For Gemini the
    // subfolder alone is enough, although without a database it would not become a log root.
    const Case cases[] = {
        {"c1", AIAgentKind::Claude, true},  {"c2", AIAgentKind::Claude, true}, {"empty", AIAgentKind::Claude, false},
        {"x1", AIAgentKind::Codex, true},   {"x2", AIAgentKind::Codex, true},  {"c1", AIAgentKind::Codex, false},
        {"g1", AIAgentKind::Gemini, true},  {"empty", AIAgentKind::Gemini, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentAccountDirectory::isValidFolder(home + "/" + c.folder, c.kind), c.valid) << c.folder;
}

}  // namespace
