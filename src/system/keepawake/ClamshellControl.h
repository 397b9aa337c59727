#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Whether this session may keep the machine running with the lid closed without asking anyone.
enum class HelperStatus { unknown, notInstalled, installed };

// Keeps the machine running with the lid closed while keep-awake wants it. Main thread; every
// operation returns at once and reports through changed().
class ClamshellControl : public QObject {
    Q_OBJECT
public:
    explicit ClamshellControl(QObject* parent = nullptr) : QObject(parent) {}

    // Queues a main-thread refresh of the rule's and lid mode's state, restoring sleep when a
    // previous run left it disabled.
    virtual void start() = 0;
    // Re-enables lid sleep synchronously when this program disabled it; otherwise nothing.
    virtual void restoreOnTermination() = 0;

    // The wanted state; acts only when it differs from the engaged state and no change runs.
    virtual void setEngaged(bool on) = 0;
    // Checks again whether lid mode may be used, then reads the sleep state.
    virtual void refresh() = 0;
    virtual void installHelper() = 0;
    virtual void uninstallHelper() = 0;
    virtual void restoreWithAdministrator() = 0;

    virtual HelperStatus helperStatus() const = 0;
    // Lid sleep is disabled right now.
    virtual bool sleepDisabled() const = 0;
    // This program disabled lid sleep and holds it so.
    virtual bool isEngaged() const = 0;
    virtual bool isBusy() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    // Sleep is still disabled by an earlier run and nothing of this run holds it.
    virtual bool needsRecovery() const = 0;

signals:
    void changed();
    // Only when the status differs from the one before.
    void helperStatusChanged(HelperStatus status);
};
