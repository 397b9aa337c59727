// Which desktop entry a running application belongs to, from its application id, WM_CLASS or
// executable, with the data folders' order deciding between entries of the same id.
#include "platform/linux/XdgApplicationDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds two temporary data folders with desktop entries and checks which entry an
// XdgApplicationDirectory picks for a given set of hints. SetUp fills both folders before each
// test, directory() then makes an object over them with the user's folder first, and the tests
// question it through identify(). Tests that need further entries write them into the same
// folders, either before making the object or followed by reload().
struct Directory : ::testing::Test {
    // GoogleTest makes a new fixture for each test, and QTemporaryDir deletes its folder when
    // destroyed, so entries written by one test are not seen by the next.
    QTemporaryDir home, system;

    // Creates the parent folders first, since `relative` may hold a subfolder, as
    // "kde4/kate.desktop" does. It returns void because ASSERT_TRUE needs that; the file is
    // flushed and closed when `file` goes out of scope.
    void write(const QTemporaryDir& root, const QString& relative, const QByteArray& text) {
        const QString path = root.path() + "/applications/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void SetUp() override {
        // The action group repeats Name and Exec after the main one, so a reader that ignored
        // groups would end up with "New Window".
        write(system, "org.gnome.Terminal.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal\nIcon=org.gnome.Terminal\n"
              "Exec=gnome-terminal --window\nStartupWMClass=Gnome-terminal\nDBusActivatable=true\n"
              "[Desktop Action new-window]\nName=New Window\nExec=gnome-terminal --new\n");
        // No StartupWMClass here: a window of class "Code" has to be matched through the file
        // name, whatever the case.
        write(system, "code.desktop",
              "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nIcon=vscode\n"
              "Exec=/usr/share/code/code --unity-launch %F\n");
        write(system, "firefox-esr.desktop",
              "[Desktop Entry]\nType=Application\nName=Firefox ESR\nIcon=firefox-esr\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
              "StartupWMClass=firefox-esr\n");
        // The subfolder becomes part of the id, giving "kde4-kate". The program is the quoted
        // path, found only after passing over `env` and the assignment.
        write(system, "kde4/kate.desktop",
              "[Desktop Entry]\nType=Application\nName=Kate\nIcon=kate\nExec=env QT_SCALE=1 \"/opt/kate/bin/kate\" -b %U\n");
        write(system, "script.desktop",
              "[Desktop Entry]\nType=Application\nName=Some Script\nExec=python3 /opt/script.py\n");
        write(system, "gimp.desktop",
              "[Desktop Entry]\nType=Application\nName=GIMP (system)\nIcon=gimp\nExec=gimp-2.10 %U\n");
        write(system, "removed.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\n");
        write(system, "link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
        // The user's own copies come first: one overrides, one deletes.
        write(home, "gimp.desktop", "[Desktop Entry]\nType=Application\nName=GIMP (mine)\nIcon=gimp\nExec=gimp-2.10 %U\n");
        // Has neither Type nor Name, yet must still hide the system's entry of the same id.
        write(home, "removed.desktop", "[Desktop Entry]\nHidden=true\n");
    }

    // The order of the list is the precedence: with home first, its gimp.desktop beats the
    // system's.
    XdgApplicationDirectory directory() { return XdgApplicationDirectory({home.path(), system.path()}); }
};

ApplicationHints hints(const QString& appId, const QString& instance, const QString& cls, const QString& exe) {
    return {0, appId, instance, cls, exe};
}

TEST_F(Directory, FindsTheEntryByEachHintInTurn) {
    struct Case {
        const char* name;
        ApplicationHints hints;
        QString desktopId;
        QString displayName;
    };
    // Hints that match nothing are mixed in on purpose: "gnome-terminal-server" names no entry, so
    // the terminal must be found by its class. The last row matches no entry at all, and the class
    // itself serves as both id and name.
    const Case cases[] = {
        {"ApplicationId", hints("org.gnome.Terminal", "x", "y", ""), "org.gnome.Terminal", "Terminal"},
        {"ApplicationIdWithSuffix", hints("code.desktop", "", "", ""), "code", "Visual Studio Code"},
        {"StartupWMClass", hints("", "gnome-terminal-server", "Gnome-terminal", ""), "org.gnome.Terminal", "Terminal"},
        {"StartupWMClassAnyCase", hints("", "Navigator", "Firefox-esr", ""), "firefox-esr", "Firefox ESR"},
        {"FileNameFromClass", hints("", "code", "Code", ""), "code", "Visual Studio Code"},
        {"SubfolderIdFromExecutable", hints("", "", "", "/opt/kate/bin/kate"), "kde4-kate", "Kate"},
        {"ExecutableByBaseName", hints("", "", "", "/usr/share/code/code"), "code", "Visual Studio Code"},
        {"UserCopyWins", hints("", "", "", "/usr/bin/gimp-2.10"), "gimp", "GIMP (mine)"},
        {"WmClassFallback", hints("", "xmessage", "Xmessage", ""), "Xmessage", "Xmessage"},
    };
    const XdgApplicationDirectory dir = directory();
    for (const Case& c : cases) {
        const std::optional<ApplicationIdentity> found = dir.identify(c.hints);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->desktopId, c.desktopId) << c.name;
        EXPECT_EQ(found->name, c.displayName) << c.name;
    }
    const std::optional<ApplicationIdentity> terminal = dir.identify(hints("org.gnome.Terminal", "", "", ""));
    // Compares the whole identity, so the icon and both flags are checked along with the id and
    // name.
    EXPECT_EQ(*terminal, (ApplicationIdentity{"org.gnome.Terminal", "Terminal", "org.gnome.Terminal", true, true}));
    EXPECT_FALSE(dir.identify(hints("", "xmessage", "Xmessage", ""))->fromDesktopEntry);
}

