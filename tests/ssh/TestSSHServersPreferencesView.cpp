#include "core/Localization.h"
#include "platform/ProcessRunner.h"
#include "platform/SafeFile.h"
#include "platform/Tools.h"
#include "ssh/LiveSSHManager.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/views/SSHServersPreferencesView.h"
#include "ssh/views/ServerAddressLabel.h"
#include "ssh/views/ServerEditSheet.h"
#include "ssh/views/ServerStatusRow.h"
#include "support/CheckHookRunner.h"
#include "support/FakeClock.h"
#include "support/FakeDesktop.h"
#include "support/FakeSSHManager.h"
#include "support/HealthStatusText.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"
#include "ui/ElidedLabel.h"
#include "ui/VaneStyle.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The language choice as it was before the test switched it.
struct RestoredLanguage {
    AppLanguage language = LocalizationManager::shared().selectedLanguage();
    ~RestoredLanguage() { LocalizationManager::shared().setLanguage(language); }
};

// An upper bound only: reading a config of tens of thousands of hosts takes seconds in a sanitizer
// build on a loaded machine.
constexpr int kImportWaitMs = 60000;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SSHServer server(const QString& name, const QString& host, const QString& user = "root", qint64 port = 22) {
    return SSHServer(QUuid::createUuid(), name, host, user, port, "", "Dev", "", true);
}

// The rows of the latest rebuild: retired rows have left their parent. Not "not hidden": a row
// just added to the shown page stays hidden until the layout's queued show has run, so right
// after a rebuild that came late (a health check's answer) the new rows would not count.
QList<QWidget*> rows(QWidget* page) {
    QList<QWidget*> out;
    for (QWidget* w : page->findChildren<QWidget*>("serverRow"))
        if (w->parentWidget()) out << w;
    return out;
}

QWidget* rowOf(QWidget* page, const QUuid& id) {
    for (QWidget* w : rows(page))
        if (w->property("serverId").toUuid() == id) return w;
    return nullptr;
}

// The status a row draws.
const ServerStatusRow* drawn(QWidget* row) {
    auto* shown = qobject_cast<ServerStatusRow*>(row);
    EXPECT_TRUE(shown) << "not a server row";
    return shown;
}

void triggerMenu(QWidget* row, const QString& action) {
    ASSERT_NE(row, nullptr) << "no row for the server";
    auto* more = row->findChild<QToolButton*>("menuButton");
    ASSERT_TRUE(more && more->menu());
    for (QAction* a : more->menu()->actions())
        if (a->objectName() == action) return a->trigger();
    FAIL() << "no action " << action.toStdString();
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Until rows built a batch a turn are all in place.
void settleBatches() {
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
}

// The page over a real manager whose ~/.ssh and data folder are temporary.
class SSHPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(sshDir());
        LiveSSHManager::Services s;
        s.runner = runner;
        s.terminal = &terminal;
        s.clock = clock;
        s.sshProgram = Tools::system().ssh;
        s.sshKeygenProgram = Tools::system().sshKeygen;
        s.storagePath = m_dir.path() + "/servers.json";
        s.sshDirectory = sshDir();
        QFile file(s.storagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[]");
        file.close();
        manager = std::make_unique<LiveSSHManager>(s);
        page = std::make_unique<SSHServersPreferencesView>(manager.get(), clock);
        page->resize(700, 900);
        page->show();
    }
    QString sshDir() const { return m_dir.path() + "/.ssh"; }
    QString config() const { return sshDir() + "/config"; }

    void writeConfig(const QByteArray& bytes) {
        QFile file(config());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Types a server that ssh accepts and presses Save.
    void saveServer(ServerEditSheet* sheet) {
        sheet->nameField()->setText("vps");
        sheet->hostField()->setText("203.0.113.9");
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    }

    ServerEditSheet* openAdd() {
        QTest::mouseClick(page->findChild<QPushButton*>("addServerButton"), Qt::LeftButton);
        return page->sheet();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<CheckHookRunner> runner = std::make_shared<CheckHookRunner>();
    FakeTerminal terminal;
    std::unique_ptr<LiveSSHManager> manager;
    std::unique_ptr<SSHServersPreferencesView> page;
};

// Counts the events of one type that reach the objects it filters.
struct EventsOfType : QObject {
    explicit EventsOfType(QEvent::Type type) : type(type) {}
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type) ++count;
        return false;
    }
};

}  // namespace

TEST_F(SSHPageTest, AddingWithOnlyNameAndHostAppendsToTheConfig) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    ServerEditSheet* sheet = openAdd();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), "  vps1 ");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());  // no host yet
    QTest::keyClicks(sheet->hostField(), "203.0.113.9");
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->sheet(); }, 15000)) << sheet->errorLabel()->text().toStdString();

    ASSERT_EQ(manager->servers().size(), 1);
    const SSHServer added = manager->servers()[0];
    EXPECT_EQ(added.name, "vps1");
    EXPECT_EQ(added.user, "root");
    EXPECT_EQ(added.port, 22);
    EXPECT_EQ(added.environment, "Produkcja");
    EXPECT_TRUE(added.isPinnedToMenu);
    EXPECT_TRUE(readFile(config()).contains("Host vps1\n    HostName 203.0.113.9\n"));
    settle();
    ASSERT_TRUE(rowOf(page.get(), added.id));
}

TEST_F(SSHPageTest, AFullDiskKeepsTheConfigAndSaysSoInTheSheet) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QByteArray original = "Host keep\n  HostName keep.example\n";
    writeConfig(original);
    const RestoredLanguage restore;
    struct Case { AppLanguage language; QString words; };
    for (const Case& c : {Case{AppLanguage::English, "Could not write ~/.ssh/config"},
                          Case{AppLanguage::Polish, "Nie można zapisać ~/.ssh/config"}}) {
        LocalizationManager::shared().setLanguage(c.language);
        SafeFile::InjectedFailure full(SafeFile::Stage::flush);  // the candidate fits, the last write does not
        ServerEditSheet* sheet = page->sheet() ? page->sheet() : openAdd();
        ASSERT_TRUE(sheet);
        saveServer(sheet);
        ASSERT_TRUE(waitUntil([&] { return !sheet->errorLabel()->isHidden(); }, 15000));
        EXPECT_EQ(page->sheet(), sheet);  // not reported as done
        EXPECT_TRUE(sheet->errorLabel()->text().contains(c.words)) << sheet->errorLabel()->text().toStdString();
        EXPECT_TRUE(sheet->errorLabel()->text().contains("No space left on device"));
        EXPECT_TRUE(manager->servers().isEmpty());
        EXPECT_EQ(readFile(config()), original);
    }
}

TEST_F(SSHPageTest, BadValuesAreRefusedAndTheConfigStaysByteForByte) {
    const QByteArray original = "Host keep\n\tHostName keep.example # mine\n";
    writeConfig(original);
    struct Case { QString name, host, user, port; };
    const Case cases[] = {
        {"vps", "h", "root", "70000"},
        {"vps", "h", "john -%d", "22"},               // "%" in User: ssh would expand it
        {"vps", "x@tsh12b@127.0.0.1", "root", "22"},  // the user typed into the host
        {"*", "h", "root", "22"},
        {"vps", "h\n    ProxyCommand touch /tmp/pwned", "root", "22"},  // a pasted line break
        {"vps\nHost *", "h", "root", "22"},
    };
    ServerEditSheet* sheet = openAdd();
    ASSERT_TRUE(sheet);
    for (const Case& c : cases) {
        sheet->nameField()->setText(c.name);
        sheet->hostField()->setText(c.host);
        sheet->userField()->setText(c.user);
        sheet->portField()->setText(c.port);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(page->sheet(), sheet) << c.name.toStdString();
        EXPECT_FALSE(sheet->errorLabel()->isHidden()) << c.name.toStdString();
        EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
        // In sight where Save was pressed, not below what the sheet shows.
        EXPECT_EQ(sheet->errorLabel()->visibleRegion().boundingRect(), sheet->errorLabel()->rect()) << c.name.toStdString();
    }
    EXPECT_TRUE(manager->servers().isEmpty());
    EXPECT_EQ(readFile(config()), original);
    // Cancel changes nothing anywhere.
    QTest::mouseClick(sheet->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->sheet());
    EXPECT_EQ(readFile(config()), original);
}

