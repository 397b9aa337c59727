#pragma once

#include "core/LocalizedText.h"
#include "projects/ProjectTaskRunner.h"
#include "servers/ProjectCommandLauncher.h"
#include "servers/ServerControl.h"

#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <memory>

// The task runner of the program: launches a project's command through the project command
// launcher (a login shell in the project folder), follows it to its exit, keeps its output tail,
// and stops its whole process tree on request once its identity has been checked again.
class LocalProjectTaskRunner : public ProjectTaskRunner {
    Q_OBJECT
public:
    // Starts the process only through the gate, whose withdrawal also ends what it waits for first.
    using Launcher = std::function<ProjectCommandLauncher::Result(const ServerControl&, const Project&, const QString&,
                                                                  LaunchGate&)>;
    using PlainLauncher =
        std::function<ProjectCommandLauncher::Result(const ServerControl&, const Project&, const QString&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kHistoryLimit = 40;  // finished runs kept
    static constexpr int kMaxActiveRuns = 3;
    static constexpr int kShutdownLimitMs = 3000;
    static constexpr int kShutdownPollMs = 50;
    static constexpr int kTailWaitMs = 300;
    // How long an end without the event loop waits for launches to give up or hand their process over.
    static constexpr int kLaunchSettleMs = 2000;

    // The machine's own tools and login shell.
    explicit LocalProjectTaskRunner(QObject* parent = nullptr);
    // Tests hand in their own process table, launcher and clock.
    LocalProjectTaskRunner(std::shared_ptr<ServerControl> control, Launcher launcher, Clock clock,
                           QObject* parent = nullptr);
    ~LocalProjectTaskRunner() override;

    const QList<ProjectTaskRun>& runs() const override { return m_runs; }
    std::optional<QString> notice() const override { return currentText(m_notice); }
    bool start(const Project& project, ProjectTaskKind kind) override;
    void cancel(const QUuid& runID) override;
    bool isBusy(const QUuid& projectID) const override;
    bool hasActiveTasks() const override;
    QString logSnapshot(const QUuid& runID) const override;
    void shutdown(std::function<void(bool)> done) override;
    void stopAllNow() override;

    bool isShuttingDown() const { return m_shuttingDown; }

    // A launcher that runs the whole of `launch` as the start of the process (a stand-in launch,
    // which waits for nothing first).
    static Launcher gated(PlainLauncher launch);

    // The identity-checked stop of a run's process tree; absent on success, else the text to show.
    // Blocking; background tasks only.
    static std::optional<QString> stopTree(const ServerControl& control, const OwnedServer& server);

private:
    ProjectTaskRun* findRun(const QUuid& id);
    const ProjectTaskRun* findRun(const QUuid& id) const;
    void refuse(const LocalizedText& text);
    void launchReturned(const QUuid& id, const ProjectCommandLauncher::Result& result, bool gaveUp);
    void finish(const QUuid& id, const std::shared_ptr<OwnedServer>& server, const ProjectCommandExit& exit);
    void trimHistory();

    std::shared_ptr<ServerControl> m_control;
    Launcher m_launcher;
    Clock m_clock;

    QList<ProjectTaskRun> m_runs;
    std::optional<LocalizedText> m_notice;
    QHash<QUuid, std::shared_ptr<OwnedServer>> m_active;                // launched, end not yet collected
    QHash<QUuid, std::shared_ptr<LaunchGate>> m_launches;               // launching: its gate
    QSet<QUuid> m_finishing;
    QSet<QUuid> m_stopping;
    bool m_shuttingDown = false;
};
