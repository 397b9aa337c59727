/*
 * Tests the "Open at login" switch from the widget down to the file on disk. LaunchAtLoginRow
 * passes a change of its check box to LaunchAtLogin, which calls a LoginItem and keeps the status
 * and the last error for the row to show. Some tests use the real XdgAutostartLoginItem and
 * inspect the desktop entry it writes under a temporary home; others use FakeLoginItem to set
 * states and failures directly. registerItem() and unregisterItem() return a failure or nothing,
 * so ASSERT_FALSE on them means success.
 */
#include "core/LaunchAtLogin.h"
#include "ui/LaunchAtLoginRow.h"
#include "ui/SettingsPageKit.h"
#include "core/Localization.h"
#include "platform/Platform.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/FakeLoginItem.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <sys/stat.h>

namespace {
using Status = LoginItem::Status;

// desktop-file-validate's verdict: empty when the entry is valid.
std::string validate(const QString& path) {
    QProcess process;
    process.start("/usr/bin/desktop-file-validate", {path});
    process.waitForFinished(scaledWaitMs(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Output with exit code 0 still counts as invalid, so warnings fail the test too. The added
    // space keeps the result from being empty when the tool reports an error but prints nothing.
    return process.exitCode() == 0 && output.trimmed().isEmpty() ? std::string() : output.toStdString() + " ";
}

QString readEntry() {
    QFile file(XdgAutostartLoginItem::entryPath());
    // A file that cannot be opened reads as empty text, so a missing entry fails the content
    // checks instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class LaunchAtLoginTest : public ::testing::Test {
protected:
    // Set up before the test body, because entryPath() lies under this home and the tests write,
    // replace and delete the file there.
    ScopedTempHome home;
    // Labels and error messages are compared as English text.
    ScopedLanguage english{"en"};
};
}  // namespace

TEST_F(LaunchAtLoginTest, AutostartEntryAppearsValidatesAndDisappears) {
    struct Case { QString executable; QString exec; };
    const Case cases[] = {
        {"/usr/bin/tolvane", R"(Exec="/usr/bin/tolvane")"},
        {"/opt/My Apps/tolvane", R"(Exec="/opt/My Apps/tolvane")"},
        {R"(/opt/a"b`c$d\e%f/tolvane)", R"(Exec="/opt/a\\"b\\`c\\$d\\\\e%%f/tolvane")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        XdgAutostartLoginItem item(c.executable);
        EXPECT_EQ(item.status(), Status::NotRegistered);
        ASSERT_FALSE(item.registerItem());
        EXPECT_EQ(XdgAutostartLoginItem::entryPath(), home.home() + "/.config/autostart/tolvane.desktop");
        EXPECT_EQ(item.status(), Status::Enabled);
        // Split into lines so that the whole Exec line must match, not just part of a longer one.
        EXPECT_TRUE(readEntry().split('\n').contains(c.exec)) << readEntry().toStdString();
        EXPECT_EQ(validate(XdgAutostartLoginItem::entryPath()), "");
        ASSERT_FALSE(item.unregisterItem());
        EXPECT_FALSE(QFile::exists(XdgAutostartLoginItem::entryPath()));
        EXPECT_EQ(item.status(), Status::NotRegistered);
        EXPECT_FALSE(item.unregisterItem());  // already off
    }
}

TEST_F(LaunchAtLoginTest, EntryOfTheRunningProgramAndOneSwitchedOffByTheDesktop) {
    XdgAutostartLoginItem item;
    ASSERT_FALSE(item.registerItem());
    // Without an argument, the item registers the program that is running, here the test binary.
    EXPECT_TRUE(readEntry().contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\""));
    // Either key switches the entry off, and spaces around '=' must not hide it.
    for (const char* off :
         {"Hidden=true", "X-GNOME-Autostart-enabled=false", "Hidden = true", "X-GNOME-Autostart-enabled= false"}) {
        QFile file(XdgAutostartLoginItem::entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=Tolvane\nExec=tolvane\n") + off + "\n");
        file.close();
        // The file exists at this point, so the status has to come from its content and not from
        // its presence alone.
        EXPECT_EQ(item.status(), Status::NotRegistered) << off;
        // Registering must replace the switched-off entry; keeping the file because it is already
        // there would leave the status at NotRegistered.
        ASSERT_FALSE(item.registerItem());
        EXPECT_EQ(item.status(), Status::Enabled) << off;
    }
    // Only the entry's own group switches it off; an action's keys are the action's.
    QFile file(XdgAutostartLoginItem::entryPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both off keys appear here where they must not count: one in a comment line, and both in the
    // group of an action.
    file.write(
        "[Desktop Entry]\nType=Application\nName=Tolvane\nExec=tolvane\n# Hidden=true\n"
        "[Desktop Action x]\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
    file.close();
    EXPECT_EQ(item.status(), Status::Enabled);
    EXPECT_TRUE(XdgAutostartLoginItem("/bin/to\nl").registerItem());  // a path no Exec line can hold
}

TEST_F(LaunchAtLoginTest, AnEntryThatIsNoRegularFileIsNeverReadNorFollowed) {
    const QString path = XdgAutostartLoginItem::entryPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString target = home.home() + "/notes.txt";
    // make puts an obstacle at the entry's path and returns whether that worked. readable marks
    // the case where the status before registering is not checked.
    struct Case { const char* name; std::function<bool()> make; bool readable = false; };
    const Case cases[] = {
        // A reader of a fifo blocks until a writer comes; a device never ends.
        {"fifo", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"link to /dev/zero", [&] { return QFile::link("/dev/zero", path); }},
        {"too large", [&] {
             QFile big(path);
             // One byte over the limit is enough to be refused. resize() extends the file without
             // the test having to write the content.
             return big.open(QIODevice::WriteOnly) && big.resize(XdgAutostartLoginItem::kMaxEntryBytes + 1);
         }},
        // Switching on must replace the link, not write into the file it names.
        {"link to a file of the user", [&] {
             QFile notes(target);
             return notes.open(QIODevice::WriteOnly) && notes.write("keep me\n") == 8 && QFile::link(target, path);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the name for the next obstacle, since mkfifo and link fail on an existing path.
        // For a link this removes the link itself and leaves its target alone.
        QFile::remove(path);
        ASSERT_TRUE(c.make());
        XdgAutostartLoginItem item("/usr/bin/tolvane");
        if (!c.readable) {
            EXPECT_EQ(item.status(), Status::NotRegistered);
        }
        ASSERT_FALSE(item.registerItem());
        // Both checks are needed: isFile() follows links, so it would also be true for a link to a
        // regular file.
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(item.status(), Status::Enabled);
        EXPECT_EQ(validate(path), "");
    }
    // The last case linked the entry to this file. Had registering written through the link, the
    // text would now be a desktop entry.
    QFile notes(target);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep me\n");
}

TEST_F(LaunchAtLoginTest, UnwritableAutostartFolderGivesTheErrorAndTheSwitchSpringsBack) {
    // A file where the folder should be: fails for root too.
    QDir().mkpath(home.home() + "/.config");
    QFile blocker(home.home() + "/.config/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    XdgAutostartLoginItem item;
    // Each object gets a pointer to the one before it, so the order of declaration matters: the
    // row is destroyed first and the item last.
    LaunchAtLogin launch(&item);
    LaunchAtLoginRow row(nullptr, &launch);
    row.show();
    row.toggle()->click();
    ASSERT_TRUE(launch.lastError());
    // The reason after the colon comes from the system and is not compared; the path and the
    // wording before it are fixed.
    EXPECT_TRUE(launch.lastError()->startsWith("Could not write " + XdgAutostartLoginItem::entryPath() + ": "));
    EXPECT_EQ(launch.status(), Status::NotRegistered);
    // The click has already checked the box by itself, so the row must set it back to the status
    // that LaunchAtLogin reports.
    EXPECT_FALSE(row.toggle()->isChecked());
    // isVisibleTo() asks whether the label would show within the row, regardless of whether the
    // window itself is on screen.
    EXPECT_TRUE(row.errorLabel()->isVisibleTo(&row));
    EXPECT_EQ(row.errorLabel()->text(), *launch.lastError());

    // The next successful change removes the message.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // With the blocking file gone, the autostart folder does not exist at all, so this click also
    // shows that registering creates it.
    row.toggle()->click();
    EXPECT_FALSE(launch.lastError());
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_FALSE(row.errorLabel()->isVisibleTo(&row));
    EXPECT_EQ(validate(XdgAutostartLoginItem::entryPath()), "");
}

// "Open at login" does the same however the switch is changed: a mouse click, Space, or the
// toggle action that a screen reader, voice control or switch access calls (which changes the
// state without a click). On writes the autostart entry, off removes it, once each.
TEST_F(LaunchAtLoginTest, TheSwitchWritesTheEntryWhetherClickedTypedOrToggledByAssistiveTechnology) {
    const struct {
        const char* way;
        std::function<void(QCheckBox*)> change;
    } ways[] = {
        {"mouse click", [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center()); }},
        {"Space", [](QCheckBox* box) { QTest::keyClick(box, Qt::Key_Space); }},
        {"accessible toggle",
         [](QCheckBox* box) {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
             // An ASSERT inside the lambda returns from the lambda only. The test body goes on,
             // and its checks of the file and the status then fail as well.
             ASSERT_TRUE(face && face->actionInterface());
             ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
             face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Each way must start switched off, even if the one before failed halfway and left its
        // entry behind.
        QFile::remove(XdgAutostartLoginItem::entryPath());
        XdgAutostartLoginItem item;
        LaunchAtLogin launch(&item);
        // Connected before the row is built, so a change caused by building or showing the row
        // would be counted too.
        QSignalSpy changed(&launch, &LaunchAtLogin::changed);
        LaunchAtLoginRow row(nullptr, &launch);
        row.show();
        ASSERT_FALSE(row.toggle()->isChecked());
        w.change(row.toggle());
        EXPECT_TRUE(QFile::exists(XdgAutostartLoginItem::entryPath()));
        EXPECT_EQ(validate(XdgAutostartLoginItem::entryPath()), "");
        EXPECT_EQ(launch.status(), Status::Enabled);
        EXPECT_TRUE(row.toggle()->isChecked());
        // A count of 2 would mean that one action reached LaunchAtLogin twice, for instance
        // through both a click and a state change.
        EXPECT_EQ(changed.count(), 1) << "written once";
        w.change(row.toggle());
        EXPECT_FALSE(QFile::exists(XdgAutostartLoginItem::entryPath()));
        EXPECT_FALSE(row.toggle()->isChecked());
        EXPECT_EQ(changed.count(), 2);
    }
}

TEST_F(LaunchAtLoginTest, AwaitingApprovalShowsOnWithTheHintUntilSwitchedOff) {
    FakeLoginItem item;
    item.current = Status::RequiresApproval;
    LaunchAtLogin launch(&item);
    LaunchAtLoginRow row(nullptr, &launch);
    row.show();
    // Waiting for approval counts as on: the program is registered, and the next click must
    // therefore unregister it.
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_TRUE(row.approvalRow()->isVisibleTo(&row));
    // Names the place a Linux desktop has, not a pane of another system's settings.
    EXPECT_EQ(row.approvalHint()->text(), "The desktop is waiting for approval in its autostart settings.");
    EXPECT_EQ(row.openLoginItemsButton()->text(), "Open Autostart Folder");
    // The row exists already, so its texts have to follow the language change without being built
    // again.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(row.approvalHint()->text(), "Pulpit czeka na zgodę w ustawieniach autostartu.");
    EXPECT_EQ(row.openLoginItemsButton()->text(), "Otwórz folder autostartu");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    row.toggle()->click();
    EXPECT_EQ(item.unregisterCalls, 1);
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_FALSE(row.approvalRow()->isVisibleTo(&row));
}

TEST_F(LaunchAtLoginTest, FailureKeepsTheStatusAndTheNextCallClearsTheError) {
    FakeLoginItem item;
    item.current = Status::Enabled;
    item.failure = LoginItem::Failure{"/x/tolvane.desktop", "Permission denied"};
    LaunchAtLogin launch(&item);
    QSignalSpy changed(&launch, &LaunchAtLogin::changed);
    launch.setEnabled(false);
    // The message is composed from the path and the reason in the failure, with "remove" because
    // the call was switching off.
    EXPECT_EQ(launch.lastError(), "Could not remove /x/tolvane.desktop: Permission denied");
    EXPECT_EQ(launch.status(), Status::Enabled);
    item.failure.reset();
    launch.setEnabled(false);
    EXPECT_FALSE(launch.lastError());
    EXPECT_EQ(launch.status(), Status::NotRegistered);
    // The failed call is announced as well as the successful one; otherwise a view would not learn
    // of the error.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LaunchAtLoginTest, RowReadsTheStatusWhenShownAndFollowsTheLanguage) {
    FakeLoginItem item;
    LaunchAtLogin launch(&item);
    LaunchAtLoginRow row(nullptr, &launch);
    row.show();
    EXPECT_FALSE(row.toggle()->isChecked());
    row.hide();
    item.current = Status::Enabled;  // switched on elsewhere
    // A change made outside is not noticed while the row is hidden. The status is read again when
    // the row is shown.
    EXPECT_FALSE(row.toggle()->isChecked());
    row.show();
    EXPECT_TRUE(row.toggle()->isChecked());

    EXPECT_EQ(row.titleLabel()->text(), "Open at login");
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    EXPECT_EQ(row.titleLabel()->text(), "Uruchamiaj przy logowaniu");

    // Set as every settings row title is: 12 points, medium.
    const SettingsPageKit::ToggleRow other({"Inny", "Other"}, {"Opis", "Detail"});
    // value(0) gives a null pointer when there is no label, which the next line catches, while
    // indexing an empty list would be undefined.
    const QLabel* otherTitle = other.findChildren<QLabel*>().value(0);
    ASSERT_TRUE(otherTitle);
    EXPECT_EQ(row.titleLabel()->font().pointSizeF(), otherTitle->font().pointSizeF());
    EXPECT_EQ(row.titleLabel()->font().weight(), otherTitle->font().weight());
}

TEST(LaunchAtLoginShared, UsesTheInstalledLoginItem) {
    FakeLoginItem item;
    item.current = Status::Enabled;
    Platform services;
    services.loginItem = &item;
    Platform::install(services);
    // Drops an instance that an earlier test may have created, so that shared() is built on the
    // item installed just above.
    LaunchAtLogin::resetShared();
    EXPECT_TRUE(LaunchAtLogin::shared().isOn());
    LaunchAtLogin::shared().setEnabled(false);
    EXPECT_EQ(item.unregisterCalls, 1);
    // The shared object and the installed platform both refer to the local item, so both are reset
    // before it goes out of scope.
    LaunchAtLogin::resetShared();
    Platform::install({});
}
