#include "projects/ProjectHub.h"
#include "tray/MenuPresentation.h"
#include "tray/StatusMenuController.h"
#include "tray/StatusPanelGeometry.h"
#include "ui/VaneStyle.h"
#include "support/FakeTrayHosts.h"
#include "support/HubOnFakes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

class Controller : public ::testing::Test {
protected:
    HubOnFakes fakes;
    RecordingProjectActions actions;
    StatusMenuController controller;

    void SetUp() override {
        controller.setProjectActions(&actions);
        controller.install(fakes.panel());
    }
    void TearDown() override {
        controller.stop();
        VaneStyle::setAccessibility({});
    }
};

}  // namespace

TEST_F(Controller, SizeReportsOfAnEarlierOpeningAreDropped) {
    controller.show();
    settle();
    ASSERT_TRUE(controller.isPanelVisible());
    const QUuid first = controller.presentationID();
    // The content's own report fitted the panel: its measured height and 4 above and below.
    auto* page = controller.content()->findChild<QWidget*>("miniMenuPage");
    ASSERT_TRUE(page);
    EXPECT_EQ(controller.panel()->height(), page->sizeHint().height() + 8);

    controller.hide();
    controller.show();
    settle();
    const int height = controller.panel()->height();
    controller.scheduleResize(QSize(260, 150), first);  // stale token
    settle();
    EXPECT_EQ(controller.panel()->height(), height);

    // Taller than the room under the item: the panel takes the room and no more (the content then
    // reports its own height again).
    controller.scheduleResize(QSize(260, controller.availableMenuHeight() + 300), controller.presentationID());
    settle();
    EXPECT_LE(controller.panel()->height(), controller.availableMenuHeight());
    EXPECT_GE(height, StatusPanelGeometry::kMinimumHeight);
}

TEST_F(Controller, CollapseReopenAndReducedMotion) {
    controller.setCloseDelay(60000);
    controller.show();
    settle();
    MenuPresentation* presentation = controller.menuPresentation();
    presentation->setShowingLocalhost(true);
    controller.toggle();  // collapse
    EXPECT_TRUE(controller.isClosing());
    EXPECT_TRUE(presentation->closing());
    EXPECT_FALSE(presentation->expanded());
    controller.toggle();  // reopen the same
    EXPECT_FALSE(controller.isClosing());
    EXPECT_EQ(controller.menuPresentation(), presentation);
    EXPECT_TRUE(presentation->expanded());

    VaneStyle::setAccessibility({.reduceMotion = true});
    controller.toggle();  // no animation: gone at once
    EXPECT_FALSE(controller.isPanelVisible());
    EXPECT_FALSE(controller.menuPresentation());

    // Shown again at once: it may wait for the toolkit to let the closed panel go.
    controller.show();
    ASSERT_TRUE(waitUntil([&] { return controller.menuPresentation() != nullptr; }));
    EXPECT_FALSE(controller.menuPresentation()->showingLocalhost());  // every opening starts on the mini menu
    controller.pressedOutside(QPoint(-500, -500));
    EXPECT_FALSE(controller.isPanelVisible());
    controller.hide();  // again: harmless
}

TEST_F(Controller, TheShownPanelIsAmongTheWindowsAssistiveTechnologyReads) {
    const auto listed = [] {
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        QList<QObject*> windows;
        for (int i = 0; i < application->childCount(); ++i) windows << application->child(i)->object();
        return windows;
    };
    controller.show();
    settle();
    ASSERT_TRUE(controller.isPanelVisible());
    EXPECT_TRUE(listed().contains(controller.panel()));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(controller.panel());
    EXPECT_EQ(panel->parent(), QAccessible::queryAccessibleInterface(qApp));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qApp)->indexOfChild(panel),
              listed().indexOf(controller.panel()));
    controller.hide();
    ASSERT_TRUE(waitUntil([&] { return !controller.panel() || !controller.panel()->isVisible(); }));
    EXPECT_FALSE(controller.panel() && listed().contains(controller.panel()));
}

