// tolvane-test: dbus
#include "platform/linux/DBusDistributedCenter.h"
#include "support/BusTestSupport.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Sends notifications over a live session bus and checks what a subscribed center hands on: a name
// and a map of plain values. The senders are command-line tools, a center on a second connection,
// a child process and the receiving center itself. In each receiving test an Inbox is attached and
// a round trip to the bus made before anything is sent, because a signal sent before the
// subscription exists is not delivered later. Arrival is asynchronous, so the tests wait until the
// Inbox holds something before they read its first item.
struct Received {
    QString name;
    QVariantMap userInfo;
};

// Collects what a center receives.
class Inbox : public QObject {
public:
    // The Inbox is the context object of the connection, so the lambda and its bare this pointer
    // go away with it. The tests declare it after the center, so it is destroyed first.
    explicit Inbox(DistributedCenter& center) {
        connect(&center, &DistributedCenter::received, this,
                [this](const QString& name, const QVariantMap& info) { items.append({name, info}); });
    }
    QList<Received> items;
};

// Runs a command by absolute path and returns its exit code.
int run(const QString& program, const QStringList& args) {
    // A missing tool gives -1 and one that fails to start or finish in time gives -2, so callers
    // that expect 0 fail in both cases instead of waiting for a signal that was never sent.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return -1;
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(scaledWaitMs(10000))) return -2;
    return p.exitCode();
}

struct ShellCase {
    const char* name;
    QString program;
    QStringList args;
    QString expectedName;
    QVariantMap expectedInfo;
};

TEST(DBusDistributedCenter, ReceivesNotificationsPostedFromAShell) {
    // Without a bus every case would only run into its timeout, so the test stops here.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const QString path = DBusDistributedCenter::kPath;
    const QString signal = QString(DBusDistributedCenter::kInterface) + ".Notification";
    // The arguments reach the tools without a shell, so the quotes in the gdbus text are GVariant
    // syntax and the space in "Window Switcher" splits nothing. dbus-send reads tab,Window
    // Switcher as one key and its value. The last case sends no dictionary at all and must give an
    // empty map.
    const std::vector<ShellCase> cases = {
        {"gdbus with a{sv}", "gdbus",
         {"emit", "--session", "--object-path", path, "--signal", signal, "tolvane.setTheme",
          "{'theme': <'dark'>, 'count': <int32 3>}"},
         "tolvane.setTheme", {{"theme", "dark"}, {"count", 3}}},
        {"dbus-send with a{ss}", "dbus-send",
         {"--session", "--type=signal", path, signal, "string:tolvane.openPreferences",
          "dict:string:string:tab,Window Switcher"},
         "tolvane.openPreferences", {{"tab", "Window Switcher"}}},
        {"dbus-send with the name only", "dbus-send",
         {"--session", "--type=signal", path, signal, "string:tolvane.clearDeliveredNotifications"},
         "tolvane.clearDeliveredNotifications", {}},
    };

    DBusDistributedCenter center;
    Inbox inbox(center);
    roundTripToBus();  // the subscription is in place
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An item left from the case before would end the wait at once and be compared in place of
        // the new one.
        inbox.items.clear();
        ASSERT_EQ(run(c.program, c.args), 0);
        ASSERT_TRUE(waitUntil([&] { return !inbox.items.isEmpty(); }));
        EXPECT_EQ(inbox.items.first().name, c.expectedName);
        EXPECT_EQ(inbox.items.first().userInfo, c.expectedInfo);
    }
}

TEST(DBusDistributedCenter, IgnoresSignalsOfAnotherShape) {
    DBusDistributedCenter center;
    Inbox inbox(center);
    roundTripToBus();  // the subscription is in place
    const QString path = DBusDistributedCenter::kPath;
    const QString signal = QString(DBusDistributedCenter::kInterface) + ".Notification";
    // dbus-send reports only that it sent the signal, so 0 is expected for the malformed ones too.
    // The first has a number where the name belongs, the second a number where the dictionary
    // belongs.
    ASSERT_EQ(run("dbus-send", {"--session", "--type=signal", path, signal, "int32:7"}), 0);
    ASSERT_EQ(run("dbus-send", {"--session", "--type=signal", path, signal, "string:a", "int32:7"}), 0);
    ASSERT_EQ(run("dbus-send", {"--session", "--type=signal", path, signal, "string:last"}), 0);
    // Signals of one sender arrive in order: once "last" is here the others were dropped.
    ASSERT_TRUE(waitUntil([&] { return !inbox.items.isEmpty(); }));
    ASSERT_EQ(inbox.items.size(), 1);
    EXPECT_EQ(inbox.items.first().name, "last");
}

