// tolvane-test: display
#include "support/TestEnv.h"
#include "tray/MenuPresentation.h"
#include "tray/SimpleStatusMenu.h"
#include "tray/StatusMenuController.h"
#include "tray/StatusPanelGeometry.h"
#include "servers/ProcessManager.h"
#include "projects/views/ProcessManagerPanel.h"
#include "support/FakeSSHManager.h"
#include "support/HubOnFakes.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QCursor>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Runs a tool and waits for it while the event loop keeps going, so the program under test
// answers the X server meanwhile.
QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QRect windowGeometry(WId id) {
    const QString info = run("/usr/bin/xwininfo", {"-id", QString::number(id)});
    const auto field = [&info](const char* name) {
        const QRegularExpression re(QString("%1:\\s+(-?\\d+)").arg(QRegularExpression::escape(name)));
        return re.match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")};
}

QRect workArea() {
    const QString out = run("/usr/bin/xprop", {"-root", "_NET_WORKAREA"});
    const QStringList parts = out.section('=', 1).split(',');
    return {parts.value(0).trimmed().toInt(), parts.value(1).trimmed().toInt(), parts.value(2).trimmed().toInt(),
            parts.value(3).trimmed().toInt()};
}

// Moves the pointer there (a warp right after a window appeared may land elsewhere, so it is
// checked) and clicks, `times` times in quick succession.
void click(const QPoint& at, int times = 1) {
    const QString x = QString::number(at.x()), y = QString::number(at.y());
    waitUntil([&] {
        run("/usr/bin/xdotool", {"mousemove", "700", "400"});
        return run("/usr/bin/xdotool", {"mousemove", x, y, "getmouselocation", "--shell"}).contains("X=" + x + "\nY=" + y + "\n");
    });
    run("/usr/bin/xdotool", {"click", "--repeat", QString::number(times), "--delay", "60", "1"});
}

QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

QString artefactDir() {
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    return dir;
}

// The application in a dark palette while it lives.
class DarkPalette {
public:
    DarkPalette() : m_light(QApplication::palette()) {
        QPalette dark;
        for (auto [role, color] : {std::pair{QPalette::Window, QColor(30, 30, 32)}, {QPalette::WindowText, QColor(235, 235, 240)},
                                   {QPalette::Button, QColor(45, 45, 48)}, {QPalette::ButtonText, QColor(235, 235, 240)},
                                   {QPalette::Base, QColor(40, 40, 42)}, {QPalette::Text, QColor(235, 235, 240)}})
            dark.setColor(role, color);
        QApplication::setPalette(dark);
    }
    ~DarkPalette() { QApplication::setPalette(m_light); }

private:
    QPalette m_light;
};

class TrayHost {
public:
    TrayHost() {
        m_trayer.start("/usr/bin/trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                           "24", "--SetDockType", "true", "--SetPartialStrut", "true"});
        started =
            m_trayer.waitForStarted(scaledWaitMs(5000)) && waitUntil([] { return workArea().top() == 24; }, 10000);
    }
    ~TrayHost() {
        m_trayer.kill();
        m_trayer.waitForFinished(scaledWaitMs(3000));
    }
    bool started = false;

private:
    QProcess m_trayer;
};

class Tray : public ::testing::Test {
protected:
    TrayHost host;
    HubOnFakes fakes;
    AppState& state = fakes.state();
    RecordingProjectActions actions;
    StatusMenuController controller;

    void SetUp() override {
        initResources();
        ASSERT_TRUE(host.started) << "trayer did not start";
        controller.setProjectActions(&actions);
        controller.install(state.panelModel());
        ASSERT_TRUE(waitUntil([&] {
            const QRect g = controller.statusItem()->geometry();
            return g.isValid() && g.width() > 0 && g.top() >= 0 && g.bottom() < 24;
        }, 10000)) << "the tray item was not embedded";
        // Pointer warps onto the item go astray until the tray host has shown it.
        ASSERT_TRUE(waitUntil([&] {
            for (QWindow* w : QGuiApplication::allWindows())
                if (w->isExposed()) return true;
            return false;
        }, 10000));
    }
    void TearDown() override { controller.stop(); }

    // The item's centre once the toolkit's idea of where it is agrees with the X server's: the
    // tray host lays its icons out again after embedding one, and on a loaded machine the item
    // learns of its new place later, so a click at the old one would miss it. The host maps the
    // embedded item only after that: a click on an item not yet viewable reaches the host.
    QPoint trayCentre() {
        WId item = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (w->inherits("QSystemTrayIconSys")) item = w->winId();
        EXPECT_NE(item, 0u);
        EXPECT_TRUE(waitUntil([&] {
            const QRect g = controller.statusItem()->geometry();
            return g.isValid() && windowGeometry(item) == g &&
                   run("/usr/bin/xwininfo", {"-id", QString::number(item)}).contains("IsViewable");
        }, 30000)) << "the item's place never settled";
        return controller.statusItem()->geometry().center();
    }
    // Waits long enough for a loaded machine; a passing run never waits for the limit.
    bool openByClick() {
        click(trayCentre());
        return waitUntil([&] { return controller.isPanelVisible() && controller.menuPresentation() &&
                                      controller.menuPresentation()->expanded(); }, 30000);
    }
    bool closed() {
        return waitUntil([&] { return !controller.isPanelVisible(); }, 30000);
    }
};

}  // namespace

TEST_F(Tray, ClickOpensThePanelUnderTheItemInsideTheWorkArea) {
    ASSERT_TRUE(openByClick());
    // The panel fits itself to the mini menu.
    ASSERT_TRUE(waitUntil([&] { return controller.panel()->height() < controller.availableMenuHeight(); }));
    QRect frame;
    ASSERT_TRUE(waitUntil([&] {
        frame = windowGeometry(controller.panel()->winId());
        return frame == controller.panel()->geometry();
    }));
    const QRect tray = controller.statusItem()->geometry();
    const QRect work = workArea();
    EXPECT_EQ(frame.width(), StatusPanelGeometry::kWidth);
    // Centred under the item unless that would leave the work area's margin.
    EXPECT_TRUE(std::abs(frame.center().x() - tray.center().x()) <= 1 || frame.left() == work.left() + 8
                || frame.right() == work.right() - 8)
        << frame.x() << " for an item at " << tray.x();
    EXPECT_EQ(frame.top(), tray.bottom() + 1 + 4);
    EXPECT_TRUE(work.adjusted(8, 0, -8, -8).contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_GE(frame.height(), StatusPanelGeometry::kMinimumHeight);
    EXPECT_TRUE(controller.panel()->isActiveWindow() || QApplication::activePopupWidget() == controller.panel());

    controller.panel()->grab().save(artefactDir() + "/panel-light.png");
    {
        DarkPalette dark;
        run("/usr/bin/xdotool", {"key", "Escape"});
        ASSERT_TRUE(closed());
        ASSERT_TRUE(openByClick());
        ASSERT_TRUE(waitUntil([&] { return controller.panel()->height() < controller.availableMenuHeight(); }));
        controller.panel()->grab().save(artefactDir() + "/panel-dark.png");
    }
    run("/usr/bin/xdotool", {"key", "Escape"});
    EXPECT_TRUE(closed());
}

TEST_F(Tray, EscapeAClickElsewhereAndAScreenChangeClose) {
    ASSERT_TRUE(openByClick());
    run("/usr/bin/xdotool", {"key", "Escape"});
    ASSERT_TRUE(closed());

    ASSERT_TRUE(openByClick());
    click({300, 500});
    ASSERT_TRUE(closed());

    ASSERT_TRUE(openByClick());
    run("/usr/bin/xrandr", {"--fb", "1280x800"});
    EXPECT_TRUE(closed());
    run("/usr/bin/xrandr", {"--fb", "1440x900"});
}

TEST_F(Tray, AClickOnTheItemCollapsesOnceAndAnotherDuringTheCloseReopensTheSameContent) {
    controller.setCloseDelay(60000);  // the close animation lasts until the next click
    ASSERT_TRUE(openByClick());
    QWidget* content = controller.content();
    MenuPresentation* presentation = controller.menuPresentation();
    click(trayCentre());
    ASSERT_TRUE(waitUntil([&] { return controller.isClosing(); }));
    EXPECT_TRUE(presentation->closing());
    EXPECT_TRUE(controller.isPanelVisible());

    click(trayCentre());
    ASSERT_TRUE(waitUntil([&] { return !controller.isClosing(); }));
    EXPECT_TRUE(controller.isPanelVisible());
    EXPECT_EQ(controller.content(), content);
    EXPECT_EQ(controller.menuPresentation(), presentation);
    EXPECT_TRUE(presentation->expanded());

    // With the close animation over at once, one click closes and nothing reopens.
    controller.setCloseDelay(0);
    click(trayCentre());
    ASSERT_TRUE(closed());
    run("/usr/bin/xdotool", {"getmouselocation"});  // a round trip through the X server
    EXPECT_FALSE(controller.isPanelVisible());
}

// The toolkit reports the second press of a double click as a press and a double click, or as
// the double click alone: it counts once either way, so a double click opens and closes again.
TEST_F(Tray, ADoubleClickOnTheItemIsTwoPresses) {
    controller.setCloseDelay(0);
    click(trayCentre(), 2);
    ASSERT_TRUE(waitUntil([&] { return controller.panel() && !controller.isPanelVisible(); }, 30000));
    run("/usr/bin/xdotool", {"getmouselocation"});  // a round trip through the X server
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(controller.isPanelVisible());
}

TEST_F(Tray, TheLocalhostPageInThePanel) {
    fakes.factory->processRunner->add(fakeProcess(801, 1, "node vite.js", {5173}, "/tmp/site"));
    ASSERT_TRUE(openByClick());
    auto* menu = controller.content()->findChild<SimpleStatusMenu*>();
    ASSERT_TRUE(menu);
    menu->findChild<QToolButton*>("localhostRow")->click();
    ASSERT_TRUE(waitUntil([&] {
        auto* page = controller.content()->findChild<ProcessManagerPanel*>();
        return page && page->isVisible() && page->entries().size() == 1;
    }));
    controller.panel()->grab().save(artefactDir() + "/localhost-light.png");
    {
        DarkPalette dark;
        run("/usr/bin/xdotool", {"key", "Escape"});
        ASSERT_TRUE(closed());
        ASSERT_TRUE(openByClick());
        controller.content()->findChild<QToolButton*>("localhostRow")->click();
        ASSERT_TRUE(waitUntil([&] {
            auto* page = controller.content()->findChild<ProcessManagerPanel*>();
            return page && page->isVisible() && page->entries().size() == 1;
        }));
        controller.panel()->grab().save(artefactDir() + "/localhost-dark.png");
    }
    // Each opening starts on the mini menu again.
    run("/usr/bin/xdotool", {"key", "Escape"});
    ASSERT_TRUE(closed());
    ASSERT_TRUE(openByClick());
    EXPECT_TRUE(controller.content()->findChild<SimpleStatusMenu*>());
    EXPECT_FALSE(controller.content()->findChild<ProcessManagerPanel*>());
}

TEST_F(Tray, TheTitleFollowsTheHubAndIsSetOnlyWhenItChanges) {
    const int before = controller.statusItemUpdates();
    for (int i = 0; i < 30; ++i) state.features().projects.processes->scanActivePorts(), waitUntil([&] {
        return !state.features().projects.processes->isScanning();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.statusItemUpdates(), before);
    EXPECT_EQ(controller.statusItem()->toolTip(), "Tolvane");

    fakes.factory->processRunner->add(fakeProcess(901, 1, "node a.js", {3000}, "/tmp/a"));
    fakes.factory->processRunner->add(fakeProcess(902, 1, "node b.js", {3001}, "/tmp/b"));
    state.features().projects.processes->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return controller.renderedTitle() == ":3000 +1"; }));
    EXPECT_EQ(controller.statusItem()->toolTip(), "Tolvane :3000 +1");
}

