#pragma once

#include "platform/RunningApplications.h"

// The applications with a window on the X display: each client window's process as
// XcbWindowIdentity takes it (none for another host's window), named by the class of its WM_CLASS, or an empty name without one. No display (or Wayland without X): no applications.
class XcbRunningApplications : public RunningApplications {
public:
    QHash<qint32, QString> byProcessId() const override;
};
