// tolvane-test: display dbus
// The real program on a virtual X display with its own session bus and a temporary HOME.
#include "support/BusTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// An upper bound only: the sanitizer build of the program takes tens of seconds to start on a loaded
// machine.
constexpr int kWaitMs = 60000;

QString lockPath() { return qEnvironmentVariable("XDG_DATA_HOME") + "/Tolvane/instance.lock"; }
QString defaultsPath() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tolvane/defaults.json"; }

// Read from /proc/locks: probing with flock(1) would itself hold the lock for a moment and could
// turn a starting instance into a second one.
bool lockIsHeld() {
    struct stat info {};
    if (::stat(QFile::encodeName(lockPath()).constData(), &info) != 0) return false;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QString suffix = ":" + QString::number(info.st_ino);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields[1] == "FLOCK" && QString::fromLatin1(fields[5]).endsWith(suffix))
            return true;
    }
    return false;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readStoredSettings() {
    QFile file(defaultsPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonObject defaults = QJsonDocument::fromJson(file.readAll()).object();
    const QByteArray blob = QByteArray::fromBase64(defaults.value("TolvaneSettings").toString().toLatin1());
    return QJsonDocument::fromJson(blob).object();
}

class TolvaneBinary : public ::testing::Test {
protected:
    ScopedTempHome home;  // each case starts as a new user
    ProgramRuns runs;  // ends what is still running before the HOME goes
    QProcess* start(const QStringList& args = {}, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        return runs.start(args, channels);
    }
};

TEST_F(TolvaneBinary, RunsOnceAndASecondStartOpensThePreferences) {
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess* first = start();
    ASSERT_TRUE(waitUntil(lockIsHeld, kWaitMs)) << "the first instance never took the lock";
    QCoreApplication::processEvents();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(visibleWindows("Ustawienia").isEmpty());
    EXPECT_TRUE(visibleWindows("Tolvane - Konfiguracja").isEmpty());

    // A second start hands over and exits instead of running on (its speed is no test's business).
    QProcess* second = start({}, QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(scaledWaitMs(kWaitMs)));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // Nothing is wrong, so it says nothing (it once told of the first one's colour ramps).
    EXPECT_EQ(second->readAllStandardOutput() + second->readAllStandardError(), QByteArray());

    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Ustawienia").isEmpty(); }, kWaitMs))
        << "the running instance did not open its preferences window";
    EXPECT_EQ(first->state(), QProcess::Running);

    // SIGTERM ends it through the normal quit path.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(scaledWaitMs(kWaitMs)));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

// A second start that cannot reach the running copy (a login through su or ssh: another session
// bus, or none) says which copy runs on which display and how to reach it, instead of asking a bus
// nobody listens to and ending as if it had.
TEST_F(TolvaneBinary, ASecondStartThatCannotReachTheRunningCopySaysWhereItRuns) {
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess* first = start();
    ASSERT_TRUE(waitUntil(lockIsHeld, kWaitMs)) << "the first instance never took the lock";
    const QByteArray firstBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");

    // Another user's session bus of their own, as a private dbus-daemon stands for one.
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
    ASSERT_TRUE(daemon.waitForFinished(scaledWaitMs(10000)));
    const QList<QByteArray> printed = daemon.readAllStandardOutput().split('\n');
    ASSERT_GE(printed.size(), 2);
    const QByteArray otherBus = printed[0].trimmed();
    struct DaemonEnd {
        qint64 pid;
        ~DaemonEnd() {
            if (pid > 0) ::kill(pid_t(pid), SIGTERM);
        }
    } daemonEnd{printed[1].trimmed().toLongLong()};
    QTemporaryDir noBusRuntime;

    const struct {
        const char* name;
        QByteArray bus;  // empty: none, nor a socket in the runtime folder
    } cases[] = {{"another session bus", otherBus}, {"no session bus", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (!c.bus.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLocal8Bit(c.bus));
        env.insert("XDG_RUNTIME_DIR", noBusRuntime.path());
        env.insert("LANG", "C.UTF-8");
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(programPath(), {});
        ASSERT_TRUE(second.waitForFinished(scaledWaitMs(kWaitMs)));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        EXPECT_TRUE(err.startsWith("tolvane: Tolvane already runs (process " + QString::number(first->processId()) +
                                   ", display " + QString::fromLocal8Bit(display) + ")"))
            << err.toStdString();
        EXPECT_TRUE(err.contains("DBUS_SESSION_BUS_ADDRESS=")) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLocal8Bit(firstBus))) << err.toStdString();
        EXPECT_TRUE(err.endsWith(" --settings\n")) << err.toStdString();
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(visibleWindows("Settings").isEmpty());
    EXPECT_TRUE(visibleWindows("Ustawienia").isEmpty());
}

// Help and a mistyped argument end the start before the instance gate: no lock, no window.
TEST_F(TolvaneBinary, HelpListsTheOptionsAndAnUnknownArgumentIsRefusedWithTheUsage) {
    const QStringList options{"--onboarding", "--settings", "--dev-ui", "--help"};
    const struct {
        QStringList args;
        int status;
        bool help;  // the options on standard output, else the usage on standard error
        const char* named;  // what the refusal names
    } cases[] = {
        {{"--help"}, 0, true, ""},
        {{"-h"}, 0, true, ""},
        {{"--settings", "--help"}, 0, true, ""},
        {{"--bogus"}, 2, false, "--bogus"},
        {{"--settings=1"}, 2, false, "--settings=1"},
        {{"--Dev-UI"}, 2, false, "--Dev-UI"},
        {{"settings"}, 2, false, "settings"},
        {{"--onboarding", "-x", "--help"}, 2, false, "-x"},
        {{"-platform=offscreen"}, 2, false, "-platform=offscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess* p = start(c.args, QProcess::SeparateChannels);
        ASSERT_TRUE(p->waitForFinished(scaledWaitMs(kWaitMs)));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), c.status);
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        const QString& shown = c.help ? out : err;
        EXPECT_TRUE((c.help ? err : out).isEmpty()) << (out + err).toStdString();
        if (c.help) {
            EXPECT_TRUE(shown.startsWith("Usage: tolvane [") || shown.startsWith(QString::fromUtf8("Użycie: tolvane [")))
                << shown.toStdString();
            for (const QString& option : options) EXPECT_TRUE(shown.contains(option)) << option.toStdString();
        } else {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("tolvane: "))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral(": ") + c.named + "\n")) << shown.toStdString();
            EXPECT_TRUE(shown.contains("tolvane [--onboarding | --settings | --dev-ui]")) << shown.toStdString();
        }
        EXPECT_FALSE(QFile::exists(lockPath()));
    }
    EXPECT_TRUE(visibleWindows("Ustawienia").isEmpty());
    EXPECT_TRUE(visibleWindows("Tolvane - Konfiguracja").isEmpty());
}

