/*
 * Tests the rules that decide which paths a cleanup may offer and how much space they hold. The
 * first three tests judge written paths against the home folder /home/a; the others build real
 * folders and links in a temporary home. Finding leftovers and expanding patterns both leave out
 * links, missing entries and the shared folders that validate() refuses. Several tests first
 * create a forbidden folder, so that an empty answer comes from a rule and not from its absence.
 */
#include "cleanup/CleanupPolicy.h"
#include "cleanup/CleanupFixture.h"

#include <QSet>

namespace {

// Depth is counted from the home folder: .bashrc is one level down and refused,
// .cache/com.example.x is two and allowed. A place that is deep enough is still refused when it is
// a shared folder such as .local/share or has a protected name in it.
TEST(CleanupPolicyValidate, RulesForAHomeFolderOfTheUsualForm) {
    struct Case {
        const char* path;
        bool allowed;
    };
    const Case cases[] = {
        // leftover places of an application
        {"/home/a/.cache/com.example.x", true},
        {"/home/a/.config/com.example.x", true},
        {"/home/a/.local/share/com.example.x", true},
        {"/home/a/.local/state/com.example.x/logs", true},
        {"/home/a/.var/app/com.example.x", true},
        {"/home/a/Documents/old-export", true},
        {"/home/a/.cache/./x//y/", true},  // standardised first
        // the XDG folders and the home folder's own folders themselves
        {"/home/a", false},
        {"/home/a/.config", false},
        {"/home/a/.local/share", false},
        {"/home/a/.local/state", false},
        {"/home/a/.var/app", false},
        {"/home/a/Documents", false},
        {"/home/a/Applications", false},
        {"/home/a/.local/share/applications", false},
        {"/home/a/.config/autostart", false},
        // less than two levels below the home folder
        {"/home/a/.bashrc", false},
        // `..`, `**`, relative
        {"/home/a/.cache/../x", false},
        {"/home/a/.cache/x/../../.ssh/id", false},
        {"/home/a/.cache/x**", false},
        {"home/a/.cache/x", false},
        // the home prefix needs its separator
        {"/home/ab/.cache/x", false},
        // the Trash and everything in it
        {"/home/a/.local/share/Trash", false},
        {"/home/a/.local/share/Trash/files/x", false},
        {"/home/a/.Trash/x", false},
        // secret stores anywhere in the path
        {"/home/a/.ssh/known_hosts", false},
        {"/home/a/.gnupg/x", false},
        {"/home/a/.local/share/keyrings/login.keyring", false},
        {"/home/a/.password-store/x", false},
        {"/home/a/.cache/x/.ssh", false},
        // applications themselves
        {"/home/a/.local/share/applications/x.desktop", false},
        {"/home/a/Applications/Tool-1.0.AppImage", false},
        // system folders and the root
        {"/", false},
        {"/usr/share/x/y", false},
        {"/etc/x/y/z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanupPolicy::validate(c.path, "/home/a"), c.allowed) << c.path;
}

TEST(CleanupPolicyValidate, ProtectedNamesIgnoreLetterCase) {
    const char* const paths[] = {
        "/home/a/.SSH/known_hosts",
        "/home/a/.config/GnuPG/x",
        "/home/a/.local/share/KEYRINGS/x",
        "/home/a/.local/share/trash/files/x",
        "/home/a/.local/share/Applications",
        "/home/a/.CONFIG",
        "/home/a/Applications/tool.APPIMAGE",
        "/home/a/.cache/x/Tool.Desktop",
    };
    for (const char* path : paths) EXPECT_FALSE(CleanupPolicy::validate(path, "/home/a")) << path;
    // The home prefix itself is a path, compared as the file system does.
    EXPECT_FALSE(CleanupPolicy::validate("/home/A/.cache/x", "/home/a"));
}

// The same path is allowed with /home/a as the home folder, so the refusal comes from the
// separator alone. Callers must pass the home folder without one.
TEST(CleanupPolicyValidate, AHomeArgumentWithATrailingSeparatorRefusesEverything) {
    EXPECT_FALSE(CleanupPolicy::validate("/home/a/.cache/com.example.x", "/home/a/"));
}

class CleanupPolicyOnDisk : public CleanupHomeTest {};

// In to-system/doc the link is in the middle of the path, so the parents are resolved as well as
// the last part. to-own leads to a folder in .local/share that may be cleaned itself, so the link
// passes too.
TEST_F(CleanupPolicyOnDisk, SymbolicLinksAreJudgedByWhereTheyLead) {
    makeLink("/usr/share", cache("to-system"));
    makeLink(home() + "/.ssh", cache("to-keys"));
    QDir().mkpath(home() + "/.ssh");
    QDir().mkpath(data("real-folder"));
    makeLink(data("real-folder"), cache("to-own"));
    makeLink("/nonexistent/place", cache("dangling"));

    EXPECT_FALSE(CleanupPolicy::validate(cache("to-system"), home()));
    EXPECT_FALSE(CleanupPolicy::validate(cache("to-system/doc"), home()));
    EXPECT_FALSE(CleanupPolicy::validate(cache("to-keys"), home()));
    EXPECT_TRUE(CleanupPolicy::validate(cache("to-own"), home()));
    EXPECT_TRUE(CleanupPolicy::validate(cache("dangling"), home()));  // resolved as far as it exists
}

TEST_F(CleanupPolicyOnDisk, ADeepHomeFolderStillNeedsTwoLevelsBelowIt) {
    // The temporary home lies deeper than /home/name.
    EXPECT_FALSE(CleanupPolicy::validate(home() + "/.bashrc", home()));
    EXPECT_TRUE(CleanupPolicy::validate(cache("x"), home()));
}

// Three names are looked for: com.example.Tool, its last part Tool, and the name trimmed to
// Example Tool. com.example.Other shares just the beginning of the identifier and is left out.
TEST_F(CleanupPolicyOnDisk, LeftoverPathsFollowTheTableAndKeepOnlyWhatExists) {
    QDir().mkpath(config("com.example.Tool"));
    QDir().mkpath(cache("com.example.Tool"));
    QDir().mkpath(data("Tool"));              // last dotted component
    QDir().mkpath(state("Example Tool"));     // the name
    QDir().mkpath(home() + "/.var/app/com.example.Tool");
    makeLink("/tmp", config("Example Tool"));  // a link is never offered
    QDir().mkpath(cache("com.example.Other"));

    const QStringList paths =
        CleanupPolicy::appLeftoverPaths("com.example.Tool", QString("  Example Tool\n"), CleanupHome::current());
    EXPECT_EQ(paths, (QStringList{config("com.example.Tool"), cache("com.example.Tool"),
                                  home() + "/.var/app/com.example.Tool", data("Tool"), state("Example Tool")}));
}

TEST_F(CleanupPolicyOnDisk, UnusableIdentifiersGiveNothingAndUnusableNamesAddNothing) {
    QDir().mkpath(config("com.example.Tool"));
    QDir().mkpath(config("ab"));
    QDir().mkpath(config("Zoë App"));
    QDir().mkpath(config("Tool.Pro"));
    const CleanupHome folders = CleanupHome::current();

    // A bad identifier empties the whole answer, whatever the name. It is not trimmed:
    // com.example.Tool with a trailing space gives nothing although the folder without the space
    // exists, whereas a name is trimmed.
    for (const QString& identifier : {QString("com..example"), QString("com/example"), QString(256, 'a'), QString(),
                                      QString("com.example.Tool "), QString("com.exämple")})
        EXPECT_TRUE(CleanupPolicy::appLeftoverPaths(identifier, QString("Tool"), folders).isEmpty())
            << identifier.toStdString();

    // The folders made above match these names, so leaving them out is the rule's doing: ab has
    // two letters after trimming, Tool.Pro has a dot and Zoë App has a letter outside ASCII. The
    // identifier's own folder is still listed.
    for (const QString& name : {QString(" ab "), QString("Tool.Pro"), QString("Zoë App")})
        EXPECT_EQ(CleanupPolicy::appLeftoverPaths("com.example.Tool", name, folders),
                  QStringList{config("com.example.Tool")})
            << name.toStdString();
}

TEST_F(CleanupPolicyOnDisk, SharedLocationsAppearOnce) {
    QDir().mkpath(cache("Toolbox"));
    // The identifier, its last component and the name are all "Toolbox".
    EXPECT_EQ(CleanupPolicy::appLeftoverPaths("Toolbox", QString("Toolbox"), CleanupHome::current()),
              QStringList{cache("Toolbox")});
}

// Looking up the last part, applications, would lead to .local/share/applications itself. The
// folders exist here, so the empty answer comes from the refusal of shared folders.
TEST_F(CleanupPolicyOnDisk, AnIdentifierNamingASharedFolderOffersNothingOfIt) {
    QDir().mkpath(data("applications"));
    QDir().mkpath(data("keyrings"));
    QDir().mkpath(config("autostart"));
    EXPECT_TRUE(CleanupPolicy::appLeftoverPaths("org.example.applications", std::nullopt, CleanupHome::current()).isEmpty());
    EXPECT_TRUE(CleanupPolicy::appLeftoverPaths("keyrings", QString("autostart"), CleanupHome::current()).isEmpty());
}

TEST_F(CleanupPolicyOnDisk, PatternsExpandToExistingEntriesWithoutLinks) {
    writeFile(cache("alpha/f"), "x");
    writeFile(cache("beta"), "x");
    writeFile(cache(".hidden/f"), "x");
    makeLink(cache("alpha"), cache("link"));
    QDir().mkpath(home() + "/.ssh/cache");

    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // alpha and beta match; .hidden needs a pattern that begins with a dot, and link matches but
    // is dropped as a link.
    EXPECT_EQ(sorted(CleanupPolicy::resolve("~/.cache/*")), (QStringList{cache("alpha"), cache("beta")}));
    EXPECT_EQ(CleanupPolicy::resolve("~/.cache/.*"), QStringList{cache(".hidden")});
    EXPECT_EQ(CleanupPolicy::resolve("~/.cache/alpha"), QStringList{cache("alpha")});
    EXPECT_EQ(CleanupPolicy::resolve(cache("be?a")), QStringList{cache("beta")});
    EXPECT_EQ(CleanupPolicy::resolve("~/.cache/[ab]*/f"), QStringList{cache("alpha/f")});

    const char* const nothing[] = {
        "~/.cache/**", "~/.cache/../.cache/*", "~", "~/.cache", ".cache/*", "~/.cache/missing",
        "~/.ssh/*", "~/*", "~/.local/share/Trash/*",
    };
    for (const char* pattern : nothing) EXPECT_TRUE(CleanupPolicy::resolve(pattern).isEmpty()) << pattern;
}

TEST_F(CleanupPolicyOnDisk, PatternExpansionGivesUpPastFiveHundredPaths) {
    for (int i = 0; i < 501; ++i) QDir().mkpath(cache(QString("many/d%1").arg(i, 3, 10, QChar('0'))));
    writeFile(cache("many/d000/f"), "x");
    EXPECT_TRUE(CleanupPolicy::resolve("~/.cache/many/*").isEmpty());
    // The limit holds at every step, not only for the final list.
    EXPECT_TRUE(CleanupPolicy::resolve("~/.cache/many/*/f").isEmpty());
    QDir(cache("many/d500")).removeRecursively();
    EXPECT_EQ(CleanupPolicy::resolve("~/.cache/many/*").size(), 500);
    EXPECT_EQ(CleanupPolicy::resolve("~/.cache/many/*/f"), QStringList{cache("many/d000/f")});
}

TEST_F(CleanupPolicyOnDisk, EstimatesAreAllocatedSizesWithoutFollowingLinks) {
    QDir().mkpath(cache("empty"));
    writeFile(cache("one-byte"), "x");
    writeFile(cache("tree/a/b/file1"), QByteArray(10000, 'a'));
    writeFile(cache("tree/file2"), QByteArray(70000, 'b'));
    writeFile(cache("tree/.hidden/file3"), QByteArray(5000, 'c'));
    // The three files in tree hold 85000 bytes and this one 1048576. If either link in tree were
    // followed, the sum would pass the bound of 1 << 20 checked below.
    writeFile(data("big"), QByteArray(1 << 20, 'd'));
    makeLink(data("big"), cache("tree/link-to-big"));
    makeLink(data(""), cache("tree/link-to-folder"));
    makeLink(cache("tree"), cache("link-to-tree"));

    // An empty folder is a finished estimate of 0, as a folder's own blocks are not counted. A
    // link or a missing path also gives 0 but is marked incomplete, so the flag tells them apart.
    EXPECT_EQ(CleanupPolicy::estimate(cache("empty")), (CleanupEstimate{0, true}));
    const CleanupEstimate oneByte = CleanupPolicy::estimate(cache("one-byte"));
    EXPECT_TRUE(oneByte.complete);
    EXPECT_EQ(oneByte.bytes, findAllocatedBytes(cache("one-byte")));
    EXPECT_GT(oneByte.bytes, 1);
    const CleanupEstimate tree = CleanupPolicy::estimate(cache("tree"));
    EXPECT_EQ(tree, (CleanupEstimate{findAllocatedBytes(cache("tree")), true}));
    EXPECT_LT(tree.bytes, 1 << 20);
    EXPECT_EQ(CleanupPolicy::estimate(cache("link-to-tree")), (CleanupEstimate{0, false}));
    EXPECT_EQ(CleanupPolicy::estimate(cache("missing")), (CleanupEstimate{0, false}));
}

TEST_F(CleanupPolicyOnDisk, EstimatesStopAtTheEntryLimitTheDeadlineOrACancel) {
    for (int i = 0; i < 30; ++i) writeFile(cache(QString("tree/f%1").arg(i)), "x");
    const qint64 oneFile = findAllocatedBytes(cache("tree/f0"));

    CleanupPolicy::EstimateLimits limits;
    limits.maxEntries = 11;  // stops before the 11th entry: ten files counted
    EXPECT_EQ(CleanupPolicy::estimate(cache("tree"), {}, limits), (CleanupEstimate{10 * oneFile, false}));

    // A clock that moves one second per look: the five-second deadline has come at the fifth entry.
    auto t = std::chrono::steady_clock::time_point{};
    CleanupPolicy::EstimateLimits timed;
    // A look returns the moved time, so the first one reads 1 s. With that as the start, the
    // deadline is 6 s; the looks before the first four files read 2 to 5 s, and the fifth reads 6
    // s and stops.
    timed.now = [&t] { return t += std::chrono::seconds(1); };
    EXPECT_EQ(CleanupPolicy::estimate(cache("tree"), {}, timed), (CleanupEstimate{4 * oneFile, false}));

    int looks = 0;
    // The cancel question is asked before a file is counted: calls 1 to 4 answer no, call 5
    // answers yes. What was summed so far is kept and marked incomplete.
    EXPECT_EQ(CleanupPolicy::estimate(cache("tree"), [&] { return ++looks > 4; }), (CleanupEstimate{4 * oneFile, false}));
}

}  // namespace