// Cancel while ssh checked the new file closed the sheet, and the block was written seconds later
// with the server missing from the list.
TEST_F(SSHPageTest, CancelWhileSshChecksTheNewConfigLeavesItByteForByte) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const QByteArray original = "Host keep\n  HostName keep.example\n";
    writeConfig(original);
    QSemaphore checking, released;
    runner->beforeCheck = [&] {
        checking.release();
        released.acquire();
    };
    for (const char* how : {"Cancel", "Escape"}) {
        SCOPED_TRACE(how);
        ServerEditSheet* sheet = openAdd();
        ASSERT_TRUE(sheet);
        QPointer<ServerEditSheet> watched(sheet);
        saveServer(sheet);
        ASSERT_TRUE(checking.tryAcquire(1, 15000));
        if (QByteArray(how) == "Cancel") QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        else QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(page->sheet());
        released.release();
        QThreadPool::globalInstance()->waitForDone();  // the append has ended
        settle();
        EXPECT_FALSE(watched);
        EXPECT_EQ(readFile(config()), original);
        EXPECT_TRUE(manager->servers().isEmpty());
    }
    // Without a cancel the same save writes the block and lists the server.
    runner->beforeCheck = nullptr;
    ServerEditSheet* sheet = openAdd();
    ASSERT_TRUE(sheet);
    saveServer(sheet);
    ASSERT_TRUE(waitUntil([&] { return !page->sheet(); }, 15000)) << sheet->errorLabel()->text().toStdString();
    EXPECT_TRUE(readFile(config()).contains("Host vps\n"));
    ASSERT_EQ(manager->servers().size(), 1);
}

// A user only ~/.ssh/config gives never blocks an edit, however ssh would take it on its command
// line, and Connect still goes through the alias. Added with the append, such a user is written so
// that ssh reads it back (a tab would break the file's line); added to the list alone it would go
// on ssh's command line, where ssh refuses it.
TEST_F(SSHPageTest, AUserOnlyTheFileGivesNeverBlocksASave) {
    if (Tools::system().ssh.isEmpty()) GTEST_SKIP() << "ssh is not installed";
    const RestoredLanguage restore;
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    const struct {
        const char* alias;
        const char* written;  // the User line's value in the file
        const char* user;
        bool appended;
    } cases[] = {
        {"ob", "\"o'brien\"", "o'brien", true},
        {"tabbed", "\"a\tb\"", "a\tb", false},
        {"backslashed", "\"ab\\\\\"", "ab\\", true},
    };
    QByteArray file;
    for (const auto& c : cases)
        file += QByteArray("Host ") + c.alias + "\n  HostName 127.0.0.1\n  User " + c.written + "\n";
    writeConfig(file);
    manager->syncFromSSHConfig();
    ASSERT_TRUE(waitUntil([&] { return manager->servers().size() == 3 && !manager->isImporting(); }, 15000));
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        std::optional<SSHServer> listed;
        for (const SSHServer& s : manager->servers())
            if (s.name == c.alias) listed = s;
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->user, QString(c.user));
        triggerMenu(rowOf(page.get(), listed->id), "editAction");
        ServerEditSheet* sheet = page->sheet();
        ASSERT_TRUE(sheet);
        sheet->notesField()->setText("a note");
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(page->sheet()) << sheet->errorLabel()->text().toStdString();
        const std::optional<SSHServer> saved = manager->server(listed->id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->notes, "a note");
        EXPECT_EQ(saved->user, QString(c.user));
        if (page->sheet()) QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        terminal.commands.clear();
        manager->launchTerminal(*saved);
        ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, 10000));
        EXPECT_EQ(terminal.commands[0].mid(1), QStringList({"--", c.alias}));

        for (const bool append : {true, false}) {
            SCOPED_TRACE(append ? "added with the append" : "added to the list alone");
            const QString name = QString(c.alias) + (append ? "-appended" : "-listed");
            sheet = openAdd();
            ASSERT_TRUE(sheet);
            sheet->nameField()->setText(name);
            sheet->hostField()->setText("203.0.113.9");
            sheet->userField()->setText(c.user);
            sheet->appendBox()->setChecked(append);
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
            if (append && c.appended) {
                ASSERT_TRUE(waitUntil([&] { return !page->sheet(); }, 15000))
                    << sheet->errorLabel()->text().toStdString();
                const ProcessRun read =
                    ProcessRunner::system()->run(Tools::system().ssh, {"-G", "-F", config(), "--", name}, 10000);
                EXPECT_TRUE(read.output.contains("\nuser " + QString(c.user) + "\n")) << read.output.toStdString();
                EXPECT_FALSE(manager->storeNotice());  // listed as the file's, not as a refused user
                continue;
            }
            settle();
            EXPECT_EQ(page->sheet(), sheet);
            EXPECT_FALSE(sheet->errorLabel()->isHidden());
            if (!append) {
                EXPECT_TRUE(sheet->errorLabel()->text().contains(
                    QString(c.user).contains('\t') ? "control characters" : "ssh refuses such a user"))
                    << sheet->errorLabel()->text().toStdString();
            }
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            settle();
        }
    }
}

TEST_F(SSHPageTest, SheetPortAndTrimRules) {
    struct Case { QString text; qint64 port; };
    const Case cases[] = {{" 222 ", 222}, {"+222", 222}, {"", 22}, {"abc", 22}, {"22a", 22}, {"0", 22}, {"-1", 22},
                          {"99999999999999999999", 22}};
    ServerEditSheet* sheet = openAdd();
    ASSERT_TRUE(sheet);
    sheet->nameField()->setText("  a  ");
    sheet->hostField()->setText("\th ");
    sheet->userField()->setText("   ");
    for (const Case& c : cases) {
        sheet->portField()->setText(c.text);
        EXPECT_EQ(sheet->record().port, c.port) << c.text.toStdString();
    }
    EXPECT_EQ(sheet->record().name, "a");
    EXPECT_EQ(sheet->record().host, "h");
    EXPECT_EQ(sheet->record().user, "root");
    sheet->nameField()->setText(" \t ");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    // Without the append the server is only listed.
    sheet->nameField()->setText("plain");
    sheet->appendBox()->setChecked(false);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->sheet());
    EXPECT_EQ(manager->servers().size(), 1);
    EXPECT_FALSE(QFile::exists(config()));
}

TEST_F(SSHPageTest, EditKeepsIdAndPositionAndLeavesTheConfigAlone) {
    const SSHServer a = server("a", "h1"), c = server("c", "h3");
    SSHServer b = server("b", "h2");
    b.extra = QJsonObject{{"tags", QJsonArray{"prod"}}};  // a newer version's key, which the sheet does not show
    b.fileValues = SSHFileValues{"h2", "deploy", 22, ""};  // what ~/.ssh/config gave it, which the sheet keeps
    for (const SSHServer& s : {a, b, c}) manager->addServer(s);
    settle();
    ASSERT_EQ(rows(page.get()).size(), 3);
    triggerMenu(rowOf(page.get(), b.id), "editAction");
    ServerEditSheet* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isAdding());
    EXPECT_FALSE(sheet->appendBox());
    EXPECT_EQ(sheet->nameField()->text(), "b");
    EXPECT_TRUE(sheet->pinBox()->isChecked());
    sheet->nameField()->setText("b-renamed");
    sheet->portField()->setText("2200");
    sheet->pinBox()->setChecked(false);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->sheet());
    ASSERT_EQ(manager->servers().size(), 3);
    EXPECT_EQ(manager->servers()[1].id, b.id);
    EXPECT_EQ(manager->servers()[1].name, "b-renamed");
    EXPECT_EQ(manager->servers()[1].port, 2200);
    // The newer version's key stays, beside the name it had, which Connect still opens it by.
    SSHServer renamed = b;
    renamed.name = "b-renamed";
    SSHConfigHosts::keepAlias(b, renamed);
    EXPECT_EQ(manager->servers()[1].extra, renamed.extra);
    EXPECT_EQ(manager->servers()[1].extra.value("tags"), b.extra.value("tags"));
    EXPECT_EQ(manager->servers()[1].fileValues, b.fileValues);
    EXPECT_EQ(manager->pinnedServers().size(), 2);
    EXPECT_FALSE(QFile::exists(config()));

    // Pin from the menu, then delete at once.
    triggerMenu(rowOf(page.get(), b.id), "pinAction");
    settle();
    EXPECT_TRUE(manager->servers()[1].isPinnedToMenu);
    triggerMenu(rowOf(page.get(), a.id), "deleteAction");
    settle();
    EXPECT_EQ(manager->servers().size(), 2);
    EXPECT_EQ(rows(page.get()).size(), 2);
}

