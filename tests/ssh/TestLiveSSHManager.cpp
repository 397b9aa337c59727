#include "core/Localization.h"
#include "core/SaveFailureText.h"
#include "platform/ProcessRunner.h"
#include "platform/SafeFile.h"
#include "platform/Tools.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHServerStore.h"
#include "support/CheckHookRunner.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeSSHConfigCheck.h"
#include "support/FakeTcpProbes.h"
#include "support/LoginName.h"
#include "support/ScopedLanguage.h"
#include "support/SkippedCases.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// An upper bound only: reading a config of tens of thousands of hosts, or a 36 MB list, takes
// seconds to a minute in a sanitizer build on a loaded machine, so it grows with the test's limit.
const int kReadWaitMs = 60000;  // waitUntil stretches it with the load

const QString kThreeHosts = "Host prod-web\n HostName 10.1.1.1\n User deploy\n"
                            "Host staging\n HostName 10.1.1.2\n Port 2222\n"
                            "Host dev\n HostName 10.1.1.3\n";

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SSHServer server(const QString& name, const QString& host, qint64 port, const QString& user = "root") {
    return SSHServer(QUuid::createUuid(), name, host, user, port, "", "Dev", "", true);
}

// One manager over a temporary ~/.ssh and data folder, with a fake clock, terminal and runner.
class SSHManagerTest : public ::testing::Test {
protected:
    QString sshDir() const { return m_dir.path() + "/home/.ssh"; }
    QString storage() const { return m_dir.path() + "/data/Tolvane/servers.json"; }
    QString config() const { return sshDir() + "/config"; }

    LiveSSHManager::Services services(bool realTools = false) {
        LiveSSHManager::Services s;
        s.runner = realTools ? ProcessRunner::system() : std::static_pointer_cast<ProcessRunner>(runner);
        s.terminal = &terminal;
        s.clock = clock;
        s.sshProgram = realTools ? Tools::system().ssh : "/usr/bin/ssh";
        s.sshKeygenProgram = realTools ? Tools::system().sshKeygen : "/usr/bin/ssh-keygen";
        s.storagePath = storage();
        s.sshDirectory = sshDir();
        return s;
    }
    std::unique_ptr<LiveSSHManager> make(bool realTools = false) {
        auto manager = std::make_unique<LiveSSHManager>(services(realTools));
        // servers.json is read off the GUI thread; the bound only keeps a lost load from hanging the run.
        EXPECT_TRUE(waitUntil([&] { return !manager->isLoading(); }, kReadWaitMs)) << "the load never ended";
        return manager;
    }

    QList<SSHServer> stored() {
        QList<SSHServer> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(readFile(storage())).array())
            if (auto s = SSHServer::fromJson(v.toObject())) out << *s;
        return out;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeTerminal terminal;
};

}  // namespace

// ---- the list and its files ----

TEST_F(SSHManagerTest, SeedsFromTheConfigWhenNoListIsStoredAndKeepsItAfterwards) {
    writeFile(config(), kThreeHosts.toUtf8());
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));  // read off the GUI thread
    ASSERT_EQ(manager->servers().size(), 3);
    EXPECT_EQ(manager->pinnedServers().size(), 3);
    EXPECT_EQ(manager->servers()[1].port, 2222);
    manager->waitForSaves();
    EXPECT_EQ(stored(), manager->servers());
    EXPECT_EQ(QFileInfo(storage()).permissions() & 0x0077, 0);  // no group or other rights
    EXPECT_TRUE(manager->statuses().isEmpty());                  // nothing probed at start

    const QList<SSHServer> first = manager->servers();
    manager.reset();
    EXPECT_EQ(make()->servers(), first);  // read back, not seeded again
}

TEST_F(SSHManagerTest, ASlowLoadHoldsNoStartAndWhatIsDoneMeanwhileIsSavedWithTheLoadedList) {
    const SSHServer kept = server("kept", "10.0.0.1", 22);
    const QByteArray keptFile = QJsonDocument(QJsonArray{kept.toJson()}).toJson();
    struct Case {
        const char* name;
        bool listStored;
        bool import;
        QStringList names;  // after the load, the add and the import
    };
    const Case cases[] = {
        {"stored list", true, false, {"kept", "added"}},
        {"stored list and an import", true, true, {"kept", "added", "prod-web", "staging", "dev"}},
        {"first start seeded from the config", false, true, {"prod-web", "staging", "dev", "added"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(storage());
        if (c.listStored) writeFile(storage(), keptFile);
        writeFile(config(), kThreeHosts.toUtf8());
        QSemaphore held, entered;
        LiveSSHManager::Services s = services();
        s.loadGate = [&] {
            entered.release();
            held.acquire();
        };
        auto manager = std::make_unique<LiveSSHManager>(s);  // returns while the load is held
        ASSERT_TRUE(entered.tryAcquire(1, 5000));
        EXPECT_TRUE(manager->isLoading());
        EXPECT_TRUE(manager->isImporting());  // the page shows it under way and offers no import
        EXPECT_TRUE(manager->importNotice());

        manager->addServer(server("added", "10.0.0.9", 22));
        if (c.import) manager->syncFromSSHConfig();  // compared with the list once it is in
        QCoreApplication::processEvents();
        EXPECT_EQ(readFile(storage()), c.listStored ? keptFile : QByteArray());  // nothing written over it

        held.release();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        QStringList names;
        for (const SSHServer& one : manager->servers()) names << one.name;
        EXPECT_EQ(names, c.names);
        manager->waitForSaves();
        EXPECT_EQ(stored(), manager->servers());
    }
}

TEST_F(SSHManagerTest, WaitingForSavesRightAfterTheStartWaitsForTheSeededList) {
    writeFile(config(), kThreeHosts.toUtf8());
    LiveSSHManager manager(services());
    manager.waitForSaves();  // the load, then the save it asks for
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.servers().size(), 3);
    EXPECT_EQ(stored(), manager.servers());
}

TEST_F(SSHManagerTest, AnEmptyStoredListStaysEmpty) {
    writeFile(config(), kThreeHosts.toUtf8());
    writeFile(storage(), "[]");
    EXPECT_TRUE(make()->servers().isEmpty());
    EXPECT_EQ(readFile(storage()), "[]");
}

TEST_F(SSHManagerTest, AnUnreadableListIsMovedAsideBeforeSeeding) {
    writeFile(config(), kThreeHosts.toUtf8());
    const QByteArray broken = R"([{"id":"not a uuid","name":"my notes matter"}])";
    writeFile(storage(), broken);
    auto manager = make();
    EXPECT_EQ(manager->unreadableAside(), storage() + ".unreadable");
    EXPECT_EQ(readFile(storage() + ".unreadable"), broken);
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(manager->servers().size(), 3);
    manager->waitForSaves();
    EXPECT_EQ(stored(), manager->servers());

    // A second broken file never replaces the first copy.
    writeFile(storage(), "{");
    EXPECT_EQ(make()->unreadableAside(), storage() + ".unreadable.1");
    EXPECT_EQ(readFile(storage() + ".unreadable"), broken);

    // The same broken file put back (by a sync tool) is kept once, and its copy named.
    writeFile(storage(), broken);
    manager = make();
    EXPECT_EQ(manager->unreadableAside(), storage() + ".unreadable");
    ASSERT_TRUE(manager->storeNotice());
    EXPECT_TRUE(manager->storeNotice()->endsWith(storage() + ".unreadable")) << manager->storeNotice()->toStdString();
    EXPECT_FALSE(QFileInfo::exists(storage() + ".unreadable.2"));
    EXPECT_EQ(readFile(storage() + ".unreadable"), broken);
}

TEST_F(SSHManagerTest, ABadRecordIsLeftOutAloneAndTheFileIsKeptWithItsWholePathSaid) {
    writeFile(config(), kThreeHosts.toUtf8());
    const SSHServer first = server("first", "10.0.0.1", 22);
    const SSHServer third = server("third", "10.0.0.3", 2200);
    QJsonArray records{first.toJson(), QJsonObject{{"id", "not a uuid"}, {"name", "broken"}}, third.toJson()};
    const QByteArray bytes = QJsonDocument(records).toJson();
    writeFile(storage(), bytes);

    auto manager = make();
    EXPECT_EQ(manager->servers(), (QList<SSHServer>{first, third}));  // not seeded over the good ones
    EXPECT_EQ(readFile(storage() + ".unreadable"), bytes);
    ASSERT_TRUE(manager->storeNotice());
    EXPECT_TRUE(manager->storeNotice()->endsWith(storage() + ".unreadable")) << manager->storeNotice()->toStdString();

    // The next save writes the good ones; the copy stays as it was.
    const SSHServer added = server("added", "10.0.0.9", 22);
    manager->addServer(added);
    manager->waitForSaves();
    EXPECT_EQ(stored(), (QList<SSHServer>{first, third, added}));
    EXPECT_EQ(readFile(storage() + ".unreadable"), bytes);
}

// A list seeded from a large config came out larger than the reader once took: it was set aside
// at every start (one more copy each time) and seeded anew, losing every change.
TEST_F(SSHManagerTest, AListLargerThanAnyConfigIsReadBackWhole) {
    QList<SSHServer> many;
    for (int i = 0; i < 20000; ++i) {
        SSHServer s = server(QString("host-%1").arg(i), QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256), 22);
        s.notes = QString(900, QChar(u'ż'));  // two bytes each: about 36 MB in all
        many << s;
    }
    ASSERT_FALSE(SSHServerStore(storage()).save(many));
    ASSERT_GT(QFileInfo(storage()).size(), 32 << 20);
    writeFile(config(), kThreeHosts.toUtf8());  // what a start that refused the list would seed from
    for (int start = 0; start < 2; ++start) {
        auto manager = make();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        EXPECT_EQ(manager->servers().size(), many.size());
        EXPECT_TRUE(manager->servers() == many);
        EXPECT_TRUE(manager->unreadableAside().isEmpty());
        EXPECT_FALSE(manager->storeNotice());
    }
    EXPECT_FALSE(QFileInfo::exists(storage() + ".unreadable"));
}

// A record copied by hand has the id of its original: one Delete or edit reached both.
TEST_F(SSHManagerTest, ARepeatedIdIsRenewedSoEveryActionReachesOneServer) {
    const SSHServer a = server("a", "10.0.0.1", 22), b = server("b", "10.0.0.2", 22);
    SSHServer copy = a;
    copy.name = "a-copy";
    writeFile(storage(), QJsonDocument(QJsonArray{a.toJson(), copy.toJson(), b.toJson()}).toJson());
    auto manager = make();
    manager->waitForSaves();
    ASSERT_EQ(manager->servers().size(), 3);
    const SSHServer renewed = manager->servers()[1];
    EXPECT_EQ(manager->servers()[0], a);
    EXPECT_EQ(renewed.name, "a-copy");
    EXPECT_NE(renewed.id, a.id);
    EXPECT_NE(renewed.id, b.id);
    EXPECT_EQ(stored(), manager->servers());  // saved under the new id, so it stays the same
    EXPECT_FALSE(manager->storeNotice());

    SSHServer edited = a;
    edited.notes = "edited";
    manager->updateServer(edited);
    EXPECT_EQ(manager->servers()[1].notes, "");
    manager->deleteServer(a.id);
    ASSERT_EQ(manager->servers().size(), 2);
    EXPECT_EQ(manager->servers()[0].id, renewed.id);
    manager->waitForSaves();
    manager.reset();
    EXPECT_EQ(make()->servers()[0].id, renewed.id);
}

TEST_F(SSHManagerTest, ASaveThatFailsIsSaidUntilOneSucceedsAndTheFileStays) {
    writeFile(storage(), "[]");
    auto manager = make();
    QSignalSpy changed(manager.get(), &SSHManager::changed);
    {
        SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
        manager->addServer(server("web", "10.0.0.1", 22));
        manager->waitForSaves();  // the save runs on the manager's own thread
    }
    EXPECT_EQ(readFile(storage()), "[]");
    EXPECT_EQ(manager->servers().size(), 1);  // kept in memory for this run
    ASSERT_TRUE(manager->storeNotice());
    EXPECT_TRUE(manager->storeNotice()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_TRUE(manager->storeNotice()->endsWith(storage())) << manager->storeNotice()->toStdString();
    EXPECT_GE(changed.count(), 1);

    manager->addServer(server("db", "10.0.0.2", 22));
    manager->waitForSaves();
    EXPECT_FALSE(manager->storeNotice());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(SSHManagerTest, AFailedSaveOfTheSeededListIsSaidAndTheNextChangeSavesIt) {
    writeFile(config(), kThreeHosts.toUtf8());
    std::unique_ptr<LiveSSHManager> manager;
    {
        SafeFile::InjectedFailure full(SafeFile::Stage::write, ENOSPC);
        manager = make();  // seeded and saved on the manager's own thread
        manager->waitForSaves();
    }
    EXPECT_FALSE(QFileInfo::exists(storage()));
    EXPECT_EQ(manager->servers().size(), 3);
    ASSERT_TRUE(manager->storeNotice());
    EXPECT_TRUE(manager->storeNotice()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));

    manager->addServer(server("web", "10.0.0.1", 22));
    manager->waitForSaves();
    EXPECT_FALSE(manager->storeNotice());
    EXPECT_EQ(stored(), manager->servers());
    EXPECT_EQ(stored().size(), 4);
}

TEST_F(SSHManagerTest, NoConfigAndNoListWritesNothing) {
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    manager->waitForSaves();
    EXPECT_TRUE(manager->servers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storage()));
}

TEST_F(SSHManagerTest, ConfigsOfTensOfThousandsOfHostsAreReadAndLargerOnesExplained) {
    writeFile(storage(), "[]");
    auto manager = make();
    struct Case { qint64 padding; qsizetype servers; bool notice; qint64 included = 0; };
    // The larger file adds nothing (the first import's server stays) and says why. The file and
    // those it includes share the one budget: a large file leaves an included one unread.
    const QString included = sshDir() + "/big";
    for (const Case& c : {Case{5 << 20, 1, false}, Case{17 << 20, 1, true}, Case{15 << 20, 1, true, 2 << 20},
                          Case{5 << 20, 2, false, 2 << 20}}) {
        // Comment lines make up the size.
        const auto padded = [](qint64 bytes) { return (QByteArray(bytes / 64 - 1, '#') + '\n').repeated(64); };
        writeFile(included, "Host two\n" + padded(c.included + 64));
        writeFile(config(), QByteArray(c.included ? "Include big\n" : "") + "Host one\n  HostName 10.1.1.1\n" +
                                padded(c.padding));
        manager->syncFromSSHConfig();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        EXPECT_EQ(manager->servers().size(), c.servers) << c.padding;
        EXPECT_EQ(manager->configNotice().has_value(), c.notice) << c.padding;
        if (c.included && c.notice) {
            EXPECT_TRUE(manager->configNotice()->contains(included)) << manager->configNotice()->toStdString();
        }
    }
}

TEST_F(SSHManagerTest, AConfigBeginningWithAByteOrderMarkIsRefusedAsSshRefusesIt) {
    writeFile(storage(), "[]");
    writeFile(config(), "\xEF\xBB\xBFHost web\n  HostName web.example\n  User w\nHost db\n");
    auto manager = make();
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_TRUE(manager->servers().isEmpty());  // not db with web's address and user
    ASSERT_TRUE(manager->configNotice());
    EXPECT_TRUE(manager->configNotice()->contains("BOM")) << manager->configNotice()->toStdString();
}

