// What a window manager keeps through its own settings, read from `gsettings list-recursively`.
#include "platform/KeyCodes.h"
#include "platform/linux/DconfSettingsWatch.h"
#include "platform/Tools.h"
#include "platform/linux/WindowManagerBindings.h"
#include "support/FakeSettingsWatch.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using WindowManagerBindings::Binding;
using WindowManagerBindings::Snapshot;

constexpr quint16 kShift = KeyCodes::kXShift, kCtrl = KeyCodes::kXControl, kAlt = KeyCodes::kXMod1,
                  kSuper = KeyCodes::kXMod4;
constexpr quint32 kTab = 0xff09, kLeft = 0xff51;

struct AcceleratorCase {
    const char* text;
    std::optional<Binding> binding;
};

TEST(WindowManagerBindings, AcceleratorsReadAsGSettingsWritesThem) {
    const AcceleratorCase cases[] = {
        {"<Super>Tab", Binding{kTab, kSuper}},
        {"<Primary><Alt>Left", Binding{kLeft, quint16(kCtrl | kAlt)}},
        {"<Control><Alt>Left", Binding{kLeft, quint16(kCtrl | kAlt)}},
        {"<Shift><Alt>Tab", Binding{kTab, quint16(kShift | kAlt)}},
        {"<Super>P", Binding{'p', kSuper}},      // one key, whichever case is written
        {"<Alt>Above_Tab", Binding{0x60, kAlt}},  // mutter's name for the key above Tab
        {"<Alt>F7", Binding{0xffc4, kAlt}},
        {"<Hyper>a", std::nullopt},  // no fixed modifier bit: cannot tell
        {"<Super>NoSuchKey", std::nullopt},
        {"<Super", std::nullopt},
        {"", std::nullopt},
    };
    for (const AcceleratorCase& c : cases)
        EXPECT_EQ(WindowManagerBindings::parseAccelerator(QString::fromUtf8(c.text)), c.binding) << c.text;
}

// A listing as mutter's settings print, in part: lists, a single string, disabled and empty ones,
// and mutter's other keys, of which only the overlay key counts.
TEST(WindowManagerBindings, AListingGivesTheBindingsAndTheOverlayKey) {
    const QByteArray listing =
        "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
        "org.gnome.desktop.wm.keybindings switch-to-workspace-left ['<Super>Page_Up', '<Control><Alt>Left']\n"
        "org.gnome.desktop.wm.keybindings begin-move @as []\n"
        "org.gnome.desktop.wm.keybindings show-desktop ['']\n"
        "org.gnome.mutter.keybindings toggle-tiled-left ['<Super>Left']\n"
        "org.gnome.mutter overlay-key 'Super_L'\n"
        "org.gnome.mutter locate-pointer-key 'Control_L'\n"
        "org.gnome.mutter experimental-features @as []\n";
    Snapshot snapshot;
    WindowManagerBindings::parseListing(listing, &snapshot);
    EXPECT_EQ(snapshot.modifierKeys, kSuper);
    EXPECT_EQ(snapshot.bindings.size(), 5);
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, kTab, kAlt));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, kTab, quint16(kAlt | kShift)));
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, kLeft, quint16(kCtrl | kAlt)));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, 'u', quint16(kCtrl | kAlt)));
    // The overlay key alone takes every Super combination, bound or not.
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, 'x', kSuper));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, 'x', kCtrl));
}

// Only the key named is the overlay key: mutter takes what is typed while the left Super key is
// held for it, but with the right one (GNOME Tweaks' "Right Super"), or none, combinations typed
// with either Super key reach the program.
TEST(WindowManagerBindings, OnlyTheLeftSuperAsOverlayKeyKeepsSuperCombinations) {
    const struct {
        const char* overlay;
        quint16 kept;
    } cases[] = {{"'Super_L'", kSuper}, {"'Super_R'", 0}, {"''", 0}, {"'Alt_L'", 0}};
    for (const auto& c : cases) {
        Snapshot snapshot;
        WindowManagerBindings::parseListing(QByteArray("org.gnome.mutter overlay-key ") + c.overlay + "\n", &snapshot);
        EXPECT_EQ(snapshot.modifierKeys, c.kept) << c.overlay;
        EXPECT_EQ(WindowManagerBindings::keeps(snapshot, kTab, kSuper), c.kept != 0) << c.overlay;
    }
}

