#pragma once

#include "platform/AccessibleTree.h"
#include "platform/WindowServer.h"
#include "windows/AccessibilityWindows.h"
#include "windows/TabWalk.h"

#include <QThreadPool>
#include <atomic>
#include <memory>

class ApplicationDirectory;

// Whether an application activation took effect, and whether it took reopening the application.
struct AppActivationOutcome {
    bool accepted = false;
    bool usedLaunchServices = false;
    bool operator==(const AppActivationOutcome&) const = default;
};

// The window layer on a WindowServer. Activations run one at a time on a focus executor of
// their own; the newest cancels the others, which stop at their next step and yield false.
class LiveAccessibilityWindows : public AccessibilityWindows {
public:
    // How to wait between looks at the active window; tests hand in one that only counts.
    using Pause = std::function<void(int milliseconds)>;
    // Whether a process of this host still runs (asked for application entries, which have no
    // window); never asked of an application keyed by its X client.
    using ProcessAlive = std::function<bool(qint32 pid)>;

    // `tree`: where the tabs of windows are read and pressed; without one, windows show no tabs.
    LiveAccessibilityWindows(WindowServer& server, ApplicationDirectory* applications, Pause pause = {},
                             ProcessAlive alive = {}, AccessibleTree* tree = nullptr);
    ~LiveAccessibilityWindows() override;

    QList<SwitchableWindow> windows(const QList<RunningAppDescriptor>& apps, bool includeMinimized,
                                    bool includeTabs, const ApplicationCallback& onApplication = {},
                                    const Cancelled& cancelled = {}) override;
    QList<SwitchableWindow> tabs(const SwitchableWindow& window) override;
    QList<RunningAppDescriptor> runningApplications() override;
    std::optional<QString> focusedWindowID() override;
    std::optional<SnapWindowMetadata> metadata(WindowElement window) const override;
    QFuture<bool> beginActivation(const SwitchableWindow& window) override;
    void cancelPendingActivation() override;
    std::optional<QRect> frame(WindowElement window) const override;

    // The applications behind windows listed front to back: one per `applicationKey` (a process,
    // else an X client), the frontmost first, only those with a window worth switching to.
    static QList<RunningAppDescriptor> applicationsOf(const QList<WindowFacts>& frontToBack,
                                                      const ApplicationDirectory* applications);
    static QString windowID(ApplicationKey application, WindowElement window);
    // Asks every window of the application (by its key) to close; true when one request went out.
    static bool closeApplication(WindowServer& server, ApplicationKey application);
    // The bounds of each window's tab walk (a loaded test machine needs a longer time budget).
    void setTabWalkBounds(const TabWalk::Bounds& bounds) { m_tabBounds = bounds; }

    // How many times, 10 ms apart, the layer looks for the activation to take effect.
    static constexpr int kConfirmPolls = 50;

private:
    using Generation = std::shared_ptr<std::atomic<quint64>>;

    bool activate(const SwitchableWindow& entry, quint64 generation);
    bool focus(const SwitchableWindow& entry, const std::function<bool()>& cancelled);
    AppActivationOutcome complete(const SwitchableWindow& entry, bool requestAccepted,
                                  const std::function<bool()>& cancelled);
    bool isActive(const SwitchableWindow& entry) const;
    // The entry's window no longer exists, or, for an application entry, its process ended.
    bool gone(const SwitchableWindow& entry) const;
    bool switchToTab(AccessibleNode tab);
    std::optional<quint64> frontWindowOf(ApplicationKey application) const;

    WindowServer& m_server;
    ApplicationDirectory* m_applications;
    Pause m_pause;
    ProcessAlive m_alive;
    AccessibleTree* m_tree;
    TabWalk::Bounds m_tabBounds;
    Generation m_generation = std::make_shared<std::atomic<quint64>>(0);
    QThreadPool m_focusExecutor;
};
