#pragma once

#include "quit/QuitProtectionManager.h"
#include "quit/QuitProtectionPreferences.h"
#include "support/CallLog.h"

class FakeQuitProtectionManager : public QuitProtectionManager {
public:
    CallLog log{QStringLiteral("QuitProtectionManager")};

    void syncState() override { log.record(QStringLiteral("syncState()")); }
    void stop() override { log.record(QStringLiteral("stop()")); }
    bool isRunning() const override { return false; }
};

// setEnabled() stores the value and sends configChanged(), as the preferences promise.
class FakeQuitProtectionPreferences : public QuitProtectionPreferences {
public:
    CallLog log{QStringLiteral("QuitProtectionPreferences")};

    bool enabled() const override { return m_rules.enabled; }
    void setEnabled(bool enabled) override {
        log.record(QStringLiteral("setEnabled(%1)").arg(CallLog::flag(enabled)));
        m_rules.enabled = enabled;
        changedRules();
    }

    // The other choices are kept in memory.
    const QuitProtectionRules& rules() const override { return m_rules; }
    void setScope(QuitProtectionScope scope) override { m_rules.scope = scope; changedRules(); }
    void setMode(QuitProtectionMode mode) override { m_rules.mode = mode; changedRules(); }
    void setHoldDurationMs(double ms) override { m_rules.holdDurationMs = ms; changedRules(); }
    void setDoublePressIntervalMs(double ms) override { m_rules.doublePressIntervalMs = ms; changedRules(); }
    void setTargetIds(const QStringList& ids) override { m_rules.targetIds = ids; changedRules(); }
    void setShowFeedbackHUD(bool show) override { m_rules.showFeedbackHUD = show; changedRules(); }
    void setUseEnglishHUDText(bool english) override { m_rules.useEnglishHUDText = english; changedRules(); }
    // Appends without looking for a duplicate, while removeTarget() takes out every copy: from a,
    // b, a, removing a leaves b.
    void addTarget(const QString& id) override { m_rules.targetIds.append(id); changedRules(); }
    void removeTarget(const QString& id) override { m_rules.targetIds.removeAll(id); changedRules(); }

private:
    // Nothing is compared first, so setting a value that is already in place emits both signals
    // again.
    void changedRules() {
        emit changed();
        emit configChanged();
    }

    // Starts switched off whatever QuitProtectionRules has as its default; the other fields keep
    // theirs.
    QuitProtectionRules m_rules = [] {
        QuitProtectionRules rules;
        rules.enabled = false;
        return rules;
    }();
};