// The toolkit holds a closed panel as its focus window until the window system's focus change
// has come, then deactivates the application, which closes every popup: a panel opened again
// before that must not be the one closed. Once the reopened panel has taken the keyboard nothing
// of the closed one is left to come, however late a loaded machine delivers it.
TEST_F(Tray, OpenedAgainRightAfterClosingItStaysOpen) {
    bool reopenedTookKeyboard = false;
    QObject context;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &context, [&](QWindow* window) {
        if (controller.panel() && window == controller.panel()->windowHandle()) reopenedTookKeyboard = true;
    });
    for (const bool darkOnTheWay : {false, true, false, true}) {
        ASSERT_TRUE(openByClick());
        std::optional<DarkPalette> dark;
        if (darkOnTheWay) dark.emplace();
        run("/usr/bin/xdotool", {"key", "Escape"});
        ASSERT_TRUE(closed());
        reopenedTookKeyboard = false;
        // The pointer is still on the item.
        run("/usr/bin/xdotool", {"click", "1"});
        ASSERT_TRUE(waitUntil([&] { return reopenedTookKeyboard; }, 30000)) << "the reopened panel never took the keyboard";
        run("/usr/bin/xdotool", {"getmouselocation"});  // a round trip through the X server
        QCoreApplication::processEvents();
        EXPECT_TRUE(controller.isPanelVisible());
        run("/usr/bin/xdotool", {"key", "Escape"});
        ASSERT_TRUE(closed());
    }
}

