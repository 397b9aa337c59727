// tolvane-test: display
// tolvane-test: managers xfwm4:NoTrayFit mutter:NoTrayFit kwin_x11:NoTrayFit metacity:NoTrayFit
// tolvane-test: screen 1366x768
// The program on a desktop without a system tray: its panel's content in an ordinary window until
// a tray (trayer) appears, and again when the tray goes away, which the desktop says itself
// (the tray is not looked for in between). The window fits a laptop's screen with its frame.
#include "support/HubOnFakes.h"
#include "support/LayoutFaults.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "tray/NoTrayWindow.h"
#include "tray/SimpleStatusMenu.h"
#include "tray/StatusMenuController.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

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

// The first start shows the setup wizard and, with no tray, the panel's window right after it,
// before the window manager has activated the wizard: the wizard keeps the keyboard.
TEST_F(NoTray, AWindowShownJustBeforeKeepsTheKeyboard) {
    QWidget wizard;
    wizard.setWindowTitle(QStringLiteral("Setup stand-in"));
    wizard.resize(400, 300);
    wizard.show();
    controller.setTrayWait(0);
    controller.install(fakes.panel());
    ASSERT_TRUE(windowShown());
    NoTrayWindow* window = controller.noTrayWindow();
    EXPECT_TRUE(waitUntil([&] {
        return window->windowHandle() && window->windowHandle()->isExposed() && wizard.isActiveWindow();
    }, 10000)) << "the wizard never had the keyboard with the panel's window shown";
    EXPECT_FALSE(window->isActiveWindow());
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

namespace {

// A 1366×768 laptop with ten pinned servers, the gauges and the dimming slider: more than its
// screen holds.
class NoTrayFit : public NoTray {
protected:
    void SetUp() override {
        NoTray::SetUp();
        QList<SSHServer> ten;
        for (int i = 0; i < 10; ++i) ten << fakeSSHServer(QStringLiteral("newbox-production-%1").arg(i), true);
        fakes.factory->sshManager->setServers(ten);
        fakes.factory->displayDimmer->setScreens(true, true, {});
        VaneSettings settings = fakes.state().settings();
        settings.showSystemStats = true;
        fakes.state().setSettings(settings);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    }
};

}  // namespace

TEST_F(NoTrayFit, TheWindowAndItsFrameFitALaptopScreenInBothLanguagesAgainAfterARestart) {
    controller.setTrayWait(0);
    for (const AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setLanguage(language);
        for (const char* start : {"first start", "restart"}) {
            const std::string where = std::string(language == AppLanguage::Polish ? "Polish, " : "English, ") + start +
                                      " under " + testWindowManager().toStdString();
            controller.install(fakes.panel());
            ASSERT_TRUE(windowShown()) << where;
            NoTrayWindow* window = controller.noTrayWindow();
            const QRect available = window->screen()->availableGeometry();
            auto* scroll = window->findChild<QScrollArea*>("miniMenuScroll");
            ASSERT_TRUE(scroll) << where;
            // Settings and Quit, whole in the window as laid out.
            const auto footerShown = [&] {
                for (const char* name : {"settingsButton", "quitButton"}) {
                    auto* button = window->findChild<QToolButton*>(name);
                    if (!button || !window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())))
                        return false;
                }
                return true;
            };
            // Once the manager has framed it, the frame, title bar included, lies on the work area,
            // the cards scroll and the footer is in the window.
            QRect frame;
            const bool inside = waitUntil(
                [&] {
                    frame = frameOnServer(window->winId());
                    return !frame.isEmpty() && frame.height() > window->height() && available.contains(frame) &&
                           scroll->verticalScrollBar()->maximum() > 0 && footerShown();
                },
                scaledWaitMs(30000));
            EXPECT_TRUE(inside) << where << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
                                << frame.height() << " on the work area " << available.height() << " high, footer "
                                << (footerShown() ? "shown" : "cut");
            // Beside the scroll bar the cards keep to the viewport, their switches whole.
            QWidget* cards = scroll->widget();
            EXPECT_LE(cards->width(), scroll->viewport()->width()) << where;
            EXPECT_EQ(LayoutFaults::pastRightEdge(cards, scroll->viewport()), QStringList()) << where;
            EXPECT_EQ(LayoutFaults::cutTexts(cards), QStringList()) << where;
            const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
            QDir().mkpath(dir);
            window->screen()->grabWindow(0).save(dir + QStringLiteral("/no-tray-window-%1-%2-%3.png")
                                                           .arg(language == AppLanguage::Polish ? "pl" : "en",
                                                                start == std::string("restart") ? "again" : "first",
                                                                testWindowManager()));
            controller.stop();
            ASSERT_TRUE(waitUntil([&] { return controller.noTrayWindow() == nullptr; })) << where;
        }
    }
}