TEST_F(Controller, ReturnAndEnterPressThePanelsFocusedButton) {
    controller.show();
    settle();
    ASSERT_TRUE(controller.isPanelVisible());
    QAbstractButton* button = nullptr;
    for (QAbstractButton* candidate : controller.panel()->findChildren<QAbstractButton*>())
        if (candidate->isVisible() && candidate->isEnabled() && !qobject_cast<QCheckBox*>(candidate)) {
            button = candidate;
            break;
        }
    ASSERT_TRUE(button);
    int presses = 0;
    // Only counted: what the button does is the panel's own business.
    button->disconnect(SIGNAL(clicked(bool)));
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++presses; });
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, key, modifiers);
    }
    EXPECT_EQ(presses, 2);
}

TEST_F(Controller, StopRemovesTheItem) {
    EXPECT_TRUE(controller.isInstalled());
    controller.install(fakes.panel());  // a second install does nothing
    controller.stop();
    EXPECT_FALSE(controller.isInstalled());
    controller.show();
    EXPECT_FALSE(controller.isPanelVisible());
}

// Installed again after a stop, the panel acts on the new hub with actions that still exist.
TEST(ControllerLifetime, InstallingAgainAfterStopUsesTheNewHubsActions) {
    HubOnFakes first;
    HubOnFakes second;
    StatusMenuController controller;
    controller.install(first.panel());
    EXPECT_EQ(controller.projectActions(), static_cast<ProjectActions*>(first.state().features().projects.hub));
    controller.stop();
    controller.install(second.panel());
    EXPECT_EQ(controller.projectActions(), static_cast<ProjectActions*>(second.state().features().projects.hub));
    controller.stop();
}

namespace {
QStringList runningTimers(const QObject& owner) {
    QStringList running;
    for (const QTimer* timer : owner.findChildren<QTimer*>())
        if (timer->isActive()) running << QString::number(timer->interval());
    return running;
}
}  // namespace

// Where the desktop says when its tray comes or goes, nothing looks for it in between: the
// window without a tray waits for the news, a tray that turns up later takes the item back,
// and one that goes brings the window back after the wait.
TEST(TrayPresence, TheTrayIsLookedAtOnlyWhenTheDesktopSaysItChanged) {
    HubOnFakes fakes;
    auto hosts = std::make_shared<FakeTrayHosts>();
    StatusMenuController controller(hosts, hosts->look());
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    settle();
    ASSERT_TRUE(controller.noTrayWindow());
    EXPECT_FALSE(controller.trayPresent());
    EXPECT_EQ(runningTimers(controller), QStringList{});
    const int looks = hosts->looks;
    settle();
    EXPECT_EQ(hosts->looks, looks);

    hosts->setPresent(true);
    settle();
    EXPECT_TRUE(controller.trayPresent());
    EXPECT_EQ(controller.noTrayWindow(), nullptr);
    EXPECT_EQ(runningTimers(controller), QStringList{});

    controller.setTrayWait(60000);
    hosts->setPresent(false);
    settle();
    EXPECT_FALSE(controller.trayPresent());
    EXPECT_EQ(controller.noTrayWindow(), nullptr);  // the tray may be restarting
    EXPECT_EQ(runningTimers(controller), QStringList{"60000"});
    hosts->setPresent(true);  // it was
    settle();
    EXPECT_TRUE(controller.trayPresent());
    EXPECT_EQ(runningTimers(controller), QStringList{});

    // News of the tray after the item is gone change nothing.
    controller.stop();
    const int stopped = hosts->looks;
    hosts->setPresent(false);
    settle();
    EXPECT_EQ(hosts->looks, stopped);
    EXPECT_EQ(controller.noTrayWindow(), nullptr);
}

// A desktop that does not tell: the tray is looked at now and then, and found when it comes.
TEST(TrayPresence, WithoutNewsTheTrayIsLookedAtNowAndThen) {
    HubOnFakes fakes;
    auto hosts = std::make_shared<FakeTrayHosts>(false);
    StatusMenuController controller(hosts, hosts->look());
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    settle();
    ASSERT_TRUE(controller.noTrayWindow());
    EXPECT_EQ(runningTimers(controller), QStringList{"1000"});

    hosts->setPresent(true);
    controller.setTrayCheckInterval(0);
    ASSERT_TRUE(waitUntil([&] { return controller.trayPresent(); }));
    EXPECT_TRUE(waitUntil([&] { return controller.noTrayWindow() == nullptr; }));
    controller.stop();
}
