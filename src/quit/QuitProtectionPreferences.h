#pragma once

#include "quit/QuitProtectionRules.h"

#include <QObject>
#include <QStringList>
#include <functional>

// The quit protection's stored choices. Process-wide.
class QuitProtectionPreferences : public QObject {
    Q_OBJECT
public:
    explicit QuitProtectionPreferences(QObject* parent = nullptr) : QObject(parent) {}

    // Desktop-file ids of browsers, editors, terminals and chat programs developers keep open.
    static const QStringList& defaultTargetIds();

    virtual bool enabled() const = 0;
    // Stores the value under "QuitProtection.enabled" and sends configChanged().
    virtual void setEnabled(bool enabled) = 0;

    virtual const QuitProtectionRules& rules() const = 0;
    QuitProtectionScope scope() const { return rules().scope; }
    QuitProtectionMode mode() const { return rules().mode; }
    double holdDurationMs() const { return rules().holdDurationMs; }
    double doublePressIntervalMs() const { return rules().doublePressIntervalMs; }
    const QStringList& targetIds() const { return rules().targetIds; }
    bool showFeedbackHUD() const { return rules().showFeedbackHUD; }
    bool useEnglishHUDText() const { return rules().useEnglishHUDText; }
    bool shouldProtect(const QString& desktopId) const { return rules().shouldProtect(desktopId); }

    // Each stores its choice under its own key and sends configChanged().
    virtual void setScope(QuitProtectionScope scope) = 0;
    virtual void setMode(QuitProtectionMode mode) = 0;
    virtual void setHoldDurationMs(double ms) = 0;
    virtual void setDoublePressIntervalMs(double ms) = 0;
    virtual void setTargetIds(const QStringList& ids) = 0;
    virtual void setShowFeedbackHUD(bool show) = 0;
    virtual void setUseEnglishHUDText(bool english) = 0;
    // Trims the id; ignores an empty one or one already listed in any letter case; otherwise
    // appends it and then stores the list sorted (two stores, two notifications).
    virtual void addTarget(const QString& desktopId) = 0;
    // Removes every entry equal to the id without regard to case; stores and notifies even when
    // nothing matched.
    virtual void removeTarget(const QString& desktopId) = 0;


signals:
    void changed();
    // A stored choice changed: the protection synchronises.
    void configChanged();
};
