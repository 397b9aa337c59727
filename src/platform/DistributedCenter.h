#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Process-to-process notifications of the same user: a name and a user-info map.
// On Linux a session-bus signal, so a shell can post one:
//   gdbus emit --session --object-path /org/tolvane/Tolvane
//     --signal org.tolvane.Tolvane.Notification tolvane.setTheme "{'theme': <'dark'>}"
class DistributedCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DistributedCenter() override = default;

    // Posts and returns once the notification has left this process.
    virtual void post(const QString& name, const QVariantMap& userInfo) = 0;

signals:
    // Delivered on the main thread.
    void received(const QString& name, const QVariantMap& userInfo);
};