// A user ssh would refuse on its command line is said in the notice once the manager has read the
// file, and nothing is copied.
TEST_F(SSHPageTest, CopyOfAUserSshRefusesSaysWhyAndCopiesNothing) {
    QGuiApplication::clipboard()->setText("before");
    const SSHServer s = server("s", "vps.example.com", "a -b", 22);
    manager->addServer(s);
    settle();
    QTest::mouseClick(rowOf(page.get(), s.id)->findChild<QPushButton*>("copyButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->copiedNotice() == sshRefusalText(s); }, scaledWaitMs(10000)))
        << page->copiedNotice().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(SSHPageTest, CopyPutsExactlyTheCommandOnTheClipboardWithATimedNotice) {
    const SSHServer s = server("s", "vps.example.com", "deploy", 2222);
    manager->addServer(s);
    settle();
    QTest::mouseClick(rowOf(page.get(), s.id)->findChild<QPushButton*>("copyButton"), Qt::LeftButton);
    // Once the manager has looked at ~/.ssh/config, which does not name the server: the command
    // Connect runs, word for word.
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::clipboard()->text() == "ssh -p 2222 -- deploy@vps.example.com"; },
                  scaledWaitMs(10000)));
    EXPECT_EQ(page->copiedNotice(), "Polecenie SSH skopiowane");
    clock->advance(SSHServersPreferencesView::kNoticeMs - 1);
    EXPECT_EQ(page->copiedNotice(), "Polecenie SSH skopiowane");
    clock->advance(1);
    EXPECT_EQ(page->copiedNotice(), "");

    // The same text twice clears 2 s after the first; a different text stays its own 2 s.
    page->showCopiedNotice("A");
    clock->advance(1000);
    page->showCopiedNotice("A");
    clock->advance(1000);
    EXPECT_EQ(page->copiedNotice(), "");
    page->showCopiedNotice("A");
    clock->advance(1500);
    page->showCopiedNotice("B");
    clock->advance(1000);
    EXPECT_EQ(page->copiedNotice(), "B");
    clock->advance(1000);
    EXPECT_EQ(page->copiedNotice(), "");

    QTest::mouseClick(rowOf(page.get(), s.id)->findChild<QPushButton*>("connectButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return terminal.commands.size() == 1; }, 10000));
    EXPECT_EQ(terminal.commands[0].last(), "deploy@vps.example.com");
}

// A config the import cannot read, or reads only in part, is explained on the page, in the
// language shown, until the file is fixed; an empty list alone would look like a config without
// hosts.
TEST_F(SSHPageTest, UnreadableConfigIsExplainedUntilItIsFixed) {
    struct Broken {
        const char* name;
        std::function<bool(const QString&)> place;
        const char* english;
        const char* polish;
    };
    auto writes = [](QByteArray bytes) {
        return [bytes](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
    };
    const QList<Broken> cases = {
        {"not UTF-8", writes("# caf\xe9\nHost caf\xe9\n  HostName 127.0.0.1\n"),
         "Lines of ~/.ssh/config whose values are not UTF-8 text were not read (2); ssh reads them.",
         "Wiersze ~/.ssh/config, których wartości nie są tekstem UTF-8, pominięto (2); ssh je czyta."},
        {"fifo", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "~/.ssh/config is not a regular file, so it was not read.",
         "~/.ssh/config nie jest zwykłym plikiem, więc go nie odczytano."},
        {"folder", [](const QString& path) { return QDir().mkdir(path); },
         "~/.ssh/config is not a regular file, so it was not read.",
         "~/.ssh/config nie jest zwykłym plikiem, więc go nie odczytano."},
        {"an included file that is no regular file", writes("# mine\n  include = /dev/null\n"),
         "/dev/null, which ~/.ssh/config includes, is not a regular file or cannot be opened; ssh then reaches no "
         "host of ~/.ssh/config, so none was added.",
         "Plik /dev/null, który ~/.ssh/config dołącza przez Include, nie jest zwykłym plikiem lub nie da się go "
         "otworzyć; ssh wtedy nie łączy się z żadnym hostem z ~/.ssh/config, więc nie dodano żadnego."},
        {"a byte-order mark", writes("\xEF\xBB\xBFHost web\n  HostName 127.0.0.1\n"),
         "~/.ssh/config begins with a byte-order mark (BOM), which ssh does not accept, so it was not read. Save "
         "the file as UTF-8 without a BOM.",
         "~/.ssh/config zaczyna się znacznikiem kolejności bajtów (BOM), którego ssh nie przyjmuje, więc go nie "
         "odczytano. Zapisz plik jako UTF-8 bez BOM."},
    };
    const RestoredLanguage restore;
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    auto* notice = page->findChild<QLabel*>("configNotice");
    ASSERT_TRUE(notice);
    auto import = [&] {
        QTest::mouseClick(page->findChild<QPushButton*>("importButton"), Qt::LeftButton);
        EXPECT_TRUE(manager->isImporting());
        EXPECT_TRUE(waitUntil([&] { return !manager->isImporting(); }, kImportWaitMs));
        // The page follows the manager's change through a queued refresh.
        EXPECT_TRUE(waitUntil([&] { return notice->isHidden() != manager->configNotice().has_value(); }, kImportWaitMs));
    };
    auto removeConfig = [&] {
        QFile::remove(config());
        QDir().rmdir(config());
    };
    settle();
    EXPECT_TRUE(notice->isHidden());  // no config at all is no problem
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        removeConfig();
        ASSERT_TRUE(c.place(config()));
        import();
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice->text(), c.english);
        LocalizationManager::shared().setLanguage(AppLanguage::Polish);
        settle();
        EXPECT_EQ(notice->text(), c.polish);
        LocalizationManager::shared().setLanguage(AppLanguage::English);

        removeConfig();
        ASSERT_TRUE(writes("Host fixed\n  HostName 127.0.0.1\n  Port 1\n")(config()));
        import();
        EXPECT_TRUE(notice->isHidden());
        EXPECT_EQ(notice->text(), "");
        ASSERT_EQ(manager->servers().size(), 1);
        EXPECT_EQ(manager->servers()[0].name, "fixed");
    }
}

TEST_F(SSHPageTest, AFailedSaveOfTheListIsShownUnderTheBannerUntilASaveSucceeds) {
    const RestoredLanguage restore;
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    auto* notice = page->findChild<ElidedLabel*>("storeNotice");
    ASSERT_TRUE(notice);
    settle();
    EXPECT_TRUE(notice->isHidden());
    {
        SafeFile::InjectedFailure full(SafeFile::Stage::flush, ENOSPC);
        manager->addServer(SSHServer(QUuid::createUuid(), "web", "10.0.0.1", "deploy", 22, "", "", "", false));
        manager->waitForSaves();  // the save runs on the manager's own thread
    }
    settle();
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->fullText(), manager->storeNotice().value_or(QString()));
    EXPECT_TRUE(notice->fullText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_TRUE(notice->text().endsWith("servers.json")) << notice->text().toStdString();

    manager->addServer(SSHServer(QUuid::createUuid(), "db", "10.0.0.2", "deploy", 22, "", "", "", false));
    manager->waitForSaves();
    settle();
    EXPECT_TRUE(notice->isHidden());
}

TEST(SSHPage, ServerListStatesAndPlainTextNames) {
    FakeSSHManager manager;
    auto clock = std::make_shared<FakeClock>();
    SSHServersPreferencesView page(&manager, clock);
    // Laid out at a page's width: names cut to fit show their whole text only once they have room.
    page.resize(700, 900);
    page.show();
    EXPECT_TRUE(page.findChild<QWidget*>("emptyServers"));
    EXPECT_FALSE(page.findChild<QPushButton*>("checkAllButton")->isEnabled());
    EXPECT_TRUE(page.findChild<QPushButton*>("importButton")->isEnabled());

    SSHServer html = server("<b>bold</b>", "h");
    html.notes = "<img src=x>";
    const SSHServer other = server("other", "h2");
    manager.setServers({html, other});
    manager.setStatuses({{html.id, ServerHealthStatus::online(12)}, {other.id, ServerHealthStatus::offline("x")}});
    settle();
    QWidget* row = rowOf(&page, html.id);
    ASSERT_TRUE(row);
    auto* name = row->findChild<QLabel*>("serverName");
    EXPECT_EQ(name->text(), "<b>bold</b>");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->findChild<QLabel*>("serverNotes")->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->findChild<QLabel*>("serverAddress")->text(), "root@h:22");
    EXPECT_EQ(drawn(row)->statusText(), "12 ms");
    EXPECT_EQ(drawn(row)->dotColor(), VaneStyle::green());
    EXPECT_FALSE(drawn(rowOf(&page, other.id))->statusText().isEmpty());
    EXPECT_TRUE(page.findChild<QPushButton*>("checkAllButton")->isEnabled());
    // A line parts each row from the one above, across the row between its side margins.
    for (const auto& [id, parted] : {std::pair{html.id, false}, std::pair{other.id, true}}) {
        QWidget* shown = rowOf(&page, id);
        const QImage image = shown->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const int margin = shown->layout()->contentsMargins().left();
        const QColor ground = image.pixelColor(QPoint(margin / 2, 0) * ratio);
        EXPECT_EQ(image.pixelColor(QPoint(shown->width() / 2, 0) * ratio) != ground, parted);
        EXPECT_EQ(image.pixelColor(QPoint(shown->width() / 2, 1) * ratio), ground) << "one pixel high";
    }

    manager.setCheckingAll(true);
    settle();
    EXPECT_FALSE(page.findChild<QPushButton*>("checkAllButton")->isEnabled());
    QTest::mouseClick(page.findChild<QPushButton*>("importButton"), Qt::LeftButton);
    EXPECT_TRUE(manager.log.calls().contains("syncFromSSHConfig"));

    const QPalette palette;
    for (const QString red : {"Produkcja", "PROD-EU", "preprod", "prod-staging"})
        EXPECT_EQ(SSHServersPreferencesView::environmentColor(red, palette), VaneStyle::red()) << red.toStdString();
    EXPECT_EQ(SSHServersPreferencesView::environmentColor("stage", palette), QColor(255, 149, 0));
    EXPECT_EQ(SSHServersPreferencesView::environmentColor("Dev", palette), VaneStyle::accent(palette));
}

