#include "ssh/ServerHealthStatus.h"

ServerHealthStatus ServerHealthStatus::online(int latencyMs) {
    ServerHealthStatus status;
    status.m_kind = Kind::online;
    status.m_latencyMs = latencyMs;
    return status;
}

ServerHealthStatus ServerHealthStatus::offline(const QString& error) {
    ServerHealthStatus status;
    status.m_kind = Kind::offline;
    status.m_error = error;
    return status;
}

ServerHealthStatus ServerHealthStatus::checking() {
    ServerHealthStatus status;
    status.m_kind = Kind::checking;
    return status;
}

QString ServerHealthStatus::label() const {
    switch (m_kind) {
    case Kind::online: return QStringLiteral("Dostępny (%1 ms)").arg(m_latencyMs);
    case Kind::offline: return QStringLiteral("Niedostępny: ") + m_error;
    case Kind::unknown: return QStringLiteral("Nie sprawdzono");
    case Kind::checking: return QStringLiteral("Sprawdzanie...");
    }
    return {};
}