// ssh refuses the whole file for one bad line: the page says so with the line and ssh's reason,
// in the interface language, and the servers that read are imported; "@" aliases are named too.
TEST_F(SSHManagerTest, AConfigSshRefusesIsImportedWithTheLineAndReasonSaid) {
    writeFile(storage(), "[]");
    writeFile(config(), "Host me@box\n  User me\nHost web\n  HostName web.example\n  Port 22x\nHost db\n  User dba\n");
    auto manager = make();
    {
        ScopedLanguage english("en");
        LocalizationManager::shared();
        manager->syncFromSSHConfig();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        QStringList names;
        for (const SSHServer& s : manager->servers()) names << s.name;
        EXPECT_EQ(names, (QStringList{"web", "db"}));
        ASSERT_TRUE(manager->configNotice());
        const QString notice = *manager->configNotice();
        EXPECT_TRUE(notice.contains("line 5: Bad port '22x'")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("me@box")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("user@host")) << notice.toStdString();
    }
    {
        ScopedLanguage polish("pl");
        LocalizationManager::shared();
        const QString notice = manager->configNotice().value_or(QString());
        EXPECT_TRUE(notice.contains("wiersz 5: błędny port „22x”")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("użytkownik@host")) << notice.toStdString();
    }
    // Put right, the notice goes with the next import.
    writeFile(config(), "Host web\n  HostName web.example\n  Port 22\n");
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_FALSE(manager->configNotice());
}

// A Host or Match line left bare or with a quote open, after a word that is not UTF-8, once made
// every start crash: the first start seeds the hosts that read, an import adds them, and the page
// names the first line ssh stops at.
TEST_F(SSHManagerTest, DamagedHostAndMatchLinesCostOnlyTheirLineAtStartAndImport) {
    const QByteArray damaged =
        "Host web\n    HostName web.example.org\n\nHost caf\xe9 \"oops\n"
        "Host caf\xe9\nHost\n  User \xe9\nMatch\nHost db\n  User dba\n";
    const auto names = [](const QList<SSHServer>& servers) {
        QStringList out;
        for (const SSHServer& s : servers) out << s.name + "|" + s.host + "|" + s.user;
        return out;
    };
    const QStringList readable{"web|web.example.org|" + loginName(), "db|db|dba"};
    ScopedLanguage english("en");
    LocalizationManager::shared();
    writeFile(config(), damaged);
    {
        auto manager = make();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        EXPECT_EQ(names(manager->servers()), readable);
        ASSERT_TRUE(manager->configNotice());
        EXPECT_TRUE(manager->configNotice()->contains("line 4: invalid quotes"))
            << manager->configNotice()->toStdString();
        manager->waitForSaves();
        EXPECT_EQ(names(stored()), readable);
    }
    writeFile(storage(), "[]");
    auto manager = make();
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(names(manager->servers()), readable);
    EXPECT_TRUE(manager->configNotice());
}

// The installed ssh says whether it refuses the whole file (a bad value of any option, a keyword
// this version does not know), asked once per change of the file's bytes and only when the file
// is read; the reader gives each host's values. Without an answer the reader decides.
TEST_F(SSHManagerTest, TheInstalledSshDecidesWhetherTheWholeFileIsRefusedOncePerChange) {
    auto check = std::make_shared<FakeSSHConfigCheck>();
    check->setVerdict(SSHConfigVerdict{true, {{3, "unsupported option \"maybe\""}}});
    writeFile(config(), "Host web\n  HostName web.example\n  Compression maybe\nHost db\n  User dba\n");
    LiveSSHManager::Services s = services();
    s.configCheck = check;
    auto manager = std::make_unique<LiveSSHManager>(s);
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }, 60000));
    auto english = std::make_unique<ScopedLanguage>("en");
    LocalizationManager::shared();
    const auto imported = [&] {
        manager->syncFromSSHConfig();
        EXPECT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        return manager->configNotice().value_or(QString());
    };
    // Seeded from the file (no list was stored): asked once, with the file's path.
    QStringList seen;
    for (const SSHServer& server : manager->servers()) seen << server.name + "|" + server.host + "|" + server.user;
    EXPECT_EQ(seen, (QStringList{"web|web.example|" + loginName(), "db|db|dba"}));
    EXPECT_EQ(check->asked(), QStringList{config()});
    const QString notice = manager->configNotice().value_or(QString());
    EXPECT_TRUE(notice.contains("line 3: ssh: \"unsupported option \"maybe\"\"")) << notice.toStdString();
    // The same bytes again: no new question, the same notice.
    EXPECT_EQ(imported(), notice);
    EXPECT_EQ(check->asked().size(), 1);
    english.reset();
    {
        ScopedLanguage polish("pl");
        LocalizationManager::shared();
        const QString polishNotice = manager->configNotice().value_or(QString());
        EXPECT_TRUE(polishNotice.contains("wiersz 3: ssh: „unsupported option \"maybe\"”")) << polishNotice.toStdString();
    }
    english = std::make_unique<ScopedLanguage>("en");
    LocalizationManager::shared();
    // A keyword the reader does not know that this ssh reads: no notice.
    writeFile(config(), "Host web\n  FutureOption yes\n");
    check->setVerdict(SSHConfigVerdict{});
    EXPECT_EQ(imported(), QString());
    EXPECT_EQ(check->asked().size(), 2);
    // ssh could not say (it timed out): the reader decides, and is asked again next time.
    writeFile(config(), "Host web\n  FutureOption no\n");
    check->setVerdict(std::nullopt);
    EXPECT_TRUE(imported().contains("line 2: Bad configuration option: futureoption"));
    imported();
    EXPECT_EQ(check->asked().size(), 4);
    // A file its Include line names is part of what ssh reads: a change there is asked about too.
    check->setVerdict(SSHConfigVerdict{});
    writeFile(sshDir() + "/more", "Host more\n");
    writeFile(config(), "Include more\nHost web\n");
    imported();
    imported();
    EXPECT_EQ(check->asked().size(), 5);
    writeFile(sshDir() + "/more", "Host more\n Port 2200\n");
    imported();
    EXPECT_EQ(check->asked().size(), 6);
}

// Seeding reads the file as ssh does: "=Host" and "Host" in quotes open blocks of their own.
TEST_F(SSHManagerTest, SeedingReadsKeywordFormsAsSshDoes) {
    writeFile(config(), "Host a\n  HostName a.example\n=Host b\n  HostName b.example\n  User ub\n"
                        "\"Host\" c\n  \"Port\" 2222\n  \"User\" bob\n");
    auto manager = make();
    QStringList seen;
    for (const SSHServer& s : manager->servers()) seen << QStringList{s.name, s.host, s.user, QString::number(s.port)}.join('|');
    EXPECT_EQ(seen, (QStringList{"a|a.example|" + loginName() + "|22", "b|b.example|ub|22", "c|c|bob|2222"}));
    EXPECT_FALSE(manager->configNotice());
}

// One server per alias, as ssh takes each; an entry the user renamed (same host, user and port) is
// not added again under the file's name.
TEST_F(SSHManagerTest, ImportAddsOnlyNewAliasesAndChecksEverything) {
    writeFile(storage(), "[]");
    auto manager = make();
    SSHServer renamed = server("renamed", "10.1.1.1", 22, "deploy");
    manager->addServer(renamed);
    writeFile(config(), (kThreeHosts + "Host dev-again\n HostName 10.1.1.3\n").toUtf8());

    struct Restore {
        AppLanguage language = LocalizationManager::shared().selectedLanguage();
        ~Restore() { LocalizationManager::shared().setLanguage(language); }
    } restore;
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    manager->syncFromSSHConfig();
    // Read off the GUI thread; the page says so until it ends.
    EXPECT_TRUE(manager->isImporting());
    EXPECT_TRUE(manager->importNotice());
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    QStringList names;
    for (const SSHServer& s : manager->servers()) names << s.name;
    EXPECT_EQ(names, QStringList({"renamed", "staging", "dev", "dev-again"}));
    EXPECT_EQ(manager->importNotice(), QString("Added 3 new servers from ~/.ssh/config."));
    EXPECT_TRUE(manager->isCheckingAll());
    EXPECT_EQ(manager->statuses().size(), 4);
    manager->waitForSaves();
    EXPECT_EQ(stored(), manager->servers());

    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(manager->servers().size(), 4);
    EXPECT_EQ(manager->importNotice(), QString("~/.ssh/config has no new hosts."));
    clock->advance(LiveSSHManager::kCheckAllMs);
    EXPECT_FALSE(manager->isCheckingAll());

    // The count is of the list the import left: any later change of the list ends it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a server added by hand", [&] { manager->addServer(server("by hand", "10.1.1.9", 22, "deploy")); }},
        {"a server edited", [&] {
             SSHServer first = manager->servers().first();
             first.notes = "edited";
             manager->updateServer(first);
         }},
        {"a server removed", [&] { manager->deleteServer(manager->servers().last().id); }},
    };
    int next = 0;
    for (const auto& [name, change] : changes) {
        writeFile(config(), (kThreeHosts + QString("Host new%1\n HostName 10.2.2.%1\n").arg(++next)).toUtf8());
        manager->syncFromSSHConfig();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs)) << name;
        EXPECT_EQ(manager->importNotice(), QString("Added 1 new server from ~/.ssh/config.")) << name;
        change();
        EXPECT_EQ(manager->importNotice(), std::nullopt) << name;
    }
    manager->waitForSaves();
}

// A host without User is imported with the user ssh logs in as; one an earlier import stored as
// root stays as it is, and is not added again beside it.
TEST_F(SSHManagerTest, AHostWithoutUserGetsSshsUserAndOneStoredAsRootStays) {
    const SSHServer earlier = server("dev", "10.1.1.3", 22, "root");
    writeFile(storage(), QJsonDocument(QJsonArray{earlier.toJson()}).toJson());
    auto manager = make();
    writeFile(config(), (kThreeHosts + "Host box\nHost team\n HostName 10.1.1.9\n User ut\nHost *\n Port 22\n").toUtf8());
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    QStringList seen;
    for (const SSHServer& s : manager->servers()) seen << QStringList{s.name, s.host, s.user}.join('|');
    EXPECT_EQ(seen, (QStringList{"dev|10.1.1.3|root", "prod-web|10.1.1.1|deploy", "staging|10.1.1.2|" + loginName(),
                                 "box|box|" + loginName(), "team|10.1.1.9|ut"}));
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(manager->servers().size(), 5);

    writeFile(config(), "Host solo\n HostName 10.1.1.4\n");
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    ASSERT_EQ(manager->servers().size(), 6);
    EXPECT_EQ(manager->servers().back().user, loginName());
    EXPECT_EQ(manager->servers().back().sshArguments(), (QStringList{"-p", "22", "--", loginName() + "@10.1.1.4"}));
    // ssh logs in as the local user: the server the file still gives that way opens by its alias.
    manager->launchTerminal(manager->servers().back());
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
    EXPECT_EQ(terminal.commands[0], (QStringList{"/usr/bin/ssh", "--", "solo"}));
}

// The count of new hosts in the words of each language, and no warning from an unfilled text
// (one host once gave the toolkit's "Argument missing" at every look at the notice).
TEST_F(SSHManagerTest, TheImportNoticeNamesTheCountOfNewHostsInEitherLanguage) {
    writeFile(storage(), "[]");
    auto manager = make();
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << m;
    });
    struct Restore {
        QtMessageHandler handler;
        AppLanguage language = LocalizationManager::shared().selectedLanguage();
        ~Restore() {
            qInstallMessageHandler(handler);
            LocalizationManager::shared().setLanguage(language);
        }
    } restore{previous};
    const struct {
        int added;
        const char* polish;
        const char* english;
    } cases[] = {
        {1, "Dodano 1 nowy serwer z ~/.ssh/config.", "Added 1 new server from ~/.ssh/config."},
        {3, "Dodano 3 nowe serwery z ~/.ssh/config.", "Added 3 new servers from ~/.ssh/config."},
        {5, "Dodano 5 nowych serwerów z ~/.ssh/config.", "Added 5 new servers from ~/.ssh/config."},
        {12, "Dodano 12 nowych serwerów z ~/.ssh/config.", "Added 12 new servers from ~/.ssh/config."},
        {22, "Dodano 22 nowe serwery z ~/.ssh/config.", "Added 22 new servers from ~/.ssh/config."},
    };
    QString hosts;
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        for (int i = 0; i < c.added; ++i, ++next)
            hosts += QStringLiteral("Host h%1\n HostName 10.2.%2.%3\n").arg(next).arg(next / 200).arg(next % 200 + 1);
        writeFile(config(), hosts.toUtf8());
        manager->syncFromSSHConfig();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        LocalizationManager::shared().setLanguage(AppLanguage::Polish);
        EXPECT_EQ(manager->importNotice(), QString::fromUtf8(c.polish));
        LocalizationManager::shared().setLanguage(AppLanguage::English);
        EXPECT_EQ(manager->importNotice(), QString::fromUtf8(c.english));
    }
    EXPECT_EQ(warnings, QStringList());
}

TEST_F(SSHManagerTest, AServerAddedWhileTheImportReadsIsKeptAndComparedWith) {
    writeFile(storage(), "[]");
    writeFile(config(), kThreeHosts.toUtf8());
    auto manager = make();
    manager->syncFromSSHConfig();
    manager->addServer(server("added", "10.1.1.3", 22));  // before the import's result comes back
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    QStringList names;
    for (const SSHServer& s : manager->servers()) names << s.name;
    EXPECT_EQ(names, QStringList({"added", "prod-web", "staging"}));
    manager->waitForSaves();
    EXPECT_EQ(stored(), manager->servers());
}

TEST_F(SSHManagerTest, UpdateKeepsThePlaceAndAnUnknownIdChangesNothing) {
    writeFile(storage(), "[]");
    auto manager = make();
    const SSHServer a = server("a", "h1", 22), b = server("b", "h2", 22), c = server("c", "h3", 22);
    for (const SSHServer& s : {a, b, c}) manager->addServer(s);
    SSHServer edited = b;
    edited.name = "b2";
    edited.isPinnedToMenu = false;
    manager->updateServer(edited);
    SSHServer renamed = edited;  // keeping the name it had, for Connect through that alias
    SSHConfigHosts::keepAlias(b, renamed);
    EXPECT_NE(renamed, edited);
    EXPECT_EQ(manager->servers()[1], renamed);
    EXPECT_EQ(manager->pinnedServers().size(), 2);

    manager->waitForSaves();
    const QByteArray before = readFile(storage());
    QFile::remove(storage());
    const auto statuses = manager->statuses();
    manager->updateServer(server("ghost", "h", 22));
    manager->waitForSaves();
    EXPECT_FALSE(QFileInfo::exists(storage()));  // not written
    EXPECT_EQ(manager->statuses(), statuses);     // not checked

    manager->deleteServer(QUuid::createUuid());
    manager->waitForSaves();
    EXPECT_EQ(readFile(storage()), before);  // written all the same
    manager->deleteServer(a.id);
    EXPECT_EQ(manager->servers().size(), 2);
    EXPECT_FALSE(manager->statuses().contains(a.id));
}

// ---- reachability ----

TEST_F(SSHManagerTest, ProbesReportOnlineRefusedAndInvalidPorts) {
    writeFile(storage(), "[]");
    auto manager = make();
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const SSHServer up = server("up", "127.0.0.1", listener.serverPort());
    const SSHServer refused = server("refused", "127.0.0.1", closedPort);
    manager->addServer(up);
    manager->addServer(refused);
    EXPECT_EQ(manager->statuses().value(up.id), ServerHealthStatus::checking());
    ASSERT_TRUE(waitUntil([&] {
        return manager->statuses().value(up.id).kind() == ServerHealthStatus::Kind::online &&
               manager->statuses().value(refused.id).kind() == ServerHealthStatus::Kind::offline;
    }));
    EXPECT_GE(manager->statuses().value(up.id).latencyMs(), 1);
    EXPECT_FALSE(manager->statuses().value(refused.id).error().isEmpty());

    for (qint64 port : {70000, 65536, -1}) {
        SSHServer bad = up;
        bad.port = port;  // as a hand-edited servers.json could hold it
        manager->checkHealth(bad);
        EXPECT_EQ(manager->statuses().value(up.id), ServerHealthStatus::offline("Nieprawidłowy port")) << port;
    }
}

