#pragma once

#include "platform/AccessibleTree.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QVariantList>

class QDBusMessage;

// Time limits of single AT-SPI calls, in milliseconds.
struct AtspiCallLimits {
    int address = 500;  // finding the bus may start its launcher
    int list = 80;      // the registry, an application's windows, a connection's process
    int window = 40;    // a window's frame
    int node = 50;      // one read of the tab walk
    int action = 60;    // pressing or selecting a tab
};

// The accessibility tree of AT-SPI: the accessibility bus is found through the session bus
// (org.a11y.Bus), applications through its registry and each one's process through the bus
// itself. Every call carries a time limit of tens of milliseconds (never D-Bus's 25 s default);
// the connection is made on first use, from whichever thread asks.
class AtspiAccessibleTree : public AccessibleTree {
public:
    // The object (bus name and path) a handle stands for.
    struct Object {
        QString bus;
        QString path;
        bool operator==(const Object&) const = default;
    };

    using Limits = AtspiCallLimits;

    // `session`: where org.a11y.Bus is asked for the accessibility bus.
    explicit AtspiAccessibleTree(const QDBusConnection& session = QDBusConnection::sessionBus(),
                                 const Limits& limits = Limits());
    ~AtspiAccessibleTree() override;
    AtspiAccessibleTree(const AtspiAccessibleTree&) = delete;
    AtspiAccessibleTree& operator=(const AtspiAccessibleTree&) = delete;

    QList<AccessibleNode> applicationWindows(qint32 pid) override;
    std::optional<AccessibleRole> role(AccessibleNode node) override;
    std::optional<QString> name(AccessibleNode node) override;
    std::optional<QString> description(AccessibleNode node) override;
    std::optional<QRect> extents(AccessibleNode node) override;
    QList<AccessibleNode> children(AccessibleNode node, int limit) override;
    Action press(AccessibleNode node) override;
    bool select(AccessibleNode node) override;

    // Whether the accessibility bus answers (connects when it did not yet).
    bool isAvailable();
    // The handle of an object, and back; unknown handles give none.
    AccessibleNode handleOf(const Object& object);
    std::optional<Object> objectOf(AccessibleNode node) const;
    // How an AT-SPI role number reads here.
    static AccessibleRole roleOf(quint32 atspiRole);

private:
    std::optional<QDBusConnection> bus();
    std::optional<QDBusMessage> call(const Object& object, const QString& interface, const QString& method,
                                     const QVariantList& args, int timeoutMs);
    std::optional<QVariant> property(AccessibleNode node, const QString& interface, const QString& name,
                                     int timeoutMs);
    QList<AccessibleNode> childrenOf(const Object& object, int limit, int timeoutMs);
    std::optional<qint32> pidOf(const QString& busName);

    QDBusConnection m_session;
    Limits m_limits;
    QString m_connectionName;
    mutable QMutex m_mutex;
    bool m_connected = false;
    QElapsedTimer m_lastFailure;
    QHash<AccessibleNode, Object> m_objects;
    QHash<QString, qint32> m_pids;
};
