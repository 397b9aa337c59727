#pragma once

#include "windows/SnapWindowMetadata.h"
#include "windows/SwitchableWindow.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class PointerWatch;
class WindowServer;

// Follows the focused window of one other application and reports its frame once the user has
// moved or resized it, let go of the mouse and the window has come to rest. Main thread.
class WindowPlacementObserver : public QObject {
    Q_OBJECT
public:
    using Settled = std::function<void(WindowElement window, const SnapWindowMetadata& metadata)>;

    struct Services {
        WindowServer* windows = nullptr;
        PointerWatch* pointer = nullptr;  // moves and resizes, and whether a button is held
        qint32 ownPid = 0;
        std::function<qint64()> now;  // milliseconds of a monotonic clock
        // Runs `work` off the main thread, then the function it returns on the main thread.
        std::function<void(std::function<std::function<void()>()> work)> background;
    };

    static constexpr int kWakeMs = 35;
    static constexpr int kQuietMs = 25;

    WindowPlacementObserver(Services services, Settled settled, QObject* parent = nullptr);
    ~WindowPlacementObserver() override;

    // Starts watching the application, ending any earlier watch.
    void observe(ApplicationKey application);
    void stop();

    // One wake-up of the settle loop (the timer's; tests call it with their clock).
    void settleTick();

    std::optional<WindowElement> boundWindow() const { return m_window; }

private:
    void bindWindow();
    void windowChanged(quint64 window);
    void scheduleIfReleased();
    std::optional<WindowElement> focusedWindowOfApplication() const;

    Services m_services;
    Settled m_settled;
    std::optional<ApplicationKey> m_application;
    std::optional<WindowElement> m_window;
    std::optional<QRect> m_lastFrame;
    bool m_dirty = false;
    qint64 m_lastChange = 0;
    bool m_reading = false;
    quint64 m_generation = 0;  // drops reads that a re-binding or stop made stale
    QTimer m_timer;
    QMetaObject::Connection m_activation;
    QMetaObject::Connection m_changes;
    QMetaObject::Connection m_release;
};
