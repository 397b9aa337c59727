// tolvane-test: display dbus
// This build as a desktop and dpkg see it: installed into a temporary prefix, and packed into
// the Debian package.
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#if !defined(TOLVANE_BUILD_DIR) || !defined(TOLVANE_CMAKE) || !defined(TOLVANE_CPACK) || !defined(TOLVANE_IS_TEST_BUILD)
#error "cmake/Install.cmake gives this test the build folder and the cmake and cpack it was made with"
#endif

namespace {

const QString kBuildDir = QStringLiteral(TOLVANE_BUILD_DIR);
const QString kAppId = QString::fromLatin1(FreedesktopNotifications::kDesktopEntry);
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

struct ToolResult {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

ToolResult runFor(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    r.finished = p.waitForFinished(scaledWaitMs(timeoutMs)) && p.exitStatus() == QProcess::NormalExit;
    if (!r.finished) {
        p.kill();
        p.waitForFinished(scaledWaitMs(5000));
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The keys of one group of a desktop entry or theme index, localised keys ("Comment[pl]") as they stand.
QMap<QString, QString> iniGroup(const QString& path, const QString& group) {
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly)) return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            inGroup = line == '[' + group + ']';
            continue;
        }
        const int equals = line.indexOf('=');
        if (inGroup && equals > 0) keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString entryPath(const QString& prefix) { return prefix + "/share/applications/" + kAppId + ".desktop"; }

// Paths of the program's files relative to the install prefix.
QSet<QString> expectedFiles() {
    QSet<QString> files{"bin/" + kAppId, "share/applications/" + kAppId + ".desktop",
                        "share/icons/hicolor/scalable/apps/" + kAppId + ".svg", "share/doc/" + kAppId + "/copyright",
                        "share/doc/" + kAppId + "/changelog.gz", "share/man/man1/" + kAppId + ".1.gz",
                        "share/man/pl/man1/" + kAppId + ".1.gz"};
    for (int size : kIconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId);
    return files;
}

class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        s_prefix = s_dir->path() + "/prefix";
        s_install = runFor(QStringLiteral(TOLVANE_CMAKE), {"--install", kBuildDir, "--prefix", s_prefix}, 120000);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_install.finished && s_install.exitCode == 0) << s_install.out.toStdString()
                                                                   << s_install.err.toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_prefix;
    static inline ToolResult s_install;
};

TEST_F(InstalledTree, HoldsExactlyTheProgramItsEntryAndItsIcons) {
    QSet<QString> found;
    QDir root(s_prefix);
    const QStringList all = [&] {
        QStringList paths;
        QDirIterator it(s_prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) paths << root.relativeFilePath(it.next());
        return paths;
    }();
    for (const QString& path : all) found << path;
    EXPECT_EQ(found, expectedFiles());
    EXPECT_TRUE(QFileInfo(s_prefix + "/bin/" + kAppId).isExecutable());
}

TEST_F(InstalledTree, DesktopEntryPassesTheValidator) {
    const ToolResult check = runFor("desktop-file-validate", {entryPath(s_prefix)}, 30000);
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.exitCode, 0);
    // Not even a hint: a second main category, for one, shows the program twice in some menus.
    EXPECT_EQ(check.out + check.err, QString());
}

TEST_F(InstalledTree, DesktopEntryIsTheOneTheProgramNamesInNotificationsAndAtLogin) {
    EXPECT_EQ(QFileInfo(entryPath(s_prefix)).fileName(), QFileInfo(XdgAutostartLoginItem::entryPath()).fileName());
    const QMap<QString, QString> entry = iniGroup(entryPath(s_prefix), "Desktop Entry");
    EXPECT_EQ(entry.value("Icon"), kAppId);
    EXPECT_EQ(entry.value("Exec"), kAppId);
    EXPECT_EQ(entry.value("TryExec"), kAppId);
    EXPECT_EQ(entry.value("Name"), QString(FreedesktopNotifications::kAppName));
    EXPECT_EQ(entry.value("StartupWMClass"), QString(FreedesktopNotifications::kAppName));
    EXPECT_TRUE(entry.value("Categories").split(';').contains("Development"));
    EXPECT_FALSE(entry.contains("NoDisplay") || entry.contains("Hidden") || entry.contains("OnlyShowIn"));
    // Both languages, each its own text.
    for (const QString key : {"Comment", "GenericName", "Keywords"}) {
        EXPECT_FALSE(entry.value(key).isEmpty()) << key.toStdString();
        EXPECT_FALSE(entry.value(key + "[pl]").isEmpty()) << key.toStdString();
        EXPECT_NE(entry.value(key), entry.value(key + "[pl]")) << key.toStdString();
    }
    const QMap<QString, QString> settings = iniGroup(entryPath(s_prefix), "Desktop Action settings");
    EXPECT_EQ(settings.value("Exec"), kAppId + " --settings");
    EXPECT_EQ(settings.value("Name"), "Settings");
    EXPECT_EQ(settings.value("Name[pl]"), "Ustawienia");
}