// Without any display the toolkit would abort the start: the same answers come before it is asked,
// with its own options and their values left aside.
TEST_F(TolvaneBinary, TheCommandLineIsAnsweredWithoutADisplay) {
    const struct {
        QStringList args;
        int status;
        const char* named;  // what the refusal names; empty for help
    } cases[] = {
        {{"--bogus"}, 2, "--bogus"},
        {{"settings"}, 2, "settings"},
        {{"-x"}, 2, "-x"},
        {{"--settings=1"}, 2, "--settings=1"},
        {{"-platform", "xcb", "--bogus"}, 2, "--bogus"},
        // The toolkit takes no "=" but in the style's options: refused, never passed over.
        {{"-platform=offscreen"}, 2, "-platform=offscreen"},
        {{"--display=:9", "--help"}, 2, "--display=:9"},
        {{"--style=Fusion", "-display", ":9", "--help"}, 0, ""},
        {{"-stylesheet=none.qss", "-h"}, 0, ""},
        {{"-reverse", "-h"}, 0, ""},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programPath(), c.args);
        ASSERT_TRUE(p.waitForFinished(scaledWaitMs(kWaitMs)));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (c.status == 0) {
            EXPECT_TRUE(out.contains("tolvane [--onboarding | --settings | --dev-ui]")) << out.toStdString();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith(QStringLiteral("tolvane: "))) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral(": ") + c.named + "\n")) << err.toStdString();
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(lockPath()));
}

