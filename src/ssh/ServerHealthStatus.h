#pragma once

#include <QString>

// The last reachability result of one SSH server. Equal when the case and its payload are equal.
class ServerHealthStatus {
public:
    enum class Kind { online, offline, unknown, checking };

    ServerHealthStatus() = default;  // unknown
    static ServerHealthStatus online(int latencyMs);
    static ServerHealthStatus offline(const QString& error);
    static ServerHealthStatus unknown() { return {}; }
    static ServerHealthStatus checking();

    Kind kind() const { return m_kind; }
    int latencyMs() const { return m_latencyMs; }    // online only, else 0
    const QString& error() const { return m_error; } // offline only, else empty
    bool isOnline() const { return m_kind == Kind::online; }

    bool operator==(const ServerHealthStatus&) const = default;

private:
    Kind m_kind = Kind::unknown;
    int m_latencyMs = 0;
    QString m_error;
};
