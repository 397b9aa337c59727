#pragma once

#include "projects/ProjectTask.h"

#include <QDialog>
#include <QUuid>
#include <functional>
#include <optional>

class ProjectTaskRunner;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet showing one task run: its phase and result, its command and the kept tail of its
// output. The output on display changes only when the sheet opens, when the run's phase changes
// and on Refresh; everything else follows the runner at once.
class ProjectTaskLogView : public QDialog {
    Q_OBJECT
public:
    ProjectTaskLogView(const QUuid& runID, ProjectTaskRunner* runner, QWidget* parent = nullptr);

    QString snapshot() const { return m_snapshot; }
    QString shownOutput() const;
    QString title() const;

    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* cancelButton() const { return m_cancelTask; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* truncatedNote() const { return m_truncated; }
    QLabel* streamNote() const { return m_stream; }

    // Puts the text on the clipboard; tests may replace it.
    std::function<void(const QString&)> copyText;

private:
    const ProjectTaskRun* run() const;
    void refresh();
    void redraw();

    QUuid m_runID;
    ProjectTaskRunner* m_runner;
    QString m_snapshot;
    // The phase seen at the last redraw; absent once the run has left the history.
    std::optional<std::optional<ProjectTaskPhase>> m_seenPhase;

    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_command = nullptr;
    QLabel* m_truncated = nullptr;
    QLabel* m_stream = nullptr;
    QPlainTextEdit* m_output = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_cancelTask = nullptr;
};
