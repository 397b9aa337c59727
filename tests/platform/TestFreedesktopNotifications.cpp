// tolvane-test: dbus
#include "platform/linux/FreedesktopNotifications.h"
#include "support/BusTestSupport.h"
#include "support/FakeNotificationServer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSet>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Someone else on the bus sending look-alike signals.
class Impostor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
signals:
    // The fake server emits a signal of this name with an id and a key too. With the interface
    // name above and the same object path, only the sender tells the two apart.
    void ActionInvoked(uint id, const QString& actionKey);
};

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    // Capabilities are set before the service is registered, so a client that asks as soon as the
    // name appears gets the right ones. To swap servers, reset `service` first: make_unique builds
    // the new registration before the assignment destroys the old one. A failed assertion here
    // only leaves this helper, and the test goes on.
    void startServer(const QStringList& capabilities = {"actions", "body"}) {
        server.capabilities = capabilities;
        service = std::make_unique<ScopedBusService>(FreedesktopNotifications::kService,
                                                     FreedesktopNotifications::kPath, &server);
        ASSERT_TRUE(service->isRegistered());
    }

    // Delivers and waits until the server shows it; returns the server's id.
    uint deliverAndWait(FreedesktopNotifications& client, const UserNotification& n) {
        // Only calls recorded from this index on are searched, because titles can repeat. With
        // three notifications already recorded, a second delivery of "b" is looked for from index
        // 3, so the first "Title b" can't be taken for it.
        const int before = server.notifies.size();
        client.deliver(n);
        uint id = 0;
        const bool shown = waitUntil([&] {
            for (int i = before; i < server.notifies.size(); ++i)
                if (server.notifies[i].summary == n.title) id = server.notifies[i].id;
            return id != 0;
        });
        // 0 doubles as "never shown" here, which is why callers that depend on the delivery assert
        // that the result is not 0.
        if (!shown) return 0;
        // The client learns the id from the reply, which follows the call.
        waitUntil([&] { return client.deliveredIdentifiers().contains(n.identifier); });
        return id;
    }

    // Declared before `service`, which holds a pointer to it: members are destroyed in reverse
    // order, so the registration goes before the object it exposes.
    FakeNotificationServer server;
    std::unique_ptr<ScopedBusService> service;
};

// The title is derived from the identifier ("a" gives "Title a"). deliverAndWait finds a
// notification by its title, so notes with different identifiers can't be mixed up.
UserNotification note(const QString& id, const QString& body = "body") {
    return {id, "Title " + id, body, "tolvane.app-leftovers", {{"path", "/tmp/x"}}, {}, false, {}};
}

TEST_F(FreedesktopNotificationsTest, DeliverSendsNotifyWithTheProgramsNameHintsAndDefaultAction) {
    startServer();
    FreedesktopNotifications client;
    ASSERT_NE(deliverAndWait(client, note("a", "Leftovers of Foo")), 0u);

    const auto& call = server.notifies.first();
    EXPECT_EQ(call.appName, "Tolvane");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, "Title a");
    EXPECT_EQ(call.body, "Leftovers of Foo");
    // Keys and labels alternate in one flat list, so two strings are a single action.
    ASSERT_EQ(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), "default");
    EXPECT_EQ(call.hints.value("suppress-sound"), QVariant(true));
    EXPECT_EQ(call.hints.value("desktop-entry"), QVariant("tolvane"));
    EXPECT_EQ(call.timeout, -1);
}

