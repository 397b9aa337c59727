#pragma once

#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "support/CallLog.h"

class FakeQuitProtectionManager : public QuitProtectionManager {
public:
    CallLog log{QStringLiteral("QuitProtectionManager")};

    void syncState() override { log.record(QStringLiteral("syncState()")); }
    void stop() override { log.record(QStringLiteral("stop()")); }
};

// setEnabled() stores the value and calls onConfigChanged, as the preferences promise.
class FakeQuitProtectionPreferences : public QuitProtectionPreferences {
public:
    CallLog log{QStringLiteral("QuitProtectionPreferences")};

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override {
        log.record(QStringLiteral("setEnabled(%1)").arg(CallLog::flag(enabled)));
        m_enabled = enabled;
        emit changed();
        if (onConfigChanged) onConfigChanged();
    }

private:
    bool m_enabled = false;
};
