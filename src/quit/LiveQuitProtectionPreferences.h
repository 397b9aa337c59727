#pragma once

#include "quit/QuitProtectionPreferences.h"
#include "quit/QuitProtectionRules.h"

class Defaults;

// The quit protection's choices, each kept under its own "QuitProtection." key and written the
// moment it is assigned (also when unchanged), then configChanged() is sent. Main thread only.
class LiveQuitProtectionPreferences : public QuitProtectionPreferences {
    Q_OBJECT
public:
    // Reads every key once; missing or mistyped values give the defaults. Without a store
    // (development preview) nothing is read or written.
    explicit LiveQuitProtectionPreferences(Defaults* defaults, QObject* parent = nullptr);

    bool enabled() const override { return m_rules.enabled; }
    void setEnabled(bool enabled) override;

    const QuitProtectionRules& rules() const override { return m_rules; }
    void setScope(QuitProtectionScope scope) override;
    void setMode(QuitProtectionMode mode) override;
    void setHoldDurationMs(double ms) override;
    void setDoublePressIntervalMs(double ms) override;
    void setTargetIds(const QStringList& ids) override;
    void setShowFeedbackHUD(bool show) override;
    void setUseEnglishHUDText(bool english) override;
    void addTarget(const QString& desktopId) override;
    void removeTarget(const QString& desktopId) override;

private:
    void stored(const QString& key, const QJsonValue& value);

    Defaults* m_defaults;
    QuitProtectionRules m_rules;
};
