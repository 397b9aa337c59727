#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

// One step of the left mouse button's life, seen whatever application receives it. Positions are
// in screen coordinates, origin at the top-left of the primary screen.
struct PointerEvent {
    enum class Kind { Press, Release, Motion, Modifiers };
    Kind kind = Kind::Motion;
    QPoint position;
    bool shift = false;
    bool command = false;  // the Super key

    bool operator==(const PointerEvent&) const = default;
};

// Follows the left mouse button while another application (or the window manager's move) holds
// the pointer, and tells which top-level window lies under a point. Main thread.
class PointerWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PointerWatch() override = default;

    virtual bool isAvailable() const = 0;
    // Starts sending `event`: presses and releases of the left button, and motion and modifier
    // changes while it is held. False when it cannot watch.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Whether any mouse button is held now.
    virtual bool buttonsDown() const = 0;
    // The managed client window under the point, none over the desktop or an unmanaged window.
    virtual std::optional<quint64> windowAt(const QPoint& point) const = 0;
    // Sends `windowChanged` for the window's moves and resizes until unwatched.
    virtual void watchWindow(quint64 window) = 0;
    virtual void unwatchWindow(quint64 window) = 0;

    // The process's watch, installed by the platform (none in tests and without a display).
    static PointerWatch* installed();
    static void install(PointerWatch* watch);
    // A watch of its own for a user that starts and stops it apart from the installed one
    // (none in tests and without a display).
    static std::unique_ptr<PointerWatch> makeSeparate();
    static void installMaker(std::function<std::unique_ptr<PointerWatch>()> maker);

signals:
    void event(const PointerEvent& event);
    void windowChanged(quint64 window);
    // Any mouse button went down, wherever (while started); button 1 is the left one.
    void buttonPressed(const QPoint& position, int button);
};
