#pragma once

#include "core/LocalizedText.h"
#include "system/keepawake/ClamshellControl.h"

#include <QPointer>

class Defaults;
class PowerAssertions;

// Lid-closed mode as a lock on the lid switch (logind's "handle-lid-switch" block inhibitor).
// "Set up" means the session may take that lock without a password; the lock dies with the
// process, so nothing stays disabled after a crash. The flag "KeepAwake.lidSleepDisabledByTolvane"
// still records an engagement until a release succeeds, so the next launch clears it.
class LiveClamshellControl : public ClamshellControl {
    Q_OBJECT
public:
    static constexpr const char* flagKey = "KeepAwake.lidSleepDisabledByTolvane";

    LiveClamshellControl(PowerAssertions* assertions, Defaults* defaults, QObject* parent = nullptr);

    void start() override;
    void restoreOnTermination() override;
    void setEngaged(bool on) override;
    void refresh() override;
    void installHelper() override;
    void uninstallHelper() override;
    void restoreWithAdministrator() override;

    HelperStatus helperStatus() const override { return m_helperStatus; }
    bool sleepDisabled() const override { return m_sleepDisabled; }
    bool isEngaged() const override { return m_isEngaged; }
    bool isBusy() const override { return m_isBusy; }
    std::optional<QString> lastError() const override { return currentText(m_lastError); }
    bool needsRecovery() const override;

private:
    void probe(std::function<void()> then);
    void setHelperStatus(HelperStatus status);
    void refreshSleepState();
    void step();            // one turn of the change loop
    void engaged(bool ok);  // the answer to an engage
    void disengage();
    void releaseLock();
    bool flag() const;
    void setFlag(bool on);

    PowerAssertions* m_assertions;
    Defaults* m_defaults;
    HelperStatus m_helperStatus = HelperStatus::unknown;
    bool m_sleepDisabled = false;
    bool m_isEngaged = false;
    bool m_isBusy = false;
    std::optional<LocalizedText> m_lastError;
    bool m_desired = false;
    bool m_applying = false;
    bool m_engaging = false;  // an engage waits for its answer
};