// None of these hints carries a window class, so the fallback to the class cannot apply and the
// result must be empty.
TEST_F(Directory, InterpretersDeletedAndNonApplicationEntriesMatchNothing) {
    const XdgApplicationDirectory dir = directory();
    // A Python program must not be taken for whatever entry happens to start python3.
    EXPECT_FALSE(dir.identify(hints("", "", "", "/usr/bin/python3")));
    EXPECT_FALSE(dir.identify(hints("removed", "", "", "")));
    // The system's entry has Exec=removed, so hiding it by id alone would still let it be found by
    // its executable.
    EXPECT_FALSE(dir.identify(hints("", "", "", "/usr/bin/removed")));
    EXPECT_FALSE(dir.identify(hints("link", "", "", "")));
    EXPECT_FALSE(dir.identify(hints("", "", "", "")));
}

TEST_F(Directory, ReloadSeesNewEntries) {
    XdgApplicationDirectory dir = directory();
    // Looking up before the file is written makes sure the folders were already read once;
    // otherwise a first reading could find the new entry without reload().
    EXPECT_FALSE(dir.identify(hints("org.example.New", "", "", "")));
    write(home, "org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\nExec=new\n");
    dir.reload();
    EXPECT_EQ(dir.identify(hints("org.example.New", "", "", ""))->name, "New");
}

// The platform reads the folders on a thread of its own at start; a look-up meanwhile waits for
// the reading or does it itself, and finds the same entries.
TEST_F(Directory, LooksUpAlikeWhileTheFoldersAreReadInBackground) {
    XdgApplicationDirectory dir = directory();
    dir.loadInBackground();
    // Follows at once, with no wait, so the answer has to be the same whichever thread gets to the
    // folders first.
    const std::optional<ApplicationIdentity> found =
        dir.identify(hints("", "gnome-terminal-server", "Gnome-terminal", ""));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->desktopId, "org.gnome.Terminal");
    dir.loadInBackground();  // read once: a second call starts nothing
    EXPECT_EQ(dir.identify(hints("", "", "", "/usr/bin/gimp-2.10"))->name, "GIMP (mine)");
}

TEST_F(Directory, ReadsOnlyTheMainGroupOfEachEntry) {
    // "Name = Spaced " must give "Spaced", and the quotes keep "/opt/My App/run" one word despite
    // its space. The only Icon stands in the action group, so the application's icon must stay
    // empty.
    write(system, "my.desktop",
          "# comment\n[Desktop Entry]\nType=Application\nName = Spaced \nExec=\"/opt/My App/run\" --x\n"
          "[Desktop Action x]\nName=Other\nIcon=other\n");
    // Type=Application counts only in the main group, which this file lacks.
    write(system, "action-only.desktop", "[Desktop Action x]\nType=Application\nName=Action\n");
    write(system, "garbage.desktop", "garbage");
    const XdgApplicationDirectory dir = directory();
    const std::optional<ApplicationIdentity> found = dir.identify(hints("", "", "", "/opt/My App/run"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->desktopId, "my");
    EXPECT_EQ(found->name, "Spaced");
    EXPECT_TRUE(found->iconName.isEmpty());
    EXPECT_FALSE(dir.identify(hints("action-only", "", "", "")));
    EXPECT_FALSE(dir.identify(hints("garbage", "", "", "")));
}

TEST(DesktopBusNames, BusNameAndObjectPath) {
    EXPECT_EQ(XdgApplicationDirectory::busName("org.gnome.Terminal.desktop"), "org.gnome.Terminal");
    EXPECT_EQ(XdgApplicationDirectory::objectPath("org.gnome.Terminal"), "/org/gnome/Terminal");
    // D-Bus allows only letters, digits and underscores in the elements of an object path, so
    // besides dots turning into slashes, the hyphen becomes an underscore.
    EXPECT_EQ(XdgApplicationDirectory::objectPath("org.example.my-app"), "/org/example/my_app");
}

TEST_F(Directory, OnlyDBusActivatableApplicationsCanBeBroughtForward) {
    XdgApplicationDirectory dir = directory();
    // Not activatable: refused without asking anyone.
    EXPECT_FALSE(dir.activateRunning("code"));
    // No entry has this id, which is refused just like an entry without DBusActivatable.
    EXPECT_FALSE(dir.activateRunning("nothing-like-it"));
}

}  // namespace
