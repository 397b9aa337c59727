/*
 * Keeps the machine running with the lid closed by holding the lidSwitch lock of PowerAssertions.
 * setEngaged() stores the wanted state in m_desired and step() works towards it: a release is done
 * at once, while an acquire waits for the acquired or refused signal, which leads to engaged()
 * and, when granted, back to step(). m_applying keeps that loop single. The flag in Defaults is
 * written once the lock is granted, so start() can find a leftover record. probe() supplies the
 * helper status that step() requires before it asks for the lock.
 */
#include "system/keepawake/LiveClamshellControl.h"

#include "core/Localization.h"
#include "platform/Defaults.h"
#include "platform/LogCategories.h"
#include "platform/PowerAssertions.h"

#include <QTimer>

namespace {
LocalizedText engageFailed() {
    return {QStringLiteral("Nie udało się wyłączyć usypiania klapy. Sprawdź konfigurację poniżej."),
            QStringLiteral("Could not disable lid sleep. Check the setup below.")};
}
LocalizedText notAllowed() {
    return {QStringLiteral("System nie pozwala tej sesji blokować usypiania po zamknięciu klapy (logind i polkit)."),
            QStringLiteral("The system does not let this session block sleep on lid close (logind and polkit).")};
}
QString lockName() {
    return locDirect(QStringLiteral("Tolvane - praca z zamkniętą klapą"),
                     QStringLiteral("Tolvane - keep working with the lid closed"));
}
}  // namespace

LiveClamshellControl::LiveClamshellControl(PowerAssertions* assertions, Defaults* defaults, QObject* parent)
    : ClamshellControl(parent), m_assertions(assertions), m_defaults(defaults) {
    if (!m_assertions) return;
    // PowerAssertions reports its other locks through the same signals, so the kind is checked;
    // m_engaging drops a lid answer that no engage waits for.
    connect(m_assertions, &PowerAssertions::acquired, this, [this](AssertionKind kind) {
        if (kind == AssertionKind::lidSwitch && m_engaging) engaged(true);
    });
    connect(m_assertions, &PowerAssertions::refused, this, [this](AssertionKind kind, const QString& detail) {
        if (kind != AssertionKind::lidSwitch || !m_engaging) return;
        // The page says only that it failed: the system's reason goes to the log.
        qCWarning(lcSystem) << "Lid lock refused:" << detail;
        engaged(false);
    });
    connect(m_assertions, &PowerAssertions::lost, this, [this](AssertionKind kind) {
        if (kind != AssertionKind::lidSwitch || !m_isEngaged) return;
        // logind restarted: nothing holds the lid any more; the wanted state is taken again.
        m_isEngaged = false;
        setFlag(false);
        refreshSleepState();
        emit changed();
        if (m_desired) setEngaged(true);
    });
}

bool LiveClamshellControl::flag() const {
    return m_defaults && m_defaults->boolean(QString::fromLatin1(flagKey)).value_or(false);
}

void LiveClamshellControl::setFlag(bool on) {
    if (m_defaults) m_defaults->setBool(QString::fromLatin1(flagKey), on);
}

// True when the lid lock still shows as held and the record is still set, although this object
// counts itself as disengaged; disengage() keeps the record in that case.
bool LiveClamshellControl::needsRecovery() const { return m_sleepDisabled && !m_isEngaged && flag(); }

void LiveClamshellControl::setHelperStatus(HelperStatus status) {
    const bool differs = status != m_helperStatus;
    m_helperStatus = status;
    emit changed();
    if (differs) emit helperStatusChanged(status);
}

void LiveClamshellControl::probe(std::function<void()> then) {
    if (!m_assertions) {
        setHelperStatus(HelperStatus::notInstalled);
        refreshSleepState();
        if (then) then();
        return;
    }
    QPointer<LiveClamshellControl> self(this);
    // The answer may come after this object is gone, hence the QPointer. Status and sleep state
    // are updated first, so the follow-up step sees both current.
    m_assertions->checkAllowed(AssertionKind::lidSwitch, [self, then](bool allowed) {
        if (!self) return;
        self->setHelperStatus(allowed ? HelperStatus::installed : HelperStatus::notInstalled);
        self->refreshSleepState();
        if (then) then();
    });
}

void LiveClamshellControl::refresh() { probe({}); }

