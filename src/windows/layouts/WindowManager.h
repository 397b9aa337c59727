#pragma once

#include "core/LocalizedText.h"
#include "core/VaneShortcut.h"
#include "windows/SnapWindowMetadata.h"
#include "windows/SwitchableWindow.h"
#include "windows/WindowMoveEnd.h"
#include "windows/layouts/WindowZone.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

// A layout shortcut another program holds, so it could not be registered.
struct BusyShortcut {
    VaneShortcut shortcut;
    bool widescreen = false;  // the 16:9 action's; else a zone group's
    QString text;             // what to tell the user, in the language current when asked
    LocalizedText why;        // the same in both languages: what a comparison looks at

    bool operator==(const BusyShortcut& other) const {
        return shortcut == other.shortcut && widescreen == other.widescreen && why == other.why;
    }
};

// Window layouts, layout shortcuts and drag-to-edge snapping.
class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool enabled() const = 0;
    // Stores the value, registers the layout shortcuts again and, when off, resets a drag in
    // progress and sends companionDismissRequested().
    virtual void setEnabled(bool enabled) = 0;

    virtual bool suggestSameApp() const = 0;
    // Turning it off sends companionDismissRequested().
    virtual void setSuggestSameApp(bool suggest) = 0;

    // Whether dragging a window to a screen edge snaps it; stored with the other layout switches.
    virtual bool dragToSnap() const = 0;
    virtual void setDragToSnap(bool on) = 0;

    // What the layout settings page reads and changes. The manager's setters store the value and
    // apply it (new zones register their shortcuts again); until the layouts exist these answer
    // empty or off and store nothing.
    virtual QList<WindowZone> zones() const { return {}; }
    virtual void setZones(const QList<WindowZone>&) {}
    virtual bool shiftBypass() const { return false; }
    virtual void setShiftBypass(bool) {}
    virtual bool autoLayout() const { return false; }
    virtual void setAutoLayout(bool) {}
    // The last failure of the manager's actions, worded in the current language; cleared by the next
    // registration of the shortcuts.
    virtual std::optional<QString> lastError() const { return std::nullopt; }
    // Every shortcut the last registration could not take, in registration order; each stays
    // until a registration takes it.
    virtual QList<BusyShortcut> busyShortcuts() const { return {}; }
    // Gives the window of the most recently active other application a 16:9 frame.
    virtual void makeWidescreen() {}

    using Move = WindowMove;
    // Every move of another application's window goes through here, after that window's earlier
    // moves: `work` runs off the main thread with the move to use, then the function it returns on
    // the main thread. With `report`, a move that did not land shows its refusal in lastError.
    // Without a window server the move only answers Failed.
    virtual void moveWindow(WindowElement window, std::function<std::function<void()>(const Move& move)> work,
                            bool report) {
        Q_UNUSED(window);
        Q_UNUSED(report);
        const std::function<void()> finish = work([](const QRect& frame) {
            return WindowMoveEnd{WindowServer::Status::Failed, false, frame, std::nullopt};
        });
        if (finish) finish();
    }

    // Quit: the moves waiting are dropped, a move under way asks the manager for nothing more and
    // its answer reaches no one. Blocks for nothing.
    virtual void cancelMoves() {}

    // Records the frame given to a window, for restoring it later.
    virtual void remember(WindowElement window, const QRect& frame) = 0;
    // Registers the layout shortcuts and starts observing; does nothing when already started.
    virtual void start() = 0;

    // The global combinations the layouts hold, for the shortcut clash check: every zone's
    // shortcut in the user's order (zones without one left out) and the 16:9 action's. Empty
    // until the zones exist; the zones' manager overrides them.
    virtual QList<VaneShortcut> zoneShortcuts() const { return {}; }
    virtual std::optional<VaneShortcut> sixteenByNineShortcut() const { return std::nullopt; }

signals:
    void changed();
    // The companion offer on screen, if any, should go.
    void companionDismissRequested();
    // A window was snapped to one half: offer a companion for the free frame beside it.
    void companionRequested(const QRect& frame, const SwitchableWindow& source,
                            const std::optional<SnapWindowMetadata>& metadata);
};
