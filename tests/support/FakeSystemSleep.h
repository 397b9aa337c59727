#pragma once

#include "platform/SystemSleep.h"

// Plays the system's sleep announcements and counts the releases of the held-off sleep.
class FakeSystemSleep : public SystemSleep {
    Q_OBJECT
public:
    using SystemSleep::SystemSleep;
    void readyToSleep() override { ++readyCount; }
    void announceSleep() { emit willSleep(); }
    int readyCount = 0;
};