// Looked up as a desktop does: the installed icons against the system's hicolor index, with
// nothing else in the search path that could answer for them.
TEST_F(InstalledTree, IconResolvesThroughTheHicolorTheme) {
    const QString systemIndex = "/usr/share/icons/hicolor/index.theme";
    ASSERT_TRUE(QFile::exists(systemIndex)) << "hicolor-icon-theme is not installed";
    QTemporaryDir indexOnly;
    ASSERT_TRUE(QDir().mkpath(indexOnly.path() + "/hicolor"));
    ASSERT_TRUE(QFile::copy(systemIndex, indexOnly.path() + "/hicolor/index.theme"));

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({s_prefix + "/share/icons", indexOnly.path()});
    QIcon::setThemeName("hicolor");
    const bool found = QIcon::hasThemeIcon(kAppId);
    const QIcon icon = QIcon::fromTheme(kAppId);
    QList<QImage> shown;
    for (int size : kIconSizes) shown << icon.pixmap(size, size).toImage();
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);

    ASSERT_TRUE(found);
    for (int i = 0; i < kIconSizes.size(); ++i) {
        const int size = kIconSizes[i];
        EXPECT_EQ(shown[i].size(), QSize(size, size)) << size;
        const QImage file(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(s_prefix).arg(size).arg(kAppId));
        ASSERT_EQ(file.size(), QSize(size, size)) << size;
        // The artwork was drawn: opaque in the middle, transparent in the rounded corner.
        EXPECT_EQ(qAlpha(file.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(file.pixel(0, 0)), 0) << size;
    }
}

// GTK and the other lookups only search the folders the theme's index declares, each for its size.
TEST_F(InstalledTree, IconFoldersAreTheOnesTheHicolorIndexDeclares) {
    const QString index = "/usr/share/icons/hicolor/index.theme";
    const QStringList declared = iniGroup(index, "Icon Theme").value("Directories").split(',', Qt::SkipEmptyParts);
    for (int size : kIconSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        ASSERT_TRUE(declared.contains(folder)) << folder.toStdString();
        const QMap<QString, QString> group = iniGroup(index, folder);
        EXPECT_EQ(group.value("Size").toInt(), size) << folder.toStdString();
        EXPECT_EQ(group.value("Context"), "Applications") << folder.toStdString();
    }
    ASSERT_TRUE(declared.contains("scalable/apps"));
    const QMap<QString, QString> scalable = iniGroup(index, "scalable/apps");
    EXPECT_EQ(scalable.value("Type"), "Scalable");
    EXPECT_EQ(scalable.value("Context"), "Applications");
}

// Window lists and docks tie a window to its entry through the window's class.
TEST_F(InstalledTree, InstalledProgramsWindowsCarryTheEntrysWindowClass) {
    ScopedTempHome home;
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(s_prefix + "/bin/" + kAppId, {"--settings"});
    ASSERT_TRUE(program.waitForStarted(scaledWaitMs(5000)));
    QStringList windows;
    waitUntil([&] {
        windows = visibleWindows("Ustawienia") + visibleWindows("Settings");
        return !windows.isEmpty();
    }, 20000);
    QString wmClass;
    if (!windows.isEmpty()) wmClass = runTool("/usr/bin/xprop", {"-id", windows.first(), "WM_CLASS"});
    program.kill();
    program.waitForFinished(scaledWaitMs(5000));

    ASSERT_FALSE(windows.isEmpty()) << "the preferences window never showed";
    // WM_CLASS(STRING) = "instance", "class"
    const QRegularExpressionMatch match = QRegularExpression(R"re("([^"]*)", "([^"]*)"$)re").match(wmClass);
    ASSERT_TRUE(match.hasMatch()) << wmClass.toStdString();
    EXPECT_EQ(match.captured(2), iniGroup(entryPath(s_prefix), "Desktop Entry").value("StartupWMClass"));
}