void LiveClamshellControl::refreshSleepState() {
    const bool disabled = m_assertions && m_assertions->isHeld(AssertionKind::lidSwitch);
    if (disabled == m_sleepDisabled) return;
    m_sleepDisabled = disabled;
    emit changed();
}

void LiveClamshellControl::start() {
    QPointer<LiveClamshellControl> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->probe([self] {
            if (!self) return;
            // An earlier run recorded an engagement and lid mode is not wanted now: its lock went
            // with that process, so giving sleep back only means forgetting the record.
            if (self->flag() && !self->m_desired && self->m_helperStatus == HelperStatus::installed) {
                self->releaseLock();
                self->setFlag(false);
                self->refreshSleepState();
                emit self->changed();
            }
        });
    });
}

// The wish is stored before the early returns, so a call during a pending engage is not lost.
// Example: setEngaged(false) while acquire() is waiting returns at once; when the lock is granted,
// engaged(true) calls step(), which finds m_desired false against m_isEngaged true and releases
// the lock.
void LiveClamshellControl::setEngaged(bool on) {
    m_desired = on;
    if (m_applying) return;
    if (on == m_isEngaged) return;
    m_applying = true;
    step();
}

void LiveClamshellControl::step() {
    while (m_desired != m_isEngaged) {
        if (!m_desired) {
            disengage();
            continue;
        }
        // Without permission the loop ends with m_desired still true; a later setEngaged(true)
        // tries again because m_isEngaged is still false.
        if (m_helperStatus != HelperStatus::installed || !m_assertions) break;
        m_isBusy = true;
        // Set before acquire(), because the signal handlers ignore an answer while m_engaging is
        // false.
        m_engaging = true;
        emit changed();
        m_assertions->acquire(AssertionKind::lidSwitch, QStringLiteral("Tolvane"), lockName());
        return;  // engaged() goes on with the loop
    }
    m_applying = false;
}

void LiveClamshellControl::engaged(bool ok) {
    m_engaging = false;
    if (!ok) {
        m_lastError = engageFailed();
        m_isBusy = false;
        emit changed();
        // Cleared only after changed, so a listener that calls setEngaged() on that signal just
        // stores its wish. The refresh then asks again whether the lock is allowed; it does not
        // itself retry.
        m_applying = false;
        refresh();
        return;
    }
    setFlag(true);
    m_isEngaged = true;
    m_lastError.reset();
    refreshSleepState();
    m_isBusy = false;
    emit changed();
    step();
}

void LiveClamshellControl::releaseLock() {
    if (m_assertions) m_assertions->release(AssertionKind::lidSwitch);
}

// Called from the loop in step(), which ends only because m_isEngaged becomes false here, even if
// the lock still shows as held.
void LiveClamshellControl::disengage() {
    releaseLock();
    m_isEngaged = false;
    // Closing the lock cannot fail; a lock still shown as held would keep the record.
    if (!(m_assertions && m_assertions->isHeld(AssertionKind::lidSwitch))) {
        setFlag(false);
        m_lastError.reset();
    }
    refreshSleepState();
    emit changed();
}

// Installs nothing: it asks again whether the lid lock is allowed and turns the answer into an
// error text or none.
void LiveClamshellControl::installHelper() {
    m_isBusy = true;
    emit changed();
    QPointer<LiveClamshellControl> self(this);
    probe([self] {
        if (!self) return;
        self->m_isBusy = false;
        if (self->m_helperStatus == HelperStatus::installed)
            self->m_lastError.reset();
        else
            self->m_lastError = notAllowed();
        emit self->changed();
    });
}

void LiveClamshellControl::uninstallHelper() {
    m_isBusy = true;
    releaseLock();
    m_isEngaged = false;
    setFlag(false);
    emit changed();
    QPointer<LiveClamshellControl> self(this);
    probe([self] {
        if (!self) return;
        self->m_isBusy = false;
        emit self->changed();
    });
}

void LiveClamshellControl::restoreWithAdministrator() {
    releaseLock();
    m_isEngaged = false;
    setFlag(false);
    m_lastError.reset();
    refreshSleepState();
    emit changed();
}

void LiveClamshellControl::restoreOnTermination() {
    // A flag left by an earlier run also counts, even if this run never engaged. No signal is
    // emitted on this path.
    if (!m_isEngaged && !flag()) return;
    releaseLock();
    if (!(m_assertions && m_assertions->isHeld(AssertionKind::lidSwitch))) setFlag(false);
    m_isEngaged = false;
}
