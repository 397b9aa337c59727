// tolvane-test: dbus
// A removed application, from the file system to the Trash: real inotify, the real cleanup
// manager and page, and notifications over a private session bus to a server the test runs.
#include "cleanup/CleanupFixture.h"
#include "cleanup/views/DiskCleanupView.h"
#include "cleanup/LiveDiskCleanupManager.h"
#include "cleanup/TrashApplicationMonitor.h"
#include "platform/FileEvents.h"
#include "platform/Paths.h"
#include "preferences/views/PreferencesView.h"
#include "support/BusNotificationsHubTest.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// The hub's fakes, except for disk cleanup.
class CleanupFactory : public FakeFeatureFactory {
public:
    // Not owned: the hub gets the manager, so this pointer is good only while the hub lives.
    LiveDiskCleanupManager* live = nullptr;
    std::unique_ptr<DiskCleanupManager> makeDiskCleanupManager(bool) override {
        auto services = LiveDiskCleanupManager::Services::system(Platform::current().defaults);
        // Narrowed to the temporary home, so applications installed on the machine running the
        // test play no part.
        services.applications.desktopEntryFolders = {Paths::dataHome() + "/applications"};
        auto manager = std::make_unique<LiveDiskCleanupManager>(services);
        // Taken before the return hands ownership away.
        live = manager.get();
        return manager;
    }
};

class LeftoversEndToEnd : public BusNotificationsHubTest {};

TEST_F(LeftoversEndToEnd, RemovingAnApplicationLeadsThroughTheNotificationToTheTrash) {
    const QString home = CleanupHome::current().home;
    writeFile(home + "/.local/share/applications/com.example.Tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Example Tool\nExec=/bin/true\n");
    writeFile(home + "/.config/com.example.Tool/settings.json", QByteArray(2000, 's'));
    writeFile(home + "/.cache/com.example.Tool/blob", QByteArray(40000, 'b'));

    CleanupFactory cleanupFactory;
    {
        // The hub lives in an inner block and is gone before the factory it was built with.
        AppState hub(cleanupFactory, Platform::current(), false);
        int alerts = 0;
        hub.runLeftoversAlert = [&](const LeftoversAlert&) {
            ++alerts;
            return false;  // Skip; the notification leads there later
        };
        hub.startFeatureServices();
        LiveDiskCleanupManager& manager = *cleanupFactory.live;
        // The removal must come after monitoring has started. An entry deleted earlier would be
        // missing from the first listing and so would not count as removed.
        ASSERT_TRUE(waitUntil([&] { return manager.trashMonitorStatus() == "App deletion monitoring is active."; }));

        QFile::remove(home + "/.local/share/applications/com.example.Tool.desktop");
        ASSERT_TRUE(waitUntil([&] { return !server.notifies.isEmpty() && alerts == 1; }));
        ASSERT_EQ(server.notifies.size(), 1);
        const auto notify = server.notifies.first();
        EXPECT_EQ(notify.summary, "Removal detected: Example Tool");
        // The list alternates keys and labels: the default action with an empty label, then the
        // button with its text.
        EXPECT_EQ(notify.actions, (QStringList{"default", "", "tolvane.app-leftovers", "Review Leftovers"}));
        // The alert was answered with Skip, so no window may be open until the notification is
        // used.
        EXPECT_FALSE(hub.preferencesWindow());

        // Plays the user pressing the button, sent from the server's side of the bus.
        emit server.ActionInvoked(notify.id, "tolvane.app-leftovers");
        // Both conditions are needed: before the signal arrives the manager is idle too, so
        // waiting for idle alone could end before the scan begins.
        ASSERT_TRUE(waitUntil([&] { return manager.cleanupAppName() == "Example Tool" && !manager.busy(); }));
        ASSERT_TRUE(hub.preferencesWindow() && hub.preferencesWindow()->isVisible());
        EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::diskCleanup);
        auto* view = hub.preferencesWindow()->findChild<DiskCleanupView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->candidateBoxes().size(), 2);

        // Only the checked item goes to the Trash.
        QCheckBox* config = nullptr;
        // The box is found by the path it carries, so the test does not depend on the order of the
        // rows.
        for (QCheckBox* box : view->candidateBoxes())
            if (box->property("candidatePath").toString().contains("/.config/")) config = box;
        ASSERT_NE(config, nullptr);
        config->click();
        view->moveButton()->click();
        ASSERT_NE(view->confirmMoveButton(), nullptr);
        view->confirmMoveButton()->click();
        // Waits for the outcome message instead of idle, since the manager may still be idle just
        // after the click.
        ASSERT_TRUE(waitUntil([&] { return manager.message() == "Moved to Trash: 1."; }));
        EXPECT_FALSE(QFileInfo::exists(home + "/.cache/com.example.Tool"));
        EXPECT_TRUE(QFileInfo::exists(home + "/.config/com.example.Tool/settings.json"));
        // The folder is moved as a whole, so its file keeps its place inside it and one record is
        // enough.
        EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Trash/files/com.example.Tool/blob"));
        EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Trash/info/com.example.Tool.trashinfo"));
        // Moving the leftovers must not itself be taken for another removed application.
        EXPECT_EQ(alerts, 1);
        hub.handleWillTerminate();
        // Checked inside the block, as the manager goes away with the hub.
        EXPECT_FALSE(manager.trashMonitor().isWatching());
    }
}

}  // namespace