class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        // This may be the test build, which cpack packs only when asked to.
        qputenv("TOLVANE_PACK_TEST_BUILD", "1");
        s_pack = runFor(QStringLiteral(TOLVANE_CPACK), {"--config", kBuildDir + "/CPackConfig.cmake", "-G", "DEB", "-B", s_dir->path()},
                        240000);
        const QStringList debs = QDir(s_dir->path()).entryList({"*.deb"}, QDir::Files);
        if (debs.size() == 1) s_deb = s_dir->path() + "/" + debs.first();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_pack.finished && s_pack.exitCode == 0) << s_pack.out.toStdString() << s_pack.err.toStdString();
        ASSERT_FALSE(s_deb.isEmpty()) << "cpack made no single package";
    }

    static QString field(const QString& name) {
        return runFor("dpkg-deb", {"--field", s_deb, name}, 30000).out.trimmed();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline ToolResult s_pack;
    static inline QString s_deb;
};

TEST_F(DebianPackage, IsNamedAndDescribedForThisMachine) {
    const QString arch = runFor("dpkg", {"--print-architecture"}, 10000).out.trimmed();
    EXPECT_EQ(field("Package"), kAppId);
    EXPECT_EQ(field("Architecture"), arch);
    EXPECT_EQ(QFileInfo(s_deb).fileName(), QStringLiteral("%1_%2_%3.deb").arg(kAppId, field("Version"), arch));
    EXPECT_FALSE(field("Maintainer").isEmpty());
    EXPECT_FALSE(field("Description").isEmpty());
}

TEST_F(DebianPackage, ListsExactlyTheInstalledFilesUnderUsr) {
    const ToolResult listing = runFor("dpkg", {"--contents", s_deb}, 30000);
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    QSet<QString> files;
    for (const QString& line : listing.out.split('\n', Qt::SkipEmptyParts)) {
        // -rwxr-xr-x root/root 123 2026-01-01 00:00 ./usr/bin/tolvane
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 6) << line.toStdString();
        EXPECT_EQ(columns[1], "root/root") << line.toStdString();
        if (columns[0].startsWith('d')) continue;
        EXPECT_TRUE(columns[0].startsWith('-')) << "not a plain file: " << line.toStdString();
        QString path = columns.last();
        if (path.startsWith("./usr/")) path = path.mid(6);
        files << path;
        if (path == "bin/" + kAppId) EXPECT_EQ(columns[0], "-rwxr-xr-x");
        else EXPECT_EQ(columns[0], "-rw-r--r--") << line.toStdString();
    }
    EXPECT_EQ(files, expectedFiles());
}

// The libraries the program links, plus what it runs and what its icons go into: nothing of the
// build or the tests.
TEST_F(DebianPackage, DependsOnExactlyWhatTheProgramNeedsAtRunTime) {
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build (scripts/test-sanitizers.sh, a debug build) links its run-time libraries and
    // more of Qt than the program needs: its package is no package anyone installs.
    GTEST_SKIP() << "the dependencies of a sanitizer build are not the package's";
#endif
    QSet<QString> names;
    for (const QString& dependency : field("Depends").split(',', Qt::SkipEmptyParts)) {
        const QString name = dependency.trimmed().section(' ', 0, 0).section(':', 0, 0);
        EXPECT_FALSE(dependency.contains('|')) << dependency.toStdString();
        EXPECT_FALSE(names.contains(name)) << "named twice: " << name.toStdString();
        names << name;
    }
    QSet<QString> expected{// linked
                           "libc6", "libgcc-s1", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                           "libqt6network6", "libqt6dbus6", "libqt6charts6", "libxcb1", "libxcb-keysyms1",
                           "libxcb-randr0", "libxcb-xtest0", "libxcb-xfixes0", "libxcb-xinput0", "libxcb-xkb1",
                           "libxcb-res0", "libsqlite3-0", "libsimdjson14",
                           // linked: the key names in the window manager's own settings, and GIO, which reads them
                           "libx11-6", "libglib2.0-0",
                           // the clipboard's use of Qt's private X11 helpers holds for this Qt release alone
                           "qt6-base-abi",
                           // linked, and its SVG image and icon plugins draw the program's icons
                           "libqt6svg6",
                           // loaded: Qt's Polish texts, and its TIFF plugin (copied images offered as TIFF alone)
                           "qt6-translations-l10n", "qt6-image-formats-plugins",
                           // run
                           "lsof", "procps", "xdg-utils", "libglib2.0-bin", "openssh-client",
                           // the icons' theme
                           "hicolor-icon-theme"};
    EXPECT_EQ(names, expected);
}