// Every other start needs a display: without one it says so in a sentence in the terminal's
// language and ends with status 1, where the toolkit would abort with a core file.
TEST_F(TolvaneBinary, AStartWithoutADisplaySaysSoAndEndsWithStatusOne) {
    const QString runtime = QDir::homePath() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    const struct {
        QStringList args;
        QStringList env;  // NAME=value
        const char* language;
        const char* named;  // what was looked for, as the sentence names it
    } cases[] = {
        {{}, {}, "en", "(DISPLAY is not set)"},
        {{"--settings"}, {}, "pl", "(zmienna DISPLAY nie jest ustawiona)"},
        {{"--onboarding"}, {}, "en", "(DISPLAY is not set)"},
        {{"--dev-ui"}, {}, "en", "(DISPLAY is not set)"},
        {{"-platform", "xcb"}, {"DISPLAY=:4242"}, "en", "(no X display answers at :4242)"},
        {{"-display", ":4243"}, {"DISPLAY=" + qEnvironmentVariable("DISPLAY")}, "pl", "pod :4243)"},
        {{}, {"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=" + runtime}, "en",
         "(no Wayland display answers at "},
    };
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "LC_ALL", "LC_MESSAGES"})
        base.remove(name);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.args + c.env).join(' ').toStdString());
        QProcessEnvironment env = base;
        env.insert("LANGUAGE", c.language);
        env.insert("LANG", c.language == QLatin1String("pl") ? "pl_PL.UTF-8" : "en_US.UTF-8");
        for (const QString& pair : c.env) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programPath(), c.args);
        ASSERT_TRUE(p.waitForFinished(scaledWaitMs(kWaitMs)));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "it aborted";
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const bool polish = c.language == QLatin1String("pl");
        EXPECT_TRUE(err.startsWith(polish ? QString::fromUtf8("tolvane: nie znaleziono ekranu (")
                                          : QStringLiteral("tolvane: no display found (")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.named))) << err.toStdString();
        EXPECT_TRUE(err.contains("DISPLAY=:0")) << "it does not say how to give one: " << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.endsWith(".\n")) << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(lockPath()));

    // A platform that needs no display starts as ever.
    QProcessEnvironment offscreen = base;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess p;
    p.setProcessEnvironment(offscreen);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programPath(), {});
    EXPECT_TRUE(waitUntil(lockIsHeld, kWaitMs)) << "the offscreen start was refused";
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    ASSERT_TRUE(p.waitForFinished(scaledWaitMs(kWaitMs)));
}