TEST_F(SSHManagerTest, TimeoutAndNewerProbesWinOverStaleOnes) {
    writeFile(storage(), "[]");
    auto manager = make();
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const SSHServer s = server("s", "127.0.0.1", listener.serverPort());
    manager->addServer(s);
    // The limit passes before the connection could report.
    clock->advance(LiveSSHManager::kProbeTimeoutMs);
    const ServerHealthStatus timedOut = ServerHealthStatus::offline("Przekroczono limit czasu (timeout)");
    EXPECT_EQ(manager->statuses().value(s.id), timedOut);
    QCoreApplication::processEvents();
    waitUntil([] { return false; }, 100);  // the cancelled connection has no say any more
    EXPECT_EQ(manager->statuses().value(s.id), timedOut);

    // A probe replaced by a newer one neither writes nor ends the newer one.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    SSHServer moved = s;
    moved.port = closed.serverPort();
    closed.close();
    manager->checkHealth(s);
    manager->checkHealth(moved);
    ASSERT_TRUE(waitUntil([&] { return manager->statuses().value(s.id).kind() == ServerHealthStatus::Kind::offline; }));
    EXPECT_NE(manager->statuses().value(s.id), timedOut);
    clock->advance(LiveSSHManager::kProbeTimeoutMs);  // both timers are over
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(manager->statuses().value(s.id).kind(), ServerHealthStatus::Kind::offline);
    EXPECT_NE(manager->statuses().value(s.id), timedOut);

    // Deleting a server mid-probe leaves no status behind.
    manager->checkHealth(s);
    manager->deleteServer(s.id);
    clock->advance(LiveSSHManager::kProbeTimeoutMs);
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(manager->statuses().contains(s.id));
}

TEST_F(SSHManagerTest, CheckAllSetsTheFlagForItsWaitEvenWithoutServers) {
    auto manager = make();
    manager->checkAllServers();
    EXPECT_TRUE(manager->isCheckingAll());
    clock->advance(LiveSSHManager::kCheckAllMs - 1);
    EXPECT_TRUE(manager->isCheckingAll());
    clock->advance(1);
    EXPECT_FALSE(manager->isCheckingAll());
}

TEST_F(SSHManagerTest, ChecksOfManyServersRunSixteenAtATimeEachWithItsOwnLimit) {
    // Names under .invalid are looked up on another thread and never answered before the event
    // loop runs, so each probe ends exactly when its own limit passes on the fake clock.
    QList<SSHServer> many;
    for (int i = 0; i < 40; ++i) many << server(QString("s%1").arg(i), QString("host-%1.invalid").arg(i), 22);
    QJsonArray list;
    for (const SSHServer& s : many) list.append(s.toJson());
    writeFile(storage(), QJsonDocument(list).toJson());
    auto manager = make();
    ASSERT_EQ(manager->servers().size(), 40);
    const ServerHealthStatus timedOut = ServerHealthStatus::offline("Przekroczono limit czasu (timeout)");
    auto count = [&](const ServerHealthStatus& status) {
        return int(std::count_if(many.begin(), many.end(),
                                 [&](const SSHServer& s) { return manager->statuses().value(s.id) == status; }));
    };

    QSignalSpy changes(manager.get(), &SSHManager::changed);
    manager->checkAllServers();
    EXPECT_EQ(changes.size(), 1) << "one change for the whole list, not one per server";
    EXPECT_EQ(count(ServerHealthStatus::checking()), 40);
    // In list order: the first sixteen are probed, the others wait without a running limit.
    struct Step {
        qint64 advanceMs;
        int timedOutAfter;
        bool checkingAllAfter;
    };
    const Step steps[] = {
        {LiveSSHManager::kProbeTimeoutMs - 1, 0, true},
        {1, 16, true},
        {LiveSSHManager::kCheckAllMs - LiveSSHManager::kProbeTimeoutMs, 16, true},  // servers still wait
        {LiveSSHManager::kProbeTimeoutMs - (LiveSSHManager::kCheckAllMs - LiveSSHManager::kProbeTimeoutMs), 32, false},
        {LiveSSHManager::kProbeTimeoutMs, 40, false},
    };
    for (const Step& step : steps) {
        clock->advance(step.advanceMs);
        EXPECT_EQ(count(timedOut), step.timedOutAfter) << "after " << clock->nowMs() << " ms";
        EXPECT_EQ(count(ServerHealthStatus::checking()), 40 - step.timedOutAfter);
        EXPECT_EQ(manager->isCheckingAll(), step.checkingAllAfter) << "after " << clock->nowMs() << " ms";
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(manager->statuses().value(many[i].id), timedOut) << i;
}

// The manager over probes that answer when the test says so.
class SSHManagerOnFakeProbes : public SSHManagerTest {
protected:
    std::unique_ptr<LiveSSHManager> makeWith(const QList<SSHServer>& servers) {
        QJsonArray list;
        for (const SSHServer& s : servers) list.append(s.toJson());
        writeFile(storage(), QJsonDocument(list).toJson());
        LiveSSHManager::Services s = services();
        s.probes = probes;
        auto manager = std::make_unique<LiveSSHManager>(s);
        waitUntil([&] { return !manager->isLoading(); }, 2000);
        return manager;
    }
    QList<SSHServer> numbered(int count) {
        QList<SSHServer> out;
        for (int i = 0; i < count; ++i) {
            out << server(QString("s%1").arg(i), QString("10.0.0.%1").arg(i + 1), 22);
            m_number.insert(out.last().host, i);
        }
        return out;
    }
    // Answers the open probes at these places of open() in one batch: servers of an even number
    // connected after 7.4 ms, the others refused.
    void answer(const QList<int>& places) {
        QList<TcpProbes::Answer> answers;
        const QList<quint64> open = probes->open();
        for (int i : places) {
            const bool even = m_number.value(probes->target(open[i]).host) % 2 == 0;
            answers << (even ? TcpProbes::Answer{open[i], true, 7'400'000, {}}
                             : TcpProbes::Answer{open[i], false, 0, "Connection refused"});
        }
        probes->answer(answers);
    }

    std::shared_ptr<FakeTcpProbes> probes = std::make_shared<FakeTcpProbes>();
    QHash<QString, int> m_number;
};

TEST_F(SSHManagerOnFakeProbes, AnswersArrivingTogetherReachEachServerInOneChangeWithSixteenOpenAtMost) {
    const QList<SSHServer> servers = numbered(40);
    auto manager = makeWith(servers);
    QSignalSpy changes(manager.get(), &SSHManager::changed);
    const QList<SSHServer> shown = manager->servers();
    manager->checkAllServers();
    // The list a page keeps stays the manager's own: the page tells it unchanged at a glance.
    EXPECT_EQ(manager->servers().constData(), shown.constData());
    ASSERT_EQ(probes->open().size(), LiveSSHManager::kMaxProbes);
    EXPECT_EQ(probes->startCalls(), 1) << "the probes of one pass start together, with one wake-up of the prober";
    // Each probe goes to its own server's address and port, in list order.
    for (int i = 0; i < LiveSSHManager::kMaxProbes; ++i) {
        EXPECT_EQ(probes->target(probes->open()[i]).host, servers[i].host) << i;
        EXPECT_EQ(probes->target(probes->open()[i]).port, 22);
    }
    changes.clear();

    // Five answers in one batch: each lands on its server, five waiting servers take their places.
    answer({0, 1, 2, 3, 4});
    EXPECT_EQ(changes.size(), 1) << "one change for the batch";
    EXPECT_EQ(manager->statuses().value(servers[0].id), ServerHealthStatus::online(7));
    EXPECT_EQ(manager->statuses().value(servers[1].id), ServerHealthStatus::offline("Connection refused"));
    EXPECT_EQ(manager->statuses().value(servers[4].id), ServerHealthStatus::online(7));
    EXPECT_EQ(manager->statuses().value(servers[5].id), ServerHealthStatus::checking());
    EXPECT_EQ(probes->open().size(), LiveSSHManager::kMaxProbes);
    EXPECT_EQ(probes->startCalls(), 2);
    EXPECT_EQ(probes->target(probes->open().last()).host, servers[20].host);

    // A second batch within the same frame waits for the frame's end and goes out in one change.
    answer({0, 1, 2});
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(manager->statuses().value(servers[6].id), ServerHealthStatus::online(7));  // already in the statuses
    answer({0});
    clock->advance(LiveSSHManager::kAnswerFrameMs - 1);
    EXPECT_EQ(changes.size(), 1);
    clock->advance(1);
    EXPECT_EQ(changes.size(), 2);

    // Every batch to the end: never more than sixteen open, every server answered once.
    while (!probes->open().isEmpty()) {
        QList<int> all;
        for (int i = 0; i < probes->open().size(); ++i) all << i;
        answer(all);
    }
    EXPECT_EQ(probes->mostOpen(), LiveSSHManager::kMaxProbes);
    EXPECT_EQ(probes->started(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(manager->statuses().value(servers[i].id).kind(),
                  i % 2 ? ServerHealthStatus::Kind::offline : ServerHealthStatus::Kind::online)
            << i;
}

TEST_F(SSHManagerOnFakeProbes, EveryStatusChangeIsNamedBeforeTheChangeThatShowsIt) {
    // A view keeps its rows from the names alone: a status changed without its name would stay
    // shown wrong until the list changes.
    QList<SSHServer> servers = numbered(20);
    servers[19].port = 0;  // never probed: offline at once
    auto manager = makeWith(servers);
    QHash<QUuid, ServerHealthStatus> seen;  // what a view that follows the names shows
    QList<QList<QUuid>> names;
    int mismatches = 0;
    QObject::connect(manager.get(), &SSHManager::statusesChanged, [&](const QList<QUuid>& ids) {
        names << ids;
        const QHash<QUuid, ServerHealthStatus> now = manager->statuses();
        for (const QUuid& id : ids) {
            if (now.contains(id))
                seen.insert(id, now.value(id));
            else
                seen.remove(id);
        }
    });
    QObject::connect(manager.get(), &SSHManager::changed, [&] {
        if (seen != manager->statuses()) ++mismatches;
    });

    manager->checkAllServers();
    EXPECT_EQ(mismatches, 0) << "check of all";
    // One batch names its own servers, not the list.
    names.clear();
    answer({0, 1, 2});
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(QSet<QUuid>(names[0].begin(), names[0].end()),
              QSet<QUuid>({servers[0].id, servers[1].id, servers[2].id}));
    // A batch held to the frame's end, limits passing, a single check and a deletion.
    answer({0, 1});
    clock->advance(LiveSSHManager::kAnswerFrameMs);
    clock->advance(LiveSSHManager::kProbeTimeoutMs);
    manager->checkHealth(servers[4]);
    manager->deleteServer(servers[5].id);
    clock->advance(LiveSSHManager::kProbeTimeoutMs * 2);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(seen, manager->statuses());
    EXPECT_FALSE(seen.contains(servers[5].id));
    EXPECT_EQ(seen.value(servers[19].id).kind(), ServerHealthStatus::Kind::offline);
}

TEST_F(SSHManagerOnFakeProbes, LimitsReplacementsAndDeletionsCloseTheirProbes) {
    const QList<SSHServer> servers = numbered(3);
    auto manager = makeWith(servers);
    manager->checkHealth(servers[0]);
    clock->advance(1000);
    manager->checkHealth(servers[1]);
    const quint64 first = probes->open()[0];
    const quint64 second = probes->open()[1];
    const ServerHealthStatus timedOut = ServerHealthStatus::offline("Przekroczono limit czasu (timeout)");

    // Each limit counts from its own start; the probe is closed when it passes.
    clock->advance(LiveSSHManager::kProbeTimeoutMs - 1000);
    EXPECT_EQ(manager->statuses().value(servers[0].id), timedOut);
    EXPECT_EQ(manager->statuses().value(servers[1].id), ServerHealthStatus::checking());
    EXPECT_EQ(probes->open(), QList<quint64>{second});
    EXPECT_EQ(probes->cancelled(), 1);
    clock->advance(1000);
    EXPECT_EQ(manager->statuses().value(servers[1].id), timedOut);
    EXPECT_TRUE(probes->open().isEmpty());

    // A check again replaces the open probe; the old one is closed and its answer has no say.
    manager->checkHealth(servers[2]);
    const quint64 replaced = probes->open()[0];
    SSHServer moved = servers[2];
    moved.port = 2222;
    manager->checkHealth(moved);
    ASSERT_EQ(probes->open().size(), 1);
    EXPECT_EQ(probes->target(probes->open()[0]).port, 2222);
    manager->checkAllServers();  // and a check of all closes every probe before opening its own
    EXPECT_EQ(probes->open().size(), 3);
    EXPECT_EQ(probes->cancelled(), 4);
    for (quint64 old : {first, second, replaced}) EXPECT_FALSE(probes->open().contains(old));

    // Deleting a server closes its probe; nothing of it comes back.
    const quint64 deleted = probes->open()[0];
    manager->deleteServer(servers[0].id);
    EXPECT_FALSE(probes->open().contains(deleted));
    clock->advance(LiveSSHManager::kProbeTimeoutMs);
    EXPECT_FALSE(manager->statuses().contains(servers[0].id));
    EXPECT_EQ(manager->statuses().value(servers[1].id), timedOut);
}

TEST(SSHManagerRules, LatencyIsWholeMillisecondsAtLeastOne) {
    EXPECT_EQ(LiveSSHManager::latencyMs(400000), 1);
    EXPECT_EQ(LiveSSHManager::latencyMs(0), 1);
    EXPECT_EQ(LiveSSHManager::latencyMs(12900000), 12);
    EXPECT_EQ(LiveSSHManager::latencyMs(1000000), 1);
}

TEST_F(SSHManagerTest, TerminalGetsSshAsAnArgumentList) {
    auto manager = make();
    SSHServer s = server("s", "h*st!~x", 2222, "deploy");
    s.identityFile = "~/.ssh/id";
    manager->launchTerminal(s);
    ASSERT_TRUE(
        waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));  // after a look at ~/.ssh/config
    EXPECT_EQ(terminal.commands[0],
              QStringList({"/usr/bin/ssh", "-p", "2222", "-i", "~/.ssh/id", "--", "deploy@h*st!~x"}));
}

// A terminal that does not open, none at all, or one that closes with an error right after its
// start is told with the server it was for; one that opens, or closes without an error, says nothing.
TEST_F(SSHManagerTest, ATerminalThatDoesNotOpenIsTold) {
    ScopedLanguage english{"en"};
    const SSHServer s = server("web", "example.org", 22, "deploy");
    const std::optional<LaunchFailure> keptOpen;
    const struct {
        const char* name;
        bool hasTerminal;
        std::optional<LaunchFailure> failure;
        std::optional<LaunchFailure> endedWith;
        const char* said;
    } cases[] = {
        {"no emulator found", true, LaunchFailure{LaunchFailure::Reason::noTerminal, {}}, keptOpen,
         "Could not connect to web: No terminal emulator was found."},
        {"the emulator did not start", true, LaunchFailure{LaunchFailure::Reason::cannotStart, "/usr/bin/xterm"},
         keptOpen, "Could not connect to web: Could not start /usr/bin/xterm."},
        {"no terminal service", false, std::nullopt, keptOpen,
         "Could not connect to web: No terminal emulator was found."},
        {"closed at once", true, std::nullopt, LaunchFailure{LaunchFailure::Reason::endedAtOnce, "kitty", 134},
         "Could not connect to web: kitty closed right after it started (exit status 134)."},
        {"opened", true, std::nullopt, keptOpen, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveSSHManager::Services with = services();
        if (!c.hasTerminal) with.terminal = nullptr;
        LiveSSHManager manager(with);
        ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }, kReadWaitMs));
        QSignalSpy told(&manager, &SSHManager::terminalLaunchFailed);
        terminal.commands.clear();
        terminal.endings.clear();
        terminal.failure = c.failure;
        manager.launchTerminal(s);
        if (c.hasTerminal) {
            ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
        }
        // The terminal's end, as the platform reports it.
        for (const Terminal::Ended& ended : std::as_const(terminal.endings)) ended(c.endedWith);
        if (*c.said == 0) {
            ASSERT_TRUE(told.isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }, kReadWaitMs));
        EXPECT_EQ(told[0][0].toUuid(), s.id);
        EXPECT_EQ(told[0][1].toString(), QString(c.said));
    }
}

