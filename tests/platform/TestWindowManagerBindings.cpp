// What a window manager keeps through its own settings, read in-process from GSettings.
#include "platform/KeyCodes.h"
#include "platform/linux/DconfSettingsWatch.h"
#include "platform/linux/GSettingsListing.h"
#include "platform/linux/WindowManagerBindings.h"
#include "support/FakeSettingsWatch.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <atomic>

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
    // The overlay key takes a key typed with Super alone, bound or not.
    EXPECT_TRUE(WindowManagerBindings::keeps(snapshot, 'x', kSuper));
    EXPECT_FALSE(WindowManagerBindings::keeps(snapshot, 'x', kCtrl));
}

// mutter grabs its overlay key with no other modifier: another one pressed before or after Super
// ends that grab, and the combination reaches the program (as measured under mutter 43, the
// presses typed with xdotool in either order).
TEST(WindowManagerBindings, TheOverlayKeyKeepsOnlyWhatIsTypedWithSuperAlone) {
    Snapshot snapshot;
    WindowManagerBindings::parseListing("org.gnome.mutter overlay-key 'Super_L'\n", &snapshot);
    const struct {
        quint32 keysym;
        quint16 modifiers;
        bool kept;
    } cases[] = {
        {kTab, kSuper, true},
        {'v', kSuper, true},
        {'v', quint16(kSuper | kAlt | kShift), false},  // the plain-text paste's default
        {'v', quint16(kSuper | kShift), false},
        {'k', quint16(kSuper | kCtrl), false},
        {kTab, quint16(kSuper | kCtrl), false},
        {'v', kAlt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowManagerBindings::keeps(snapshot, c.keysym, c.modifiers), c.kept)
            << std::hex << c.keysym << " with " << c.modifiers;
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

// A settings store standing in for the real one, read on the reader's worker thread: lists what is
// kept for each schema asked for, logs each read's start and answer, and holds its answer while
// asked to.
class StandInSettings {
public:
    ~StandInSettings() {
        hold(false);
        QThreadPool::globalInstance()->waitForDone();
    }
    WindowManagerBindings::Reader::Lister lister() {
        return [this](const QStringList& schemas) {
            append(QStringLiteral("start ") + schemas.join(u','));
            while (m_held) QThread::msleep(20);
            QByteArray listing;
            {
                QMutexLocker locker(&m_lock);
                for (const QString& schema : schemas) listing += m_kept.value(schema);
            }
            append(QStringLiteral("answer"));
            return listing;
        };
    }
    void keep(const QString& schema, const QByteArray& listing) {
        QMutexLocker locker(&m_lock);
        m_kept.insert(schema, listing);
    }
    void hold(bool on) { m_held = on; }
    QStringList log() {
        QMutexLocker locker(&m_lock);
        return m_log;
    }

private:
    void append(const QString& line) {
        QMutexLocker locker(&m_lock);
        m_log << line;
    }
    QMutex m_lock;
    QHash<QString, QByteArray> m_kept;
    QStringList m_log;
    std::atomic<bool> m_held{false};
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

// The user changes mutter's bindings while the program runs: each change is read again, every
// schema in one read, and a change told while a read runs waits for that read to end.
TEST(WindowManagerBindingsReader, AChangeIsReadAgainAndNoRunningReadIsDropped) {
    constexpr quint32 kLetterX = 'x';
    StandInSettings settings;
    settings.keep("org.gnome.mutter", "org.gnome.mutter overlay-key 'Super_L'\n");
    FakeSettingsWatch watch;
    WindowManagerBindings::Reader reader(&watch, nullptr, settings.lister());
    QList<bool> done;
    QObject::connect(&reader, &WindowManagerBindings::Reader::done, [&](bool changed) { done << changed; });

    reader.read(QStringLiteral("Mutter"));
    EXPECT_EQ(watch.watched, WindowManagerBindings::pathsFor(QStringLiteral("Mutter")));
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_TRUE(WindowManagerBindings::keeps(WindowManagerBindings::current(), kLetterX, kSuper));

    // Freed while a read runs: that read runs to its end, and one more follows for both changes.
    settings.hold(true);
    settings.keep("org.gnome.mutter", "org.gnome.mutter overlay-key ''\n");
    watch.change(QStringLiteral("/org/gnome/mutter/overlay-key"));
    ASSERT_TRUE(waitUntil([&] { return settings.log().size() == 3; }));
    watch.change(QStringLiteral("/org/gnome/mutter/overlay-key"));
    watch.change(QStringLiteral("/org/gnome/terminal/legacy/theme"));  // not followed
    settings.hold(false);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (QList<bool>{true, true}));
    EXPECT_FALSE(WindowManagerBindings::keeps(WindowManagerBindings::current(), kLetterX, kSuper));
    const QString all =
        QStringLiteral("start ") + WindowManagerBindings::schemasFor(QStringLiteral("Mutter")).join(u',');
    EXPECT_EQ(settings.log(), (QStringList{all, "answer", all, "answer", all, "answer"}));

    // Nothing else runs until the next change.
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.log().size(), 6);
}

// The program stops while a read runs: its answer is dropped, and nothing is said.
TEST(WindowManagerBindingsReader, AReaderGoingWhileReadingDropsTheAnswerQuietly) {
    StandInSettings settings;
    settings.hold(true);
    CapturedWarnings warnings;
    bool done = false;
    {
        WindowManagerBindings::Reader reader(nullptr, nullptr, settings.lister());
        QObject::connect(&reader, &WindowManagerBindings::Reader::done, [&] { done = true; });
        reader.read(QStringLiteral("Mutter"));
        ASSERT_TRUE(waitUntil([&] { return settings.log().size() == 1; }));
    }
    settings.hold(false);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
}

// The settings are read in this process, from the store GSettings uses (here its key file): what
// the user set, the schemas' defaults for the rest, and nothing of a schema not installed. No
// program is run for it, not even one PATH names.
TEST(WindowManagerBindingsReader, TheSettingsAreReadInProcessFromTheStore) {
    const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
    qputenv("GSETTINGS_BACKEND", "keyfile");
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + "/glib-2.0/settings");
    QFile keyfile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/glib-2.0/settings/keyfile");
    ASSERT_TRUE(keyfile.open(QIODevice::WriteOnly));
    keyfile.write(
        "[org/gnome/mutter]\noverlay-key='Super_R'\n\n"
        "[org/gnome/desktop/wm/keybindings]\nminimize=['<Alt>v']\n");
    keyfile.close();
    const QByteArray listing =
        GSettingsListing::list({"org.gnome.mutter", "org.gnome.desktop.wm.keybindings", "org.example.not.installed"});
    if (listing.isEmpty()) GTEST_SKIP() << "mutter's and GNOME's settings schemas are not installed";
    EXPECT_TRUE(listing.contains("org.gnome.mutter overlay-key 'Super_R'\n")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("org.gnome.desktop.wm.keybindings minimize ['<Alt>v']\n"));
    EXPECT_TRUE(listing.contains("org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"));
    EXPECT_FALSE(listing.contains("org.example"));

    QTemporaryDir impostorFolder;
    QFile impostor(impostorFolder.filePath("gsettings"));
    ASSERT_TRUE(impostor.open(QIODevice::WriteOnly));
    impostor.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    impostor.close();
    impostor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", impostorFolder.path().toUtf8() + ':' + path);
    WindowManagerBindings::Reader reader;
    bool done = false;
    QObject::connect(&reader, &WindowManagerBindings::Reader::done, [&] { done = true; });
    reader.read(QStringLiteral("Mutter"));
    const bool answered = waitUntil([&] { return done; });
    qputenv("PATH", path);
    if (backend.isNull()) qunsetenv("GSETTINGS_BACKEND");
    else qputenv("GSETTINGS_BACKEND", backend);
    ASSERT_TRUE(answered);
    const Snapshot read = WindowManagerBindings::current();
    EXPECT_TRUE(WindowManagerBindings::keeps(read, 'v', kAlt));
    EXPECT_EQ(read.overlayKey, 0xffecu);  // Super_R
    EXPECT_EQ(read.modifierKeys, 0);
    EXPECT_FALSE(QFile::exists(impostor.fileName() + ".ran"));
}
}  // namespace