// Only managers known to read these schemas are looked up; for the rest nothing can tell.
TEST(WindowManagerBindings, OnlyMutterAndGnomeShellAreLookedUp) {
    EXPECT_TRUE(WindowManagerBindings::schemasFor(QStringLiteral("Mutter")).contains("org.gnome.mutter.keybindings"));
    EXPECT_TRUE(
        WindowManagerBindings::schemasFor(QStringLiteral("GNOME Shell")).contains("org.gnome.shell.keybindings"));
    EXPECT_FALSE(WindowManagerBindings::schemasFor(QStringLiteral("Mutter")).contains("org.gnome.shell.keybindings"));
    for (const char* other : {"Openbox", "Xfwm4", "Metacity", "i3", "Mutter (Muffin)", ""})
        EXPECT_TRUE(WindowManagerBindings::schemasFor(QString::fromUtf8(other)).isEmpty()) << other;
}

// dconf tells a change as a prefix and paths under it: a key, several keys of a folder, or a
// whole folder reset. Only what reaches a key of the manager's schemas is followed.
TEST(WindowManagerBindings, OnlyChangesReachingTheManagersKeysAreFollowed) {
    struct Notice {
        const char* prefix;
        QStringList changes;
        bool followed;
    };
    const Notice notices[] = {
        {"/org/gnome/mutter/overlay-key", {""}, true},
        {"/org/gnome/desktop/wm/keybindings/", {"switch-windows", "switch-applications"}, true},
        {"/org/gnome/mutter/keybindings/toggle-tiled-left", {}, true},
        {"/org/gnome/", {"terminal/legacy/theme", "mutter/overlay-key"}, true},
        {"/org/gnome/", {""}, true},  // the folder above reset whole
        {"/", {""}, true},
        {"/org/gnome/", {"terminal/legacy/theme"}, false},
        {"/org/gnome/desktop/interface/", {"gtk-theme"}, false},
        {"/org/gnome/mutterx/", {""}, false},
        {"/org/gnome/mutter", {""}, false},  // a key named like the folder, beside it
        {"/org/gnome/desktop/wm/preferences/", {"button-layout"}, false},
    };
    const QStringList watched = WindowManagerBindings::pathsFor(QStringLiteral("Mutter"));
    EXPECT_EQ(watched, (QStringList{"/org/gnome/desktop/wm/keybindings/", "/org/gnome/mutter/keybindings/",
                                    "/org/gnome/mutter/"}));
    for (const Notice& n : notices)
        EXPECT_EQ(DconfSettingsWatch::touches(QString::fromLatin1(n.prefix), n.changes, watched), n.followed)
            << n.prefix << " " << n.changes.join(',').toStdString();
    EXPECT_FALSE(DconfSettingsWatch::touches(QStringLiteral("/org/gnome/mutter/overlay-key"), {""}, {}));
}