// Most terminals close as ssh ends, whatever its status: ssh's own failure (255) holds the window
// with a line in the interface language and is said for the server; a session that ended, also
// with the remote shell's last status, closes and says nothing.
TEST_F(SSHManagerTest, SshsOwnFailureHoldsTheWindowAndIsTold) {
    const SSHServer s = server("web", "127.0.0.1", 2200, "deploy");
    const struct {
        const char* language;
        int status;
        const char* held;
        const char* said;
    } cases[] = {
        {"en", 255, "ssh ended with an error (exit status 255). Press Enter to close this window.",
         "The connection to web failed: ssh ended with an error (exit status 255); its message is in the terminal "
         "window."},
        {"pl", 255, "ssh zakończył się błędem (kod 255). Naciśnij Enter, aby zamknąć to okno.",
         "Połączenie z web nie powiodło się: ssh zakończył się błędem (kod 255); jego komunikat jest w oknie "
         "terminala."},
        {"en", 0, "ssh ended with an error (exit status 255). Press Enter to close this window.", ""},
        {"en", 1, "ssh ended with an error (exit status 255). Press Enter to close this window.", ""},
    };
    auto manager = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const ScopedLanguage scoped(c.language);
        QSignalSpy told(manager.get(), &SSHManager::terminalLaunchFailed);
        terminal.commands.clear();
        terminal.holds.clear();
        manager->launchTerminal(s);
        ASSERT_TRUE(waitUntil([&] { return terminal.holds.size() == 1; }, kReadWaitMs));
        EXPECT_EQ(terminal.holds[0].statuses, QList<int>{255});
        EXPECT_EQ(terminal.holds[0].text, QString(c.held));
        EXPECT_EQ(terminal.commands[0], QStringList({"/usr/bin/ssh", "-p", "2200", "--", "deploy@127.0.0.1"}));
        ASSERT_TRUE(terminal.holds[0].finished);
        terminal.holds[0].finished(c.status);  // as the platform tells ssh's end
        QCoreApplication::processEvents();
        if (*c.said == 0) {
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0][0].toUuid(), s.id);
        EXPECT_EQ(told[0][1].toString(), QString(c.said));
    }
}

namespace {

// What `ssh -G -F <file>` makes of the arguments the program gives ssh: -F stands for the user's
// own ~/.ssh/config, which the program's command leaves ssh to find itself; `home`, when given, is
// the HOME ssh finds "~" and the files of Include lines in.
QHash<QString, QString> sshReadsArguments(const QString& file, const QStringList& arguments,
                                          const QString& home = QString()) {
    QProcess ssh;
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        ssh.setProcessEnvironment(environment);
    }
    ssh.setProcessChannelMode(QProcess::MergedChannels);
    ssh.start(Tools::system().ssh, QStringList{"-G", "-F", file} + arguments);
    QHash<QString, QString> values;
    if (!ssh.waitForFinished(scaledWaitMs(10000)) || ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0)
        return values;
    for (const QString& line : QString::fromUtf8(ssh.readAll()).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && !values.contains(line.left(space))) values.insert(line.left(space), line.mid(space + 1));
    }
    return values;
}

// The interface in English for the scope, then the language before it.
struct InEnglish {
    AppLanguage before = LocalizationManager::shared().selectedLanguage();
    InEnglish() { LocalizationManager::shared().setLanguage(AppLanguage::English); }
    ~InEnglish() { LocalizationManager::shared().setLanguage(before); }
};

const QByteArray kJumpHosts =
    "Host bastion\n HostName 10.9.9.9\n User jump\n"
    "Host web prod-web\n HostName 10.0.0.5\n User deploy\n Port 2222\n"
    " IdentityFile ~/.ssh/web_key\n ProxyJump bastion\n ForwardAgent yes\n"
    "Host db\n HostName 10.0.0.6\n"
    "Match user audit\n User auditor\n"
    "Host audited\n HostName 10.0.0.8\n";

}  // namespace

// A server from an alias opens through it, whatever Include lines come first, with only what the
// user changed in the program on ssh's command line: ssh still brings the rest of its blocks (a jump
// host) and reaches the host, user and port the row shows. A server not from the file keeps its own
// values; the copied command is the one Connect runs, word for word.
TEST_F(SSHManagerTest, ConnectAndTheCopiedCommandGoThroughTheAliasWithTheUsersChangesOnTop) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QString home = QFileInfo(sshDir()).path();
    writeFile(sshDir() + "/config.d/extra", "Host extra\n HostName 10.0.0.9\n ProxyJump bastion\n");
    // The edited host name has a block of its own: Connect still goes where the row says.
    const QByteArray file =
        "Include ~/.ssh/config.d/*\n" + kJumpHosts + "Host 10.0.0.50\n HostName 10.0.0.60\nHost *\n Port 2200\n";
    writeFile(config(), file);
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(manager->configNotice(), std::nullopt);
    QHash<QString, SSHServer> byName;
    for (const SSHServer& s : manager->servers()) byName.insert(s.name, s);
    ASSERT_EQ(byName.keys().size(), 7) << QStringList(byName.keys()).join(' ').toStdString();
    const auto edited = [&](const QString& name, const std::function<void(SSHServer&)>& change) {
        SSHServer s = byName.value(name);
        s.id = QUuid::createUuid();
        manager->addServer(s);  // a copy of its own, edited in the program
        change(s);
        manager->updateServer(s);
        for (const SSHServer& stored : manager->servers())
            if (stored.id == s.id) return stored;
        ADD_FAILURE() << "not stored";
        return s;
    };
    const SSHServer own = server("own", "10.0.0.7", 22, "me");
    manager->addServer(own);
    const QString key = sshDir() + "/other_key";  // ssh passes over a key file given that is not there
    writeFile(key, "key");

    struct Case {
        const char* name;
        SSHServer server;
        QStringList arguments;
        const char* proxyJump;  // what ssh then uses
    };
    const Case cases[] = {
        {"web", byName.value("web"), {"--", "web"}, "bastion"},
        {"second alias of the block", byName.value("prod-web"), {"--", "prod-web"}, "bastion"},
        {"bastion, its port from Host *", byName.value("bastion"), {"--", "bastion"}, ""},
        {"a host of the included file", byName.value("extra"), {"--", "extra"}, "bastion"},
        {"a Match user block the file settles", byName.value("audited"), {"--", "audited"}, ""},
        {"its port changed",
         edited("web", [](SSHServer& s) { s.port = 2201; }),
         {"-p", "2201", "--", "web"},
         "bastion"},
        // The file's Match user block may meet a user changed on the command line: every value goes there.
        {"renamed, its user changed",
         edited("web",
                [](SSHServer& s) {
                    s.name = "Web front";
                    s.user = "admin";
                }),
         {"-p", "2222", "-l", "admin", "-i", "~/.ssh/web_key", "-o", "HostName=10.0.0.5", "--", "web"},
         "bastion"},
        {"its host and key changed",
         edited("prod-web",
                [&](SSHServer& s) {
                    s.host = "10.0.0.50";
                    s.identityFile = key;
                }),
         {"-p", "2222", "-l", "deploy", "-i", key, "-o", "HostName=10.0.0.50", "--", "prod-web"},
         "bastion"},
        {"not from the file, on port 22", own, {"-p", "22", "--", "me@10.0.0.7"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal.commands.clear();
        manager->launchTerminal(c.server);
        ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
        const QStringList arguments = terminal.commands[0].mid(1);
        EXPECT_EQ(arguments, c.arguments);
        std::optional<QString> copied;
        QObject context;
        manager->sshCommandFor(c.server, &context, [&](const QString& command, const std::optional<QString>& refusal) {
            if (!refusal) copied = command;
        });
        ASSERT_TRUE(waitUntil([&] { return copied.has_value(); }, kReadWaitMs));
        QStringList words{"ssh"};
        for (const QString& argument : arguments) words << shellWord(argument);
        EXPECT_EQ(*copied, words.join(' '));

        const QHash<QString, QString> ssh = sshReadsArguments(config(), arguments, home);
        EXPECT_EQ(ssh.value("hostname"), c.server.host);
        EXPECT_EQ(ssh.value("user"), c.server.user);
        EXPECT_EQ(ssh.value("port"), QString::number(c.server.port));
        EXPECT_EQ(ssh.value("proxyjump"), QString(c.proxyJump));
        if (!c.server.identityFile.isEmpty()) {
            const QString file = c.server.identityFile.mid(1);
            EXPECT_TRUE(ssh.value("identityfile").endsWith(file)) << ssh.value("identityfile").toStdString();
        }
    }

    // The user changes web's block: the user the file gave the server is no edit, so Connect leaves
    // it to the file and the row follows it; a server whose user the user set keeps it on top.
    writeFile(config(), QByteArray(file).replace("User deploy", "User admin"));
    terminal.commands.clear();
    manager->launchTerminal(byName.value("web"));
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
    EXPECT_EQ(terminal.commands[0].mid(1), QStringList({"--", "web"}));
    EXPECT_EQ(sshReadsArguments(config(), {"--", "web"}, home).value("user"), "admin");
    for (const SSHServer& s : manager->servers())
        if (s.id == byName.value("web").id) {
            EXPECT_EQ(s.user, "admin");
        }
    SSHServer pinned = byName.value("web");
    pinned.user = "deploy2";
    terminal.commands.clear();
    manager->launchTerminal(pinned);
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
    EXPECT_TRUE(terminal.commands[0].mid(1).contains("deploy2"));
}

// The first start and an import into an empty list store the same servers; a later import adds no
// second server for an alias the list holds, keeps the user's entry and names it on the page.
TEST_F(SSHManagerTest, ImportAndTheFirstStartStoreOneServerPerAliasAndNeverDoubleOne) {
    writeFile(config(), kJumpHosts);
    auto seeded = make();
    ASSERT_TRUE(waitUntil([&] { return !seeded->isImporting(); }, kReadWaitMs));
    const auto shown = [](const QList<SSHServer>& servers) {
        QStringList out;
        for (const SSHServer& s : servers)
            out << QStringList{s.name, s.host, s.user, QString::number(s.port)}.join(' ');
        return out;
    };
    const QStringList first = shown(seeded->servers());
    EXPECT_EQ(first.size(), 5);
    seeded->waitForSaves();
    seeded.reset();

    writeFile(storage(), "[]");
    auto manager = make();
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(shown(manager->servers()), first);

    InEnglish english;
    writeFile(config(), QByteArray(kJumpHosts).replace("User deploy\n Port 2222", "User admin\n Port 2200"));
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    // What the file gave and nobody edited follows it; none added, no entry of the user's differs.
    QStringList followed = first;
    followed[1] = "web 10.0.0.5 admin 2200";
    followed[2] = "prod-web 10.0.0.5 admin 2200";
    EXPECT_EQ(shown(manager->servers()), followed);
    EXPECT_EQ(manager->importNotice().value_or(QString()), "~/.ssh/config has no new hosts.");

    // An Include line and a Match block the reader leaves undecided hide no edited entry.
    for (SSHServer s : manager->servers()) {
        if (s.name != "db") continue;
        s.port = 2300;
        manager->updateServer(s);
    }
    writeFile(config(), "Include ~/.ssh/none*\n" + kJumpHosts + "Match exec true\n Port 2\n");
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_TRUE(manager->importNotice().value_or(QString()).contains("(db)"))
        << manager->importNotice().value_or(QString()).toStdString();
    EXPECT_TRUE(manager->configNotice().value_or(QString()).contains("db"));  // named as undecided too
}

// Hosts ssh cannot use are named on the page and not imported; the installed ssh agrees that each
// of them is no host it reaches with the values the file seems to give.
TEST_F(SSHManagerTest, HostsSshCannotUseAreNamedAndNotImported) {
    const QByteArray file = QByteArray(
                                "Host a$b a,b a;b a}b ok nb\xc2\xa0sp\n HostName 10.0.0.1\n"
                                "Host tokens\n HostName %p.example\n"
                                "Host cut\n HostName 10.0.0.2") +
                            QByteArray(1, '\0') + "9\n";
    writeFile(config(), file);
    InEnglish english;
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    QStringList names;
    for (const SSHServer& s : manager->servers()) names << s.name;
    EXPECT_EQ(names, QStringList({"ok", QString::fromUtf8("nb\xc2\xa0sp")}));  // a space beyond ASCII is ssh's letter
    const QString notice = manager->configNotice().value_or(QString());
    EXPECT_TRUE(
        notice.contains("Hosts ssh cannot use were not imported: tokens (HostName with a % token ssh does not "
                        "know there); a$b (a name with a character ssh refuses on its command line); a,b"))
        << notice.toStdString();
    if (Tools::system().ssh.isEmpty()) return;
    for (const char* alias : {"a$b", "a,b", "a;b", "a}b", "tokens"})
        EXPECT_TRUE(sshReadsArguments(config(), {"--", alias}).isEmpty()) << alias;
    EXPECT_EQ(sshReadsArguments(config(), {"--", "cut"}).value("hostname"), "10.0.0.2");  // cut at the NUL byte
    EXPECT_EQ(sshReadsArguments(config(), {"--", QString::fromUtf8("nb\xc2\xa0sp")}).value("hostname"), "10.0.0.1");
}

// ---- keys ----

TEST_F(SSHManagerTest, KeysAreListedSortedWithTheirTypesAndComments) {
    writeFile(sshDir() + "/zeta.pub", "ssh-ed25519 AAAAC3 someone@laptop\n");
    writeFile(sshDir() + "/alpha.pub", "  ssh-rsa AAAAB3 work  laptop github \n");
    writeFile(sshDir() + "/mid_GitHub.pub", "ecdsa-sha2-nistp256 AAAAE2\n");
    writeFile(sshDir() + "/one.pub", "onlyonefield");
    writeFile(sshDir() + "/sk.pub", "sk-ssh-ed25519@openssh.com AAAA c");
    writeFile(sshDir() + "/dsa.pub", "ssh-dss AAAA c");
    writeFile(sshDir() + "/UPPER.PUB", "ssh-ed25519 AAAA x");
    writeFile(sshDir() + "/latin1.pub", "ssh-rsa AAAA caf\xe9");
    QDir().mkpath(sshDir() + "/folder.pub");
    ASSERT_EQ(::mkfifo(QFile::encodeName(sshDir() + "/pipe.pub").constData(), 0600), 0);  // never opened
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->keys().isEmpty(); }));
    QStringList names, types, comments;
    for (const SSHKeyInfo& k : manager->keys()) {
        names << k.filename;
        types << k.keyType;
        comments << k.comment;
    }
    EXPECT_EQ(names, QStringList({"alpha", "dsa", "mid_GitHub", "one", "sk", "zeta"}));
    EXPECT_EQ(types, QStringList({"RSA", "ssh-dss", "ECDSA", "SSH", "ED25519", "ED25519"}));
    EXPECT_EQ(comments, QStringList({"work  laptop github", "c", "", "", "c", "someone@laptop"}));
    const SSHKeyInfo alpha = manager->keys()[0];
    EXPECT_EQ(alpha.publicKeyContent, "ssh-rsa AAAAB3 work  laptop github");
    EXPECT_EQ(alpha.privateKeyPath, sshDir() + "/alpha");
    EXPECT_EQ(alpha.publicKeyPath, sshDir() + "/alpha.pub");
    EXPECT_TRUE(alpha.isGitHubConfigured);           // by comment
    EXPECT_TRUE(manager->keys()[2].isGitHubConfigured);   // by name
    EXPECT_FALSE(manager->keys()[5].isGitHubConfigured);
}