TEST_F(TolvaneBinary, ALockLeftByAKilledProcessDoesNotBlock) {
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess* first = start();
    ASSERT_TRUE(waitUntil(lockIsHeld, kWaitMs));
    first->kill();
    ASSERT_TRUE(first->waitForFinished(scaledWaitMs(5000)));
    ASSERT_TRUE(QFile::exists(lockPath()));

    QProcess* next = start();
    EXPECT_TRUE(waitUntil(lockIsHeld, kWaitMs));
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(TolvaneBinary, ASymbolicLinkInPlaceOfTheLockGivesTheAlertAndStatusOne) {
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    ASSERT_TRUE(QFile::link(QDir::tempPath() + "/tolvane-nowhere", lockPath()));
    QProcess* p = start();
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        window = visibleWindows("Nie można uruchomić Tolvane").value(0);
        return !window.isEmpty();
    }, kWaitMs)) << "no start-up alert";
    EXPECT_EQ(p->state(), QProcess::Running);  // waits for the alert to be dismissed
    runTool("/usr/bin/xdotool", {"windowactivate", "--sync", window});
    // Not "key --window": xdotool sends each event there only while the window has the focus, else
    // to the window itself, so the release, after the press has closed the alert, went to a window
    // that was gone; xdotool died of the error and left Return down on the display, which the server
    // then repeated into the wizard of every later test here (finished within two seconds).
    runTool("/usr/bin/xdotool", {"key", "Return"});
    ASSERT_TRUE(p->waitForFinished(scaledWaitMs(kWaitMs)));
    EXPECT_EQ(p->exitCode(), 1);
}

TEST_F(TolvaneBinary, ThemeAndPreferencesCanBeToldFromAShell) {
    ASSERT_TRUE(writeFinishedOnboarding());
    QProcess* p = start();
    ASSERT_TRUE(waitUntil(lockIsHeld, kWaitMs));
    // The signal is only heard once the program has subscribed; repeat until it answers.
    ASSERT_TRUE(waitUntil([] {
        runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                               "org.tolvane.Tolvane.Notification", "tolvane.setTheme", "{'theme': <'dark'>}"});
        return readStoredSettings().value("theme").toString() == "obsidianGlass";
    }, kWaitMs)) << "setTheme from the shell did not reach the stored settings";

    runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                           "org.tolvane.Tolvane.Notification", "tolvane.openPreferences", "{'tab': <'Displays'>}"});
    EXPECT_TRUE(waitUntil([] { return !visibleWindows("Ustawienia").isEmpty(); }, kWaitMs));
    EXPECT_EQ(p->state(), QProcess::Running);
}

TEST_F(TolvaneBinary, ASettingToldOnAFullDiskLeavesEveryStoredSettingInPlace) {
    // The settings' folder on a 64 KiB file system of its own, filled to its last block.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(config));
    if (::mount("tmpfs", QFile::encodeName(config).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(config)};
    const QJsonObject settings{{"theme", "classicLight"}, {"clipboardMaxItems", 7}};
    const QJsonObject defaults{{"TolvaneSettings", QString::fromLatin1(QJsonDocument(settings).toJson().toBase64())},
                               {"Tolvane.appLanguage", "en"}};
    ASSERT_TRUE(writeFileAt(defaultsPath(), QJsonDocument(defaults).toJson()));
    const int filler = ::open(QFile::encodeName(config + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'f');
    while (::write(filler, block.constData(), block.size()) > 0) {}
    while (::write(filler, block.constData(), 1) > 0) {}
    ::close(filler);
    const QByteArray before = readAll(defaultsPath());

    FakeNotificationServer server;
    ScopedBusService service("org.freedesktop.Notifications", "/org/freedesktop/Notifications", &server);
    ASSERT_TRUE(service.isRegistered());
    QProcess* p = start();
    ASSERT_TRUE(waitUntil(lockIsHeld, kWaitMs));
    const auto toldNotSaved = [&] {
        for (const FakeNotificationServer::NotifyCall& call : server.notifies)
            if (call.summary == "Settings were not saved" || call.summary == "Nie zapisano ustawień") return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] {
        runTool("/usr/bin/gdbus", {"emit", "--session", "--object-path", "/org/tolvane/Tolvane", "--signal",
                                   "org.tolvane.Tolvane.Notification", "tolvane.setTheme", "{'theme': <'dark'>}"});
        return toldNotSaved();
    }, kWaitMs)) << "the failed save was not told";
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(scaledWaitMs(kWaitMs)));
    EXPECT_EQ(readAll(defaultsPath()), before);
    EXPECT_EQ(QDir(config + "/Tolvane").entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"defaults.json"});
}

