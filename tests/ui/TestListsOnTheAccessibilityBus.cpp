// tolvane-test: display dbus
// A drop-down list and a menu button as a real AT-SPI client reaches them over the accessibility
// bus, on a running program (this binary started again as one, its accessibility bridge on): the
// list's value reads as its text, the action of one of its items chooses that item (the program
// hears the choice it stores on), and the menu button's Press answers at once with its menu open
// (a menu loop run inside the call would hold the reply until someone closed the menu).
#include "platform/linux/AtspiAccessibleTree.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "ui/AccessibleControls.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// Started with TOLVANE_LISTS_CLIENT=<title>: a window of that title with a list and a menu button,
// which prints its id, then "chosen <item>" for every choice and "menu shown" for every menu.
int runAsListsClient() {
    const char* title = std::getenv("TOLVANE_LISTS_CLIENT");
    if (!title) return 0;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    static int argc = 1;
    static char name[] = "lists-client";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    AccessibleControls::install();
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(title));
    auto* column = new QVBoxLayout(&window);
    auto* list = new QComboBox(&window);
    list->setAccessibleName(QStringLiteral("Restart Threshold"));
    list->addItems({QStringLiteral("3 days"), QStringLiteral("5 days"), QStringLiteral("7 days")});
    list->setCurrentIndex(2);
    QObject::connect(list, &QComboBox::activated, [list](int row) {
        std::printf("chosen %s\n", list->itemText(row).toUtf8().constData());
        std::fflush(stdout);
    });
    column->addWidget(list);
    auto* more = new QToolButton(&window);
    more->setAccessibleName(QStringLiteral("More actions for web"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->setAccessibleName(more->accessibleName());
    menu->addAction(QStringLiteral("Edit Server"));
    more->setMenu(menu);
    AccessibleControls::markOpensMenu(more);
    QObject::connect(menu, &QMenu::aboutToShow, [] {
        std::printf("menu shown\n");
        std::fflush(stdout);
    });
    column->addWidget(more);
    window.resize(400, 200);
    window.show();
    std::printf("%llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    app.exec();
    std::_Exit(0);
}
const int kRunAsListsClient = runAsListsClient();

QDBusConnection listsA11yBus() {
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(ask, QDBus::Block, scaledWaitMs(10000));
    const QString where = address.arguments().isEmpty() ? QString() : address.arguments().at(0).toString();
    return QDBusConnection::connectToBus(where, QStringLiteral("lists-test"));
}

QDBusMessage callOnObject(const AtspiAccessibleTree::Object& object, const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(object.bus, object.path, interface, method);
    call.setArguments(arguments);
    return listsA11yBus().call(call, QDBus::Block, scaledWaitMs(10000));
}

// The index of the object's action of that name, -1 without one.
int actionIndex(const AtspiAccessibleTree::Object& object, const QString& action) {
    const QDBusMessage actions = callOnObject(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty()) return -1;
    const QDBusArgument list = actions.arguments().at(0).value<QDBusArgument>();
    int found = -1;
    list.beginArray();
    for (int i = 0; !list.atEnd(); ++i) {
        QString name, description, keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        if (found < 0 && (action.isEmpty() || name == action)) found = i;
    }
    list.endArray();
    return found;
}

// Calls the action (the first one when `action` is empty); true when the call was answered yes.
bool doActionOnBus(const AtspiAccessibleTree::Object& object, const QString& action) {
    const int index = actionIndex(object, action);
    if (index < 0) return false;
    const QDBusMessage done =
        callOnObject(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
    return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() && done.arguments().at(0).toBool();
}

QString textOnBus(const AtspiAccessibleTree::Object& object) {
    const QDBusMessage text =
        callOnObject(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return text.type() == QDBusMessage::ReplyMessage && !text.arguments().isEmpty() ? text.arguments().at(0).toString()
                                                                                      : QString();
}

// The first object named `name` under the windows, breadth first.
std::optional<AccessibleNode> namedOnBus(AtspiAccessibleTree& tree, const QList<AccessibleNode>& roots,
                                         const QString& name) {
    std::deque<std::pair<AccessibleNode, int>> queue;
    for (AccessibleNode root : roots) queue.emplace_back(root, 0);
    while (!queue.empty()) {
        const auto [node, depth] = queue.front();
        queue.pop_front();
        if (tree.name(node).value_or(QString()) == name) return node;
        if (depth < 12)
            for (AccessibleNode child : tree.children(node, 100)) queue.emplace_back(child, depth + 1);
    }
    return std::nullopt;
}

bool clientSaid(WindowClient& client, const QByteArray& line) {
    return waitUntil(
        [&] {
            while (client.process->canReadLine())
                if (client.process->readLine().trimmed() == line) return true;
            return false;
        },
        15000);
}

TEST(ListsOnTheBus, AListsValueReadsAndItsItemsActionChoosesAndAMenuButtonAnswersWithItsMenuOpen) {
    WindowClient client;
    client.start("TOLVANE_LISTS_CLIENT", QStringLiteral("Lists"));
    const int patientMs = scaledWaitMs(5000);
    AtspiAccessibleTree tree{QDBusConnection::sessionBus(),
                             AtspiAccessibleTree::Limits{patientMs, patientMs, patientMs, patientMs, patientMs}};
    std::optional<AtspiAccessibleTree::Object> list;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto node = namedOnBus(tree, tree.applicationWindows(qint32(client.pid)), "Restart Threshold");
            return node && (list = tree.objectOf(*node));
        },
        30000))
        << "no list on the accessibility bus";
    EXPECT_EQ(textOnBus(*list), "7 days");

    // The item, reached through the list as a reader walks it.
    std::optional<AtspiAccessibleTree::Object> item;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto node = namedOnBus(tree, tree.applicationWindows(qint32(client.pid)), "5 days");
            return node && (item = tree.objectOf(*node));
        },
        15000))
        << "no item \"5 days\"";
    ASSERT_TRUE(doActionOnBus(*item, QString()));
    EXPECT_TRUE(clientSaid(client, "chosen 5 days")) << "the item's action chose nothing";
    EXPECT_TRUE(waitUntil([&] { return textOnBus(*list) == "5 days"; }, 10000)) << textOnBus(*list).toStdString();

    std::optional<AtspiAccessibleTree::Object> more;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto node = namedOnBus(tree, tree.applicationWindows(qint32(client.pid)), "More actions for web");
            return node && (more = tree.objectOf(*node));
        },
        15000));
    // Answered while the menu is open: a call held by the menu's loop would get no answer.
    EXPECT_TRUE(doActionOnBus(*more, QStringLiteral("Press"))) << "Press was not answered";
    EXPECT_TRUE(clientSaid(client, "menu shown"));
    client.stop();
}

}  // namespace