TEST(SSHPage, StatusChangesUpdateTheirRowsInPlace) {
    // A manager that names the servers whose status moved, and one that does not.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "not named");
        FakeSSHManager manager;
        SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
        QList<SSHServer> servers;
        QHash<QUuid, ServerHealthStatus> statuses;
        for (int i = 0; i < 30; ++i) {
            servers << server(QString("s%1").arg(i), QString("h%1").arg(i));
            statuses.insert(servers.last().id, ServerHealthStatus::checking());
        }
        manager.setServers(servers);
        manager.setStatuses(statuses, named);
        settle();
        QList<QPointer<QWidget>> before;
        for (const SSHServer& s : servers) before << rowOf(&page, s.id);
        ASSERT_EQ(rows(&page).size(), 30);

        // One probe after the other answers, each a change of its own.
        statuses.insert(servers[7].id, ServerHealthStatus::online(9));
        manager.setStatuses(statuses, named);
        statuses.insert(servers[20].id, ServerHealthStatus::offline("refused"));
        manager.setStatuses(statuses, named);
        settle();
        for (int i = 0; i < servers.size(); ++i)
            EXPECT_EQ(rowOf(&page, servers[i].id), before[i].data()) << "row " << i << " was built again";
        EXPECT_EQ(drawn(rowOf(&page, servers[7].id))->statusText(), "9 ms");
        EXPECT_EQ(drawn(rowOf(&page, servers[7].id))->status(), ServerHealthStatus::online(9));
        EXPECT_FALSE(drawn(rowOf(&page, servers[20].id))->statusText().isEmpty());
        EXPECT_EQ(drawn(rowOf(&page, servers[20].id))->status(), ServerHealthStatus::offline("refused"));
        EXPECT_EQ(drawn(rowOf(&page, servers[0].id))->statusText(), locDirect("Sprawdzanie…", "Pinging..."));
        // Checked again: the row looks as a row that was checking from the start, not green.
        statuses.insert(servers[7].id, ServerHealthStatus::checking());
        manager.setStatuses(statuses, named);
        settle();
        EXPECT_EQ(drawn(rowOf(&page, servers[7].id))->statusColor(), drawn(rowOf(&page, servers[0].id))->statusColor());
        EXPECT_EQ(drawn(rowOf(&page, servers[7].id))->dotColor(), drawn(rowOf(&page, servers[0].id))->dotColor());
        // Back to no result: the text goes.
        statuses.insert(servers[7].id, ServerHealthStatus::unknown());
        manager.setStatuses(statuses, named);
        settle();
        EXPECT_TRUE(drawn(rowOf(&page, servers[7].id))->statusText().isEmpty());

        // A change of the list itself still draws every row afresh.
        SSHServer renamed = servers[3];
        renamed.name = "renamed";
        servers[3] = renamed;
        manager.setServers(servers);
        settle();
        EXPECT_EQ(rowOf(&page, renamed.id)->findChild<QLabel*>("serverName")->text(), "renamed");
        EXPECT_NE(rowOf(&page, servers[0].id), before[0].data());
    }
}

TEST(SSHPage, StatusChangesLayNoRowOutAgain) {
    // A check of many servers changes every row; laying out each again (and the list above it)
    // for every answer is what froze the window.
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.resize(700, 900);
    page.show();
    QList<SSHServer> servers;
    for (int i = 0; i < 30; ++i) servers << server(QString("s%1").arg(i), QString("h%1").arg(i));
    manager.setServers(servers);
    settle();
    ASSERT_EQ(rows(&page).size(), 30);

    EventsOfType requests(QEvent::LayoutRequest);
    // Nothing inside a row changes either: its widgets keep their palette, font, text and
    // visibility, the row draws the status itself.
    struct ChildChanges : QObject {
        QStringList seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::FontChange:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::LayoutRequest:
            case QEvent::DynamicPropertyChange:
                seen << watched->objectName() + ":" + QString::number(int(event->type()));
                break;
            default: break;
            }
            return false;
        }
    } childChanges;
    // Every row, every widget between the rows and the page, and the page.
    QSet<QWidget*> watched{&page};
    QList<QRect> before;
    for (QWidget* row : rows(&page)) {
        for (QWidget* w = row; w && w != &page; w = w->parentWidget()) watched.insert(w);
        before << row->geometry();
    }
    settle();  // the last layout passes of the build, one level of the page a pass
    for (QWidget* w : watched) w->installEventFilter(&requests);
    for (QWidget* row : rows(&page))
        for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(&childChanges);

    // Never checked (no text) to checking, then answers of every kind, then checking again.
    const ServerHealthStatus steps[] = {ServerHealthStatus::checking(), ServerHealthStatus::online(12),
                                        ServerHealthStatus::offline("refused"), ServerHealthStatus::checking(),
                                        ServerHealthStatus::online(2400)};
    for (const ServerHealthStatus& step : steps) {
        QHash<QUuid, ServerHealthStatus> statuses;
        for (const SSHServer& s : servers) statuses.insert(s.id, step);
        manager.setStatuses(statuses);
        settle();
        EXPECT_EQ(requests.count, 0) << healthStatusText(step);
        EXPECT_EQ(childChanges.seen, QStringList()) << healthStatusText(step);
        for (QWidget* row : rows(&page)) {
            const ServerStatusRow* shown = drawn(row);
            EXPECT_FALSE(shown->statusText().isEmpty());
            // The text fits where it is drawn.
            EXPECT_LE(QFontMetrics(shown->statusFont()).horizontalAdvance(shown->statusText()), shown->textRect().width())
                << shown->statusText().toStdString();
        }
    }
    for (int i = 0; i < servers.size(); ++i) EXPECT_EQ(rows(&page)[i]->geometry(), before[i]) << i;
    EXPECT_EQ(drawn(rowOf(&page, servers[3].id))->statusText(), "2400 ms");
}

TEST(SSHPage, StatusChangesOutsideTheVisiblePartAskForNoRepaint) {
    // A check of many servers changes every row, most of them scrolled out of sight: those must
    // not make the window go over its widgets, yet show their status once scrolled into view.
    FakeSSHManager manager;
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* page = new SSHServersPreferencesView(&manager, std::make_shared<FakeClock>());
    window.setWidget(page);
    window.resize(700, 400);
    window.show();
    QList<SSHServer> servers;
    for (int i = 0; i < 30; ++i) servers << server(QString("s%1").arg(i), QString("h%1").arg(i));
    manager.setServers(servers);
    settle();
    QWidget* first = rowOf(page, servers.first().id);
    QWidget* last = rowOf(page, servers.last().id);
    ASSERT_TRUE(first && last);
    ASSERT_FALSE(window.viewport()->rect().intersects(QRect(last->mapTo(window.viewport(), QPoint()), last->size())));

    EventsOfType requests(QEvent::UpdateRequest);
    window.installEventFilter(&requests);
    QHash<QUuid, ServerHealthStatus> statuses;
    statuses.insert(servers.last().id, ServerHealthStatus::online(5));
    manager.setStatuses(statuses);
    settle();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(drawn(last)->statusText(), "5 ms");
    // A row in sight is repainted.
    statuses.insert(servers.first().id, ServerHealthStatus::offline("refused"));
    manager.setStatuses(statuses);
    settle();
    EXPECT_GT(requests.count, 0);

    window.ensureWidgetVisible(last);
    settle();
    const QImage image = window.viewport()->grab().toImage();
    const QPoint dot = last->mapTo(window.viewport(), drawn(last)->dotRect().center());
    ASSERT_TRUE(window.viewport()->rect().contains(dot));
    const QColor painted = image.pixelColor(dot * image.devicePixelRatio());
    const QColor green = VaneStyle::green();
    EXPECT_NEAR(painted.redF(), green.redF(), 0.05);
    EXPECT_NEAR(painted.greenF(), green.greenF(), 0.05);
    EXPECT_NEAR(painted.blueF(), green.blueF(), 0.05);
}