// A settings file cut short starts the program as on a first run: the file is kept under another
// name and the user is told where, in both languages (the one chosen was in the file). A link into
// a folder not there yet is the user's: it stays, and the user is told that no setting is saved.
TEST_F(TolvaneBinary, UnreadableSettingsAreKeptAsideAndTheUserIsToldWhere) {
    const QString aside = defaultsPath() + ".unreadable";
    const QString missingFolder = QDir::homePath() + "/dotfiles/tolvane/defaults.json";
    const struct {
        const char* name;
        std::function<bool()> make;
        std::function<bool(const FakeNotificationServer::NotifyCall&)> told;
        std::function<bool()> kept;
    } cases[] = {
        {"cut short", [] { return writeFileAt(defaultsPath(), R"({"Tolvane.appLanguage": "en", "TolvaneSett)"); },
         [&](const FakeNotificationServer::NotifyCall& call) {
             return call.summary.contains("The settings could not be read") &&
                    call.summary.contains(QString::fromUtf8("Nie udało się odczytać ustawień")) &&
                    call.body.count(aside) == 2;
         },
         [&] { return readAll(aside) == R"({"Tolvane.appLanguage": "en", "TolvaneSett)"; }},
        {"dangling link",
         [&] {
             QDir().mkpath(QFileInfo(defaultsPath()).absolutePath());
             return QFile::link(missingFolder, defaultsPath());
         },
         [&](const FakeNotificationServer::NotifyCall& call) {
             return call.summary.contains("Settings are not saved") &&
                    call.summary.contains(QString::fromUtf8("Ustawienia nie są zapisywane")) &&
                    call.body.contains(defaultsPath() + " is a symbolic link to " + missingFolder +
                                       ", which is not there");
         },
         [&] {
             return QFileInfo(defaultsPath()).isSymLink() &&
                    QFileInfo(defaultsPath()).symLinkTarget() == missingFolder && !QFileInfo(aside).isSymLink() &&
                    !QFileInfo::exists(aside);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(defaultsPath());
        QFile::remove(aside);
        ASSERT_TRUE(c.make());
        FakeNotificationServer server;
        ScopedBusService service("org.freedesktop.Notifications", "/org/freedesktop/Notifications", &server);
        ASSERT_TRUE(service.isRegistered());
        ProgramRuns runs;
        QProcess* p = runs.start();
        const auto told = [&] { return std::any_of(server.notifies.cbegin(), server.notifies.cend(), c.told); };
        ASSERT_TRUE(waitUntil(told, kWaitMs)) << "the user was not told what became of the settings";
        EXPECT_TRUE(c.kept());
        EXPECT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - Konfiguracja").isEmpty(); }, kWaitMs));
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(scaledWaitMs(kWaitMs)));
    }
}

// Ctrl+C in the terminal, SIGTERM and the terminal closing each end the program while the setup
// wizard is shown, as a quit does: with status 0 and the instance lock let go.
TEST_F(TolvaneBinary, ATerminationSignalWhileTheWizardIsShownEndsTheProgram) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRuns runs;
        QProcess* p = runs.start();
        ASSERT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - Konfiguracja").isEmpty(); }, kWaitMs));
        ASSERT_TRUE(lockIsHeld());  // past the start: the handlers are in place
        ASSERT_EQ(::kill(pid_t(p->processId()), c.signal), 0);
        ASSERT_TRUE(p->waitForFinished(scaledWaitMs(kWaitMs))) << "still running after " << c.name;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_TRUE(waitUntil([] { return !lockIsHeld(); }, kWaitMs));
    }
}

TEST_F(TolvaneBinary, AFirstStartOpensTheSetupWizard) {
    QProcess* p = start();
    ASSERT_TRUE(waitUntil([] { return !visibleWindows("Tolvane - Konfiguracja").isEmpty(); }, kWaitMs));
    EXPECT_EQ(p->state(), QProcess::Running);
}

}  // namespace
