/*
 * Records each hold and cleaning request in a call log and keeps the cleaning state as a plain
 * flag.
 */
#pragma once

#include "support/CallLog.h"
#include "system/cleaning/KeyboardCleanManager.h"

class FakeKeyboardCleanManager : public KeyboardCleanManager {
public:
    CallLog log{QStringLiteral("KeyboardCleanManager")};

    bool isCleaningModeActive() const override { return m_active; }
    double unlockProgress() const override { return 0; }
    QString lastError() const override { return {}; }
    void startHoldProgress() override { log.record(QStringLiteral("startHoldProgress()")); }
    void cancelHoldProgress() override { log.record(QStringLiteral("cancelHoldProgress()")); }
    void startCleaningMode() override {
        log.record(QStringLiteral("startCleaningMode()"));
        setActive(true);
    }
    void endCleaningMode() override {
        log.record(QStringLiteral("endCleaningMode()"));
        setActive(false);
    }

private:
    /* The flag is stored before changed() is emitted, so a slot that asks isCleaningModeActive()
       sees the new state. Setting the same state again still emits the signal. */
    void setActive(bool active) {
        m_active = active;
        emit changed();
    }
    bool m_active = false;
};