TEST(SSHManagerRules, GitHubAnswersBecomeResultsWordedInEitherLanguage) {
    using Kind = GitHubKeyCheck::Kind;
    struct Case { QString output; GitHubKeyCheck result; QString polish, english; };
    const Case cases[] = {
        {"Hi octocat! You've successfully authenticated, but GitHub does not provide shell access.",
         {Kind::signedIn, "octocat"}, "Połączono jako @octocat", "Connected as @octocat"},
        {"You've successfully authenticated.", {Kind::accepted, {}}, "Połączono pomyślnie z GitHub", "Connected to GitHub"},
        {"Wow! Hi there successfully authenticated", {Kind::accepted, {}}, "Połączono pomyślnie z GitHub",
         "Connected to GitHub"},
        {"git@github.com: Permission denied (publickey).", {Kind::denied, {}}, "Brak uprawnień (Permission denied)",
         "Permission denied"},
        {"  \n", {Kind::other, ""}, "", ""},
        // ssh's own words are shown as they are, even ones that look like a success.
        {QString(200, 'x'), {Kind::other, QString(50, 'x')}, QString(50, 'x'), QString(50, 'x')},
        {"Połączono %1", {Kind::other, "Połączono %1"}, "Połączono %1", "Połączono %1"},
    };
    for (const Case& c : cases) {
        const GitHubKeyCheck result = GitHubKeyCheck::fromAnswer(c.output);
        EXPECT_EQ(result, c.result) << c.output.toStdString();
        EXPECT_EQ(result.text().pl, c.polish);
        EXPECT_EQ(result.text().en, c.english);
        EXPECT_EQ(result.succeeded(), c.result.kind == Kind::signedIn || c.result.kind == Kind::accepted);
    }
    EXPECT_EQ((GitHubKeyCheck{Kind::failedToStart, "No such file"}).text().en, "Error: No such file");
    EXPECT_EQ((GitHubKeyCheck{Kind::timedOut, {}}).text().pl, "Przekroczono limit czasu (timeout)");
    EXPECT_EQ((GitHubKeyCheck{Kind::checking, {}}).text(), (LocalizedText{"Weryfikacja...", "Checking..."}));
}

TEST_F(SSHManagerTest, GitHubTestOffersOnlyTheKeyUnderTest) {
    writeFile(sshDir() + "/work", "private");
    writeFile(sshDir() + "/work.pub", "ssh-ed25519 AAAA me");
    writeFile(sshDir() + "/gone.pub", "ssh-ed25519 AAAA me");
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return manager->keys().size() == 2; }));
    const QStringList expected{"/usr/bin/ssh", "-T", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=accept-new",
                               "-o", "IdentitiesOnly=yes", "-i", sshDir() + "/work", "git@github.com"};
    runner->can(expected.join(' '), FakeProcessRunner::exited(1, "Hi octo-cat! You've successfully authenticated"));
    const SSHKeyInfo gone = manager->keys()[0], work = manager->keys()[1];
    using Kind = GitHubKeyCheck::Kind;
    manager->testGitHubConnection(work);
    EXPECT_EQ(manager->gitHubAuthStatuses().value("work").kind, Kind::checking);
    ASSERT_TRUE(waitUntil([&] { return manager->gitHubAuthStatuses().value("work").kind != Kind::checking; }));
    EXPECT_EQ(manager->gitHubAuthStatuses().value("work"), (GitHubKeyCheck{Kind::signedIn, "octo-cat"}));
    EXPECT_EQ(runner->runs(), QList<QStringList>{expected});

    // Without its private key no other key may stand in for it.
    manager->testGitHubConnection(gone);
    ASSERT_TRUE(waitUntil([&] { return manager->gitHubAuthStatuses().value("gone").kind != Kind::checking; }));
    EXPECT_EQ(manager->gitHubAuthStatuses().value("gone"), (GitHubKeyCheck{Kind::noPrivateKey, sshDir() + "/gone"}));
    EXPECT_EQ(runner->runs().size(), 1);
    manager->scanSSHKeys();  // a rescan keeps the results
    EXPECT_EQ(manager->gitHubAuthStatuses().size(), 2);
}

TEST_F(SSHManagerTest, GeneratesAKeyWithSshKeygen) {
    if (Tools::system().sshKeygen.isEmpty()) GTEST_SKIP() << "ssh-keygen is not installed";
    auto manager = make(true);
    std::optional<SSHKeyGeneration> result;
    manager->generateNewEd25519Key("  work key  ", " me@example.com ", [&](SSHKeyGeneration r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    ASSERT_FALSE(result->error) << result->error->toStdString();
    EXPECT_EQ(result->keyPath, sshDir() + "/work_key");
    EXPECT_TRUE(QFileInfo(sshDir() + "/work_key").isFile());
    EXPECT_EQ(QFileInfo(sshDir()).permissions() & 0x0077, 0);
    ASSERT_TRUE(waitUntil([&] { return manager->keys().size() == 1; }));
    EXPECT_EQ(manager->keys()[0].filename, "work_key");
    EXPECT_EQ(manager->keys()[0].keyType, "ED25519");
    EXPECT_EQ(manager->keys()[0].comment, "me@example.com");
}

TEST_F(SSHManagerTest, KeyGenerationRefusesBadTakenAndSshsOwnNamesBeforeRunningAndReportsExitStatus) {
    writeFile(sshDir() + "/taken", "x");
    writeFile(sshDir() + "/halfpub.pub", "x");
    writeFile(sshDir() + "/known_hosts", "keep");
    const QString outside = m_dir.path() + "/outside.pub";
    ASSERT_TRUE(QFile::link(outside, sshDir() + "/ghost.pub"));  // dangling
    ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere", sshDir() + "/lost"));
    auto manager = make();
    const QString refused[] = {"taken", "halfpub", "../evil", "a/b", "..", "   ", "-t", "ghost", "lost",
                               "config", "known_hosts", "known_hosts.old", "known_hosts2", "known_hosts2.pub",
                               "authorized_keys", "authorized_keys2", "environment", "rc", "config.pub",
                               "authorized_keys.pub", "mykey.pub"};
    for (const QString& name : refused) {
        std::optional<SSHKeyGeneration> result;
        manager->generateNewEd25519Key(name, "", [&](SSHKeyGeneration r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << name.toStdString();
        EXPECT_TRUE(result->error) << name.toStdString();
    }
    EXPECT_TRUE(runner->runs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(sshDir() + "/config"));
    EXPECT_EQ(readFile(sshDir() + "/known_hosts"), "keep");

    runner->respond = [](const QStringList& run) -> std::optional<ProcessRun> {
        if (run.value(0).endsWith("ssh-keygen")) return FakeProcessRunner::exited(1, "Saving key failed");
        return std::nullopt;
    };
    std::optional<SSHKeyGeneration> result;
    manager->generateNewEd25519Key("new", "c", [&](SSHKeyGeneration r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error, QString("ssh-keygen zakończony błędem 1"));
    ASSERT_EQ(runner->runs().size(), 1);
    const QStringList run = runner->runs()[0];
    EXPECT_EQ(run.mid(0, 4), (QStringList{"/usr/bin/ssh-keygen", "-t", "ed25519", "-f"}));
    EXPECT_EQ(run.mid(5), (QStringList{"-N", "", "-C", "c"}));
    EXPECT_FALSE(QFileInfo::exists(sshDir() + "/new"));
}

// The key generator's failures are worded in the interface language, English here.
TEST_F(SSHManagerTest, KeyGenerationFailuresAreToldInEnglishInTheEnglishInterface) {
    ScopedLanguage english("en");
    LocalizationManager::shared();  // the language the worker threads word their texts in
    auto manager = make();
    struct Case { ProcessRun run; QString said; };
    ProcessRun timedOut, signalled, notStarted;
    timedOut.outcome = ProcessRun::Outcome::TimedOut;
    signalled.outcome = ProcessRun::Outcome::Signalled;
    notStarted.outcome = ProcessRun::Outcome::FailedToStart;
    notStarted.error = "No such file or directory";
    const Case cases[] = {
        {FakeProcessRunner::exited(1, "Saving key failed"), "ssh-keygen ended with error 1"},
        {timedOut, "ssh-keygen: timed out"},
        {signalled, "ssh-keygen was stopped before it finished"},
        {notStarted, "Could not start ssh-keygen: No such file or directory"},
    };
    for (const Case& c : cases) {
        runner->respond = [&](const QStringList&) -> std::optional<ProcessRun> { return c.run; };
        std::optional<SSHKeyGeneration> result;
        manager->generateNewEd25519Key("new", "c", [&](SSHKeyGeneration r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->error, c.said);
    }
}

TEST_F(SSHManagerTest, ALinkPutUnderTheKeysNameWhileItIsMadeIsNotWrittenThrough) {
    const QString outside = m_dir.path() + "/outside.pub";
    auto manager = make();
    bool planted = false;
    runner->respond = [&](const QStringList& run) -> std::optional<ProcessRun> {
        const QString made = run.value(run.indexOf("-f") + 1);
        writeFile(made, "PRIVATE");
        writeFile(made + ".pub", "ssh-ed25519 AAAA c");
        if (!std::exchange(planted, true))
            QFile::link(outside, sshDir() + "/race.pub");  // planted between the check and the write
        return FakeProcessRunner::exited(0, "");
    };
    std::optional<SSHKeyGeneration> result;
    manager->generateNewEd25519Key("race", "c", [&](SSHKeyGeneration r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->error);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(sshDir() + "/race"));  // no half pair left

    result.reset();
    manager->generateNewEd25519Key("fine", "c", [&](SSHKeyGeneration r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->error) << result->error->toStdString();
    EXPECT_EQ(readFile(sshDir() + "/fine"), "PRIVATE");
    EXPECT_EQ(QFileInfo(sshDir() + "/fine").permissions() & 0x0077, 0);
    EXPECT_EQ(readFile(sshDir() + "/fine.pub"), "ssh-ed25519 AAAA c");
    QStringList left = QDir(sshDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{"fine", "fine.pub", "race.pub"}));  // no working folder left
}

// ---- ~/.ssh/config ----

TEST_F(SSHManagerTest, AppendCreatesAPrivateConfigThatSshAccepts) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    auto manager = make(true);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "203.0.113.7", 2222, "deploy"),
                                   [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_FALSE(*outcome) << (*outcome)->toStdString();
    EXPECT_TRUE(readFile(config()).startsWith("\n# Dodane przez Tolvane\nHost vps\n"));
    EXPECT_EQ(QFileInfo(config()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(sshDir()).permissions() & 0x0077, 0);
    EXPECT_TRUE(manager->servers().isEmpty());  // the list is not the append's business

    outcome.reset();
    manager->appendToSSHConfigFile(server("vps2", "h2", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    EXPECT_TRUE(readFile(config()).contains("IdentitiesOnly yes\n\n# Dodane przez Tolvane\nHost vps2"));
    EXPECT_TRUE(readFile(config()).endsWith("IdentitiesOnly yes\n"));
    EXPECT_EQ(manager->parseSSHConfig().size(), 2);
    EXPECT_EQ(QDir(sshDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"config"});  // no temporary left
}

TEST_F(SSHManagerTest, AppendKeepsEveryByteOfTheUsersConfigAroundTheNewBlock) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    // Comments, blank lines, tabs and odd spacing, "=" forms, a Match block, and no final newline.
    const QByteArray original = "# my servers\n"
                                "\n"
                                "Host\twork   # inline note\n"
                                "    HostName=work.example.com\n"
                                "\tUser  alice\n"
                                "  # indented comment\n"
                                "Host *.internal\n"
                                "  ProxyJump work\n"
                                "\n"
                                "Match host legacy exec \"test -f /etc/hostname\"\n"
                                "  KexAlgorithms +diffie-hellman-group14-sha1\n"
                                "Host last\n"
                                "  HostName last.example.com   ";
    writeFile(config(), original);
    auto manager = make(true);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "203.0.113.7", 2222, "deploy"),
                                   [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_FALSE(*outcome) << (*outcome)->toStdString();
    // Before the Match block, which would otherwise give the new host its values; the file ends
    // with a line feed.
    const qsizetype match = original.indexOf("Match ");
    EXPECT_EQ(readFile(config()), original.left(match) +
                                      "# Dodane przez Tolvane\nHost vps\n    HostName 203.0.113.7\n    User deploy\n"
                                      "    Port 2222\n    IdentitiesOnly yes\n\n" +
                                      original.mid(match) + "\n");
}

TEST_F(SSHManagerTest, AnAddedServerKeepsItsOwnValuesInAConfigThatEndsWithDefaults) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QByteArray original = "Host old\n  HostName old.example\n\nHost *\n  User shared\n  Port 2200\n";
    writeFile(config(), original);
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0644), 0);
    auto manager = make(true);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "Web.Example.COM", 2222, "deploy"),
                                   [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_FALSE(*outcome) << (*outcome)->toStdString();
    const ProcessRun read = ProcessRunner::system()->run(Tools::system().ssh, {"-G", "-F", config(), "vps"}, 10000);
    EXPECT_TRUE(read.output.contains("\nuser deploy\n")) << read.output.toStdString();
    EXPECT_TRUE(read.output.contains("\nport 2222\n"));
    EXPECT_TRUE(readFile(config()).endsWith("Port 2200\n"));
    // Connect gives ssh the server's own port, which the defaults cannot change.
    const SSHServer onDefaultPort = server("other", "h.example", 22, "deploy");
    const ProcessRun connect = ProcessRunner::system()->run(
        Tools::system().ssh, QStringList{"-G", "-F", config()} + onDefaultPort.sshArguments(), 10000);
    EXPECT_TRUE(connect.output.contains("\nport 22\n")) << connect.output.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(config()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // the user's mode stays

    // An earlier pattern that gives the alias another user: refused, the file left as it was.
    const QByteArray patterned = "Host web*\n  User other\n";
    writeFile(config(), patterned);
    outcome.reset();
    manager->appendToSSHConfigFile(server("web1", "h", 22, "deploy"), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_TRUE(*outcome);
    EXPECT_TRUE((*outcome)->contains("other")) << (*outcome)->toStdString();
    EXPECT_EQ(readFile(config()), patterned);
}


TEST_F(SSHManagerTest, WhatTheUserSavesDuringTheCheckIsKept) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    writeFile(config(), "Host old\n  HostName old.example\n");
    auto editing = std::make_shared<CheckHookRunner>();
    LiveSSHManager::Services s = services(true);
    s.runner = editing;
    LiveSSHManager manager(s);
    int checks = 0;
    editing->beforeCheck = [&] {
        if (++checks == 1) writeFile(config(), "Host old\n  HostName old.example\nHost mine\n  HostName mine.example\n");
    };
    const auto append = [&](const SSHServer& added) {
        std::optional<std::optional<QString>> outcome;
        manager.appendToSSHConfigFile(added, [&](std::optional<QString> e) { outcome = e; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(std::optional<QString>(QString("no answer")));
    };
    const std::optional<QString> first = append(server("vps", "h", 22));
    ASSERT_FALSE(first) << first->toStdString();
    EXPECT_EQ(checks, 2);  // checked again over the new bytes
    EXPECT_TRUE(readFile(config()).startsWith("Host old\n  HostName old.example\nHost mine\n  HostName mine.example\n\n"
                                              "# Dodane przez Tolvane\nHost vps\n"));

    // A file that keeps changing is left to the user, with a message.
    QByteArray last;
    editing->beforeCheck = [&] {
        last = "Host edit" + QByteArray::number(++checks) + "\n";
        writeFile(config(), last);
    };
    const std::optional<QString> second = append(server("vps2", "h", 22));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains("~/.ssh/config"));
    EXPECT_EQ(readFile(config()), last);
}

TEST_F(SSHManagerTest, AnAppendCancelledWhileSshChecksItWritesNothing) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QByteArray original = "Host old\n  HostName old.example\n";
    writeFile(config(), original);
    auto editing = std::make_shared<CheckHookRunner>();
    QSemaphore checking, released;
    editing->beforeCheck = [&] {
        checking.release();
        released.acquire();  // as a Match exec line that takes its time
    };
    LiveSSHManager::Services s = services(true);
    s.runner = editing;
    LiveSSHManager manager(s);
    std::optional<std::optional<QString>> outcome;
    const std::shared_ptr<SSHConfigAppend> append =
        manager.appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(checking.tryAcquire(1, 15000));
    EXPECT_TRUE(append->cancel());
    released.release();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    EXPECT_TRUE(*outcome);  // not reported as written
    EXPECT_EQ(readFile(config()), original);
    EXPECT_EQ(QDir(sshDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"config"});

    // Once its write has begun, a cancel comes too late and says so.
    editing->beforeCheck = nullptr;
    outcome.reset();
    const std::shared_ptr<SSHConfigAppend> written =
        manager.appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_FALSE(*outcome) << (*outcome)->toStdString();
    EXPECT_FALSE(written->cancel());
    EXPECT_TRUE(readFile(config()).contains("Host vps\n"));
}

TEST_F(SSHManagerTest, ASymlinkedConfigStaysALink) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QString real = m_dir.path() + "/dotfiles/ssh_config";
    writeFile(real, "Host old\n");
    QDir().mkpath(sshDir());
    ASSERT_TRUE(QFile::link(real, config()));
    auto manager = make(true);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_FALSE(*outcome) << (*outcome)->toStdString();
    EXPECT_TRUE(QFileInfo(config()).isSymLink());
    EXPECT_TRUE(readFile(real).contains("Host vps\n"));
}

TEST_F(SSHManagerTest, OnlyWhatAKilledAppendOrKeyGenerationLeftIsRemovedAtStart) {
    // The config is a link into the user's dotfiles, where an append's save makes its temporary.
    const QString dotfiles = m_dir.path() + "/home/dotfiles";
    const auto put = [&](const QString& path, int ageSeconds) {
        writeFile(path, "Host copy\n");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    put(dotfiles + "/ssh_config", 3600);
    QDir().mkpath(sshDir());
    ASSERT_TRUE(QFile::link(dotfiles + "/ssh_config", config()));
    struct Case {
        QString path;
        int age;
        bool removed;
    };
    const Case cases[] = {
        {sshDir() + "/.config.tolvane-tmp-AbC1eF", 3600, true},   // a candidate of a killed append
        {sshDir() + "/.config.tolvane-tmp-GhIjKl", 600, true},
        {sshDir() + "/.config.tolvane-tmp-MnOpQr", 5, false},     // an append of another copy, still checking
        {dotfiles + "/.ssh_config.tolvane-tmp-St2vWx", 3600, true},  // a save killed beside the link's target
        {dotfiles + "/.ssh_config.tolvane-tmp-Yz3aBc", 5, false},
        // What a person names a copy, and what earlier versions named their candidates.
        {sshDir() + "/.config.tolvane-backup", 3600, false},
        {sshDir() + "/.config.tolvane-AbCdEf", 3600, false},
        {sshDir() + "/.config.tolvane-notes.txt", 3600, false},
        {sshDir() + "/config.backup", 3600, false},
        {dotfiles + "/ssh_config.backup", 3600, false},
        {dotfiles + "/.ssh_config.swp", 3600, false},
    };
    for (const Case& c : cases) put(c.path, c.age);
    // A key generation killed while ssh-keygen wrote into its private folder; an old-style one stays.
    const QString keyWork = sshDir() + "/.keygen.tolvane-tmp-Kq4wEr";
    put(keyWork + "/key", 3600);
    put(keyWork + "/key.pub", 3600);
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(keyWork).constData(), hourAgo, 0), 0);
    put(sshDir() + "/.tolvane-key-AbCdEf/key", 3600);
    // One holding what ssh-keygen never writes there is not the program's to empty.
    const QString keptWork = sshDir() + "/.keygen.tolvane-tmp-Nt5yUi";
    put(keptWork + "/key", 3600);
    put(keptWork + "/id_rsa", 3600);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(keptWork).constData(), hourAgo, 0), 0);

    auto manager = make();
    QThreadPool::globalInstance()->waitForDone();
    for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(keyWork));
    EXPECT_TRUE(QFileInfo::exists(sshDir() + "/.tolvane-key-AbCdEf/key"));
    EXPECT_TRUE(QFileInfo::exists(keptWork + "/id_rsa"));
    EXPECT_TRUE(QFileInfo::exists(keptWork + "/key"));
    EXPECT_EQ(readFile(config()), "Host copy\n");
    EXPECT_TRUE(QFileInfo(config()).isSymLink());
}

