// Every file the program reads from the user's folders, replaced by something that is not a
// small regular file: a fifo (an open waits for a writer), a link to /dev/zero (a read never
// ends), a folder, a 200 MB sparse file and a file without read permission. Each reader, driven
// the way the program drives it at start or on a button, returns and says or shows what it did.
#include "cleanup/ApplicationFolders.h"
#include "clipboard/ClipboardHistoryStore.h"
#include "platform/linux/JsonFileDefaults.h"
#include "core/ProjectDetector.h"
#include "projects/ProjectStore.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHKeyInfo.h"
#include "ssh/SSHServerStore.h"
#include "support/FakeDesktop.h"
#include "support/FakeClock.h"
#include "support/FakeProcessRunner.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <future>
#include <utility>

namespace {

enum class Kind { fifo, deviceLink, folder, sparse200MB, noPermission };

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::fifo: return "fifo";
    case Kind::deviceLink: return "deviceLink";
    case Kind::folder: return "folder";
    case Kind::sparse200MB: return "sparse200MB";
    case Kind::noPermission: return "noPermission";
    }
    return {};
}

// Puts something of `kind` under `path`; false when it cannot stand for what it should (a file
// without permission is still readable for root).
bool place(Kind kind, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::fifo: return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::deviceLink: return ::symlink("/dev/zero", name.constData()) == 0;
    case Kind::folder: return QDir().mkpath(path);
    case Kind::sparse200MB: {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ::ftruncate(fd, qint64(200) * 1024 * 1024) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }
    case Kind::noPermission: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("[]") != 2) return false;
        file.close();
        return ::chmod(name.constData(), 0) == 0 && ::geteuid() != 0;
    }
    }
    return false;
}

// What is no regular file under the name of one of the program's own stores is the user's: it
// stays where it is and nothing is saved over it (a link to a device is no regular file either).
bool leftInPlace(Kind kind) { return kind == Kind::fifo || kind == Kind::deviceLink || kind == Kind::folder; }

class UserFileReads : public ::testing::TestWithParam<Kind> {
protected:
    // Runs a reader on a worker; a reader still waiting after a long while has hung: it is freed
    // (the fifo gets a writer that closes at once) and the case fails.
    template <typename Result>
    Result returnsByItself(const QString& placed, std::function<Result()> reader) {
        auto done = std::async(std::launch::async, std::move(reader));
        if (done.wait_for(std::chrono::milliseconds(scaledWaitMs(20000))) != std::future_status::ready) {
            ADD_FAILURE() << "the reader waited on " << placed.toStdString();
            const int fd = ::open(QFile::encodeName(placed).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        return done.get();
    }

    void SetUp() override {
        if (!place(GetParam(), m_dir.path() + "/probe"))
            GTEST_SKIP() << kindName(GetParam()).toStdString() << " cannot be made here";
        QFile::remove(m_dir.path() + "/probe");
        QDir(m_dir.path() + "/probe").removeRecursively();
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_P(UserFileReads, ClipboardHistoryIsSetAsideWithAMessage) {
    const QString folder = m_dir.path() + "/data/Tolvane";
    ASSERT_TRUE(place(GetParam(), folder + "/clipboard.json"));
    const auto notice = returnsByItself<std::optional<QString>>(folder + "/clipboard.json", [&] {
        ClipboardHistoryStore store(folder, m_dir.path() + "/previews");
        return store.load();
    });
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(folder + "/clipboard.json.unreadable-")) << notice->toStdString();
    EXPECT_FALSE(QFileInfo(folder + "/clipboard.json").exists() || QFileInfo(folder + "/clipboard.json").isSymLink());
}

// The history's database is never moved (it may hold the whole history): the history is off.
TEST_P(UserFileReads, ClipboardDatabaseOfAnotherKindTurnsTheHistoryOffAndStays) {
    const QString folder = m_dir.path() + "/data/Tolvane";
    const QString database = folder + "/clipboard.sqlite";
    ASSERT_TRUE(place(GetParam(), database));
    const auto notice = returnsByItself<std::optional<QString>>(database, [&] {
        ClipboardHistoryStore store(folder, m_dir.path() + "/previews");
        return store.load();
    });
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(database)) << notice->toStdString();
    EXPECT_TRUE(QFileInfo(database).exists() || QFileInfo(database).isSymLink());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"clipboard.sqlite"});
}

