#pragma once

#include "platform/ApplicationKey.h"

#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

// How a window presents itself to the window manager.
enum class WindowKind {
    Standard,  // a normal top-level window
    Dialog,
    Floating,  // utility windows, tool bars, torn-off menus, splash screens
    Other,     // desktop, dock and notification windows and the like
};

// What the window server knows about one top-level client window. Frames are outer frames
// (decorations included) in screen coordinates, origin at the top-left of the primary screen.
struct WindowFacts {
    quint64 window = 0;
    // The process, as the server knows it or as the window names it when it was made on this
    // host; 0 otherwise (no pid, or a client of another machine such as one over ssh -X).
    qint32 pid = 0;
    // The X client that made the window (the resource-id base its ids share); 0 when unknown.
    quint32 client = 0;
    QString title;
    WindowKind kind = WindowKind::Standard;
    bool skipTaskbar = false;
    bool minimized = false;
    bool fullscreen = false;
    // _NET_WM_STATE_MAXIMIZED_VERT and _HORZ: also how managers mark a window they tiled.
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    // The visible frame: the window manager's frame, or, for a window that draws its own
    // decorations and shadow, the window less its shadow.
    std::optional<QRect> frame;
    // The desktop it is on (_NET_WM_DESKTOP; 0xFFFFFFFF: every desktop), when the manager says.
    std::optional<quint32> desktop;
    // What the application calls itself: an application id where the toolkit sets one, and the
    // two halves of WM_CLASS.
    QString applicationId;
    QString classInstance;
    QString className;

    bool operator==(const WindowFacts&) const = default;
};

// The application a window is taken to be part of: its process, else its X client, else the
// window alone (a window's id stands for its client when the client is unknown).
inline ApplicationKey applicationKey(const WindowFacts& facts) {
    if (facts.pid > 0) return ApplicationKey::ofProcess(facts.pid);
    return ApplicationKey::ofClient(facts.client ? facts.client : quint32(facts.window));
}

// What a window's own size hints (WM_NORMAL_HINTS) allow its client area, in pixels, and how far
// its visible frame reaches past the client area on each side (negative where the client draws a
// shadow the visible frame leaves out).
struct WindowSizeHints {
    // A width:height ratio; both figures above 0 when set.
    struct Ratio {
        quint32 width = 0;
        quint32 height = 0;
        bool operator==(const Ratio&) const = default;
    };
    QSize minimum{1, 1};
    QSize maximum{65535, 65535};
    // Sizes the window takes are base + n × increment (a terminal grows by character cells).
    QSize base{0, 0};
    QSize increment{1, 1};
    // The client area less `aspectBase` keeps a ratio between these, where the window sets one.
    std::optional<Ratio> minAspect, maxAspect;
    QSize aspectBase{0, 0};
    QMargins frame;

    bool operator==(const WindowSizeHints&) const = default;
};

// One picture of a window's icon: width × height pixels, row by row, each 0xAARRGGBB (not
// premultiplied).
struct WindowIconImage {
    int width = 0;
    int height = 0;
    QList<quint32> argb;
};

// Other applications' top-level windows: list, read, move, activate. Every call may be made
// from any thread; calls that talk to the window manager block for at most a short time limit,
// so callers on the main thread keep them rare and the listing runs on a worker.
class WindowServer : public QObject {
    Q_OBJECT
public:
    enum class Status {
        Done,
        InvalidWindow,  // the window does not exist (any more)
        Failed,         // no display, or the request could not be sent
        Refused,        // the window kept another frame (a fixed size, full screen), or did not become active
        Unanswered,     // the window manager said nothing within the limit: not there yet, may land later
        // The window takes the frame, but the window manager keeps it where it is (in a tile of its
        // own that no request of another client takes it out of).
        Kept,
        // The window kept changing its own size while the manager answered (a client and its
        // manager correcting each other's size): no frame holds, and no tile is to blame.
        Resizing,
    };

    using QObject::QObject;
    ~WindowServer() override = default;

    // A display is connected.
    virtual bool isAvailable() const = 0;
    // A window manager that follows the extended window-manager hints runs, so windows can be
    // listed, moved and activated.
    virtual bool isTrusted() const = 0;
    // The managed client windows, front to back. A window that goes away while it is being read
    // is left out.
    virtual QList<WindowFacts> windows() const = 0;
    virtual std::optional<WindowFacts> facts(quint64 window) const = 0;
    virtual std::optional<quint64> activeWindow() const = 0;
    virtual std::optional<QRect> frame(quint64 window) const = 0;
    // Leaves maximised state, asks for the given visible frame and waits for the window manager's
    // answer; Refused when the window ends up elsewhere, Kept when the window would take the frame
    // but the manager keeps it in a tile of its own (one the manager says: a maximised state, or a
    // frame that is one of its tiles), Resizing when the window kept changing its own size meanwhile,
    // Unanswered when the manager did not answer in
    // time (moveLanded() follows any of these if it lands later, moveRefused() an unanswered one
    // the manager then moves elsewhere).
    virtual Status setFrame(quint64 window, const QRect& frame) = 0;
    // The window's own size hints and its frame's margins around the client area; none when the
    // window is gone or the server cannot tell.
    virtual std::optional<WindowSizeHints> sizeHints(quint64 window) const {
        Q_UNUSED(window);
        return std::nullopt;
    }
    // Returns once the window manager has handled the input it had before the call (the release
    // ending a drag, on which it may tile the window itself), where it answers such a question;
    // at once otherwise. Blocks for a short limit at most.
    virtual void awaitManager() {}
    // The window manager's own work area on the current desktop (_NET_WORKAREA), when it says.
    virtual std::optional<QRect> workArea() const { return std::nullopt; }
    // Asks the window manager to restore the window when minimised, raise it and give it focus;
    // Done once the window is active.
    virtual Status activate(quint64 window) = 0;
    // Asks the window's application to close it (_NET_CLOSE_WINDOW); it may refuse.
    virtual Status requestClose(quint64 window) {
        Q_UNUSED(window);
        return Status::Failed;
    }

    // The window's own icon (_NET_WM_ICON): of the sizes it offers, the smallest at least
    // `preferredSize` pixels wide, else the largest. None without an icon.
    virtual std::optional<WindowIconImage> windowIcon(quint64 window, int preferredSize) const {
        Q_UNUSED(window);
        Q_UNUSED(preferredSize);
        return std::nullopt;
    }

signals:
    // The active window changed (also when a window of the same application took over).
    void activeWindowChanged();
    // Windows were restacked or the active one changed, so a window may now cover windows that
    // were above it: `window` is the unmanaged top-level window that was mapped or restacked, 0
    // for a change among the managed ones.
    void stackingChanged(quint64 window);
    // A move setFrame() answered Refused reached its frame after all (a window manager that
    // carried it out late): `frame` is the frame that was asked for.
    void moveLanded(quint64 window, const QRect& frame);
    // A move setFrame() answered Unanswered was carried out afterwards somewhere else than asked
    // (moved, its size kept): the late refusal. `frame` is the frame that was asked for;
    // moveLanded() may still follow.
    void moveRefused(quint64 window, const QRect& frame);
};
