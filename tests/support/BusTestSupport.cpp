#include "support/BusTestSupport.h"

#include <QDBusConnectionInterface>

void roundTripToBus(const QDBusConnection& bus) {
    if (auto* daemon = bus.interface()) daemon->isServiceRegistered("org.freedesktop.DBus");
}