// The programs the binary starts by a fixed path, each with the package that brings it: a new one
// must be named here and come with the package (a Depends, or a package every system has).
const QMap<QString, QString> kProgramPackages{{"/usr/bin/lsof", "lsof"},
                                              {"/usr/sbin/lsof", "lsof"},
                                              {"/bin/lsof", "lsof"},
                                              {"/sbin/lsof", "lsof"},
                                              {"/usr/bin/ps", "procps"},
                                              {"/bin/ps", "procps"},
                                              {"/usr/bin/ssh", "openssh-client"},
                                              {"/bin/ssh", "openssh-client"},
                                              {"/usr/bin/ssh-keygen", "openssh-client"},
                                              {"/bin/ssh-keygen", "openssh-client"},
                                              {"/usr/bin/xdg-mime", "xdg-utils"},
                                              {"/bin/xdg-mime", "xdg-utils"},
                                              {"/usr/bin/gio", "libglib2.0-bin"},
                                              {"/bin/gio", "libglib2.0-bin"},
                                              // the shell of the environment read and the commands it is given
                                              {"/bin/sh", "dash"},
                                              {"/usr/bin/printf", "coreutils"},
                                              {"/usr/bin/env", "coreutils"},
                                              {"/bin/pwd", "coreutils"}};

// The binary's text as 8-bit and as UTF-16 strings (QStringLiteral keeps UTF-16, aligned to two
// bytes); a lone surrogate, which no path holds, would fail every match on the whole text.
QStringList binaryTexts(const QByteArray& binary) {
    QString wide(reinterpret_cast<const QChar*>(binary.constData()), binary.size() / 2);
    for (QChar& c : wide)
        if (c.isSurrogate()) c = QChar(0);
    return {QString::fromLatin1(binary), wide};
}

// Every path under a bin folder written into the binary. The linker keeps a string that ends
// another as that one's tail ("/bin/ssh" in "/usr/bin/ssh"): the longest form is found.
QSet<QString> programPathsIn(const QStringList& texts) {
    static const QRegularExpression path(R"((?<![A-Za-z0-9_./+-])/(?:usr/)?(?:local/)?s?bin/[A-Za-z0-9_.+-]+)");
    QSet<QString> found;
    for (const QString& text : texts)
        for (const QRegularExpressionMatch& m : path.globalMatch(text)) found << m.captured(0);
    return found;
}

bool holdsPath(const QStringList& texts, const QString& program) {
    const QRegularExpression whole(QRegularExpression::escape(program) + "(?![A-Za-z0-9_.+-])");
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(whole); });
}

// The packages dpkg says own a path or its twin across the merged /usr.
// The packages that put each path on this machine (the path or its twin across the merged /usr), in
// one query: dpkg reads every package's file list for each query, which on a busy machine takes seconds.
QHash<QString, QStringList> owners(const QStringList& paths) {
    const auto twin = [](const QString& path) { return path.startsWith("/usr/") ? path.mid(4) : "/usr" + path; };
    QStringList asked;
    for (const QString& path : paths) asked << path << twin(path);
    QHash<QString, QStringList> packages;
    // "package[:arch][, package[:arch]]: path"; a path no package holds is said on stderr.
    for (const QString& line : runFor("dpkg-query", QStringList{"-S"} + asked, 60000).out.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(": ");
        if (line.startsWith("diversion by ") || colon < 0) continue;
        const QString file = line.mid(colon + 2);
        for (const QString& path : paths) {
            if (file != path && file != twin(path)) continue;
            for (const QString& package : line.left(colon).split(", ")) packages[path] << package.section(':', 0, 0);
        }
    }
    return packages;
}

// The packages of `names` that dpkg marks essential, in one query.
QSet<QString> essentialOf(const QStringList& names) {
    QSet<QString> essential;
    for (const QString& line :
         runFor("dpkg-query", QStringList{"-W", "-f", "${Package} ${Essential}\n"} + names, 30000).out.split('\n'))
        if (line.endsWith(" yes")) essential << line.section(' ', 0, 0);
    return essential;
}

