#pragma once

#include "platform/OnScreenWindows.h"
#include "platform/PointerWatch.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "windows/companion/SnapCompanionPicker.h"
#include "windows/companion/SnapCompanionPanelHost.h"
#include "windows/SnapWindowSearch.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class AccessibilityWindows;
class Defaults;
class WindowPlacementObserver;

// After a window comes to fill one half of a screen, offers the same application's other
// windows for the free half, and moves the chosen one there. Main thread; the search and the
// move run in the background and come back carrying the generation they started with.
class LiveSnapCompanionController : public SnapCompanionPicker {
    Q_OBJECT
public:
    struct Services {
        WindowServer* windows = nullptr;
        const OnScreenWindows* onScreen = nullptr;
        std::shared_ptr<AccessibilityWindows> access;  // activation of the chosen window
        Screens* screens = nullptr;
        PointerWatch* pointer = nullptr;  // the placement observer's moves and resizes
        std::shared_ptr<PointerWatch> clicks;  // a watch of its own for clicks outside the panel
        Defaults* defaults = nullptr;
        qint32 ownPid = 0;
        std::function<qint64()> now;  // milliseconds of a monotonic clock
        // Runs `work` off the main thread, then the function it returns on the main thread.
        std::function<void(std::function<std::function<void()>()> work)> background;
        std::function<std::unique_ptr<SnapCompanionPanelHost>(LiveSnapCompanionController&)> makePanel;
    };

    static constexpr qint64 kRepeatMs = 1000;
    static constexpr int kHalfTolerance = 24;
    static constexpr int kMinPanelWidth = 248;
    static constexpr int kMinPanelHeight = 220;
    static constexpr int kPanelInset = 4;

    explicit LiveSnapCompanionController(Services services, QObject* parent = nullptr);
    ~LiveSnapCompanionController() override;

    void dismiss() override;
    void start(WindowManager* manager) override;
    void stop() override;
    void suggest(const QRect& destination, const SwitchableWindow& original,
                 const std::optional<SnapWindowMetadata>& knownSource) override;

    void refreshCandidates() override;
    void moveSelection(int step) override;
    void chooseSelected() override;
    void choose(const SwitchableWindow& item) override;
    void setQuery(const QString& query) override;
    void considerNativePlacement(WindowElement window, const SnapWindowMetadata& data);

    // What the view shows.
    const QList<SwitchableWindow>& items() const { return m_items; }
    const QList<SwitchableWindow>& results() const override { return m_results; }
    int layoutSlotCount() const override { return m_layoutSlotCount; }
    bool isDiscovering() const override { return m_discovering; }
    bool isPlacing() const override { return m_placing; }
    int selectedIndex() const override { return m_selectedIndex; }
    const QString& query() const override { return m_query; }
    SwitcherIconStyle iconStyle() const override { return m_iconStyle; }
    const QString& applicationName() const override { return m_applicationName; }
    bool destinationOnLeft() const override { return m_destinationOnLeft; }
    const std::optional<QString>& error() const override { return m_error; }
    const std::optional<SwitchableWindow>& original() const { return m_original; }
    QRect destination() const { return m_destination; }
    bool isPresented() const { return bool(m_panel); }
    SnapCompanionPanelHost* panel() const { return m_panel.get(); }
    WindowPlacementObserver* placementObserver() const { return m_observer.get(); }

    // The free half beside a window that fills the left or right half of one of these usable
    // areas (within the tolerance), the first that fits; none when it fills no half.
    static std::optional<QRect> freeHalf(const QRect& window, const QList<QRect>& visibleAreas);

    // One state of the running search, carrying the generation it started with.
    void accept(const SnapWindowBatch& batch, quint64 token, bool finished);
    quint64 generation() const { return m_generation; }

private:
    void beginDiscovery(const SwitchableWindow& original, const QRect& destination, quint64 token);
    void placementFinished(const SnapPlacementResult& result, const SwitchableWindow& item, quint64 token);
    void rebuildResults(bool preserveSelection);
    void setItems(const QList<SwitchableWindow>& items);
    void present();
    bool stillWanted() const;
    std::optional<ApplicationKey> frontmostApplication() const;
    bool suggesting() const;
    bool trusted() const;
    void applicationActivated();
    void cancelTasks();
    SnapWindowReader::SearchServices searchServices(std::shared_ptr<std::atomic<bool>> cancel) const;

    Services m_services;
    QList<SwitchableWindow> m_items;
    QList<SwitchableWindow> m_results;
    int m_layoutSlotCount = 1;
    bool m_discovering = false;
    bool m_placing = false;
    int m_selectedIndex = 0;
    QString m_query;
    SwitcherIconStyle m_iconStyle = SwitcherIconStyle::themed;
    QString m_applicationName;
    bool m_destinationOnLeft = false;
    std::optional<QString> m_error;
    std::optional<SwitchableWindow> m_original;
    std::optional<QRect> m_originalFrame;
    QRect m_destination;
    std::unique_ptr<SnapCompanionPanelHost> m_panel;
    std::shared_ptr<std::atomic<bool>> m_discoveryCancel;
    std::shared_ptr<std::atomic<bool>> m_placementCancel;
    QMetaObject::Connection m_outsideClicks;
    quint64 m_generation = 1;
    std::optional<QString> m_lastRequest;
    std::optional<qint64> m_lastRequestAt;  // none: the distant past
    std::unique_ptr<WindowPlacementObserver> m_observer;
    QMetaObject::Connection m_activation;
    QPointer<WindowManager> m_manager;
    // The last drag's press, and whether it was dropped with snapping held off (Shift against
    // the manager's switch): the window manager's own tile of that drop offers no companion.
    void followDrop(const PointerEvent& event);
    std::optional<QPoint> m_pressAt;
    bool m_droppedUnsnapped = false;
    QMetaObject::Connection m_drops;
};
