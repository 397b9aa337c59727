// tolvane-test: display dbus
// The Privacy & Access page on a private session bus: a notification server that starts and stops
// flips the notifications row after "Check Again"; the project rows show the folder test's texts
// for a readable and a moved project.
#include "platform/linux/LinuxAccessProbe.h"
#include "preferences/views/AccessPreferencesView.h"
#include "projects/ProjectHub.h"
#include "support/BusTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/HubOnFakes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString statusOf(QWidget& page, const char* group) {
    QLabel* label = page.findChild<QLabel*>(QString::fromLatin1(group) + "-status");
    return label ? label->text() : QStringLiteral("<missing>");
}

QWidget* rowOf(QWidget& page, const Project& project) {
    return page.findChild<QWidget*>("projectAccessRow-" + project.id.toString(QUuid::WithoutBraces));
}

QString folderStatus(QWidget& page, const Project& project) {
    QWidget* row = rowOf(page, project);
    QLabel* status = row ? row->findChild<QLabel*>("folderStatus") : nullptr;
    return status ? status->text() : QStringLiteral("<no row>");
}

}  // namespace

TEST(AccessPreferencesView, NotificationsRowFollowsTheServerAfterCheckAgain) {
    HubOnFakes hub;
    LinuxAccessProbe probe;
    AccessPreferencesView page({&probe, {}, [] { return true; }}, *hub.preferences(), *hub.projects(),
                               *hub.projects());
    EXPECT_EQ(statusOf(page, "notificationsGroup"), QString::fromUtf8("Checking…"));
    page.show();
    auto* again = page.findChild<QPushButton*>("checkAgainButton");
    ASSERT_TRUE(waitUntil([&] { return again->isEnabled() && statusOf(page, "notificationsGroup") != QString::fromUtf8("Checking…"); }));
    EXPECT_EQ(statusOf(page, "notificationsGroup"), "No notification server");
    EXPECT_EQ(statusOf(page, "clipboardGroup"), "History enabled");
    // Only access that exists on X11 has a card: no disk-wide or screen-recording permission here.
    EXPECT_EQ(page.findChild<QWidget*>("screenGroup"), nullptr);
    EXPECT_EQ(page.findChild<QWidget*>("diskGroup"), nullptr);
    EXPECT_NE(page.findChild<QWidget*>("keyboardGroup"), nullptr);

    FakeNotificationServer server;
    auto service = std::make_unique<ScopedBusService>(QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("/org/freedesktop/Notifications"), &server);
    ASSERT_TRUE(service->isRegistered());
    // "Check Again" is disabled while a check runs.
    ASSERT_TRUE(waitUntil([&] { return again->isEnabled(); }));
    again->click();
    ASSERT_TRUE(waitUntil([&] { return statusOf(page, "notificationsGroup") == "Notification server running"; }));
    service.reset();
    ASSERT_TRUE(waitUntil([&] { return again->isEnabled(); }));
    again->click();
    ASSERT_TRUE(waitUntil([&] { return statusOf(page, "notificationsGroup") == "No notification server"; }));
    // Checks run on the thread pool with this test's probe, and the page checks again whenever the
    // application becomes active: hidden, it starts none, and the last one must end before the probe.
    page.hide();
    ASSERT_TRUE(waitUntil([&] { return again->isEnabled(); }));
}

TEST(AccessPreferencesView, ProjectRowsShowTheFolderTestsOutcome) {
    HubOnFakes hub;
    QTemporaryDir projects;
    const QString shop = projects.filePath("shop");
    const QString blog = projects.filePath("blog");
    ASSERT_TRUE(QDir().mkpath(shop));
    ASSERT_TRUE(QDir().mkpath(blog));
    AccessPreferencesView page({nullptr, {}, {}}, *hub.preferences(), *hub.projects(), *hub.projects());
    EXPECT_TRUE(page.findChild<QPushButton*>("selectProjectFolderButton"));

    hub.projects()->addProject(shop);
    hub.projects()->addProject(blog);
    ASSERT_EQ(hub.projects()->projects().size(), 2);
    const Project first = hub.projects()->projects()[0];
    const Project second = hub.projects()->projects()[1];
    EXPECT_FALSE(page.findChild<QPushButton*>("selectProjectFolderButton"));
    EXPECT_EQ(folderStatus(page, first), "Folder read access not checked in this view.");

    ASSERT_TRUE(QDir().rename(blog, projects.filePath("blog-moved")));
    for (const Project& p : {first, second}) rowOf(page, p)->findChild<QPushButton*>("verifyAccessButton")->click();
    ASSERT_TRUE(waitUntil([&] {
        return !page.folderChecks().isChecking(first.id) && !page.folderChecks().isChecking(second.id);
    }));
    EXPECT_TRUE(folderStatus(page, first).startsWith("Folder access working")) << folderStatus(page, first).toStdString();
    EXPECT_EQ(folderStatus(page, second), "Project folder location has changed. Select it again in the application.");
}