TEST_F(DebianPackage, BringsEveryProgramTheBinaryStartsByPath) {
    QTemporaryDir tree;
    const ToolResult unpack = runFor("dpkg-deb", {"-x", s_deb, tree.path()}, 60000);
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    QFile file(tree.path() + "/usr/bin/" + kAppId);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray binary = file.readAll();
    const QStringList texts = binaryTexts(binary);
    for (const QString& program : programPathsIn(texts))
        EXPECT_TRUE(kProgramPackages.contains(program))
            << "runs " << program.toStdString() << ": which package brings it?";
    for (const QString& program : kProgramPackages.keys())
        EXPECT_TRUE(holdsPath(texts, program)) << program.toStdString() << " is run no more: leave it out here";
    // The terminal is looked for by name in the system folders, the desktop's own first; xterm is
    // recommended on its own, so a terminal another package brings cannot stand in for it.
    EXPECT_TRUE(binary.contains("x-terminal-emulator"));
    EXPECT_EQ(field("Recommends"), "xterm");

    QSet<QString> depends;
    for (const QString& dependency : field("Depends").split(',', Qt::SkipEmptyParts))
        depends << dependency.trimmed().section(' ', 0, 0).section(':', 0, 0);
    const QSet<QString> essential = essentialOf(kProgramPackages.values());
    const QHash<QString, QStringList> owningAll = owners(kProgramPackages.keys());
    for (auto it = kProgramPackages.begin(); it != kProgramPackages.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString() + " from " + it.value().toStdString());
        EXPECT_TRUE(depends.contains(it.value()) || essential.contains(it.value()));
        // Where this machine has the program, the table names the package that put it there.
        const QStringList owning = owningAll.value(it.key());
        if (!owning.isEmpty()) {
            EXPECT_TRUE(owning.contains(it.value())) << owning.join(", ").toStdString();
        }
    }
}

// The Qt plugins the program must load, each with the package that brings it. Every plugin it
// loads comes with the package, as the programs it runs do.
const QMap<QString, QString> kQtPluginPackages{{"platforms/libqxcb.so", "libqt6gui6"},
                                               {"iconengines/libqsvgicon.so", "libqt6svg6"},
                                               // a copied image offered as TIFF alone
                                               {"imageformats/libqtiff.so", "qt6-image-formats-plugins"}};

// The shared objects a running process has mapped from under `folder`, relative to it.
QSet<QString> mappedUnder(qint64 pid, const QString& folder) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> found;
    if (!maps.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int at = line.indexOf('/');
        if (at < 0) continue;
        const QString path = QString::fromLocal8Bit(line.mid(at)).trimmed();
        if (path.startsWith(folder + '/') && path.endsWith(".so")) found << path.mid(folder.size() + 1);
    }
    return found;
}

// The program from the package, with an image offered as TIFF alone on the clipboard at its start:
// it records that copy through Qt's TIFF plugin. Each plugin it has loaded by then comes from a
// package the package depends on.
TEST_F(DebianPackage, BringsEveryQtPluginTheProgramLoads) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the dependencies of a sanitizer build are not the package's";
#endif
    QTemporaryDir tree;
    const ToolResult unpack = runFor("dpkg-deb", {"-x", s_deb, tree.path()}, 60000);
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    ScopedTempHome home;
    ASSERT_TRUE(writeFinishedOnboarding());
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString tiff = home.path() + "/copied.tiff";
    ASSERT_TRUE(image.save(tiff, "TIFF")) << "this machine has no TIFF plugin for Qt";
    QProcess owner;  // xclip in the foreground keeps the selection until it is killed
    owner.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/tiff", "-i", tiff});
    ASSERT_TRUE(owner.waitForStarted(scaledWaitMs(5000)));
    ASSERT_TRUE(waitUntil([] { return runTool("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"})
                                          .contains("image/tiff"); }, 10000));

    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(tree.path() + "/usr/bin/" + kAppId, {"--settings"});
    ASSERT_TRUE(program.waitForStarted(scaledWaitMs(5000)));
    QSet<QString> loaded;
    const bool tiffRead = waitUntil([&] {
        loaded = mappedUnder(program.processId(), plugins);
        return loaded.contains("imageformats/libqtiff.so");
    }, 30000);
    program.kill();
    program.waitForFinished(scaledWaitMs(5000));
    owner.kill();
    owner.waitForFinished(scaledWaitMs(5000));
    ASSERT_TRUE(tiffRead) << "the copied TIFF was never read; loaded: " << QStringList(loaded.values()).join(", ").toStdString();

    QSet<QString> depends;
    for (const QString& dependency : field("Depends").split(',', Qt::SkipEmptyParts))
        depends << dependency.trimmed().section(' ', 0, 0).section(':', 0, 0);
    QStringList paths;
    for (const QString& plugin : loaded + QSet<QString>(kQtPluginPackages.keyBegin(), kQtPluginPackages.keyEnd()))
        paths << plugins + '/' + plugin;
    const QHash<QString, QStringList> owningAll = owners(paths);
    for (const QString& plugin : loaded) {
        SCOPED_TRACE(plugin.toStdString());
        const QStringList owning = owningAll.value(plugins + '/' + plugin);
        ASSERT_FALSE(owning.isEmpty()) << "which package brings it?";
        EXPECT_TRUE(std::any_of(owning.begin(), owning.end(), [&](const QString& p) { return depends.contains(p); }))
            << owning.join(", ").toStdString();
    }
    for (auto it = kQtPluginPackages.begin(); it != kQtPluginPackages.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString() + " from " + it.value().toStdString());
        EXPECT_TRUE(loaded.contains(it.key())) << "loaded no more: leave it out here";
        EXPECT_TRUE(owningAll.value(plugins + '/' + it.key()).contains(it.value()));
        EXPECT_TRUE(depends.contains(it.value()));
    }
}