// A gsettings standing in for the real one: prints the listing kept for the schema it is asked
// for, logs each start and each answer, and holds its answer while asked to.
class StandInGSettings {
public:
    StandInGSettings() {
        QFile script(program());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "echo \"start $2\" >> \"$0.log\"\n"
                     "while [ -e \"$0.hold\" ]; do sleep 0.02; done\n"
                     "cat \"$0.$2\" 2>/dev/null\n"
                     "echo \"answer $2\" >> \"$0.log\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString program() const { return m_dir.filePath(QStringLiteral("gsettings")); }
    void keep(const QString& schema, const QByteArray& listing) {
        QFile file(program() + u'.' + schema);
        file.open(QIODevice::WriteOnly);
        file.write(listing);
    }
    void hold(bool on) {
        QFile file(program() + QStringLiteral(".hold"));
        if (on) file.open(QIODevice::WriteOnly);
        else file.remove();
    }
    QStringList log() const {
        QFile file(program() + QStringLiteral(".log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

// Qt's warnings while it lives.
class CapturedWarnings {
public:
    CapturedWarnings() {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// The user changes mutter's bindings while the program runs: each change is read again, and a
// change told while a read runs waits for that read's process to end instead of dropping it.
TEST(WindowManagerBindingsReader, AChangeIsReadAgainAndNoRunningReadIsDropped) {
    constexpr quint32 kLetterX = 'x';
    StandInGSettings gsettings;
    gsettings.keep("org.gnome.mutter", "org.gnome.mutter overlay-key 'Super_L'\n");
    FakeSettingsWatch watch;
    WindowManagerBindings::Reader reader(&watch, nullptr, gsettings.program());
    QList<bool> done;
    QObject::connect(&reader, &WindowManagerBindings::Reader::done, [&](bool changed) { done << changed; });
    CapturedWarnings warnings;

    reader.read(QStringLiteral("Mutter"));
    EXPECT_EQ(watch.watched, WindowManagerBindings::pathsFor(QStringLiteral("Mutter")));
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_TRUE(WindowManagerBindings::keeps(WindowManagerBindings::current(), kLetterX, kSuper));

    // Freed while the first of three schemas is being read: that read runs to its end.
    gsettings.hold(true);
    gsettings.keep("org.gnome.mutter", "org.gnome.mutter overlay-key ''\n");
    watch.change(QStringLiteral("/org/gnome/mutter/overlay-key"));
    ASSERT_TRUE(waitUntil([&] { return gsettings.log().size() == 7; }));
    watch.change(QStringLiteral("/org/gnome/mutter/overlay-key"));
    watch.change(QStringLiteral("/org/gnome/terminal/legacy/theme"));  // not followed
    gsettings.hold(false);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (QList<bool>{true, true}));
    EXPECT_FALSE(WindowManagerBindings::keeps(WindowManagerBindings::current(), kLetterX, kSuper));
    const QStringList schemas = WindowManagerBindings::schemasFor(QStringLiteral("Mutter"));
    QStringList expected;
    for (const QString& schema : schemas) expected << "start " + schema << "answer " + schema;
    // The held read answered, then the three schemas were read once more for both changes.
    expected << "start " + schemas[0] << "answer " + schemas[0];
    for (const QString& schema : schemas) expected << "start " + schema << "answer " + schema;
    EXPECT_EQ(gsettings.log(), expected);
    EXPECT_TRUE(warnings.lines().filter(QStringLiteral("QProcess")).isEmpty()) << warnings.lines().join('\n').toStdString();

    // Nothing else runs until the next change.
    QCoreApplication::processEvents();
    EXPECT_EQ(gsettings.log().size(), expected.size());
}

// The program stops while a read runs: the process is stopped on purpose, and nothing is said.
TEST(WindowManagerBindingsReader, AReaderGoingWhileReadingStopsItsProcessQuietly) {
    StandInGSettings gsettings;
    gsettings.hold(true);
    CapturedWarnings warnings;
    {
        WindowManagerBindings::Reader reader(nullptr, nullptr, gsettings.program());
        reader.read(QStringLiteral("Mutter"));
        ASSERT_TRUE(waitUntil([&] { return gsettings.log().size() == 1; }));
    }
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
}

// gsettings is run from the system's folders, never the first one PATH names.
TEST(WindowManagerBindingsReader, GSettingsIsTheSystemsWhateverPathSays) {
    if (Tools::system().gsettings.isEmpty()) GTEST_SKIP() << "gsettings is not installed";
    StandInGSettings impostor;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(impostor.program()).path().toUtf8() + ':' + path);
    WindowManagerBindings::Reader reader;
    bool done = false;
    QObject::connect(&reader, &WindowManagerBindings::Reader::done, [&] { done = true; });
    reader.read(QStringLiteral("Mutter"));
    const bool answered = waitUntil([&] { return done; }, 20000);
    qputenv("PATH", path);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(impostor.log().isEmpty()) << impostor.log().join(',').toStdString();
    EXPECT_TRUE(Tools::system().gsettings.startsWith(u'/'));
}
}  // namespace