TEST_F(SSHManagerTest, AReadOnlyConfigGetsNoBlockAndTheSheetSaysWhy) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    ScopedLanguage english("en");
    LocalizationManager::shared();  // the language the worker threads word their texts in
    const QByteArray original = "Host managed\n  HostName managed.example\n";
    writeFile(config(), original);
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0444), 0);
    auto manager = make(true);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_TRUE(*outcome);
    EXPECT_TRUE((*outcome)->startsWith("Could not write ~/.ssh/config")) << (*outcome)->toStdString();
    EXPECT_TRUE((*outcome)->contains("read-only")) << (*outcome)->toStdString();
    EXPECT_EQ(readFile(config()), original);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(config()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(QDir(sshDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"config"});
}

// A dotfiles tool's second name of ~/.ssh/config would keep the old text after a rename: the two
// names stay one file and the sheet says why nothing was written.
TEST_F(SSHManagerTest, AHardLinkedConfigIsNotSplitFromItsOtherName) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    ScopedLanguage english("en");
    LocalizationManager::shared();
    const QByteArray original = "Host kept\n  HostName kept.example\n";
    const QString other = m_dir.path() + "/dotfiles/ssh_config";
    writeFile(other, original);
    QDir().mkpath(sshDir());
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(config()).constData()), 0);
    // Through a symbolic link to the hard-linked file too.
    const QString viaLink = m_dir.path() + "/linked";
    for (const bool symlinked : {false, true}) {
        SCOPED_TRACE(symlinked);
        if (symlinked) {
            QFile::remove(config());
            ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(viaLink).constData()), 0);
            ASSERT_TRUE(QFile::link(viaLink, config()));
        }
        auto manager = make(true);
        std::optional<std::optional<QString>> outcome;
        manager->appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
        ASSERT_TRUE(*outcome);
        EXPECT_TRUE((*outcome)->contains("hard link")) << (*outcome)->toStdString();
        struct stat a {}, b {};
        ASSERT_EQ(::stat(QFile::encodeName(config()).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(readFile(other), original);
    }
    {
        ScopedLanguage polish("pl");
        LocalizationManager::shared();
        EXPECT_TRUE(saveFailureText(SafeFile::Failure::Refusal::hardLinked, {}).contains("dowiązanie twarde"));
    }
}

TEST_F(SSHManagerTest, ACandidateThatCannotBeWrittenIsToldWithTheSystemsReason) {
    writeFile(config(), "Host old\n");
    auto manager = make();
    for (const char* language : {"pl", "en"}) {
        ScopedLanguage chosen(language);
        LocalizationManager::shared();
        std::optional<std::optional<QString>> outcome;
        {
            SafeFile::InjectedFailure full(SafeFile::Stage::write, ENOSPC);
            manager->appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
            ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
        }
        ASSERT_TRUE(*outcome);
        EXPECT_TRUE((*outcome)->endsWith(": " + QString::fromLocal8Bit(std::strerror(ENOSPC)))) << (*outcome)->toStdString();
        EXPECT_TRUE((*outcome)->contains("~/.ssh")) << (*outcome)->toStdString();
    }
    EXPECT_TRUE(runner->runs().isEmpty());  // ssh never saw a candidate
    EXPECT_EQ(readFile(config()), "Host old\n");
    EXPECT_EQ(QDir(sshDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"config"});
}

TEST_F(SSHManagerTest, AReadOnlyOrLinkedServerListStaysAsItIsAndThePageSaysWhy) {
    enum class Kind { readOnly, symbolicLink, hardLink };
    struct Case {
        const char* name;
        Kind kind;
        const char* said;
        const char* saidInPolish;
    };
    const Case cases[] = {
        {"read-only", Kind::readOnly, "read-only", "tylko do odczytu"},
        // A link is written through only to a regular file of the user's.
        {"link to another user's file", Kind::symbolicLink, "symbolic link", "dowiązanie symboliczne"},
        // A save would split it from its other name, which would keep the old list.
        {"hard link", Kind::hardLink, "hard link", "dowiązanie twarde"},
    };
    SkippedCases skipped;
    for (const Case& c : cases) {
        if (c.kind == Kind::symbolicLink && ::geteuid() != 0) {
            skipped.add(c.name, "needs root to give the list to another user");
            continue;
        }
        for (const char* language : {"en", "pl"}) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            ScopedLanguage scoped(language);
            LocalizationManager::shared();  // the language the worker threads word their texts in
            const QString real = m_dir.path() + "/dotfiles/servers.json";
            QFile::remove(storage());
            QFile::remove(real);
            QDir().mkpath(QFileInfo(storage()).absolutePath());
            if (c.kind == Kind::symbolicLink) {
                writeFile(real, "[]");
                ASSERT_EQ(::chown(QFile::encodeName(real).constData(), 65534, 65534), 0);
                ASSERT_TRUE(QFile::link(real, storage()));
            } else if (c.kind == Kind::hardLink) {
                writeFile(real, "[]");
                ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(storage()).constData()), 0);
            } else {
                writeFile(storage(), "[]");
                ASSERT_EQ(::chmod(QFile::encodeName(storage()).constData(), 0444), 0);
            }
            auto manager = make();
            if (c.kind == Kind::symbolicLink) {
                // Read, and said at start, before a save fails.
                ASSERT_TRUE(manager->storeNotice());
                EXPECT_TRUE(manager->storeNotice()->contains(
                    language == std::string("en") ? "a file of another user" : "pliku innego użytkownika"))
                    << manager->storeNotice()->toStdString();
            }
            manager->addServer(server("web", "10.0.0.1", 22));
            manager->waitForSaves();
            ASSERT_TRUE(manager->storeNotice());
            EXPECT_TRUE(manager->storeNotice()->contains(QString::fromUtf8(language == std::string("en") ? c.said
                                                                                                       : c.saidInPolish)))
                << manager->storeNotice()->toStdString();
            EXPECT_EQ(readFile(c.kind == Kind::readOnly ? storage() : real), "[]");
            EXPECT_EQ(readFile(storage()), "[]");
            EXPECT_EQ(QFileInfo(storage()).isSymLink(), c.kind == Kind::symbolicLink);
            struct stat st {}, other {};
            ASSERT_EQ(::stat(QFile::encodeName(storage()).constData(), &st), 0);
            if (c.kind == Kind::hardLink) {
                ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &other), 0);
                EXPECT_EQ(st.st_ino, other.st_ino);  // still one file under both names
            }
            if (c.kind == Kind::readOnly) {
                EXPECT_EQ(st.st_mode & 07777, 0444u);  // not made private by a save either
                ASSERT_EQ(::chmod(QFile::encodeName(storage()).constData(), 0600), 0);
            }
        }
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// servers.json kept in a dotfiles folder and linked into place: a server added is written to the
// file the link names, the link stays, and the next start has it.
TEST_F(SSHManagerTest, AServerListLinkedToTheUsersOwnFileIsWrittenThrough) {
    const QString real = m_dir.path() + "/dotfiles/servers.json";
    writeFile(real, "[]");
    QDir().mkpath(QFileInfo(storage()).absolutePath());
    ASSERT_TRUE(QFile::link(real, storage()));
    {
        auto manager = make();
        manager->addServer(server("web", "10.0.0.1", 22));
        manager->waitForSaves();
        EXPECT_FALSE(manager->storeNotice()) << manager->storeNotice().value_or(QString()).toStdString();
    }
    EXPECT_TRUE(QFileInfo(storage()).isSymLink());
    EXPECT_TRUE(readFile(real).contains("\"web\""));
    EXPECT_EQ(QDir(QFileInfo(real).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"servers.json"});
    auto restarted = make();
    ASSERT_EQ(restarted->servers().size(), 1);
    EXPECT_EQ(restarted->servers()[0].name, "web");
}

// What the user put under the list's name (a link to nothing, to a folder or a fifo, a fifo) stays
// as it is: the page says what is wrong and that the list is not saved, nothing is seeded or
// saved over it, and nothing is moved aside.
TEST_F(SSHManagerTest, WhatTheUserPutUnderTheListsNameStaysAndThePageSaysWhy) {
    writeFile(config(), kThreeHosts.toUtf8());
    const QString elsewhere = m_dir.path() + "/dotfiles/servers.json";
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const struct {
        const char* name;
        std::function<bool()> make;
        QString said;
    } cases[] = {
        {"a dangling link", [&] { return QFile::link(elsewhere, storage()); },
         storage() + " is a symbolic link to " + elsewhere + ", which is not there"},
        {"a link to a folder", [&] { return QDir().mkpath(elsewhere) && QFile::link(elsewhere, storage()); },
         storage() + " is a symbolic link to " + elsewhere + ", which is not a regular file"},
        {"a link to a fifo", [&] { return fifo(elsewhere) && QFile::link(elsewhere, storage()); },
         storage() + " is a symbolic link to " + elsewhere + ", which is not a regular file"},
        {"a fifo", [&] { return fifo(storage()); }, storage() + " is not a regular file"},
    };
    ScopedLanguage english("en");
    LocalizationManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QFileInfo(storage()).absolutePath();
        QDir(folder).removeRecursively();
        QDir(QFileInfo(elsewhere).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        ASSERT_TRUE(c.make());
        const QFileInfo was(storage());
        auto manager = make();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        EXPECT_TRUE(manager->servers().isEmpty());  // not seeded as if no list were there
        ASSERT_TRUE(manager->storeNotice());
        EXPECT_TRUE(manager->storeNotice()->contains(c.said)) << manager->storeNotice()->toStdString();
        EXPECT_TRUE(manager->storeNotice()->contains("not read or saved")) << manager->storeNotice()->toStdString();
        manager->addServer(server("web", "10.0.0.1", 22));
        manager->waitForSaves();
        EXPECT_TRUE(manager->storeNotice()->contains("were not saved")) << manager->storeNotice()->toStdString();
        const QFileInfo now(storage());
        EXPECT_EQ(now.isSymLink(), was.isSymLink());
        EXPECT_EQ(now.isFile(), false);
        EXPECT_FALSE(QFileInfo(elsewhere).isFile());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"servers.json"});
    }
}

// An empty list file holds nothing to lose: seeded from the config as when none is stored, and
// written in place, through the user's link, which keeps its file's mode.
TEST_F(SSHManagerTest, AnEmptyListFileIsSeededInPlaceThroughTheUsersLink) {
    writeFile(config(), kThreeHosts.toUtf8());
    const QString real = m_dir.path() + "/dotfiles/servers.json";
    writeFile(real, "");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0644), 0);
    QDir().mkpath(QFileInfo(storage()).absolutePath());
    ASSERT_TRUE(QFile::link(real, storage()));
    auto manager = make();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_EQ(manager->servers().size(), 3);
    manager->waitForSaves();
    EXPECT_FALSE(manager->storeNotice()) << manager->storeNotice().value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo(storage()).isSymLink());
    EXPECT_EQ(stored(), manager->servers());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(
        QDir(QFileInfo(storage()).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"servers.json"});
}

