// A window is the same application to every part of the program that names it: the switcher's
// list, the clipboard's source (and its ignore list), quit protection's front application (which
// asks the directory with the same hints) and the cleanup's names of an installed application.
#include "cleanup/ApplicationFolders.h"
#include "clipboard/LiveClipboardManager.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "windows/LiveAccessibilityWindows.h"

#include "support/ProgramDriver.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <algorithm>

namespace {

struct WindowIdentity : ::testing::Test {
    QTemporaryDir data;

    void write(const QString& relative, const QByteArray& text) {
        ASSERT_TRUE(writeFileAt(data.path() + "/applications/" + relative, text));
    }

    void SetUp() override {
        // The desktop id says nothing of the window class; StartupWMClass ties them.
        write("org.example.Vault.desktop",
              "[Desktop Entry]\nType=Application\nName=Vault\nExec=vault-bin %U\n"
              "StartupWMClass=VaultWindow\n");
        // No StartupWMClass: the window is named after the program env starts.
        write("org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\n"
              "Exec=env GDK_BACKEND=x11 LANG=C /opt/editor/bin/editor --new %F\n");
        // A quoted program path with spaces in it.
        write("org.example.Big.desktop",
              "[Desktop Entry]\nType=Application\nName=Big Tool\n"
              "Exec=\"/opt/Big Tools/bin/bigtool\" --x %u\nCategories=System;TerminalEmulator;\n");
        // StartupWMClass in another case than the window's class.
        write("org.kde.kate.desktop",
              "[Desktop Entry]\nType=Application\nName=Kate\nExec=kate -b %U\n"
              "StartupWMClass=kate\n");
        // Started by an interpreter: the interpreter's name is nobody's window.
        write("org.example.Script.desktop",
              "[Desktop Entry]\nType=Application\nName=Script\nExec=python3 /opt/script.py\n");
    }
};

struct IdentityCase {
    const char* name;
    QString applicationId, instance, className;
    QString desktopId;      // what every consumer must call the application
    bool fromEntry = true;  // false: known by its window class alone
    bool terminal = false;
};

}  // namespace

TEST_F(WindowIdentity, EveryConsumerNamesAWindowAlike) {
    const IdentityCase cases[] = {
        {"IdDiffersFromClass", "", "safe", "VaultWindow", "org.example.Vault"},
        {"ToolkitApplicationId", "org.example.Vault", "x", "y", "org.example.Vault"},
        {"EnvVariablesBeforeTheProgram", "", "editor", "Editor", "org.example.Editor"},
        {"QuotedExecWithSpaces", "", "bigtool", "Bigtool", "org.example.Big", true, true},
        {"StartupWMClassInAnyCase", "", "katewindow", "Kate", "org.kde.kate"},
        {"InterpreterIsNoApplication", "", "python3", "Python3", "Python3", false},
        {"UnknownWindow", "", "xmessage", "Xmessage", "Xmessage", false},
    };
    const XdgApplicationDirectory directory({data.path()});
    ApplicationFolders folders;
    folders.desktopEntryFolders = {data.path() + "/applications"};
    const QMap<QString, ApplicationEntry> installed = folders.installedEntries();

    for (const IdentityCase& c : cases) {
        const ApplicationHints hints{0, c.applicationId, c.instance, c.className, QString()};

        // Quit protection and keep-awake ask the directory with the window's hints.
        const std::optional<ApplicationIdentity> identity = directory.identify(hints);
        ASSERT_TRUE(identity) << c.name;
        EXPECT_EQ(identity->desktopId, c.desktopId) << c.name;
        EXPECT_EQ(identity->fromDesktopEntry, c.fromEntry) << c.name;

        // The switcher.
        WindowFacts facts;
        facts.window = 1;
        facts.applicationId = c.applicationId;
        facts.classInstance = c.instance;
        facts.className = c.className;
        const QList<RunningAppDescriptor> apps = LiveAccessibilityWindows::applicationsOf({facts}, &directory);
        ASSERT_EQ(apps.size(), 1) << c.name;
        EXPECT_EQ(apps.first().desktopId, c.desktopId) << c.name;

        // The clipboard's source window, and its ignore list by desktop id.
        DesktopWindow window;
        window.windowInstance = c.instance;
        window.windowClass = c.className;
        X11DesktopWindows::identify(window, hints, &directory);
        EXPECT_EQ(window.appId, c.desktopId) << c.name;
        EXPECT_EQ(window.isTerminal, c.terminal) << c.name;
        EXPECT_TRUE(LiveClipboardManager::isIgnoredSource({c.desktopId}, window)) << c.name;

        // The cleanup ties the folders named after the window to the same installed application.
        if (!c.fromEntry) continue;
        const auto entry = std::find_if(installed.begin(), installed.end(),
                                        [&](const ApplicationEntry& e) { return e.identity == c.desktopId; });
        ASSERT_NE(entry, installed.end()) << c.name;
        const QStringList claimed = entry->claimedNames();
        EXPECT_TRUE(claimed.contains(c.applicationId.toLower()) || claimed.contains(c.instance.toLower()) ||
                    claimed.contains(c.className.toLower()))
            << c.name << ": " << claimed.join(',').toStdString();
    }
    // An interpreter's folders are not the script's to claim.
    for (const ApplicationEntry& e : installed)
        EXPECT_FALSE(e.claimedNames().contains("python3")) << e.identity.toStdString();
}

TEST_F(WindowIdentity, AnApplicationBlockedByDesktopIdIsKnownByItsStartupWMClass) {
    const XdgApplicationDirectory directory({data.path()});
    DesktopWindow window;
    // Neither half of WM_CLASS is a part of the desktop id.
    window.windowInstance = "safe";
    window.windowClass = "VaultWindow";
    X11DesktopWindows::identify(window, {0, QString(), "safe", "VaultWindow", QString()}, &directory);
    EXPECT_EQ(window.appName, "Vault");
    EXPECT_TRUE(LiveClipboardManager::isIgnoredSource({"org.example.Vault"}, window));
    EXPECT_FALSE(LiveClipboardManager::isIgnoredSource({"org.example.Editor"}, window));
    // Without the directory the window is its class, which the user never typed.
    DesktopWindow bare = window;
    X11DesktopWindows::identify(bare, {0, QString(), "safe", "VaultWindow", QString()}, nullptr);
    EXPECT_EQ(bare.appId, "VaultWindow");
    EXPECT_FALSE(LiveClipboardManager::isIgnoredSource({"org.example.Vault"}, bare));
}