TEST_F(FreedesktopNotificationsTest, BodyIsEscapedOnlyWhenTheServerRendersMarkup) {
    struct Case {
        const char* name;
        QStringList capabilities;
        QString expectedBody;
    };
    const QString body = "<b>app</b> & \"x\"";
    // The sample body has angle brackets, an ampersand and quotes, all of which toHtmlEscaped
    // replaces, so the two expected bodies are sure to differ.
    const std::vector<Case> cases = {
        {"plain server", {"actions", "body"}, body},
        {"markup server", {"actions", "body", "body-markup"}, body.toHtmlEscaped()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same fake server is used for both cases. Without this, first() below would still be
        // the previous case's call.
        server.notifies.clear();
        startServer(c.capabilities);
        {
            // A new client for each case, so that nothing learnt about the previous server's
            // capabilities carries over.
            FreedesktopNotifications client;
            ASSERT_NE(deliverAndWait(client, note("a", body)), 0u);
            EXPECT_EQ(server.notifies.first().body, c.expectedBody);
        }
        // Gives up the bus name before the next round of the loop registers it again.
        service.reset();
    }
}

TEST_F(FreedesktopNotificationsTest, ServerThatStartsLaterOrReplacesAnotherIsAskedAgainBeforeABody) {
    const QString body = "<b>app</b> & \"x\"";
    // No server yet: the client's first question goes unanswered.
    FreedesktopNotifications client;
    roundTripToBus();
    // The test's own view of the server's owners, for knowing when the client has seen them too.
    QDBusServiceWatcher watcher(FreedesktopNotifications::kService, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForOwnerChange);
    QStringList owners;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged,
                     [&](const QString&, const QString&, const QString& newOwner) { owners << newOwner; });

    startServer({"actions", "body", "body-markup"});
    // The client was built when nobody could answer it. An escaped body shows that it asked again
    // once this server appeared, rather than settling for the unanswered question.
    ASSERT_NE(deliverAndWait(client, note("a", body)), 0u);
    EXPECT_EQ(server.notifies.last().body, body.toHtmlEscaped());

    // Replaced by a server that shows bodies as they are.
    ASSERT_TRUE(waitUntil([&] { return owners.size() == 1; }));
    service.reset();
    startServer({"actions", "body"});
    // Three changes in all: the first server's start, its release of the name (an empty new owner)
    // and the second server's start.
    ASSERT_TRUE(waitUntil([&] { return owners.size() == 3; }));
    // The test's watcher may hear of the new owner before the client does. This pass handles what
    // is already queued, so the next delivery doesn't go by the old server's capabilities.
    QCoreApplication::processEvents();
    ASSERT_NE(deliverAndWait(client, note("b", body)), 0u);
    EXPECT_EQ(server.notifies.last().body, body);
}

TEST_F(FreedesktopNotificationsTest, RemovingClosesOnTheServerAndDeliveringAgainReplaces) {
    startServer();
    FreedesktopNotifications client;
    const uint a = deliverAndWait(client, note("a"));
    const uint b = deliverAndWait(client, note("b"));
    const uint c = deliverAndWait(client, note("c"));

    EXPECT_EQ(deliverAndWait(client, note("b", "newer")), b);
    EXPECT_EQ(server.notifies.last().replacesId, b);

    // "unknown" was never delivered and must not lead to a close, so the server's list holds
    // exactly the id of "a".
    client.removeDelivered({"a", "unknown"});
    ASSERT_TRUE(waitUntil([&] { return server.closed.size() == 1; }));
    EXPECT_EQ(server.closed, QList<uint>{a});

    client.removeAllDelivered();
    ASSERT_TRUE(waitUntil([&] { return server.open.isEmpty(); }));
    // Compared as sets because the order in which the remaining ones are closed doesn't matter.
    // The id of "a" is still there from the single removal above.
    EXPECT_EQ(QSet<uint>(server.closed.begin(), server.closed.end()), (QSet<uint>{a, b, c}));
    EXPECT_TRUE(client.deliveredIdentifiers().isEmpty());
}

TEST_F(FreedesktopNotificationsTest, RemovedBeforeTheServerAnsweredIsClosedWhenTheAnswerComes) {
    startServer();
    FreedesktopNotifications client;
    // Right after construction, and again while Notify is under way.
    client.deliver(note("early"));
    client.removeDelivered({"early"});
    const uint keep = deliverAndWait(client, note("keep"));
    client.deliver(note("late"));
    client.removeDelivered({"late"});

    const uint marker = deliverAndWait(client, note("marker"));
    // "early" and "late" may have been shown and then closed, or never shown at all. Either
    // passes, as long as just the other two stay open.
    ASSERT_TRUE(waitUntil([&] { return server.open == (QSet<uint>{keep, marker}); }));
    const QStringList delivered = client.deliveredIdentifiers();
    EXPECT_EQ(QSet<QString>(delivered.begin(), delivered.end()), (QSet<QString>{"keep", "marker"}));
}