TEST_F(SSHManagerTest, AppendLeavesTheConfigByteForByteWhenRefused) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QByteArray original = "Host old\n  HostName old.example\n";
    writeFile(config(), original);
    auto manager = make(true);
    const SSHServer bad[] = {server("vps", "h", 70000), server("vps", "h", 22, "john\n-doe"), server("*", "h", 22),
                             server("vps", "h\n  ProxyCommand touch /tmp/owned", 22)};
    for (const SSHServer& s : bad) {
        std::optional<std::optional<QString>> outcome;
        manager->appendToSSHConfigFile(s, [&](std::optional<QString> e) { outcome = e; });
        ASSERT_TRUE(outcome.has_value());  // refused before any work
        EXPECT_TRUE(*outcome);
    }
    // ssh itself refuses the file (a bad line the user already had): reported, nothing written.
    const QByteArray broken = original + "Host x\n  Port notanumber\n";
    writeFile(config(), broken);
    std::optional<std::optional<QString>> outcome;
    manager->appendToSSHConfigFile(server("vps", "h", 22), [&](std::optional<QString> e) { outcome = e; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
    ASSERT_TRUE(*outcome);
    EXPECT_TRUE((*outcome)->contains("~/.ssh/config"));
    EXPECT_EQ(readFile(config()), broken);
}

// ssh read a private copy with the new block in it: its refusal names the user's file and line,
// with the bytes ssh escaped shown as what they are.
TEST_F(SSHManagerTest, AnAppendsRefusalNamesTheUsersFileAndLine) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const struct {
        const char* name;
        QByteArray config;
        QString said;
    } cases[] = {
        {"a Latin-1 byte after the new block", "Host *\n User u\nHost x\n Port 22\xe9\n",
         "Line 4 of ~/.ssh/config: Bad port '22\\xE9'"},
        {"a UTF-8 letter before it", "Host x\n Port 22\xc3\xa9\nHost *\n User u\n",
         QString::fromUtf8("Line 2 of ~/.ssh/config: Bad port '22\xc3\xa9'")},
        {"UTF-16", QByteArray("\xff\xfeH\0o\0s\0t\0 \0x\0\n\0", 16), "~/.ssh/config is saved as UTF-16"},
    };
    InEnglish english;
    auto manager = make(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(config(), c.config);
        std::optional<std::optional<QString>> outcome;
        manager->appendToSSHConfigFile(server("vps", "10.0.0.1", 22), [&](std::optional<QString> e) { outcome = e; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
        ASSERT_TRUE(*outcome);
        EXPECT_TRUE((*outcome)->contains(c.said)) << (*outcome)->toStdString();
        EXPECT_FALSE((*outcome)->contains("tolvane-tmp")) << (*outcome)->toStdString();
        EXPECT_EQ(readFile(config()), c.config);
    }
    // Read for an import, a UTF-16 file is told as such.
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    EXPECT_TRUE(manager->configNotice().value_or(QString()).contains("saved as UTF-16"));
}

namespace {

// ssh as it runs for a user whose home in the password database is `home`: a private mount
// namespace lays a password file naming it over /etc/passwd, so a plain `ssh -G` reads
// home/.ssh/config as the user's own file, with its own check of who may write it. Empty where the
// machine does not allow it (not root, no unshare).
QString sshAtHome(const QString& folder, const QString& home) {
    const QString ssh = Tools::system().ssh;
    if (ssh.isEmpty() || ::getuid() != 0) return {};
    QByteArray passwd;
    for (const QByteArray& line : readFile("/etc/passwd").split('\n')) {
        QList<QByteArray> fields = line.split(':');
        if (fields.size() != 7) continue;
        if (fields[2].toUInt() == ::getuid()) fields[5] = QFile::encodeName(home);
        passwd += fields.join(':') + '\n';
    }
    writeFile(folder + "/passwd", passwd);
    const QString script = folder + "/ssh-at-home";
    writeFile(script, ("#!/bin/sh\nHOME='" + home + "' exec unshare -m --propagation private /bin/sh -c 'mount --bind "
                       "\"$0\" /etc/passwd && exec " + ssh + " \"$@\"' '" + folder + "/passwd' \"$@\"\n")
                          .toUtf8());
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const ProcessRun run = ProcessRunner::system()->run(script, {"-G", "--", "probe"}, scaledWaitMs(10000));
    return run.exited() && run.exitStatus == 0 && run.output.contains("hostname probe") ? script : QString();
}

// What a plain `ssh -G` (the user's file found by ssh itself) makes of the arguments; none when it
// refuses.
std::optional<QHash<QString, QString>> sshGives(const QString& ssh, const QStringList& arguments) {
    const ProcessRun run = ProcessRunner::system()->run(ssh, QStringList{"-G"} + arguments, scaledWaitMs(10000));
    if (!run.exited() || run.exitStatus != 0) return std::nullopt;
    QHash<QString, QString> values;
    for (const QString& line : run.output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0 && !values.contains(line.left(space))) values.insert(line.left(space), line.mid(space + 1));
    }
    return values;
}

}  // namespace

// Each form of ~/.ssh/config against the real ssh reading it as the user's own: a file ssh gives up
// on lists no server and is said in ssh's words; a file ssh refuses at a line says that line; every
// server's Connect reaches what its row shows wherever ssh reads the file, and once a refused file
// is mended, what nobody edited follows it while the user's edits stay.
TEST_F(SSHManagerTest, EachFormOfTheFileIsShownAsSshReadsItForEveryKindOfServer) {
    const QString home = QFileInfo(sshDir()).path();
    ASSERT_TRUE(QDir().mkpath(sshDir()));
    const QString ssh = sshAtHome(m_dir.path(), home);
    if (ssh.isEmpty()) GTEST_SKIP() << "ssh cannot be run with this test's home as the user's own";
    const QByteArray hosts = "Host web\n HostName 10.0.0.5\n User deploy\n Port 2222\n";
    const QByteArray typoBlock = "Hots inc\n HostName 10.0.0.8\n User incuser\n Port 2208\n";
    QList<QPair<QString, QByteArray>> chain;
    for (int level = 1; level <= 17; ++level)
        chain << qMakePair("d" + QString::number(level), "Include d" + QByteArray::number(level + 1) + "\n");
    const QString refuses = "ssh refuses ~/.ssh/config: ";
    struct Case {
        const char* name;
        QByteArray config;
        QList<QPair<QString, QByteArray>> files;  // under ~/.ssh
        QString notice;     // what the notice holds; empty: no notice
        QString webHost;    // web's host as first listed; empty: nothing of the file is listed
        QList<QPair<QString, QByteArray>> mended;  // the files as the user corrects them
        bool fifo = false;        // ~/.ssh/pipe is a fifo, which ssh waits on for ever
        bool othersWrite = false;  // the file's group has other members and may write it
        bool linkLoop = false;     // ~/.ssh/la and lb are links to each other
    };
    const Case cases[] = {
        {"plain", hosts, {}, {}, "10.0.0.5", {}},
        {"Include cycle", "Include config\n" + hosts, {}, refuses + "Too many recursive configuration includes", {}, {}},
        {"fan-out", "Include config config config\n" + hosts, {}, refuses + "Too many recursive configuration includes",
         {}, {}},
        {"17 levels deep", "Include d1\n" + hosts, chain, refuses + "Too many recursive configuration includes", {}, {}},
        {"a device", "Include /dev/null\n" + hosts, {}, refuses + "Bad owner or permissions on /dev/null", {}, {}},
        {"a fifo", "Include pipe\n" + hosts, {},
         sshDir() + "/pipe, which ~/.ssh/config includes, is not a regular file or cannot be opened; ssh then reaches "
                    "no host of ~/.ssh/config, so none was added.",
         {}, {}, true},
        {"a link loop", "Include la\n" + hosts, {},
         refuses + "Can't open user config file " + sshDir() + "/la: Too many levels of symbolic links", {}, {}, false,
         false, true},
        {"permissions 664", hosts, {}, refuses + "Bad owner or permissions on " + config(), {}, {}, false, true},
        {"a typo'd block start", typoBlock + hosts, {}, "line 1: Bad configuration option: hots", "10.0.0.8",
         {{"config", hosts}}},
        {"a byte-order mark in an included file", "Include inc.conf\n" + hosts,
         {{"inc.conf", "\xEF\xBB\xBFHost inc\n HostName 10.0.0.8\n User incuser\n Port 2208\n"}},
         "the line starts with invisible bytes", "10.0.0.8",
         {{"inc.conf", "Host inc\n HostName 10.0.0.8\n User incuser\n Port 2208\n"}}},
    };
    const ScopedLanguage english("en");
    LocalizationManager::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(sshDir()).removeRecursively();
        QFile::remove(storage());
        writeFile(config(), c.config);
        for (const auto& [name, bytes] : c.files) writeFile(sshDir() + "/" + name, bytes);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(sshDir() + "/pipe").constData(), 0600), 0);
        }
        if (c.linkLoop) {
            ASSERT_TRUE(QFile::link("lb", sshDir() + "/la"));
            ASSERT_TRUE(QFile::link("la", sshDir() + "/lb"));
        }
        if (c.othersWrite) {
            // The daemon group's member is another user: ssh (Debian's) refuses a file its group may write then.
            ASSERT_EQ(::chown(QFile::encodeName(config()).constData(), ::getuid(), 1), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0664), 0);
        }
        LiveSSHManager::Services s = services();
        s.configCheck = SSHConfigCheck::system(ProcessRunner::system(), ssh, config());
        auto manager = std::make_unique<LiveSSHManager>(s);
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        const QString notice = manager->configNotice().value_or(QString());
        if (c.notice.isEmpty()) EXPECT_EQ(notice, QString());
        else EXPECT_TRUE(notice.contains(c.notice)) << notice.toStdString();

        QList<SSHServer> servers;
        if (c.webHost.isEmpty()) {
            EXPECT_EQ(manager->servers(), QList<SSHServer>());
        } else {
            ASSERT_EQ(manager->servers().size(), 1);
            const SSHServer web = manager->servers()[0];
            EXPECT_EQ(web.name, "web");
            EXPECT_EQ(web.host, c.webHost);
            SSHServer edited = web, renamed = web;
            edited.id = QUuid::createUuid();
            renamed.id = QUuid::createUuid();
            manager->addServer(edited);
            manager->addServer(renamed);
            edited.port = 2201;
            renamed.name = "Web front";
            manager->updateServer(edited);
            manager->updateServer(renamed);
            servers = manager->servers();
        }
        manager->addServer(server("own", "10.0.0.7", 22, "me"));
        if (servers.isEmpty()) servers = manager->servers();
        else servers << manager->servers().back();
        const auto connect = [&](const SSHServer& server) {
            terminal.commands.clear();
            manager->launchTerminal(server);
            EXPECT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, kReadWaitMs));
            return terminal.commands.value(0).mid(1);
        };
        // ssh reads the file for every server: where it refuses it, it goes nowhere, as the notice says.
        for (const SSHServer& server : servers) {
            SCOPED_TRACE(server.name.toStdString());
            const QStringList arguments = connect(server);
            if (c.fifo) continue;  // ssh would wait on the fifo
            const std::optional<QHash<QString, QString>> gives = sshGives(ssh, arguments);
            EXPECT_EQ(gives.has_value(), c.notice.isEmpty());
            if (!gives) continue;
            EXPECT_EQ(gives->value("hostname"), server.host);
            EXPECT_EQ(gives->value("user"), server.user);
            EXPECT_EQ(gives->value("port"), QString::number(server.port));
        }
        if (c.mended.isEmpty()) continue;
        // Mended: ssh reads the file; the values it gave and nobody edited are no edits, and
        // follow it from the next start on, before any Connect.
        for (const auto& [name, bytes] : c.mended) writeFile(sshDir() + "/" + name, bytes);
        manager->waitForSaves();
        manager.reset();
        manager = std::make_unique<LiveSSHManager>(s);
        const auto rowsFollow = [&] {
            const QList<SSHServer> rows = manager->servers();
            return std::all_of(servers.cbegin(), servers.cend(), [&](const SSHServer& before) {
                const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                              [&](const SSHServer& now) { return now.id == before.id; });
                return row != rows.cend() && (before.name == "own" || (row->host == "10.0.0.5" && row->user == "deploy"));
            });
        };
        EXPECT_TRUE(waitUntil(rowsFollow, kReadWaitMs));
        for (const SSHServer& server : servers) {
            SCOPED_TRACE(server.name.toStdString());
            const std::optional<QHash<QString, QString>> gives = sshGives(ssh, connect(server));
            ASSERT_TRUE(gives);
            const bool fromFile = server.name != "own";
            EXPECT_EQ(gives->value("hostname"), fromFile ? "10.0.0.5" : server.host);
            EXPECT_EQ(gives->value("user"), fromFile ? "deploy" : server.user);
            EXPECT_EQ(gives->value("port"), server.port == 2201 ? "2201" : fromFile ? "2222" : "22");
        }
        // And the rows show it.
        for (const SSHServer& server : manager->servers()) {
            if (server.name == "own") continue;
            EXPECT_EQ(server.host, "10.0.0.5") << server.name.toStdString();
            EXPECT_EQ(server.user, "deploy") << server.name.toStdString();
            EXPECT_EQ(server.port, server.id == servers[1].id ? 2201 : 2222) << server.name.toStdString();
        }
        manager->waitForSaves();
    }
}

// The program's quit destroys the manager: it returns while the first start still reads a file
// whose Include lines fan out, or waits on ssh's verdict of it, and leaves ssh to end on its own.
TEST_F(SSHManagerTest, QuittingWhileTheFileIsReadWaitsForNeitherTheReadingNorSsh) {
    class StuckCheck : public SSHConfigCheck {
    public:
        std::optional<SSHConfigVerdict> check(const QString&) override {
            asked.release();
            answer.acquire();
            return SSHConfigVerdict{};
        }
        QSemaphore asked, answer;
    };
    auto check = std::make_shared<StuckCheck>();
    for (int level = 1; level <= 16; ++level) {
        const QByteArray next = "f" + QByteArray::number(level + 1);
        writeFile(sshDir() + "/f" + QString::number(level),
                  level < 16 ? "Include " + next + " " + next + " " + next + "\nHost *\n User u\n" : "Host leaf\n");
    }
    writeFile(config(), "Include f1\nHost web\n");
    LiveSSHManager::Services s = services();
    s.configCheck = check;
    auto manager = std::make_unique<LiveSSHManager>(s);
    check->asked.acquire();  // ssh is asked as the reading goes, and does not answer
    EXPECT_TRUE(manager->isLoading());
    manager.reset();  // would wait for ever on a joined reading
    EXPECT_FALSE(QFileInfo::exists(storage()));
    check->answer.release();
}

// ---- values ssh refuses ----