TEST_P(UserFileReads, ServerListIsSetAsideAndSshConfigIsRefusedWithAMessage) {
    const QString storage = m_dir.path() + "/data/Tolvane/servers.json";
    const QString sshDir = m_dir.path() + "/home/.ssh";
    ASSERT_TRUE(place(GetParam(), storage));
    // The store on its own: an odd file goes aside, so the next save cannot destroy it; what is no
    // regular file stays, and the store saves nothing over it.
    const SSHServerStore::Loaded loaded =
        returnsByItself<SSHServerStore::Loaded>(storage, [&] { return SSHServerStore(storage).load(); });
    if (leftInPlace(GetParam())) {
        EXPECT_EQ(loaded.state, SSHServerStore::State::blocked);
        EXPECT_TRUE(loaded.asidePath.isEmpty());
        EXPECT_TRUE(QFileInfo(storage).exists() || QFileInfo(storage).isSymLink());
    } else {
        EXPECT_FALSE(loaded.asidePath.isEmpty());
    }

    // No server list: the first start imports ~/.ssh/config, here not a file it can read.
    ASSERT_TRUE(place(GetParam(), sshDir + "/config"));
    QDir().mkpath(sshDir);
    QFile good(sshDir + "/good.pub");
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("ssh-ed25519 AAAAC3 someone@laptop\n");
    good.close();
    ASSERT_TRUE(place(GetParam(), sshDir + "/odd.pub"));
    struct Seen {
        int servers = 0;
        std::optional<QString> notice;
        QStringList keys;
    };
    // The manager reads the config on the thread pool and answers on this thread's event loop.
    const Seen seen = [&] {
        LiveSSHManager::Services s;
        s.runner = std::make_shared<FakeProcessRunner>();
        FakeTerminal terminal;
        s.terminal = &terminal;
        s.clock = std::make_shared<FakeClock>();
        s.sshProgram = "/usr/bin/ssh";
        s.sshKeygenProgram = "/usr/bin/ssh-keygen";
        s.storagePath = m_dir.path() + "/data/Tolvane/servers-new.json";
        s.sshDirectory = sshDir;
        LiveSSHManager manager(s);
        manager.syncFromSSHConfig();  // the Import button
        if (!waitUntil([&] { return !manager.isImporting(); }, 20000)) {
            ADD_FAILURE() << "the import waited on the config";
            const int fd = ::open(QFile::encodeName(sshDir + "/config").constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        Seen out{int(manager.servers().size()), manager.configNotice(), {}};
        for (const SSHKeyInfo& key : SSHKeyInfo::scanFolder(sshDir)) out.keys << key.filename;
        return out;
    }();
    EXPECT_EQ(seen.servers, 0);
    ASSERT_TRUE(seen.notice);
    EXPECT_TRUE(seen.notice->contains("~/.ssh/config")) << seen.notice->toStdString();
    EXPECT_EQ(seen.keys, QStringList{"good"});
}

TEST_P(UserFileReads, DefaultsAndProjectsAreSetAside) {
    const QString defaults = m_dir.path() + "/config/Tolvane/defaults.json";
    const QString projects = m_dir.path() + "/data/Tolvane/projects.json";
    ASSERT_TRUE(place(GetParam(), defaults));
    ASSERT_TRUE(place(GetParam(), projects));
    const auto kept = returnsByItself<std::pair<std::optional<QString>, SafeFile::Obstacle>>(defaults, [&] {
        JsonFileDefaults store(defaults);
        return std::pair(store.movedAsideTo(), store.obstacle());
    });
    EXPECT_EQ(kept.first.has_value(), !leftInPlace(GetParam()));
    EXPECT_EQ(bool(kept.second), leftInPlace(GetParam()));
    const bool empty = returnsByItself<bool>(projects, [&] { return ProjectStore(projects).load().isEmpty(); });
    EXPECT_TRUE(empty);
    EXPECT_TRUE(QFileInfo(projects + ".unreadable").exists() || QFileInfo(projects + ".unreadable").isSymLink());
    EXPECT_FALSE(QFileInfo(projects).exists() || QFileInfo(projects).isSymLink());
}

TEST_P(UserFileReads, ProjectFilesAndDesktopEntriesArePassedOver) {
    const QString project = m_dir.path() + "/work/shop";
    ASSERT_TRUE(place(GetParam(), project + "/package.json"));
    const QString name = returnsByItself<QString>(project + "/package.json",
                                                  [&] { return ProjectDetector::inspectDirectory(project).name; });
    EXPECT_EQ(name, "shop");

    const QString entry = m_dir.path() + "/Trash/files/odd.desktop";
    ASSERT_TRUE(place(GetParam(), entry));
    const bool read = returnsByItself<bool>(entry, [&] { return readDesktopEntry(entry, "odd").has_value(); });
    EXPECT_FALSE(read);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserFileReads,
                         ::testing::Values(Kind::fifo, Kind::deviceLink, Kind::folder, Kind::sparse200MB,
                                           Kind::noPermission),
                         [](const ::testing::TestParamInfo<Kind>& info) { return kindName(info.param).toStdString(); });
