#pragma once

// A server's reachability as a failure message shows it (the program words it in its views).
#include "ssh/ServerHealthStatus.h"

#include <string>

inline std::string healthStatusText(const ServerHealthStatus& status) {
    switch (status.kind()) {
        case ServerHealthStatus::Kind::online:
            return "online, " + std::to_string(status.latencyMs()) + " ms";
        case ServerHealthStatus::Kind::offline:
            return "offline: " + status.error().toStdString();
        case ServerHealthStatus::Kind::unknown:
            return "not checked";
        case ServerHealthStatus::Kind::checking:
            return "checking";
    }
    return {};
}
