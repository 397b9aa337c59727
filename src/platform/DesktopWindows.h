#pragma once

#include <QString>
#include <optional>

// A top-level window as the clipboard sees it: who copied, and where to paste.
struct DesktopWindow {
    quint32 id = 0;
    qint64 pid = 0;    // 0 when the window does not say
    QString appId;     // the application's desktop-file id, or its window class when none is known
    QString appName;   // the application's name for people
    QString title;
    QString windowClass = {};     // WM_CLASS class (for example "KeePassXC"); empty when unknown
    QString windowInstance = {};  // WM_CLASS instance (for example "keepassxc")
    bool isTerminal = false;      // its desktop entry is in the TerminalEmulator category
    bool operator==(const DesktopWindow&) const = default;
};

// The few window facts the clipboard needs. Main thread; calls reach only the display server.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    virtual std::optional<DesktopWindow> activeWindow() const = 0;
    // The top-level window that `window` (a selection owner, often a hidden helper window) belongs
    // to; none when it cannot be told.
    virtual std::optional<DesktopWindow> windowOf(quint32 window) const = 0;
    // Asks the window manager to bring the window forward and focus it.
    virtual void activate(const DesktopWindow& window) = 0;
    // Whether the keyboard focus is in `window` (or inside it) as the display server has it; a
    // toolkit may take its window for active before the focus has come. True where it cannot be told.
    virtual bool holdsKeyboard(quint32 window) const {
        (void)window;
        return true;
    }
    // Gives `window` the keyboard when the window manager already names it the active window but
    // the focus stayed elsewhere; otherwise nothing.
    virtual void completeActivation(quint32 window) { (void)window; }
    // The process of this program.
    virtual qint64 ownPid() const = 0;
    // False where windows of other programs cannot be reached (Wayland, no display).
    virtual bool isAvailable() const = 0;
};
