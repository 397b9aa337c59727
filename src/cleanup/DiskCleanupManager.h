#pragma once

#include "cleanup/CleanupCandidate.h"
#include "cleanup/CleanupTarget.h"
#include "cleanup/TrashedApplication.h"
#include "core/LocalizedText.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// Cleanup of caches and of what removed applications leave behind. Main thread only; the
// published state below is what the cleanup page shows, and changed() follows every change.
class DiskCleanupManager : public QObject {
    Q_OBJECT
public:
    explicit DiskCleanupManager(QObject* parent = nullptr) : QObject(parent) {}

    const QList<CleanupTarget>& targets() const { return m_targets; }
    // Stores the list at once.
    virtual void setTargets(const QList<CleanupTarget>& targets) = 0;
    const QList<CleanupCandidate>& candidates() const { return m_candidates; }
    // Paths of the candidates chosen for the Trash.
    const QSet<QString>& selected() const { return m_selected; }
    void setSelected(const QSet<QString>& selected) {
        m_selected = selected;
        emit changed();
    }
    bool busy() const { return m_busy; }
    // Worded in the current language.
    std::optional<QString> message() const { return currentText(m_message); }
    bool showFullDiskAccessHint() const { return m_showFullDiskAccessHint; }
    bool trashMonitorEnabled() const { return m_trashMonitorEnabled; }
    std::optional<QString> trashMonitorStatus() const { return currentText(m_trashMonitorStatus); }
    // The removed application whose leftovers are under review.
    const std::optional<QString>& cleanupAppName() const { return m_cleanupAppName; }
    // A scan runs (the page offers to cancel it).
    virtual bool isScanning() const = 0;
    // The home folder the display paths are relative to.
    virtual QString home() const = 0;

    // Scans the location patterns of targets(); the result replaces the candidates.
    virtual void scan() = 0;
    // Lists and sizes what the application left behind, all preselected.
    virtual void scanLeftovers(const TrashedApplication& application) = 0;
    virtual void cancelScan() = 0;
    // Ends the review of a removed application's leftovers.
    virtual void clearLeftoverReview() = 0;
    // Moves the selected candidates to the Trash (never emptied) and reports the outcome.
    virtual void moveSelectionToTrash() = 0;
    // Turns the removed-application monitor on or off and stores the choice.
    virtual void setTrashMonitorEnabled(bool enabled) = 0;
    // Starts watching for removed applications when that preference is on.
    virtual void startTrashMonitorIfEnabled() = 0;
    // Stops and forgets the removed-application monitor's file watch; safe when none runs.
    virtual void stopTrashMonitor() = 0;


signals:
    void changed();
    // Sent on the main thread once per removed application.
    void applicationTrashed(const TrashedApplication& application);

protected:
    QList<CleanupTarget> m_targets;
    QList<CleanupCandidate> m_candidates;
    QSet<QString> m_selected;
    bool m_busy = false;
    std::optional<LocalizedText> m_message;
    bool m_showFullDiskAccessHint = false;
    bool m_trashMonitorEnabled = false;
    std::optional<LocalizedText> m_trashMonitorStatus;
    std::optional<QString> m_cleanupAppName;
};