namespace {

// The page in a scroll area, as the preferences window shows it.
struct ScrolledPage {
    explicit ScrolledPage(SSHManager* manager)
        : page(new SSHServersPreferencesView(manager, std::make_shared<FakeClock>())) {
        window.setWidgetResizable(true);
        window.setWidget(page);
        window.resize(700, 400);
        window.show();
    }
    // Scrolls to the end until the server's row is built; false when it never comes.
    bool scrollTo(const QUuid& id, int servers) {
        for (int i = 0; i <= servers / SSHServersPreferencesView::kRowsPerBatch + 2 && !rowOf(page, id); ++i) {
            window.verticalScrollBar()->setValue(window.verticalScrollBar()->maximum());
            settleBatches();
        }
        return rowOf(page, id);
    }
    QScrollArea window;
    SSHServersPreferencesView* page;
};

QList<SSHServer> manyServers(int count) {
    QList<SSHServer> servers;
    for (int i = 0; i < count; ++i) servers << server(QString("s%1").arg(i), QString("h%1").arg(i));
    return servers;
}

}  // namespace

TEST(SSHPage, ALongListBuildsItsRowsAsTheUserScrollsToThem) {
    // Thousands of rows built at once froze the window for seconds.
    FakeSSHManager manager;
    ScrolledPage shown(&manager);
    manager.setServers(manyServers(5000));
    settleBatches();
    const qsizetype first = rows(shown.page).size();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 4 * SSHServersPreferencesView::kRowsPerBatch);
    // The rows built are the first of the list, in its order: the viewport's and a little more.
    for (qsizetype i = 0; i < first; ++i)
        ASSERT_EQ(rows(shown.page)[i]->property("serverId").toUuid(), manager.servers()[i].id) << i;
    QWidget* lastBuilt = rows(shown.page).last();
    EXPECT_GT(lastBuilt->mapTo(shown.window.viewport(), QPoint()).y(), shown.window.viewport()->height());

    // Every server can be reached: scrolling to the end brings more rows, until the last.
    const QList<SSHServer> servers = manyServers(700);
    manager.setServers(servers);
    settleBatches();
    ASSERT_TRUE(shown.scrollTo(servers.last().id, int(servers.size())));
    const QList<QWidget*> all = rows(shown.page);
    ASSERT_EQ(all.size(), servers.size());
    for (qsizetype i = 0; i < all.size(); ++i) ASSERT_EQ(all[i]->property("serverId").toUuid(), servers[i].id) << i;
    EXPECT_TRUE(drawn(all.last())->hasDividerAbove());
    // The tab order runs from a row's last action to the next row's first, across the batches.
    for (qsizetype i : {qsizetype(0), first - 1, qsizetype(SSHServersPreferencesView::kRowsPerBatch * 10 - 1)}) {
        QWidget* next = all[i]->findChild<QToolButton*>("menuButton")->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, all[i + 1]->findChild<QPushButton*>("connectButton")) << "after row " << i;
    }
    // A row built late acts for its own server.
    QTest::mouseClick(all.last()->findChild<QPushButton*>("connectButton"), Qt::LeftButton);
    EXPECT_EQ(manager.log.calls().last(), "launchTerminal(s699)");
}

TEST(SSHPage, RowsBuiltLaterShowTheStatusOfTheirMoment) {
    // A manager that names the servers whose status moved, and one that does not.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "not named");
        FakeSSHManager manager;
        ScrolledPage shown(&manager);
        const QList<SSHServer> servers = manyServers(400);
        manager.setServers(servers);
        settle();
        const SSHServer& far = servers[350];
        ASSERT_FALSE(rowOf(shown.page, far.id));
        QHash<QUuid, ServerHealthStatus> statuses;
        for (const SSHServer& s : servers) statuses.insert(s.id, ServerHealthStatus::checking());
        manager.setStatuses(statuses, named);
        settle();
        statuses.insert(far.id, ServerHealthStatus::online(7));
        statuses.insert(servers[0].id, ServerHealthStatus::offline("refused"));
        manager.setStatuses(statuses, named);
        settle();
        EXPECT_EQ(drawn(rowOf(shown.page, servers[0].id))->status(), ServerHealthStatus::offline("refused"));
        ASSERT_TRUE(shown.scrollTo(far.id, int(servers.size())));
        EXPECT_EQ(drawn(rowOf(shown.page, far.id))->statusText(), "7 ms");
        EXPECT_EQ(drawn(rowOf(shown.page, servers[349].id))->statusText(), locDirect("Sprawdzanie…", "Pinging..."));
        // Built now, it follows the changes that come after as the first rows do.
        statuses.insert(far.id, ServerHealthStatus::offline("refused"));
        manager.setStatuses(statuses, named);
        settle();
        EXPECT_EQ(drawn(rowOf(shown.page, far.id))->status(), ServerHealthStatus::offline("refused"));
    }
}

TEST(SSHPage, AChangedListKeepsTheRowsTheUserScrolledTo) {
    // An edit far down the list, or a language switch, draws the rows again: as many as before,
    // so the page keeps its length and the place the user was reading.
    const RestoredLanguage restore;
    LocalizationManager::shared().setLanguage(AppLanguage::English);
    FakeSSHManager manager;
    ScrolledPage shown(&manager);
    QList<SSHServer> servers = manyServers(1000);
    manager.setServers(servers);
    settle();
    ASSERT_TRUE(shown.scrollTo(servers[300].id, int(servers.size())));
    const qsizetype built = rows(shown.page).size();
    const int position = shown.window.verticalScrollBar()->value();

    servers[300].name = "renamed";
    manager.setServers(servers);
    settleBatches();
    EXPECT_GE(rows(shown.page).size(), built);
    EXPECT_EQ(rowOf(shown.page, servers[300].id)->findChild<QLabel*>("serverName")->text(), "renamed");
    EXPECT_EQ(shown.window.verticalScrollBar()->value(), position);

    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    settleBatches();
    EXPECT_GE(rows(shown.page).size(), built);
    EXPECT_EQ(rowOf(shown.page, servers[300].id)->findChild<QPushButton*>("connectButton")->text(), "Połącz");
    EXPECT_EQ(shown.window.verticalScrollBar()->value(), position);

    // Emptied, the page holds the empty state alone and keeps no length of the list it had.
    manager.setServers({});
    settleBatches();
    EXPECT_TRUE(rows(shown.page).isEmpty());
    QWidget* empty = shown.page->findChild<QWidget*>("emptyServers");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->parentWidget()->height(), empty->height());
}

TEST(SSHPage, EachStatusIsDrawnInItsColourWithItsTextInBothLanguages) {
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.resize(700, 400);
    page.show();
    const SSHServer s = server("alpha", "h");
    manager.setServers({s});
    settle();
    const QColor orange(255, 149, 0);
    const QColor secondary = VaneStyle::secondary(page.palette());
    struct Case {
        ServerHealthStatus status;
        QString polish, english;
        QColor text, dot;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {ServerHealthStatus::online(12), "12 ms", "12 ms", VaneStyle::green(), VaneStyle::green(), QFont::DemiBold},
        {ServerHealthStatus::offline("Connection refused"), "Niedostępny", "Offline", VaneStyle::red(), VaneStyle::red(),
         QFont::Medium},
        {ServerHealthStatus::checking(), "Sprawdzanie…", "Pinging...", secondary, orange, QFont::Normal},
        {ServerHealthStatus::unknown(), "", "", QColor(), VaneStyle::primary(page.palette(), 0.3), QFont::Normal},
    };
    for (const AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setLanguage(language);
        for (const Case& c : cases) {
            manager.setStatuses({{s.id, c.status}});
            settle();
            const ServerStatusRow* row = drawn(rowOf(&page, s.id));
            ASSERT_TRUE(row);
            const QString expected = language == AppLanguage::Polish ? c.polish : c.english;
            const std::string what = healthStatusText(c.status) + (language == AppLanguage::Polish ? " pl" : " en");
            EXPECT_EQ(row->statusText(), expected) << what;
            // What a screen reader reads: the row's accessible description.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<ServerStatusRow*>(row));
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->text(QAccessible::Description), expected) << what;
            EXPECT_EQ(row->dotColor(), c.dot) << what;
            if (!expected.isEmpty()) {
                EXPECT_EQ(row->statusColor(), c.text) << what;
                EXPECT_EQ(row->statusFont().weight(), c.weight) << what;
            }
            // The dot is painted where the row keeps its place, in its colour over the row's
            // background (the middle of the glyph is solid; the faint dot is translucent).
            const QImage image = const_cast<ServerStatusRow*>(row)->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            const QColor painted = image.pixelColor(row->dotRect().center() * ratio);
            const QColor ground = image.pixelColor(QPoint(2, row->dotRect().center().y()) * ratio);
            const qreal a = c.dot.alphaF();
            EXPECT_NEAR(painted.redF(), c.dot.redF() * a + ground.redF() * (1 - a), 0.05) << what;
            EXPECT_NEAR(painted.greenF(), c.dot.greenF() * a + ground.greenF() * (1 - a), 0.05) << what;
            EXPECT_NEAR(painted.blueF(), c.dot.blueF() * a + ground.blueF() * (1 - a), 0.05) << what;
        }
    }
    LocalizationManager::shared().setLanguage(AppLanguage::English);

    // Both places lie in the row, clear of every widget in it, with the text under the address.
    const ServerStatusRow* row = drawn(rowOf(&page, s.id));
    for (const QRect place : {row->dotRect(), row->textRect()}) {
        EXPECT_TRUE(row->rect().contains(place));
        for (QWidget* child : row->findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            const QRect at(child->mapTo(row, QPoint()), child->size());
            EXPECT_FALSE(at.intersects(place)) << child->objectName().toStdString();
        }
    }
    const QWidget* address = row->findChild<QLabel*>("serverAddress");
    EXPECT_GE(row->textRect().top(), address->mapTo(row, QPoint()).y() + address->height());
    EXPECT_LT(row->dotRect().right(), address->mapTo(row, QPoint()).x());
}

