// tolvane-test: dbus
// The silent checks of the access page and the project folder test: a notification server that
// comes and goes on a private bus, a refresh asked for during another, and the folder test of a
// readable, an unreadable (as an unprivileged user) and a moved folder.
#include "platform/linux/LinuxAccessProbe.h"
#include "preferences/AccessStatus.h"
#include "support/BusTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Work handed to the background waits here until the test lets it run.
struct HeldRunner {
    QList<std::function<void()>> pending;
    BackgroundRunner runner() {
        return [this](std::function<void()> work) { pending << std::move(work); };
    }
    void runAll() {
        const auto work = std::exchange(pending, {});
        for (const auto& w : work) w();
    }
};

class CountingProbe : public AccessProbe {
public:
    bool windowAccess() const override { return window; }
    bool inputMonitoring() const override { return input; }
    bool notificationServer() const override {
        ++notificationReads;
        return notifications;
    }
    bool window = true;
    bool input = false;
    bool notifications = false;
    mutable int notificationReads = 0;
};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

Project projectAt(const QString& path) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("shop");
    p.path = path;
    return p;
}

// The folder test run by "nobody" in a child process, so a folder root could read anyway is really
// refused; any other user is bound by the permissions already. The child writes the reason, or
// nothing, to a pipe.
QString readErrorAsUnprivilegedUser(const QString& path) {
    if (::geteuid() != 0) return ProjectFolderCheck::readError(path).value_or(QString());
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const QByteArray text = ProjectFolderCheck::readError(path).value_or(QString()).toUtf8();
        const ssize_t written = ::write(fds[1], text.constData(), size_t(text.size()));
        ::_exit(written == text.size() ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return QString::fromUtf8(out);
}

}  // namespace

TEST(AccessStatus, NotificationServerOnThePrivateBusFlipsTheStatusAtTheNextCheck) {
    LinuxAccessProbe probe;
    AccessStatusReader reader(&probe);
    EXPECT_FALSE(reader.statuses().notifications);  // absent until the first answer

    reader.refresh();
    ASSERT_TRUE(waitUntil([&] { return !reader.checking(); }));
    EXPECT_EQ(reader.statuses().notifications, false);
    {
        FakeNotificationServer server;
        ScopedBusService service(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"), &server);
        ASSERT_TRUE(service.isRegistered());
        EXPECT_EQ(reader.statuses().notifications, false);  // nothing changes without a check
        reader.refresh();
        ASSERT_TRUE(waitUntil([&] { return !reader.checking(); }));
        EXPECT_EQ(reader.statuses().notifications, true);
    }
    reader.refresh();
    ASSERT_TRUE(waitUntil([&] { return !reader.checking(); }));
    EXPECT_EQ(reader.statuses().notifications, false);
}

TEST(AccessStatus, RefreshAskedForDuringOneRunsOnceMoreAfterIt) {
    CountingProbe probe;
    HeldRunner held;
    AccessStatusReader reader(&probe, held.runner());
    reader.refresh();
    ASSERT_EQ(held.pending.size(), 1);
    EXPECT_TRUE(reader.checking());

    // The server appears while the first check is under way; two more asks fold into one.
    probe.notifications = true;
    reader.refresh();
    reader.refresh();
    EXPECT_EQ(held.pending.size(), 1);
    held.runAll();
    settle();
    ASSERT_EQ(held.pending.size(), 1);  // the second check started when the first ended
    EXPECT_TRUE(reader.checking());
    held.runAll();
    settle();
    EXPECT_TRUE(held.pending.isEmpty());
    EXPECT_FALSE(reader.checking());
    EXPECT_EQ(reader.statuses().notifications, true);
    EXPECT_EQ(reader.statuses().windowAccess, true);
    EXPECT_EQ(reader.statuses().inputMonitoring, false);
    EXPECT_EQ(probe.notificationReads, 2);
}

TEST(ProjectFolderCheck, ReadableUnreadableAndMovedFoldersGiveTheirTexts) {
    ScopedLanguage english("en");
    QTemporaryDir home;
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ExeGroup | QFile::ExeOther));
    const QString readable = home.filePath("readable");
    const QString locked = home.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(readable));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile(readable + "/package.json").open(QIODevice::WriteOnly);
    QFile::setPermissions(readable, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Unreadable to its owner too, so the test means the same as root and as any other user.
    QFile::setPermissions(locked, QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(ProjectFolderCheck::readError(readable));
    EXPECT_EQ(readErrorAsUnprivilegedUser(readable), "");
    EXPECT_EQ(readErrorAsUnprivilegedUser(locked), qt_error_string(EACCES));
    EXPECT_EQ(ProjectFolderCheck::readError(home.filePath("moved")),
              "Project folder location has changed. Select it again in the application.");
    QFile(home.filePath("file")).open(QIODevice::WriteOnly);
    EXPECT_EQ(ProjectFolderCheck::readError(home.filePath("file")),
              "Project folder location has changed. Select it again in the application.");
    // Writable again, so that the temporary folder can be removed by a user who is not root.
    QFile::setPermissions(readable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(ProjectFolderCheck, OneTestPerProjectAndAResultOnlyForAnUnchangedProject) {
    QTemporaryDir folder;
    QList<Project> projects{projectAt(folder.path()), projectAt(folder.filePath("gone"))};
    HeldRunner held;
    FolderChecks checks([&] { return projects; }, held.runner());

    checks.verify(projects[0]);
    checks.verify(projects[0]);  // the second press while the first runs does nothing
    checks.verify(projects[1]);
    EXPECT_EQ(held.pending.size(), 2);
    EXPECT_TRUE(checks.isChecking(projects[0].id));
    held.runAll();
    settle();
    ASSERT_TRUE(checks.entry(projects[0].id));
    EXPECT_EQ(checks.entry(projects[0].id)->state, FolderCheck::State::readable);
    EXPECT_TRUE(checks.entry(projects[0].id)->at.isValid());
    ASSERT_TRUE(checks.entry(projects[1].id));
    EXPECT_EQ(checks.entry(projects[1].id)->state, FolderCheck::State::failed);

    // The folder changes while the test runs: the result is dropped.
    checks.verify(projects[0]);
    projects[0].path = folder.filePath("elsewhere");
    held.runAll();
    settle();
    EXPECT_FALSE(checks.entry(projects[0].id));

    // Choosing the folder again clears the entry at once, and another test may then start.
    checks.verify(projects[1]);
    checks.forget(projects[1].id);
    EXPECT_FALSE(checks.isChecking(projects[1].id));
    checks.verify(projects[1]);
    EXPECT_EQ(held.pending.size(), 2);
    // The project is removed meanwhile: no entry is left.
    const QUuid removed = projects[1].id;
    projects.removeAt(1);
    held.runAll();
    settle();
    EXPECT_FALSE(checks.entry(removed));
}
