// tolvane-test: display
// The program on a desktop without a system tray: its panel's content in an ordinary window until
// a tray (trayer) appears, and again when the tray goes away, which the desktop says itself
// (the tray is not looked for in between).
#include "tray/NoTrayWindow.h"
#include "tray/SimpleStatusMenu.h"
#include "tray/StatusMenuController.h"
#include "support/HubOnFakes.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

static void initTrayResources() { Q_INIT_RESOURCE(resources); }

namespace {

class NoTray : public ::testing::Test {
protected:
    HubOnFakes fakes;
    RecordingProjectActions actions;
    StatusMenuController controller;
    QProcess trayer;

    void SetUp() override {
        initTrayResources();
        LocalizationManager::shared().setLanguage(AppLanguage::English);
        controller.setProjectActions(&actions);
    }
    void TearDown() override {
        controller.stop();
        stopTrayer();
    }
    void startTrayer() {
        trayer.start("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        ASSERT_TRUE(trayer.waitForStarted(5000));
    }
    void stopTrayer() {
        if (trayer.state() == QProcess::NotRunning) return;
        trayer.kill();
        trayer.waitForFinished(3000);
    }
    bool windowShown() {
        return waitUntil([&] { return controller.noTrayWindow() && controller.noTrayWindow()->isVisible(); }, 10000);
    }
    bool embedded() {
        return waitUntil([&] {
            const QRect g = controller.statusItem()->geometry();
            return controller.trayPresent() && g.isValid() && g.width() > 0;
        }, 10000);
    }
};

}  // namespace

TEST_F(NoTray, WithoutATrayThePanelIsAWindowUntilATrayAppearsAndAgainWhenItGoes) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    ASSERT_TRUE(windowShown());
    NoTrayWindow* window = controller.noTrayWindow();
    EXPECT_EQ(window->windowTitle(), "Tolvane");
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->notice()->text(), "No system tray was found: Tolvane runs in this window.");
    EXPECT_TRUE(window->notice()->isVisible());
    EXPECT_NE(window->content()->findChild<SimpleStatusMenu*>(), nullptr);
    // The desktop says when a tray comes: nothing looks for one meanwhile.
    for (const QTimer* timer : controller.findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());

    // A tray started after the program takes the item, and the window goes.
    startTrayer();
    ASSERT_TRUE(embedded());
    EXPECT_TRUE(waitUntil([&] { return controller.noTrayWindow() == nullptr; }));

    stopTrayer();
    ASSERT_TRUE(windowShown());
}

TEST_F(NoTray, AWindowOnlyAfterTheWaitAndNoneWhenTheTrayIsThere) {
    controller.setTrayWait(60000);
    controller.install(fakes.panel());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(controller.noTrayWindow(), nullptr);  // the tray may still be on its way
    controller.stop();

    startTrayer();
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    ASSERT_TRUE(embedded());
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(controller.noTrayWindow(), nullptr);
}

TEST_F(NoTray, TheNoticeFollowsTheLanguage) {
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    ASSERT_TRUE(windowShown());
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_EQ(controller.noTrayWindow()->notice()->text(),
              QString::fromUtf8("Nie znaleziono zasobnika systemowego: Tolvane działa w tym oknie."));
}