// As the archive would take it. The one error allowed is the maintainer's address (in the
// control file and the changelog) while the build keeps its default, which names no real host: a package that leaves the machine sets
// TOLVANE_PACKAGE_MAINTAINER.
TEST_F(DebianPackage, PassesLintianWithoutErrors) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the package of a sanitizer build is no package anyone installs";
#endif
    const bool defaultMaintainer = field("Maintainer").endsWith("@localhost>");
    const ToolResult lint = runFor("lintian", {"--tag-display-limit", "0", s_deb}, 240000);
    ASSERT_TRUE(lint.finished) << lint.err.toStdString();
    QStringList errors;
    for (const QString& line : lint.out.split('\n', Qt::SkipEmptyParts))
        if (line.startsWith("E: ") && !(defaultMaintainer && line.contains(" bogus-mail-host"))) errors << line;
    EXPECT_EQ(errors, QStringList()) << lint.out.toStdString();
    // The manual page is there and reads cleanly (groff's own complaints are tagged too).
    for (const QString& line : lint.out.split('\n', Qt::SkipEmptyParts))
        EXPECT_FALSE(line.contains("manual-page") || line.contains("groff-message") || line.contains("manpage"))
            << line.toStdString();
    // The texts Debian asks for are in place and readable.
    const QString changelog = runFor("sh", {"-c", "dpkg-deb --fsys-tarfile \"$1\" | tar -xOf - ./usr/share/doc/" + kAppId +
                                                      "/changelog.gz | gunzip", "sh", s_deb}, 30000).out;
    EXPECT_TRUE(changelog.startsWith(kAppId + " (" + field("Version") + ") ")) << changelog.toStdString();
    EXPECT_TRUE(changelog.contains(" -- " + field("Maintainer") + "  ")) << changelog.toStdString();
}

// The build folder holds the test build after scripts/test.sh: cpack says how to make the package
// rather than pack it (this suite packs it only by asking).
TEST(DebianPackageOfTheTestBuild, IsRefusedWithTheWayToTheRealOne) {
    if (!TOLVANE_IS_TEST_BUILD) GTEST_SKIP() << "this build is the one the package is made from";
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TOLVANE_PACK_TEST_BUILD");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLVANE_CPACK), {"--config", kBuildDir + "/CPackConfig.cmake", "-G", "DEB", "-B", dir.path()});
    ASSERT_TRUE(p.waitForFinished(scaledWaitMs(240000)));
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("scripts/package.sh")) << said.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({"*.deb"}, QDir::Files), QStringList());
}

// Short of a clean Debian root: the package's dependencies must be satisfiable by name and
// version on this system, which the dependency script sets up from a fresh Debian 12.
TEST_F(DebianPackage, InstallsOnThisSystem) {
    const ToolResult simulation = runFor(
        "apt-get", {"install", "--simulate", "--no-install-recommends", "-o", "Debug::NoLocking=1", s_deb}, 120000);
    ASSERT_TRUE(simulation.finished);
    EXPECT_EQ(simulation.exitCode, 0) << simulation.out.toStdString() << simulation.err.toStdString();
    // A machine that has this very package installed already has nothing to do.
    const bool installs = simulation.out.contains(
        QRegularExpression("^Inst " + kAppId + " ", QRegularExpression::MultilineOption));
    EXPECT_TRUE(installs || simulation.out.contains(kAppId + " is already the newest version"))
        << simulation.out.toStdString();
}

}  // namespace
