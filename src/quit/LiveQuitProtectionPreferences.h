#pragma once

#include "quit/QuitProtectionPreferences.h"
#include "quit/QuitProtectionRules.h"

class Defaults;

// The quit protection's choices, each kept under its own "QuitProtection." key and written the
// moment it is assigned (also when unchanged), then onConfigChanged is called. Main thread only.
class LiveQuitProtectionPreferences : public QuitProtectionPreferences {
    Q_OBJECT
public:
    // Desktop-file ids of browsers, editors, terminals and chat programs developers keep open.
    static const QStringList& defaultTargetIds();

    // Reads every key once; missing or mistyped values give the defaults. Without a store
    // (development preview) nothing is read or written.
    explicit LiveQuitProtectionPreferences(Defaults* defaults, QObject* parent = nullptr);

    bool enabled() const override { return m_rules.enabled; }
    void setEnabled(bool enabled) override;

    const QuitProtectionRules& rules() const { return m_rules; }
    QuitProtectionScope scope() const { return m_rules.scope; }
    QuitProtectionMode mode() const { return m_rules.mode; }
    double holdDurationMs() const { return m_rules.holdDurationMs; }
    double doublePressIntervalMs() const { return m_rules.doublePressIntervalMs; }
    const QStringList& targetIds() const { return m_rules.targetIds; }
    bool showFeedbackHUD() const { return m_rules.showFeedbackHUD; }
    bool useEnglishHUDText() const { return m_rules.useEnglishHUDText; }

    void setScope(QuitProtectionScope scope);
    void setMode(QuitProtectionMode mode);
    void setHoldDurationMs(double ms);
    void setDoublePressIntervalMs(double ms);
    void setTargetIds(const QStringList& ids);
    void setShowFeedbackHUD(bool show);
    void setUseEnglishHUDText(bool english);

    bool shouldProtect(const QString& desktopId) const { return m_rules.shouldProtect(desktopId); }
    // Trims the id; ignores an empty one or one already listed in any letter case; otherwise
    // appends it and then stores the list sorted (two stores, two notifications).
    void addTarget(const QString& desktopId);
    // Removes every entry equal to the id without regard to case; stores and notifies even when
    // nothing matched.
    void removeTarget(const QString& desktopId);

private:
    void stored(const QString& key, const QJsonValue& value);

    Defaults* m_defaults;
    QuitProtectionRules m_rules;
};
