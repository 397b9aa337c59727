#pragma once

#include "windows/RunningAppDescriptor.h"
#include "windows/SnapWindowMetadata.h"
#include "windows/SwitchableWindow.h"

#include <QFuture>
#include <QList>
#include <QRect>
#include <functional>
#include <optional>

// Reads, moves and activates other applications' windows. Frames are in screen coordinates
// with the origin at the top-left corner of the primary screen.
class AccessibilityWindows {
public:
    using ApplicationCallback = std::function<void(ApplicationKey application, const QList<SwitchableWindow>& entries)>;
    using Cancelled = std::function<bool()>;

    virtual ~AccessibilityWindows() = default;

    // The windows of these applications, application by application in the given order: an
    // application's listed windows front to back (each followed by its tabs when asked), or its
    // application entry when it shows no window. Blocks: call it off the main thread.
    // onApplication gets each application's entries as soon as they are read (on the reading
    // thread); `cancelled` is asked between steps, and a cancelled read returns what it has.
    virtual QList<SwitchableWindow> windows(const QList<RunningAppDescriptor>& apps, bool includeMinimized,
                                            bool includeTabs, const ApplicationCallback& onApplication = {},
                                            const Cancelled& cancelled = {}) = 0;
    // The tabs inside a window entry.
    virtual QList<SwitchableWindow> tabs(const SwitchableWindow& window) = 0;
    // The applications that show windows, the frontmost first. Blocks.
    virtual QList<RunningAppDescriptor> runningApplications() = 0;
    // The id of the focused window, in the window entry form. Blocks.
    virtual std::optional<QString> focusedWindowID() = 0;
    // The facts of one window; none when it cannot be read.
    virtual std::optional<SnapWindowMetadata> metadata(WindowElement window) const = 0;

    // Activates the window's application and raises the window, cancelling earlier activations.
    // Main thread. The future yields true when the entry ended focused; a superseded activation
    // yields false.
    virtual QFuture<bool> beginActivation(const SwitchableWindow& window) = 0;
    // Cancels the activation in flight, if any. Main thread.
    virtual void cancelPendingActivation() = 0;
    // The window's current frame, none when it cannot be read. Moving a window is the window
    // manager's one mover's (WindowManager::moveWindow), never this layer's.
    virtual std::optional<QRect> frame(WindowElement window) const = 0;
};
