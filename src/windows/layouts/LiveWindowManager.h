#pragma once

#include "core/LocalizedText.h"
#include "platform/PointerWatch.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "windows/layouts/MoveRefusals.h"
#include "windows/layouts/SnapPreview.h"
#include "windows/layouts/WindowManager.h"
#include "windows/layouts/WindowMoves.h"
#include "windows/layouts/WindowZone.h"

#include <QHash>
#include <QPair>
#include <functional>
#include <memory>

class Defaults;
class HotKeyManager;

// Tiles other applications' windows: the layout with its shortcuts, the 16:9 action and
// drag-to-edge snapping. Main thread. Reads of window facts go to the X server and are made here;
// moving a window waits for the window manager, so it runs in the background.
class LiveWindowManager : public WindowManager {
    Q_OBJECT
public:
    struct Services {
        Defaults* defaults = nullptr;
        WindowServer* windows = nullptr;
        Screens* screens = nullptr;
        HotKeyManager* hotKeys = nullptr;
        PointerWatch* pointer = nullptr;  // none: no drag snapping
        std::function<std::unique_ptr<SnapPreview>()> makePreview;
        qint32 ownPid = 0;
        // Milliseconds of a monotonic clock.
        std::function<qint64()> now;
        // Runs `work` off the main thread, then the function it returns on the main thread.
        std::function<void(std::function<std::function<void()>()> work)> background;
    };

    static constexpr qint64 kDragSampleMs = 60;
    static constexpr int kEdgeBand = 24;
    static constexpr int kMaxArranged = 20;

    explicit LiveWindowManager(Services services, QObject* parent = nullptr);
    ~LiveWindowManager() override;

    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    bool suggestSameApp() const override { return m_suggestSameApp; }
    void setSuggestSameApp(bool suggest) override;

    // What the layout settings page reads and changes. Each setter stores the value; the layout
    // also registers the shortcuts again.
    QList<WindowZone> zones() const override { return m_zones; }
    QList<VaneShortcut> zoneShortcuts() const override;
    std::optional<VaneShortcut> sixteenByNineShortcut() const override;
    void setZones(const QList<WindowZone>& zones) override;
    bool dragToSnap() const override { return m_dragToSnap; }
    void setDragToSnap(bool on) override;
    bool shiftBypass() const override { return m_shiftBypass; }
    void setShiftBypass(bool on) override;
    bool autoLayout() const override { return m_autoLayout; }
    void setAutoLayout(bool on) override;
    std::optional<QString> lastError() const override { return currentText(m_lastError); }
    QList<BusyShortcut> busyShortcuts() const override;

    // Writes the zones and the drag switches.
    void persist();
    void registerShortcuts();
    void makeWidescreen() override;
    void remember(WindowElement window, const QRect& frame) override;
    void moveWindow(WindowElement window, std::function<std::function<void()>(const Move& move)> work,
                    bool report) override {
        m_moves.moveWindow(window, std::move(work), report);
    }
    void cancelMoves() override { m_moves.cancel(); }
    void start() override;

    // The operations the shortcuts and the drag share.
    std::optional<WindowElement> focusedWindow();
    std::optional<WindowElement> windowForApplication(ApplicationKey application, const std::optional<QRect>& matching);
    std::optional<ScreenArea> targetScreen(WindowElement window) const;
    // Moves the window into the zone on the screen; false at once when the zone cannot apply.
    // The move itself finishes later; `done` then hears whether the window took it.
    bool snap(WindowElement window, const WindowZone& zone, const ScreenArea& screen,
              std::function<void(bool)> done = {}, const std::optional<SnapDrop>& drop = std::nullopt);
    void cycleZone(const VaneShortcut& shortcut);

    // Drag-to-edge snapping: one pointer event, as the watch delivers it.
    void handleDrag(const PointerEvent& event);
    // The frames of other visible windows, front to back, at most 8.
    QList<QRect> visibleFrames(const QRect& excluding) const;

    // State the tests look at.
    const QList<QPair<WindowElement, QRect>>& arranged() const { return m_arranged; }
    std::optional<QPair<WindowZone, ScreenArea>> candidate() const { return m_candidate; }
    QList<quint32> registeredIDs() const { return m_registeredIDs; }

private:
    void resetDrag();
    void updateMouseMonitoring();
    void load();
    void setLastError(const std::optional<LocalizedText>& error);
    bool trusted() const;
    std::optional<ApplicationKey> frontmostApplication() const;
    // This program's own windows: never the window to act on.
    ApplicationKey own() const { return ApplicationKey::ofProcess(m_services.ownPid); }
    void followActivation();
    void dragSample(bool shift, bool command, const QPoint& point);
    // Every pointer position of a drag, sampled or not: a jump from one edge of the desktop to
    // the opposite one is a warp.
    void notePointer(const QPoint& position);
    void clearCandidate();
    void showPreview(const WindowZone& zone, const ScreenArea& screen);
    std::optional<QPair<WindowElement, QRect>> neighbourOf(WindowElement window, const QRect& start) const;
    void requestCompanion(WindowElement window, const WindowZone& zone, const QRect& visible,
                          const std::optional<SnapWindowMetadata>& metadata, const QRect& actual);
    QString applicationName(ApplicationKey application) const;
    // Shown, on some screen, and a window a person works in.
    bool usable(const WindowFacts& facts) const;

    Services m_services;
    bool m_enabled = true;
    QList<WindowZone> m_zones;
    bool m_dragToSnap = true;
    bool m_shiftBypass = true;
    bool m_suggestSameApp = true;
    bool m_autoLayout = false;
    std::optional<LocalizedText> m_lastError;
    WindowMoves m_moves;
    struct Busy {
        VaneShortcut shortcut;
        bool widescreen = false;
        LocalizedText text;
    };
    QList<Busy> m_busy;
    QList<quint32> m_registeredIDs;
    QHash<VaneShortcut, int> m_cycle;
    std::optional<WindowElement> m_cycleWindow;
    bool m_started = false;
    bool m_monitoring = false;
    std::optional<ApplicationKey> m_lastExternalApplication;
    std::optional<WindowElement> m_draggedWindow;
    std::optional<QRect> m_dragStartFrame;
    std::optional<quint32> m_dragStartDesktop;
    std::optional<QPoint> m_lastPointer;
    // The pointer was warped, or the window taken to another desktop, during this drag: no snap.
    bool m_dragLeftScreen = false;
    std::unique_ptr<SnapPreview> m_preview;
    bool m_previewShown = false;
    std::optional<QPair<WindowZone, ScreenArea>> m_candidate;
    std::optional<qint64> m_lastDragSample;  // none: the distant past
    // The latest place a throttled sample dropped: looked at once the throttle allows, since the
    // pointer may stop there (where a drag ends) and send nothing more.
    struct DragPoint {
        bool shift = false;
        bool command = false;
        QPoint position;
    };
    std::optional<DragPoint> m_droppedSample;
    bool m_droppedSampleQueued = false;
    QList<QPair<WindowElement, QRect>> m_arranged;
    std::optional<QPair<WindowElement, QRect>> m_dragNeighbor;
    QList<ScreenArea> m_dragScreens;  // read once at the press
    // The other windows, read at the first free-space sample of a drag: they stay put meanwhile.
    mutable std::optional<QList<WindowFacts>> m_dragWindows;
};