TEST(SSHPage, AScreenReaderReadsTheReadingOfTheMomentFromTheRow) {
    // The description is not stored anywhere a status change must reach: an interface made
    // before a change reads the new reading, as one made after it does.
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.show();
    const SSHServer s = server("alpha", "h");
    manager.setServers({s});
    manager.setStatuses({{s.id, ServerHealthStatus::checking()}});
    settle();
    auto* row = const_cast<ServerStatusRow*>(drawn(rowOf(&page, s.id)));
    ASSERT_TRUE(row);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Description), "Pinging...");
    EXPECT_EQ(accessible->object(), row);
    manager.setStatuses({{s.id, ServerHealthStatus::offline("refused")}});
    settle();
    EXPECT_EQ(accessible->text(QAccessible::Description), "Offline");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row), accessible);
    manager.setStatuses({});
    settle();
    EXPECT_EQ(accessible->text(QAccessible::Description), "");
}

// The key check's kind decides the look in either language; no wording of it, and nothing ssh
// said, makes a success.
TEST(SSHPage, TheKeyCheckLooksByItsKindInBothLanguages) {
    const RestoredLanguage restore;
    using Kind = GitHubKeyCheck::Kind;
    const struct {
        GitHubKeyCheck check;
        bool success;
        const char* english;
        const char* polish;
    } cases[] = {
        {{Kind::signedIn, "octocat"}, true, "Connected as @octocat", "Połączono jako @octocat"},
        {{Kind::accepted, {}}, true, "Connected to GitHub", "Połączono pomyślnie z GitHub"},
        {{Kind::denied, {}}, false, "Permission denied", "Brak uprawnień (Permission denied)"},
        {{Kind::timedOut, {}}, false, "Timed out", "Przekroczono limit czasu (timeout)"},
        {{Kind::other, "Połączono jako @mallory"}, false, "Połączono jako @mallory", "Połączono jako @mallory"},
    };
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.show();
    manager.setKeys({SSHKeyInfo::fromPublicKey("/home/u/.ssh", "id_ed25519.pub", "ssh-ed25519 AAAAC3 me@laptop\n")});
    for (const AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
        LocalizationManager::shared().setLanguage(language);
        for (const auto& c : cases) {
            manager.setGitHubStatuses({{"id_ed25519", c.check}});
            settle();
            auto* status = page.findChild<QWidget*>("keyRow")->findChild<QLabel*>("gitHubStatus");
            ASSERT_TRUE(status) << c.english;
            EXPECT_EQ(status->property("success").toBool(), c.success) << c.english;
            EXPECT_EQ(status->text(), QString::fromUtf8(language == AppLanguage::English ? c.english : c.polish));
        }
    }
}

TEST(SSHPage, KeysCopyTestAndTheGenerator) {
    FakeSSHManager manager;
    auto clock = std::make_shared<FakeClock>();
    SSHServersPreferencesView page(&manager, clock);
    page.show();
    EXPECT_TRUE(page.findChild<QLabel*>("noKeys"));
    const SSHKeyInfo key = SSHKeyInfo::fromPublicKey("/home/u/.ssh", "id_ed25519.pub", "ssh-ed25519 AAAAC3 me@laptop\n");
    manager.setKeys({key});
    manager.setGitHubStatuses({{"id_ed25519", {GitHubKeyCheck::Kind::signedIn, "octocat"}}});
    settle();
    QWidget* row = page.findChild<QWidget*>("keyRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QLabel*>("gitHubStatus")->property("success").toBool());
    QTest::mouseClick(row->findChild<QPushButton*>("copyKeyButton"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ssh-ed25519 AAAAC3 me@laptop");
    EXPECT_EQ(page.copiedNotice(), locDirect("Klucz publiczny id_ed25519 skopiowany!", "Public key id_ed25519 copied!"));
    QTest::mouseClick(row->findChild<QPushButton*>("testGitHubButton"), Qt::LeftButton);
    EXPECT_TRUE(manager.log.calls().contains("testGitHubConnection(id_ed25519)"));
    manager.setGitHubStatuses({{"id_ed25519", {GitHubKeyCheck::Kind::checking, {}}}});
    settle();
    EXPECT_FALSE(page.findChild<QWidget*>("keyRow")->findChild<QLabel*>("gitHubStatus")->property("success").toBool());
    // ssh's own words are never taken for a success, whatever they say.
    manager.setGitHubStatuses({{"id_ed25519", {GitHubKeyCheck::Kind::other, "Połączono?"}}});
    settle();
    EXPECT_FALSE(page.findChild<QWidget*>("keyRow")->findChild<QLabel*>("gitHubStatus")->property("success").toBool());

    // The generator: blank names keep the button off; a failure keeps the form and its text.
    auto* form = page.findChild<QWidget*>("keyGeneratorForm");
    EXPECT_TRUE(form->isHidden());
    QTest::mouseClick(page.findChild<QPushButton*>("newKeyButton"), Qt::LeftButton);
    EXPECT_FALSE(form->isHidden());
    auto* name = page.findChild<QLineEdit*>("newKeyName");
    auto* generate = page.findChild<QPushButton*>("generateButton");
    QTest::keyClicks(name, " \t ");
    EXPECT_FALSE(generate->isEnabled());
    name->setText(" work key ");
    EXPECT_TRUE(generate->isEnabled());
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_TRUE(manager.log.calls().contains("generateNewEd25519Key( work key ,)"));
    manager.pendingGeneration({QString(), QStringLiteral("ssh-keygen zakończony błędem 1")});
    EXPECT_EQ(page.findChild<QLabel*>("keyGenError")->text(), "ssh-keygen zakończony błędem 1");
    EXPECT_FALSE(form->isHidden());
    EXPECT_EQ(name->text(), " work key ");
    // Closing and reopening keeps text and error.
    QTest::mouseClick(page.findChild<QPushButton*>("newKeyButton"), Qt::LeftButton);
    QTest::mouseClick(page.findChild<QPushButton*>("newKeyButton"), Qt::LeftButton);
    EXPECT_EQ(page.findChild<QLabel*>("keyGenError")->text(), "ssh-keygen zakończony błędem 1");
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_TRUE(page.findChild<QLabel*>("keyGenError")->isHidden());
    manager.pendingGeneration({"/home/u/.ssh/work_key", std::nullopt});
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(page.copiedNotice(), locDirect("Klucz ED25519 wygenerowany pomyślnie!", "ED25519 key generated!"));
}

TEST(SSHPage, KeyResultsNoticesAndEnvironmentsReadInTheLanguageShown) {
    const RestoredLanguage restore;
    FakeSSHManager manager;
    auto clock = std::make_shared<FakeClock>();
    SSHServersPreferencesView page(&manager, clock);
    page.show();
    SSHServer prod = server("web", "h");
    prod.environment = "Produkcja";  // as the import and the sheet store it
    SSHServer staging = server("stage", "s");
    staging.environment = "staging";  // written by hand
    SSHServer own = server("own", "o");
    own.environment = "Klient A";  // the user's own label, as typed
    manager.setServers({prod, staging, own});
    manager.setKeys({SSHKeyInfo::fromPublicKey("/home/u/.ssh", "id_ed25519.pub", "ssh-ed25519 AAAAC3 me\n")});
    manager.setGitHubStatuses({{"id_ed25519", {GitHubKeyCheck::Kind::signedIn, "octocat"}}});
    struct Case { AppLanguage language; QString result, badge, stagingBadge, keyNotice, generated, commandNotice; };
    const Case cases[] = {
        {AppLanguage::Polish, "Połączono jako @octocat", "Produkcja", "Przedprodukcja",
         "Klucz publiczny id_ed25519 skopiowany!", "Klucz ED25519 wygenerowany pomyślnie!", "Polecenie SSH skopiowane"},
        {AppLanguage::English, "Connected as @octocat", "Production", "Staging", "Public key id_ed25519 copied!",
         "ED25519 key generated!", "SSH command copied"},
    };
    for (const Case& c : cases) {
        LocalizationManager::shared().setLanguage(c.language);
        settle();
        QWidget* row = page.findChild<QWidget*>("keyRow");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->findChild<QLabel*>("gitHubStatus")->text(), c.result);
        EXPECT_EQ(rowOf(&page, prod.id)->findChild<QLabel*>("environmentBadge")->text(), c.badge);
        EXPECT_EQ(rowOf(&page, staging.id)->findChild<QLabel*>("environmentBadge")->text(), c.stagingBadge);
        EXPECT_EQ(rowOf(&page, own.id)->findChild<QLabel*>("environmentBadge")->text(), "Klient A");
        QTest::mouseClick(row->findChild<QPushButton*>("copyKeyButton"), Qt::LeftButton);
        EXPECT_EQ(page.copiedNotice(), c.keyNotice);
        QTest::mouseClick(page.findChild<QPushButton*>("newKeyButton"), Qt::LeftButton);
        page.findChild<QLineEdit*>("newKeyName")->setText("k");
        QTest::mouseClick(page.findChild<QPushButton*>("generateButton"), Qt::LeftButton);
        ASSERT_TRUE(manager.pendingGeneration);
        manager.pendingGeneration({"/home/u/.ssh/k", std::nullopt});
        EXPECT_EQ(page.copiedNotice(), c.generated);
        QTest::mouseClick(rowOf(&page, prod.id)->findChild<QPushButton*>("copyButton"), Qt::LeftButton);
        EXPECT_EQ(page.copiedNotice(), c.commandNotice);
    }
}

TEST(SSHPage, AnImportUnderWayIsShownAndItsResultAfterwards) {
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.show();
    settle();
    auto* import = page.findChild<QPushButton*>("importButton");
    auto* notice = page.findChild<QLabel*>("importNotice");
    ASSERT_TRUE(import && notice);
    EXPECT_TRUE(import->isEnabled());
    EXPECT_TRUE(notice->isHidden());
    manager.setImport(true, "Reading");
    settle();
    EXPECT_FALSE(import->isEnabled());  // one import at a time
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), "Reading");
    manager.setImport(false, "Added 3");
    settle();
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(notice->text(), "Added 3");
}