TEST_F(FreedesktopNotificationsTest, ClickReachesActivatedOnlyFromTheServerAndForOwnNotifications) {
    startServer();
    FreedesktopNotifications client;
    // The signal brings only an id and a key, so the category and path checked below have to come
    // from what the client kept at delivery.
    QList<QPair<UserNotification, QString>> activations;
    QObject::connect(&client, &UserNotifications::activated,
                     [&](const UserNotification& n, const QString& action) { activations.append({n, action}); });
    const uint id = deliverAndWait(client, note("a"));
    const uint last = deliverAndWait(client, note("last"));

    Impostor impostor;
    ScopedBusService impostorService("org.example.Impostor", FreedesktopNotifications::kPath, &impostor);
    ASSERT_TRUE(impostorService.isRegistered());
    // Uses the real id and a valid key, so nothing but the sender gives the client a reason to
    // ignore it.
    emit impostor.ActionInvoked(id, "default");
    // A round trip on the impostor's connection: its signal is routed before the server's.
    roundTripToBus(impostorService.connection());
    emit server.ActionInvoked(id + 1000, "default");  // another program's notification
    emit server.ActionInvoked(id, "default");
    server.open.remove(last);
    emit server.NotificationClosed(last, 2);

    // The server's signals arrive in order: once "last" is forgotten, all of them were handled.
    ASSERT_TRUE(waitUntil([&] { return !client.deliveredIdentifiers().contains("last"); }));
    // Three ActionInvoked signals went out: the impostor's, one with a foreign id and the genuine
    // one. Only the last may count.
    ASSERT_EQ(activations.size(), 1);
    EXPECT_EQ(activations.first().first.identifier, "a");
    EXPECT_EQ(activations.first().first.categoryIdentifier, "tolvane.app-leftovers");
    EXPECT_EQ(activations.first().first.userInfo.value("path"), QVariant("/tmp/x"));
    EXPECT_EQ(activations.first().second, "default");
}

TEST_F(FreedesktopNotificationsTest, ActionsFollowTheDefaultActionAndReportTheirKey) {
    startServer();
    FreedesktopNotifications client;
    QStringList invoked;
    QObject::connect(&client, &UserNotifications::activated,
                     [&](const UserNotification&, const QString& action) { invoked << action; });
    UserNotification n = note("with-action");
    n.actions = {{"tolvane.app-leftovers", "Review Leftovers"}};
    const uint id = deliverAndWait(client, n);
    ASSERT_NE(id, 0u);
    // The one action given becomes the second pair, after the default action with its empty label.
    EXPECT_EQ(server.notifies.last().actions,
              (QStringList{"default", "", "tolvane.app-leftovers", "Review Leftovers"}));

    emit server.ActionInvoked(id, "tolvane.app-leftovers");
    ASSERT_TRUE(waitUntil([&] { return !invoked.isEmpty(); }));
    EXPECT_EQ(invoked, QStringList{"tolvane.app-leftovers"});
}

TEST_F(FreedesktopNotificationsTest, NotificationClosedByTheServerIsForgotten) {
    startServer();
    FreedesktopNotifications client;
    const uint a = deliverAndWait(client, note("a"));
    server.open.remove(a);
    emit server.NotificationClosed(a, 2);
    ASSERT_TRUE(waitUntil([&] { return client.deliveredIdentifiers().isEmpty(); }));

    // Nothing left to close for "a": the only close the server sees is the one for "b".
    client.removeDelivered({"a"});
    const uint b = deliverAndWait(client, note("b"));
    client.removeDelivered({"b"});
    ASSERT_TRUE(waitUntil([&] { return !server.closed.isEmpty(); }));
    // A close for "a" would have been requested before the one for "b" and so would show up in
    // this list as well.
    EXPECT_EQ(server.closed, QList<uint>{b});
}

TEST_F(FreedesktopNotificationsTest, CategoriesAreKept) {
    FreedesktopNotifications client;
    client.registerCategories({"tolvane.app-leftovers"});
    EXPECT_EQ(client.categories(), QStringList{"tolvane.app-leftovers"});
}

TEST_F(FreedesktopNotificationsTest, AvailabilityFollowsTheServerOnTheBus) {
    FreedesktopNotifications client;
    // The outer optional tells whether the callback has run, the inner one is the client's answer.
    // An empty inner value doesn't equal false, so "don't know" would fail the check below.
    std::optional<std::optional<bool>> answer;
    client.queryAvailability([&](std::optional<bool> present) { answer = present; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, false);

    startServer();
    // Without this the next wait would end at once on the earlier answer.
    answer.reset();
    client.queryAvailability([&](std::optional<bool> present) { answer = present; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, true);
}

}  // namespace

#include "TestFreedesktopNotifications.moc"
