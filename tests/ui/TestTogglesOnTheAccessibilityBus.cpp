// tolvane-test: display dbus
// "Open at login" turned on as a screen reader, voice control or switch access turns it on: the
// Toggle action of AT-SPI, called over the accessibility bus on the switch of a running program
// (this binary started again as one, with its accessibility bridge on), writes the autostart entry
// a click writes, and a second Toggle removes it. The bus itself is started on demand through the
// private session bus.
#include "core/LaunchAtLogin.h"
#include "platform/linux/AtspiAccessibleTree.h"
#include "platform/linux/XdgAutostartLoginItem.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "ui/LaunchAtLoginRow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// Started with TOLVANE_LOGIN_ROW_CLIENT=<title>: a window of that title holding the "Open at
// login" row on the real autostart folder, which prints its id.
int runAsLoginRowClient() {
    const char* title = std::getenv("TOLVANE_LOGIN_ROW_CLIENT");
    if (!title) return 0;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    static int argc = 1;
    static char name[] = "login-row-client";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    XdgAutostartLoginItem item;
    LaunchAtLogin launch(&item);
    LaunchAtLoginRow row(nullptr, &launch);
    row.setWindowTitle(QString::fromUtf8(title));
    row.resize(500, 200);
    row.show();
    std::printf("%llu\n", static_cast<unsigned long long>(row.winId()));
    std::fflush(stdout);
    app.exec();
    std::_Exit(0);
}
const int kRunAsLoginRowClient = runAsLoginRowClient();

// The objects under the windows whose name is one of `names` (the switch, and the label beside it).
QList<AccessibleNode> findNamed(AtspiAccessibleTree& tree, const QList<AccessibleNode>& windows,
                                const QStringList& names) {
    QList<AccessibleNode> found;
    std::deque<std::pair<AccessibleNode, int>> queue;
    for (AccessibleNode w : windows) queue.emplace_back(w, 0);
    while (!queue.empty()) {
        const auto [node, depth] = queue.front();
        queue.pop_front();
        if (names.contains(tree.name(node).value_or(QString()))) found << node;
        if (depth < 10)
            for (AccessibleNode child : tree.children(node, 100)) queue.emplace_back(child, depth + 1);
    }
    return found;
}

// Calls the object's action of that name over the accessibility bus; false when it has none.
bool callAtspiAction(const AtspiAccessibleTree::Object& object, const QString& action) {
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(ask, QDBus::Block, scaledWaitMs(10000));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty()) return false;
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().at(0).toString(), QStringLiteral("toggles-test"));
    const QString kAction = QStringLiteral("org.a11y.atspi.Action");
    const QDBusMessage actions =
        bus.call(QDBusMessage::createMethodCall(object.bus, object.path, kAction, QStringLiteral("GetActions")),
                 QDBus::Block, scaledWaitMs(10000));
    if (actions.type() != QDBusMessage::ReplyMessage || actions.arguments().isEmpty()) return false;
    const QDBusArgument list = actions.arguments().at(0).value<QDBusArgument>();
    int index = -1;
    list.beginArray();
    for (int i = 0; !list.atEnd(); ++i) {
        QString actionName, description, keys;
        list.beginStructure();
        list >> actionName >> description >> keys;
        list.endStructure();
        if (actionName == action && index < 0) index = i;
    }
    list.endArray();
    if (index < 0) return false;
    const QDBusMessage done =
        bus.call(QDBusMessage::createMethodCall(object.bus, object.path, kAction, QStringLiteral("DoAction")) << index,
                 QDBus::Block, scaledWaitMs(10000));
    return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() && done.arguments().at(0).toBool();
}

TEST(TogglesOnTheBus, OpenAtLoginToggledOverTheAccessibilityBusWritesAndRemovesTheAutostartEntry) {
    const QString entry = XdgAutostartLoginItem::entryPath();
    QFile::remove(entry);
    WindowClient client;
    client.start("TOLVANE_LOGIN_ROW_CLIENT", QStringLiteral("Login row"));
    const int patientMs = scaledWaitMs(5000);
    AtspiAccessibleTree tree{QDBusConnection::sessionBus(),
                             AtspiAccessibleTree::Limits{patientMs, patientMs, patientMs, patientMs, patientMs}};
    // The client registers with the accessibility bus on its own time; the switch is the object of
    // that name that toggles.
    std::optional<AtspiAccessibleTree::Object> object;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (AccessibleNode node :
                 findNamed(tree, tree.applicationWindows(qint32(client.pid)),
                           {QStringLiteral("Open at login"), QStringLiteral("Uruchamiaj przy logowaniu")}))
                if ((object = tree.objectOf(node)) && callAtspiAction(*object, QStringLiteral("Toggle"))) return true;
            return false;
        },
        30000))
        << "no switch to toggle on the accessibility bus";
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(entry); }, 10000)) << "no autostart entry after Toggle";
    ASSERT_TRUE(callAtspiAction(*object, QStringLiteral("Toggle")));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(entry); }, 10000)) << "the entry stayed after Toggle off";
    client.stop();
}

}  // namespace
