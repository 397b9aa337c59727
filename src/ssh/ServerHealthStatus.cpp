/*
 * Each factory starts from a default status and sets the kind plus just that kind's payload, so
 * two checking statuses, for example, compare equal.
 */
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
