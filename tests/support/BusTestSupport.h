#pragma once

#include <QDBusConnection>

// One blocking round trip to the bus daemon on the given connection. The daemon handles a
// connection's messages in order, so afterwards everything sent before it (subscriptions,
// signals) has been processed and routed. Test code only.
void roundTripToBus(const QDBusConnection& bus = QDBusConnection::sessionBus());