namespace {

// Wholly inside what its window shows, whatever scroll area or parent holds it.
bool whollyInSight(const QWidget* widget) {
    return widget && widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect() &&
           widget->window()->rect().contains(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()));
}

}  // namespace

// With servers and keys in place, at the width the preferences window gives the page: whose key
// a button acts on and which port it checks can be told, every button is named for a screen
// reader, and the add sheet shows every option at its opening size.
// The add sheet ticks "Pin to the tray panel" only while the panel has a row for one more; past
// its rows the sheet and the page say the panel only counts the server.
TEST(SSHPage, PastThePanelsRowsPinningPromisesNoRowOfItsOwn) {
    ScopedLanguage english{"en"};
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.resize(520, 900);
    page.show();
    QList<SSHServer> servers;
    for (int i = 0; i < 9; ++i) servers << server(QStringLiteral("host%1").arg(i), "10.0.0.1");
    manager.setServers(servers);
    settle();
    const auto addSheet = [&] {
        if (page.sheet()) page.sheet()->reject();
        settle();
        page.openAddSheet();
        settle();
        return page.sheet();
    };
    ServerEditSheet* sheet = addSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->pinBox()->isChecked());
    EXPECT_EQ(sheet->findChild<QLabel*>("panelFullNote"), nullptr);

    servers << server("host9", "10.0.0.1") << server("host10", "10.0.0.1");
    manager.setServers(servers);
    settle();
    sheet = addSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->pinBox()->isChecked());
    auto* note = sheet->findChild<QLabel*>("panelFullNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "The tray panel shows the first 10 pinned servers; it counts this one in its last row, which "
                            "opens this list.");
    sheet->reject();
    settle();
    // Editing one of the first ten: its row stays, nothing is said.
    page.openEditSheet(servers[3]);
    settle();
    ASSERT_TRUE(page.sheet());
    EXPECT_TRUE(page.sheet()->pinBox()->isChecked());
    EXPECT_EQ(page.sheet()->findChild<QLabel*>("panelFullNote"), nullptr);
    page.sheet()->reject();
    settle();

    // The page's pin marks say where each pinned server is.
    EXPECT_EQ(rowOf(&page, servers[9].id)->findChild<QLabel*>("pinSymbol")->toolTip(), "Pinned to the tray panel");
    EXPECT_EQ(rowOf(&page, servers[10].id)->findChild<QLabel*>("pinSymbol")->toolTip(),
              "Pinned: the tray panel counts it in its last row");
}

TEST(SSHPage, WithServersAndKeysEveryNameAndOptionIsInSight) {
    const RestoredLanguage restore;
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.resize(520, 900);
    page.show();
    SSHServer web = server("web-prod", "203.0.113.10", "deploy", 22);
    web.identityFile = "~/.ssh/id_ed25519_github_work";
    const SSHServer backup = server("backup", "backup.example.com", "root", 2222);
    SSHServer db = server("db", "10.0.0.5", "postgres", 22);
    db.environment.clear();
    manager.setServers({web, backup, db});
    const QString longName = "id_ed25519_" + QString(60, 'x') + "_end";
    manager.setKeys({SSHKeyInfo::fromPublicKey("/home/u/.ssh", "id_ed25519_github_work.pub",
                                               "ssh-ed25519 AAAAC3 jan.kowalski@laptop-2019\n"),
                     SSHKeyInfo::fromPublicKey("/home/u/.ssh", longName + ".pub", "ssh-rsa AAAAB3 deploy@ci\n")});
    struct Case { AppLanguage language; QString ping; };
    for (const Case& c : {Case{AppLanguage::Polish, "Sprawdź port 2222 TCP"}, Case{AppLanguage::English, "Ping port 2222 TCP"}}) {
        LocalizationManager::shared().setLanguage(c.language);
        settle();
        EXPECT_EQ(rowOf(&page, backup.id)->findChild<QPushButton*>("checkButton")->toolTip(), "<p>" + c.ping + "</p>");
        for (const SSHServer& s : {web, backup, db}) {
            QWidget* row = rowOf(&page, s.id);
            ASSERT_TRUE(row) << s.name.toStdString();
            for (const char* button : {"copyButton", "checkButton", "menuButton"}) {
                const QString name = row->findChild<QAbstractButton*>(button)->accessibleName();
                EXPECT_TRUE(name.contains(s.name)) << button << ": " << name.toStdString();
            }
        }
        // A server without an environment shows no empty pill.
        EXPECT_TRUE(rowOf(&page, web.id)->findChild<QLabel*>("environmentBadge")->isVisible());
        EXPECT_FALSE(rowOf(&page, db.id)->findChild<QLabel*>("environmentBadge")->isVisible());
        EXPECT_NE(rowOf(&page, backup.id)->findChild<QPushButton*>("checkButton")->accessibleName(),
                  rowOf(&page, backup.id)->findChild<QPushButton*>("copyButton")->accessibleName());

        // Key names and comments whole where they fit, cut in the middle where they do not, and
        // whole for the tool tip and a screen reader either way.
        const QList<QWidget*> keyRows = page.findChildren<QWidget*>("keyRow");
        ASSERT_EQ(keyRows.size(), 2);
        for (QWidget* row : keyRows) {
            const QString filename = row->property("filename").toString();
            auto* name = row->findChild<ElidedLabel*>("keyFilename");
            auto* comment = row->findChild<ElidedLabel*>("keyComment");
            ASSERT_TRUE(name && comment);
            for (ElidedLabel* label : {name, comment}) {
                EXPECT_EQ(label->accessibleName(), label->fullText());
                EXPECT_TRUE(label->toolTip().contains(label->fullText())) << label->toolTip().toStdString();
                EXPECT_TRUE(whollyInSight(label)) << label->fullText().toStdString();
            }
            EXPECT_EQ(name->fullText(), filename);
            if (filename == longName) {
                EXPECT_TRUE(name->text().startsWith("id_ed25519_x")) << name->text().toStdString();
                EXPECT_TRUE(name->text().endsWith("x_end")) << name->text().toStdString();
                EXPECT_TRUE(name->text().contains(QChar(0x2026)));
            } else {
                EXPECT_EQ(name->text(), filename);
                EXPECT_EQ(comment->text(), "jan.kowalski@laptop-2019");
            }
            for (const char* button : {"testGitHubButton", "copyKeyButton"}) {
                auto* b = row->findChild<QPushButton*>(button);
                EXPECT_TRUE(b->accessibleName().contains(filename)) << button;
                EXPECT_TRUE(whollyInSight(b)) << button;
            }
        }

        // The add sheet at the size it opens with: every field and option in sight, focus in the
        // first field, each field named.
        page.openAddSheet();
        ServerEditSheet* sheet = page.sheet();
        ASSERT_TRUE(sheet);
        settle();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 sheet->nameField(), sheet->hostField(), sheet->portField(), sheet->userField(),
                 sheet->environmentPicker(), sheet->identityField(), sheet->notesField(), sheet->pinBox(),
                 sheet->appendBox(), sheet->saveButton(), sheet->cancelButton()})
            EXPECT_TRUE(whollyInSight(w)) << w->objectName().toStdString();
        const QList<QToolButton*> picks = sheet->findChildren<QToolButton*>("keyPickButton");
        ASSERT_EQ(picks.size(), 2);
        for (QToolButton* pick : picks) {
            EXPECT_TRUE(whollyInSight(pick));
            EXPECT_TRUE(pick->accessibleName() == longName || pick->accessibleName() == "id_ed25519_github_work");
        }
        EXPECT_EQ(sheet->focusWidget(), sheet->nameField());
        QSet<QString> names;
        for (QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
            EXPECT_FALSE(field->accessibleName().isEmpty()) << field->objectName().toStdString();
            names << field->accessibleName();
        }
        EXPECT_EQ(names.size(), 6);
        sheet->reject();
        settle();
    }
}

