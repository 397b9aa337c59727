/*
 * Hands out notification ids, records the calls and tracks which notifications are still open.
 * Notify() opens an id and CloseNotification() takes it out of the open set again. The test reads
 * the public lists to see what was asked for.
 */
#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// A notification server registered by the test on the private bus, on a connection of its own.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct NotifyCall {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
        uint id;
    };

    QList<NotifyCall> notifies;
    QList<uint> closed;
    QSet<uint> open;
    QStringList capabilities{"actions", "body"};
    uint nextId = 100;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        // A nonzero replacesId is kept as the id and uses up no new one, so two fresh
        // notifications get 100 and 101 even with a replacement between them.
        const uint id = replacesId != 0 ? replacesId : nextId++;
        notifies.append({appName, replacesId, icon, summary, body, actions, hints, timeout, id});
        open.insert(id);
        return id;
    }
    void CloseNotification(uint id) {
        closed.append(id);
        // Closing an id that is not open is recorded but emits nothing. Reason 3 means closed by a
        // CloseNotification call.
        if (open.remove(id)) emit NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return capabilities; }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};
