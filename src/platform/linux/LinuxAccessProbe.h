#pragma once

#include "platform/AccessProbe.h"

// Each check opens its own short-lived connection, so it shares no state between threads.
class LinuxAccessProbe : public AccessProbe {
public:
    bool windowAccess() const override;
    bool inputMonitoring() const override;
    bool notificationServer() const override;
};