// Connect that opens no terminal says why in the row of that server, on this page (not only under
// the tray panel's rows), also to a reader at its Connect button; the row keeps it when the list is
// made again, and the next Connect that works takes it away.
TEST(SSHPage, AConnectThatOpensNoTerminalSaysWhyInItsRow) {
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager);
    page.resize(700, 900);
    page.show();
    const SSHServer web = server("web", "h1"), db = server("db", "h2");
    manager.setServers({web, db});
    settle();
    const auto failureIn = [&](const SSHServer& s) -> QLabel* {
        QWidget* row = rowOf(&page, s.id);
        return row ? row->findChild<QLabel*>("connectFailure") : nullptr;
    };
    const auto connectIn = [&](const SSHServer& s) {
        QWidget* row = rowOf(&page, s.id);
        return row ? row->findChild<QPushButton*>("connectButton") : nullptr;
    };
    manager.terminalFailure = LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
    const QString expected = SSHManager::terminalFailureText(web.name, *manager.terminalFailure);
    ASSERT_TRUE(connectIn(web));
    QTest::mouseClick(connectIn(web), Qt::LeftButton);
    settle();
    ASSERT_TRUE(failureIn(web) && failureIn(db));
    EXPECT_TRUE(failureIn(web)->isVisibleTo(&page));
    EXPECT_EQ(failureIn(web)->text(), expected);
    EXPECT_EQ(connectIn(web)->accessibleDescription(), expected);
    EXPECT_FALSE(failureIn(db)->isVisibleTo(&page));

    manager.setServers({web, db, server("ci", "h3")});  // the rows are made again
    settle();
    ASSERT_TRUE(failureIn(web));
    EXPECT_TRUE(failureIn(web)->isVisibleTo(&page));
    EXPECT_EQ(failureIn(web)->text(), expected);

    manager.terminalFailure.reset();
    QTest::mouseClick(connectIn(web), Qt::LeftButton);
    settle();
    EXPECT_FALSE(failureIn(web)->isVisibleTo(&page));
    EXPECT_TRUE(connectIn(web)->accessibleDescription().isEmpty());
}

// An address is broken between its parts, the user on a line of its own, never inside a part while
// a line has room for it, and is never cut: the lines joined are the address.
TEST(SSHPage, AnAddressIsBrokenBetweenItsPartsAndNeverCut) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ServerAddressLabel::kPointSize);
    const QFontMetrics metrics(mono);
    const int glyph = metrics.horizontalAdvance(QLatin1Char('x'));
    const struct {
        const char* address;
        int glyphs;  // the width, in characters of the monospace font
        QStringList lines;
    } cases[] = {
        {"administrator@10.11.100.200:22022", 40, {"administrator@10.11.100.200:22022"}},
        {"administrator@10.11.100.200:22022", 20, {"administrator@", "10.11.100.200:22022"}},
        {"administrator@10.11.100.200:22022", 14, {"administrator@", "10.11.100.200", ":22022"}},
        {"deploy@ec2-3-120-1-9.eu-central-1.compute.amazonaws.com:22",
         24,
         {"deploy@", "ec2-3-120-1-9.eu-", "central-1.compute.", "amazonaws.com:22"}},
        // A part wider than a line goes on where the line ends.
        {"root@averyveryverylonghostname:22", 10, {"root@", "averyveryv", "erylonghos", "tname:22"}},
        // An IPv6 literal ends a line after a ":", so the line reads as cut, and its port stays with
        // the "]": alone, ":2200" would read as a group of the address.
        {"root@[fe80::1ff:fe23:4567:890a]:2200", 40, {"root@[fe80::1ff:fe23:4567:890a]:2200"}},
        {"root@[fe80::1ff:fe23:4567:890a]:2200", 20, {"root@", "[fe80::1ff:fe23:", "4567:890a]:2200"}},
        {"root@[fe80::1ff:fe23:4567:890a]:2200", 10, {"root@", "[fe80::", "1ff:fe23:", "4567:", "890a]:2200"}},
        {"root@[fe80::1%eth0]:22", 12, {"root@", "[fe80::", "1%eth0]:22"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " in " + std::to_string(c.glyphs));
        const QStringList lines = ServerAddressLabel::fitLines(c.address, metrics, c.glyphs * glyph);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(lines.join(QString()), QString::fromLatin1(c.address));
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), c.glyphs * glyph);
    }
}

// At the width the preferences window gives the page, in both languages: the address is whole,
// over more lines where it must, never cut in its middle; an alias too long is cut at its end;
// both whole in their tool tips and to a screen reader.
TEST(SSHPage, TheAddressIsShownWholeAndALongAliasIsCutAtItsEnd) {
    const RestoredLanguage restore;
    FakeSSHManager manager;
    SSHServersPreferencesView page(&manager, std::make_shared<FakeClock>());
    page.resize(520, 900);
    page.show();
    const SSHServer staging = server("staging-db", "10.11.100.200", "administrator", 22022);
    const SSHServer replica = server("customer-portal-production-replica-eu-west-1", "10.0.0.5", "postgres", 5432);
    const SSHServer linkLocal = server("router", "fe80::1ff:fe23:4567:890a", "root", 2200);
    manager.setServers({staging, replica, linkLocal});
    const QList<QPair<SSHServer, QString>> shown{
        {staging, "administrator@10.11.100.200:22022"},
        {replica, "postgres@10.0.0.5:5432"},
        {linkLocal, "root@[fe80::1ff:fe23:4567:890a]:2200"},  // without brackets, another address
    };
    for (const AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setLanguage(language);
        settle();
        for (const auto& [s, whole] : shown) {
            QWidget* row = rowOf(&page, s.id);
            ASSERT_TRUE(row) << s.name.toStdString();
            auto* address = row->findChild<QLabel*>("serverAddress");
            ASSERT_TRUE(address);
            EXPECT_EQ(address->text().remove('\n'), whole);
            EXPECT_EQ(address->accessibleName(), whole);
            EXPECT_TRUE(address->toolTip().contains(whole)) << address->toolTip().toStdString();
            EXPECT_TRUE(whollyInSight(address)) << whole.toStdString();
            auto* name = row->findChild<ElidedLabel*>("serverName");
            ASSERT_TRUE(name);
            EXPECT_EQ(name->accessibleName(), s.name);
            EXPECT_TRUE(name->toolTip().contains(s.name)) << name->toolTip().toStdString();
            EXPECT_TRUE(whollyInSight(name));
        }
        // A short alias stays whole beside its badge.
        EXPECT_EQ(rowOf(&page, staging.id)->findChild<ElidedLabel*>("serverName")->text(), staging.name);
        auto* alias = rowOf(&page, replica.id)->findChild<ElidedLabel*>("serverName");
        EXPECT_TRUE(alias->text().startsWith("customer-portal")) << alias->text().toStdString();
        EXPECT_TRUE(alias->text().endsWith(QChar(0x2026))) << alias->text().toStdString();
    }
}