// The commonest laptop screen, fifteen pinned servers (ten rows), the gauges and the dimming
// slider: the panel stays on the screen, its footer in reach, and the last server is scrolled to.
// Xvfb's screen cannot be made smaller than it started; the work area of a 1366 × 768 screen
// stands for it (the panel keeps to the work area, which is never larger than the screen). A dock's
// struts make that work area: the manager recomputes _NET_WORKAREA whenever it likes, so a value
// written on the root window could be put back under the panel.
TEST(PanelOnLaptopScreen, StaysInsideTheScreenWithItsFooterInReach) {
    const QRect laptop(0, 0, 1366, 768);
    QWidget dock(nullptr, Qt::FramelessWindowHint);
    dock.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    dock.setAttribute(Qt::WA_ShowWithoutActivating);
    dock.setGeometry(1439, 899, 1, 1);
    dock.show();
    ASSERT_TRUE(waitUntil([&] { return dock.windowHandle() && dock.windowHandle()->isExposed(); }, 10000));
    // Right 74, bottom 132, each along the whole screen edge.
    run("/usr/bin/xprop", {"-id", QString::number(dock.winId()), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                           "_NET_WM_STRUT_PARTIAL", "0, 74, 0, 132, 0, 0, 0, 899, 0, 0, 0, 1439"});
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry() == laptop; }, 10000));

    HubOnFakes fakes;
    AppState& state = fakes.state();
    VaneSettings s = state.settings();
    s.showSystemStats = true;
    s.collectSystemMetrics = true;
    state.setSettings(s);
    fakes.factory->displayDimmer->setScreens(true, true, {DimmableDisplay{1, "HDMI-1", false}});
    QList<SSHServer> servers;
    for (int i = 1; i <= 15; ++i) servers << fakeSSHServer(QString("host-%1").arg(i), true);
    fakes.factory->sshManager->setServers(servers);

    RecordingProjectActions actions;
    StatusMenuController controller;
    controller.setTrayWait(600000);  // no tray host here; its stand-in window would take the focus
    controller.setProjectActions(&actions);
    controller.install(fakes.panel());
    // No tray reports the item's place: the pointer stands for it, at the top right as on a panel.
    const QPoint item(1300, 12);
    ASSERT_TRUE(waitUntil([&] {
        run("/usr/bin/xdotool", {"mousemove", "1300", "12"});
        return QCursor::pos() == item;
    }));
    controller.show();
    ASSERT_TRUE(waitUntil([&] {
        return controller.isPanelVisible() && controller.menuPresentation() && controller.menuPresentation()->expanded();
    }, 30000));
    QWidget* panel = controller.panel();
    auto* scroll = panel->findChild<QScrollArea*>("miniMenuScroll");
    ASSERT_TRUE(scroll);
    QRect frame;
    ASSERT_TRUE(waitUntil([&] {
        frame = windowGeometry(panel->winId());
        return frame == panel->geometry() && frame.height() >= std::min(panel->sizeHint().height(), 768 - frame.y() - 8);
    }, 30000)) << "the panel never settled";
    panel->grab().save(artefactDir() + "/panel-laptop-screen.png");

    EXPECT_TRUE(laptop.contains(frame)) << frame.y() << " + " << frame.height();
    EXPECT_LE(frame.bottom(), 768 - 8);
    for (const char* name : {"settingsButton", "quitButton"}) {
        auto* button = panel->findChild<QToolButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(frame.contains(globalRect(button))) << name;
    }
    const QList<QToolButton*> rows = scroll->widget()->findChildren<QToolButton*>("sshRow");
    ASSERT_EQ(rows.size(), 10);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(rows.last(), 0, 0);
    EXPECT_TRUE(globalRect(scroll->viewport()).contains(globalRect(rows.last())));

    controller.stop();
}
