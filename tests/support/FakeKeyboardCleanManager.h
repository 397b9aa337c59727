#pragma once

#include "support/CallLog.h"
#include "system/KeyboardCleanManager.h"

class FakeKeyboardCleanManager : public KeyboardCleanManager {
public:
    CallLog log{QStringLiteral("KeyboardCleanManager")};

    bool isCleaningModeActive() const override { return m_active; }
    void startCleaningMode() override {
        log.record(QStringLiteral("startCleaningMode()"));
        setActive(true);
    }
    void endCleaningMode() override {
        log.record(QStringLiteral("endCleaningMode()"));
        setActive(false);
    }

private:
    void setActive(bool active) {
        m_active = active;
        emit changed();
    }
    bool m_active = false;
};