TEST(DBusDistributedCenter, NestedUserInfoCrossesTheBusAsPlainValues) {
    // The receiver has a connection of its own, as another process would.
    auto other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "receiver");
    {
        DBusDistributedCenter receiver(other);
        Inbox inbox(receiver);
        // The subscription belongs to the receiver's connection, so the round trip has to go over
        // that one, not the default one.
        roundTripToBus(other);
        DBusDistributedCenter sender;
        const QVariantMap info{{"tab", "Displays"},
                               {"flag", true},
                               {"ratio", 0.5},
                               {"names", QStringList{"a", "b"}},
                               {"inner", QVariantMap{{"n", 4}}}};
        sender.post("tolvane.test", info);
        ASSERT_TRUE(waitUntil([&] { return !inbox.items.isEmpty(); }));
        EXPECT_EQ(inbox.items.first().name, "tolvane.test");
        const QVariantMap got = inbox.items.first().userInfo;
        EXPECT_EQ(got.value("tab"), QVariant("Displays"));
        EXPECT_EQ(got.value("flag"), QVariant(true));
        EXPECT_EQ(got.value("ratio"), QVariant(0.5));
        // Lists and maps are compared after conversion, so the test fixes their contents and not
        // the exact type the variant holds.
        EXPECT_EQ(got.value("names").toStringList(), (QStringList{"a", "b"}));
        EXPECT_EQ(got.value("inner").toMap(), (QVariantMap{{"n", 4}}));
    }
    QDBusConnection::disconnectFromBus("receiver");
}

// Run in a child process: posts once and leaves at once, without any cleanup.
TEST(DBusDistributedCenterChild, PostsAndExitsAtOnce) {
    // An ordinary run of the whole binary skips this test; only the parent test below sets the
    // variable.
    if (qEnvironmentVariable("TOLVANE_TEST_POST_AND_EXIT") != "1") GTEST_SKIP();
    DBusDistributedCenter center;
    center.post("tolvane.openPreferences", {{"tab", "Window Switcher"}});
    // No destructors or exit handlers run and no event loop turns after the post, so the message
    // must have left the process by the time post returns.
    std::_Exit(0);
}

TEST(DBusDistributedCenter, PostFromAProcessThatExitsAtOnceIsNotLost) {
    DBusDistributedCenter center;
    Inbox inbox(center);
    roundTripToBus();  // the subscription is in place

    QProcess child;
    // The child starts from a copy of this environment, since setProcessEnvironment replaces
    // everything and the child must find the same session bus.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLVANE_TEST_POST_AND_EXIT", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DBusDistributedCenterChild.PostsAndExitsAtOnce"});
    ASSERT_TRUE(child.waitForFinished(scaledWaitMs(10000)));
    // A skipped child would also exit with 0, so this shows only that it ran without failing; the
    // wait on the Inbox proves the post.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    ASSERT_TRUE(waitUntil([&] { return !inbox.items.isEmpty(); }));
    EXPECT_EQ(inbox.items.first().name, "tolvane.openPreferences");
    EXPECT_EQ(inbox.items.first().userInfo, (QVariantMap{{"tab", "Window Switcher"}}));
}

TEST(DBusDistributedCenter, OwnPostsAreReceivedToo) {
    DBusDistributedCenter center;
    Inbox inbox(center);
    roundTripToBus();  // the subscription is in place
    center.post("tolvane.setTheme", {{"theme", "obsidianGlass"}});
    ASSERT_TRUE(waitUntil([&] { return !inbox.items.isEmpty(); }));
    EXPECT_EQ(inbox.items.first().userInfo.value("theme"), QVariant("obsidianGlass"));
}

}  // namespace
