// tolvane-test: display dbus
// Tabs of a real application's window read and switched through the accessibility bus: the
// client is this binary started again as a Qt program with tabs, with its accessibility bridge on;
// the bus itself is started on demand through the private session bus. Also: what happens without
// a bus, and with an application that stops answering. The reads that must succeed get time limits
// of seconds, so a loaded machine cannot make them fail; the one that must give up uses the
// program's own limits.
#include "platform/linux/AtspiAccessibleTree.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "windows/LiveAccessibilityWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Started with TOLVANE_TAB_CLIENT=<title>: a window of that title holding three tabs, which
// prints its id, then "current <tab>" whenever another tab comes to the front.
int runAsTabClient() {
    const char* title = std::getenv("TOLVANE_TAB_CLIENT");
    if (!title) return 0;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    static int argc = 1;
    static char name[] = "tab-client";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMainWindow window;
    auto* tabs = new QTabWidget;
    for (const char* text : {"Inbox", "Drafts", "Sent"})
        tabs->addTab(new QLabel(QString::fromUtf8(text)), QString::fromUtf8(text));
    window.setCentralWidget(tabs);
    window.setWindowTitle(QString::fromUtf8(title));
    window.resize(600, 400);
    QObject::connect(tabs, &QTabWidget::currentChanged, [tabs](int index) {
        std::printf("current %s\n", qPrintable(tabs->tabText(index)));
        std::fflush(stdout);
    });
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    app.exec();
    std::_Exit(0);
}
const int kRunAsTabClient = runAsTabClient();

QStringList titles(const QList<SwitchableWindow>& entries) {
    QStringList out;
    for (const SwitchableWindow& e : entries) out << e.title;
    return out;
}

class TabsOnTheBus : public ::testing::Test {
protected:
    static inline WindowClient* client = nullptr;
    static void SetUpTestSuite() {
        client = new WindowClient;
        client->start("TOLVANE_TAB_CLIENT", QStringLiteral("Mail — Inbox"));
    }
    static void TearDownTestSuite() {
        client->stop();
        delete client;
        client = nullptr;
    }

    // The client's window as the window layer lists it.
    std::optional<SwitchableWindow> clientWindow() {
        for (const SwitchableWindow& w : layer.windows(layer.runningApplications(), true, false))
            if (w.window == client->window) return w;
        return std::nullopt;
    }
    // The client registers with the accessibility bus on its own time.
    QList<SwitchableWindow> tabsOf(const SwitchableWindow& window) {
        QList<SwitchableWindow> tabs;
        waitUntil([&] { return !(tabs = layer.tabs(window)).isEmpty(); }, 20000);
        return tabs;
    }

    void SetUp() override {
        TabWalk::Bounds patient;
        patient.budgetMs = scaledWaitMs(20000);
        layer.setTabWalkBounds(patient);
    }

    const int patientMs = scaledWaitMs(5000);
    XcbWindowServer server;
    AtspiAccessibleTree tree{QDBusConnection::sessionBus(),
                             AtspiAccessibleTree::Limits{patientMs, patientMs, patientMs, patientMs, patientMs}};
    LiveAccessibilityWindows layer{server, nullptr, {}, {}, &tree};
};

TEST_F(TabsOnTheBus, ReadsTheTabsOfTheWindowAndSwitchesToTheChosenOne) {
    const std::optional<SwitchableWindow> window = clientWindow();
    ASSERT_TRUE(window);
    const QList<SwitchableWindow> tabs = tabsOf(*window);
    ASSERT_EQ(titles(tabs), (QStringList{"Inbox", "Drafts", "Sent"}));
    for (const SwitchableWindow& tab : tabs) {
        EXPECT_TRUE(tab.id.startsWith(window->id + QStringLiteral("-tab-"))) << qPrintable(tab.id);
        EXPECT_EQ(tab.window, window->window);
        EXPECT_EQ(tab.application, window->application);
    }
    // The same objects keep their ids.
    EXPECT_EQ(layer.tabs(*window), tabs);

    QByteArray printed;
    EXPECT_TRUE(layer.beginActivation(tabs[2]).result());
    EXPECT_TRUE(waitUntil([&] { return (printed += client->process->readAllStandardOutput()).contains("current Sent"); },
                          10000))
        << printed.constData();
    EXPECT_EQ(runTool("xdotool", {"getactivewindow"}).trimmed().toULongLong(), client->window);

    EXPECT_TRUE(layer.beginActivation(tabs[1]).result());
    EXPECT_TRUE(
        waitUntil([&] { return (printed += client->process->readAllStandardOutput()).contains("current Drafts"); },
                  10000))
        << printed.constData();
}

TEST_F(TabsOnTheBus, AnApplicationThatStopsAnsweringGivesNoTabs) {
    const std::optional<SwitchableWindow> window = clientWindow();
    ASSERT_TRUE(window);
    ASSERT_FALSE(tabsOf(*window).isEmpty());
    AtspiAccessibleTree ownLimits;
    LiveAccessibilityWindows hurried{server, nullptr, {}, {}, &ownLimits};
    ::kill(pid_t(client->pid), SIGSTOP);
    const QList<SwitchableWindow> frozen = hurried.tabs(*window);
    ::kill(pid_t(client->pid), SIGCONT);
    EXPECT_TRUE(frozen.isEmpty());
    // Answering again, it shows its tabs again.
    EXPECT_EQ(titles(tabsOf(*window)), (QStringList{"Inbox", "Drafts", "Sent"}));
}

TEST(AccessibleTreeWithoutBus, ReadsNothingAndPressesNothing) {
    AtspiAccessibleTree tree{QDBusConnection(QStringLiteral("no-such-connection"))};
    EXPECT_FALSE(tree.isAvailable());
    EXPECT_TRUE(tree.applicationWindows(qint32(QCoreApplication::applicationPid())).isEmpty());
    const AccessibleNode made = tree.handleOf({QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/3")});
    EXPECT_FALSE(tree.role(made));
    EXPECT_TRUE(tree.children(made, 50).isEmpty());
    EXPECT_EQ(tree.press(made), AccessibleTree::Action::Failed);
    EXPECT_FALSE(tree.select(made));
    EXPECT_FALSE(tree.objectOf(made + 1));
    EXPECT_EQ(tree.objectOf(made),
              (AtspiAccessibleTree::Object{QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/3")}));
}

}  // namespace