// Hosts and users as ssh 9's own check of its command line takes them: the program refuses what
// ssh refuses, and takes what ssh takes, so no odd but real host is lost.
TEST(SSHRefusedValues, HostsAreRefusedAsSshRefusesThem) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QStringList hosts{"10.0.0.5", "web.example.org", "é.example", "a%b", "h*st!~x", "[::1]", "host_1",
                            "a$b", "a`b`", "a;b", "a&b", "a|b", "a<b", "a>b", "a(b)", "a{b}", "a\"b", "a'b",
                            "a\\b", "a b", "a\tb", "-oProxyCommand=x", "a,b", QString("a") + QChar(0x7f)};
    for (const QString& host : hosts) {
        SCOPED_TRACE(host.toStdString());
        QProcess ssh;
        ssh.setProcessChannelMode(QProcess::MergedChannels);
        ssh.start(Tools::system().ssh, {"-G", "-F", "/dev/null", "--", "u@" + host});
        ASSERT_TRUE(ssh.waitForFinished(scaledWaitMs(10000)));
        const bool sshTakes = ssh.exitCode() == 0;
        EXPECT_EQ(sshAcceptsHost(host), sshTakes) << ssh.readAll().toStdString();
    }
    // A user on the command line (-l or user@host) is checked by ssh's own, looser rule.
    const QStringList users{"deploy", "jan.kowalski", "u@corp", "a,b", "CORP\\alice", "machine$", "tsh12b x",
                            "a b\\c", "u$x", "é", "-x", "a -b", "a\t-b", "ab\\", "u$(id)", "u`id`", "a;b", "a&b",
                            "a|b", "a<b", "a>b", "a(b", "a)b", "a{b", "a}b", "a\"b", "a'b"};
    for (const QString& user : users) {
        SCOPED_TRACE(user.toStdString());
        for (const QStringList& given : {QStringList{"-l", user, "--", "h"}, QStringList{"--", user + "@h"}}) {
            QProcess ssh;
            ssh.start(Tools::system().ssh, QStringList{"-G", "-F", "/dev/null"} + given);
            ASSERT_TRUE(ssh.waitForFinished(scaledWaitMs(10000)));
            const QString output = QString::fromUtf8(ssh.readAllStandardOutput());
            EXPECT_EQ(sshAcceptsUser(user), ssh.exitCode() == 0) << ssh.readAllStandardError().toStdString();
            if (ssh.exitCode() == 0) {
                EXPECT_TRUE(output.contains("\nuser " + user + "\n")) << output.toStdString();
            }
        }
    }
    // Beyond ssh: a control character, which a ProxyCommand's %r would hand a shell as a line break.
    EXPECT_FALSE(sshAcceptsUser("a\nid"));
}

namespace {

// Runs what the terminal was given as ssh would run in it, with the test's config for the user's
// own: ssh reads ~/.ssh/config from the password database, not from HOME.
void runAsTheTerminalWould(const QStringList& command, const QString& config) {
    QProcess ssh;
    ssh.setProcessChannelMode(QProcess::MergedChannels);
    ssh.start(Tools::system().ssh, QStringList{"-F", config, "-o", "BatchMode=yes"} + command.mid(1));
    ASSERT_TRUE(ssh.waitForFinished(scaledWaitMs(20000)));
}

// What Connect and Copy give for a server: the terminal's ssh arguments and the copied command, or
// the refusal both tell (the same words), nothing started then.
struct ConnectAndCopy {
    QStringList arguments;
    QString copied;
    std::optional<QString> refusal;
};
ConnectAndCopy connectAndCopy(LiveSSHManager& manager, FakeTerminal& terminal, const SSHServer& server) {
    QSignalSpy told(&manager, &SSHManager::terminalLaunchFailed);
    terminal.commands.clear();
    std::optional<QString> copied, copyRefused;
    QObject context;
    manager.sshCommandFor(server, &context, [&](const QString& command, const std::optional<QString>& refusal) {
        if (refusal) copyRefused = refusal;
        else copied = command;
    });
    manager.launchTerminal(server);
    ConnectAndCopy out;
    const bool done = waitUntil(
        [&] { return (told.size() == 1 || terminal.commands.size() == 1) && (copied || copyRefused); }, kReadWaitMs);
    EXPECT_TRUE(done);
    if (!done) return out;
    if (told.size() == 1) {
        EXPECT_EQ(copyRefused, told[0][1].toString());
        EXPECT_TRUE(terminal.commands.isEmpty());
        out.refusal = told[0][1].toString();
        return out;
    }
    EXPECT_FALSE(copyRefused);
    out.arguments = terminal.commands[0].mid(1);
    out.copied = copied.value_or(QString());
    return out;
}

}  // namespace

// A host or user ssh refuses on its command line never reaches ssh another way (-o HostName=, -l)
// where a ProxyCommand's %h or %r would hand it to a shell: Connect and Copy refuse it and say why,
// for servers from an alias or not, and the stored list says which servers hold one.
TEST_F(SSHManagerTest, AValueSshRefusesNeverReachesSshAndIsSaid) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    InEnglish english;
    const QString marker = m_dir.path() + "/made-by-a-shell";
    writeFile(config(), "Host web\n HostName 127.0.0.7\n User deploy\n ProxyCommand /bin/true %h %r %p\n");
    auto from = [&](const QString& name, const QString& host, const QString& user) {
        SSHServer s = server(name, host, 22, user);
        s.environment.clear();
        return s;
    };
    const struct Case {
        const char* name;
        SSHServer server;
        bool refused;
    } cases[] = {
        {"the alias's host edited to a command", from("web", "127.0.0.7$(>" + marker + ")", "deploy"), true},
        {"the alias's user edited to a command", from("web", "127.0.0.7", "u$(>" + marker + ")"), true},
        {"the alias's user edited to one ssh takes", from("web", "127.0.0.7", "u$HOME y"), false},
        {"a backquoted host", from("web", "127.0.0.7`>" + marker + "`", "deploy"), true},
        {"a host read as an option", from("own", "-oProxyCommand=sh -c >" + marker, "root"), true},
        {"not from the file, a host with a command", from("own", "127.0.0.7;>" + marker, "root"), true},
        {"the alias as the file has it", from("web", "127.0.0.7", "deploy"), false},
        {"the alias's host edited to a plain one", from("web", "127.0.0.8", "deploy"), false},
    };
    QJsonArray list;
    for (const Case& c : cases) list << c.server.toJson();
    writeFile(storage(), QJsonDocument(list).toJson());
    auto manager = make();
    ASSERT_TRUE(manager->storeNotice());
    EXPECT_TRUE(manager->storeNotice()->startsWith("ssh refuses the host or user of stored servers: web, web, web, …"))
        << manager->storeNotice()->toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A user is refused once the file says it goes on the command line.
        const ConnectAndCopy got = connectAndCopy(*manager, terminal, c.server);
        EXPECT_EQ(got.refusal.has_value(), c.refused);
        if (got.refusal) {
            EXPECT_TRUE(got.refusal->startsWith("ssh refuses the ")) << got.refusal->toStdString();
            continue;
        }
        runAsTheTerminalWould(QStringList{"ssh"} + got.arguments, config());
        // The copied command in a real shell, as the user pastes it.
        QProcess bash;
        bash.start("bash", {"-c", QString(got.copied).replace("ssh ", "ssh -F " + shellWord(config()) + " -o BatchMode=yes ")});
        ASSERT_TRUE(bash.waitForFinished(scaledWaitMs(20000)));
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

namespace {

// The arguments a shell reads from the copied command, with "ssh" first.
QStringList shellReads(const QString& command) {
    QProcess bash;
    bash.start("bash", {"-c", "words() { printf '%s\\0' \"$@\"; }; words " + command});
    if (!bash.waitForFinished(scaledWaitMs(10000))) return {};
    QStringList words = QString::fromUtf8(bash.readAllStandardOutput()).split(QChar(0));
    words.removeLast();  // after the last NUL
    return words;
}

}  // namespace

// Users ssh takes (a Windows domain's, a machine account's, one with a space) go through every path
// as ssh reads them: from the file through the alias, where ssh never checks them; edited or not
// from the file on ssh's command line, where ssh's own check of a command-line user decides; the
// copied command reads back in a shell as the same arguments.
TEST_F(SSHManagerTest, UsersAreRefusedOnlyWhereSshRefusesThemOnItsCommandLine) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    InEnglish english;
    const QString home = QFileInfo(sshDir()).path();
    writeFile(config(), "Host winbox\n HostName 127.0.0.1\n User CORP\\alice\n"
                        "Host machine\n HostName 127.0.0.2\n User machine$\n"
                        "Host spaced\n HostName 127.0.0.3\n User \"tsh12b x\"\n"
                        "Host dashed\n HostName 127.0.0.4\n User \"a -b\"\n");
    const SSHServer own = server("own", "127.0.0.9", 22, "root");
    writeFile(storage(), QJsonDocument(QJsonArray{own.toJson()}).toJson());
    auto manager = make();
    manager->syncFromSSHConfig();  // Import
    ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
    QHash<QString, SSHServer> byName;
    for (const SSHServer& s : manager->servers()) byName.insert(s.name, s);
    ASSERT_EQ(byName.size(), 5);
    EXPECT_EQ(byName.value("winbox").user, "CORP\\alice");
    EXPECT_EQ(byName.value("spaced").user, "tsh12b x");
    EXPECT_EQ(byName.value("dashed").user, "a -b");
    manager->waitForSaves();
    for (const SSHServer& s : stored()) {
        if (s.name != "own") {
            EXPECT_EQ(s.user, byName.value(s.name).user) << s.name.toStdString();
        }
    }
    // A user the file gives is ssh's to read: no stored server is said to be refused.
    EXPECT_EQ(manager->storeNotice(), std::nullopt);

    const auto edited = [&](const QString& name, const std::function<void(SSHServer&)>& change) {
        SSHServer s = byName.value(name);
        change(s);
        manager->updateServer(s);
        for (const SSHServer& stored : manager->servers())
            if (stored.id == s.id) return stored;
        return s;
    };
    const auto ownWith = [&](const QString& user, const QString& host = "127.0.0.9") {
        SSHServer s = server("own", host, 22, user);
        manager->addServer(s);
        return s;
    };
    const QString refusedUser = "ssh refuses the user of ";
    struct Case {
        const char* name;
        SSHServer server;
        QStringList arguments;  // empty: refused
        QString refusal;        // what the refusal begins with
    };
    const Case cases[] = {
        {"a domain user the file gives", byName.value("winbox"), {"--", "winbox"}, {}},
        {"a machine account the file gives", byName.value("machine"), {"--", "machine"}, {}},
        {"a user with a space the file gives", byName.value("spaced"), {"--", "spaced"}, {}},
        {"a user the file gives that ssh's command line would refuse", byName.value("dashed"), {"--", "dashed"}, {}},
        {"edited to one with a space", edited("winbox", [](SSHServer& s) { s.user = "tsh12b y"; }),
         {"-l", "tsh12b y", "--", "winbox"}, {}},
        {"edited to end in a backslash", edited("machine", [](SSHServer& s) { s.user = "CORP\\"; }), {}, refusedUser},
        {"edited to a dash after a space", edited("spaced", [](SSHServer& s) { s.user = "x -oProxyCommand=id"; }), {},
         refusedUser},
        {"not from the file, a domain user", ownWith("CORP\\carol"), {"-p", "22", "--", "CORP\\carol@127.0.0.9"}, {}},
        {"not from the file, a machine account", ownWith("machine$"), {"-p", "22", "--", "machine$@127.0.0.9"}, {}},
        {"not from the file, a dash after a space", ownWith("a -b"), {}, refusedUser},
        {"not from the file, a user in the host", ownWith("root", "x@tsh12b@127.0.0.9"), {}, "own: The host cannot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectAndCopy got = connectAndCopy(*manager, terminal, c.server);
        EXPECT_EQ(got.refusal.has_value(), c.arguments.isEmpty());
        if (got.refusal) {
            EXPECT_TRUE(got.refusal->startsWith(c.refusal)) << got.refusal->toStdString();
            continue;
        }
        const QStringList arguments = got.arguments;
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(shellReads(got.copied), QStringList{"ssh"} + arguments) << got.copied.toStdString();
        const QHash<QString, QString> ssh = sshReadsArguments(config(), arguments, home);
        EXPECT_EQ(ssh.value("user"), c.server.user);
        EXPECT_EQ(ssh.value("hostname"), c.server.host);
    }
}

// A reading stopped at a budget (pattern blocks for many hosts, the 16 MiB of the file and what it
// includes) lists the aliases it read, and they still go through the alias: ssh reads the rest,
// and the jump host the file gives is kept.
TEST_F(SSHManagerTest, AnAliasOfAFileReadInPartStillGoesThroughTheAlias) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    InEnglish english;
    const QString home = QFileInfo(sshDir()).path();
    QByteArray patterns;
    for (int i = 0; i < 4000; ++i) patterns += "Host a" + QByteArray::number(i) + ".z\n";
    patterns += QByteArray("Host zz*\n User x\n").repeated(4000) + "Host *.z\n User deploy\n ProxyJump jump\n";
    const QByteArray line = "# " + QByteArray(98, '-') + "\n";
    struct Case {
        const char* name;
        QByteArray config;
        QByteArray included;  // ~/.ssh/big
        QString alias;
        QString notice;
    };
    const Case cases[] = {
        {"the pattern budget", patterns, {}, "a0.z", "only the first hosts were read"},
        {"the 16 MiB budget", "Host web\n HostName 10.0.0.5\n User deploy\n ProxyJump jump\nInclude big\n",
         line.repeated(16 * 1024 * 1024 / line.size() + 1), "web", sshDir() + "/big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(storage());
        writeFile(config(), c.config);
        writeFile(sshDir() + "/big", c.included);
        auto manager = make();
        ASSERT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kReadWaitMs));
        EXPECT_TRUE(manager->configNotice().value_or(QString()).contains(c.notice))
            << manager->configNotice().value_or(QString()).toStdString();
        SSHServer listed;
        for (const SSHServer& s : manager->servers())
            if (s.name == c.alias) listed = s;
        ASSERT_EQ(listed.name, c.alias);
        SSHServer edited = listed;
        edited.port = 2201;
        manager->updateServer(edited);
        for (const auto& [server, arguments] : {std::pair{listed, QStringList{"--", c.alias}},
                                                std::pair{edited, QStringList{"-p", "2201", "--", c.alias}}}) {
            const ConnectAndCopy got = connectAndCopy(*manager, terminal, server);
            EXPECT_EQ(got.arguments, arguments);
            EXPECT_EQ(shellReads(got.copied), QStringList{"ssh"} + arguments);
            const QHash<QString, QString> ssh = sshReadsArguments(config(), arguments, home);
            EXPECT_EQ(ssh.value("proxyjump"), "jump");
            EXPECT_EQ(ssh.value("user"), "deploy");
            EXPECT_EQ(ssh.value("port"), QString::number(server.port));
        }
        manager->waitForSaves();
    }
}

namespace {

// Whether a process runs whose command line holds every word.
bool processRuns(const QStringList& words) {
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QStringList line = QString::fromLocal8Bit(readFile("/proc/" + pid + "/cmdline")).split(QChar(0));
        if (std::all_of(words.cbegin(), words.cend(), [&](const QString& w) { return line.contains(w); })) return true;
    }
    return false;
}

}  // namespace

// ssh asked for its verdict waits for ever on an included fifo: a quit ends it, not leaving it behind.
TEST_F(SSHManagerTest, QuittingEndsTheSshWaitingOnAnIncludedFifo) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    ASSERT_TRUE(QDir().mkpath(sshDir()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(sshDir() + "/pipe").constData(), 0600), 0);
    writeFile(config(), "Include " + QFile::encodeName(sshDir()) + "/pipe\nHost web\n");
    LiveSSHManager::Services s = services();
    // Not the user's own file: ssh is given it with -F, as the command line below shows. Given all
    // the time there is, ssh ends only when it is ended.
    s.configCheck = SSHConfigCheck::system(ProcessRunner::system(), Tools::system().ssh, m_dir.path() + "/not-own",
                                           std::numeric_limits<int>::max());
    auto manager = std::make_unique<LiveSSHManager>(s);
    const QStringList words{"-G", "-F", config()};
    ASSERT_TRUE(waitUntil([&] { return processRuns(words); }, kReadWaitMs));
    manager.reset();
    EXPECT_TRUE(waitUntil([&] { return !processRuns(words); }, kReadWaitMs));
}
