/*
 * Turns a suggestion, from a caller or an observed placement, into a background search, opens a
 * panel at the first batch with windows in it, and moves the chosen one into the free frame.
 * start() has to come first, since suggest() needs the manager it keeps. The path then runs
 * through beginDiscovery(), accept(), present(), choose() and placementFinished(). Late answers
 * are held off twice: workers read a shared cancel flag, and the main thread compares the token an
 * answer carries with m_generation. dismiss() raises that generation, cancels both tasks and
 * empties the session.
 */
#include "windows/companion/LiveSnapCompanionController.h"

#include "core/ApplicationName.h"
#include "platform/Defaults.h"
#include "windows/AccessibilityWindows.h"
#include "windows/SnapWindowReader.h"
#include "windows/layouts/MoveRefusals.h"
#include "windows/layouts/WindowManager.h"
#include "windows/layouts/WindowPlacementObserver.h"
#include "windows/switcher/SwitcherNavigation.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The frame is part of the test: callers dereference it without looking again once this has
// passed.
bool usableSource(const std::optional<SnapWindowMetadata>& m) {
    return m && m->standard && !m->minimized && !m->fullscreen && m->frame;
}

// The numbers fill the literal before the id is joined on, so a percent sign in the id is left
// alone. Id "w7" with a free half at 960,0 of 960 by 1080 gives "w7-960,0,960,1080".
QString requestKey(const SwitchableWindow& original, const QRect& destination) {
    return original.id + QStringLiteral("-%1,%2,%3,%4")
                             .arg(destination.x())
                             .arg(destination.y())
                             .arg(destination.width())
                             .arg(destination.height());
}

}  // namespace

LiveSnapCompanionController::LiveSnapCompanionController(Services services, QObject* parent)
    : SnapCompanionPicker(parent), m_services(std::move(services)) {
    // Without a clock the time stands at 0, so suggest() takes a repeat of the last key for 0 ms
    // old and drops it.
    if (!m_services.now) m_services.now = [] { return qint64(0); };
}

LiveSnapCompanionController::~LiveSnapCompanionController() {
    cancelTasks();
    if (m_services.clicks) m_services.clicks->stop();
}

bool LiveSnapCompanionController::suggesting() const { return m_manager && m_manager->suggestSameApp(); }

bool LiveSnapCompanionController::trusted() const { return m_services.windows && m_services.windows->isTrusted(); }

std::optional<ApplicationKey> LiveSnapCompanionController::frontmostApplication() const {
    return SnapWindowReader::frontmostApplication(m_services.windows);
}

// An unknown front application counts as no. The answer rests on m_original and m_panel, so it
// must be asked before dismiss() clears them.
bool LiveSnapCompanionController::stillWanted() const {
    if (!m_original) return false;
    const std::optional<ApplicationKey> front = frontmostApplication();
    if (front && *front == m_original->application) return true;
    // The panel never becomes the active window; while it is shown it holds the keyboard.
    return front && *front == ApplicationKey::ofProcess(m_services.ownPid) && m_panel;
}

SnapWindowReader::SearchServices LiveSnapCompanionController::searchServices(
    std::shared_ptr<std::atomic<bool>> cancel) const {
    SnapWindowReader::SearchServices s;
    s.windows = m_services.windows;
    s.onScreen = m_services.onScreen;
    s.now = m_services.now;
    // The lambda holds its own reference to the flag, as cancelTasks() drops the controller's
    // while a worker may still read it.
    s.cancelled = [cancel] { return cancel->load(); };
    return s;
}

void LiveSnapCompanionController::start(WindowManager* manager) {
    // The observer doubles as the mark of having started: a second call changes nothing, not even
    // the manager, until stop() resets it.
    if (m_observer) return;
    m_manager = manager;
    WindowPlacementObserver::Services observed;
    observed.windows = m_services.windows;
    observed.pointer = m_services.pointer;
    observed.ownPid = m_services.ownPid;
    observed.now = m_services.now;
    observed.background = m_services.background;
    QPointer<LiveSnapCompanionController> self(this);
    m_observer = std::make_unique<WindowPlacementObserver>(
        std::move(observed), [self](WindowElement window, const SnapWindowMetadata& data) {
            if (self) self->considerNativePlacement(window, data);
        });
    if (const std::optional<ApplicationKey> application = frontmostApplication()) m_observer->observe(*application);
    if (m_services.pointer)
        m_drops = connect(m_services.pointer, &PointerWatch::event, this, &LiveSnapCompanionController::followDrop);
    if (m_services.windows)
        m_activation = connect(m_services.windows, &WindowServer::activeWindowChanged, this,
                               &LiveSnapCompanionController::applicationActivated);
}

void LiveSnapCompanionController::applicationActivated() {
    const std::optional<ApplicationKey> application = frontmostApplication();
    // This process coming to the front neither ends the suggestion nor moves the observer away
    // from the application it follows.
    if (!application || *application == ApplicationKey::ofProcess(m_services.ownPid)) return;
    if (m_original && m_original->application != *application) dismiss();
    if (m_observer) m_observer->observe(*application);
}

void LiveSnapCompanionController::stop() {
    dismiss();
    if (m_observer) m_observer->stop();
    m_observer.reset();
    disconnect(m_activation);
    disconnect(m_drops);
}

void LiveSnapCompanionController::followDrop(const PointerEvent& event) {
    if (event.kind == PointerEvent::Kind::Press) m_pressAt = event.position;
    if (event.kind != PointerEvent::Kind::Release) return;
    // The distance is the sum of both axes: 5 across and 3 down is 8, still a click, while 5 and 4
    // is 9, a drag. A release without a recorded press is no drag.
    const bool dragged = m_pressAt && (event.position - *m_pressAt).manhattanLength() > 8;
    m_pressAt.reset();
    // Set anew at each release, so a plain click clears a mark that no placement has used up.
    m_droppedUnsnapped = dragged && m_manager && m_manager->enabled() && m_manager->dragToSnap() &&
                         event.shift == m_manager->shiftBypass();
}

// The flags are raised before they are dropped; after the reset the controller can no longer reach
// the one its worker reads.
void LiveSnapCompanionController::cancelTasks() {
    if (m_discoveryCancel) m_discoveryCancel->store(true);
    if (m_placementCancel) m_placementCancel->store(true);
    m_discoveryCancel.reset();
    m_placementCancel.reset();
}

void LiveSnapCompanionController::dismiss() {
    // A batch already queued on the main thread is past its flag check; the new generation makes
    // accept() refuse it. m_lastRequest is kept, so a panel just closed does not come straight
    // back for the same request.
    ++m_generation;
    cancelTasks();
    m_discovering = false;
    m_placing = false;
    disconnect(m_outsideClicks);
    if (m_services.clicks) m_services.clicks->stop();
    m_panel.reset();
    m_original.reset();
    setItems({});
    emit changed();
}

void LiveSnapCompanionController::suggest(const QRect& destination, const SwitchableWindow& original,
                                          const std::optional<SnapWindowMetadata>& knownSource) {
    // trusted() is also the null check on m_services.windows that the facts() call below relies
    // on.
    if (!m_manager || !suggesting() || !original.window || !trusted()) return;
    std::optional<SnapWindowMetadata> source = knownSource;
    if (!source) {
        if (const std::optional<WindowFacts> facts = m_services.windows->facts(*original.window))
            source = SnapWindowReader::decode(*facts);
    }
    if (!usableSource(source)) return;

    const QString key = requestKey(original, destination);
    const qint64 now = m_services.now();
    // An open panel or a running search blocks the same key however old it is. Otherwise the time
    // counts from the request, not from its dismissal: a repeat after 400 ms is dropped, one after
    // 1000 ms starts anew.
    if (key == m_lastRequest &&
        (m_panel || m_discovering || (m_lastRequestAt && now - *m_lastRequestAt < kRepeatMs)))
        return;
    // Has to precede the assignments below: it empties m_original and raises the generation that
    // the new search will carry.
    dismiss();
    m_lastRequest = key;
    m_lastRequestAt = now;
    m_original = original;
    m_originalFrame = source->frame;
    m_destination = destination;
    // Compares the centres: a free half from 0 to 960 has its centre at 480, a source from 960 to
    // 1920 at 1440, so the destination is on the left.
    m_destinationOnLeft = destination.x() + destination.width() / 2.0 <
                          source->frame->x() + source->frame->width() / 2.0;
    m_applicationName = original.appName;
    setQuery(QString());
    const std::optional<QString> style =
        m_services.defaults ? m_services.defaults->string(QStringLiteral("WindowSwitcher.iconStyle")) : std::nullopt;
    m_iconStyle = style == QStringLiteral("original") ? SwitcherIconStyle::original : SwitcherIconStyle::themed;
    // setQuery() returns early when the query was already empty, so an old error is cleared here.
    m_error.reset();
    beginDiscovery(original, destination, m_generation);
    emit changed();
}

// The free part starts at the window's real edge, not at the middle of the area. In an area at 0,0
// of 1920 by 1080, a window at 0,0 of 950 by 1080 is 10 short of half, within the tolerance, and
// leaves x 950, width 970. Edges are x plus width because QRect::right() is one less.
std::optional<QRect> LiveSnapCompanionController::freeHalf(const QRect& w, const QList<QRect>& visibleAreas) {
    auto near = [](double a, double b) { return std::abs(a - b) <= kHalfTolerance; };
    for (const QRect& v : visibleAreas) {
        if (!(v.width() > 200 && v.height() > 100)) continue;
        if (!near(w.y(), v.y()) || !near(w.height(), v.height()) || !near(w.width(), v.width() / 2.0)) continue;
        const int wRight = w.x() + w.width(), vRight = v.x() + v.width();
        if (near(w.x(), v.x())) return QRect(wRight, v.y(), vRight - wRight, v.height());
        if (near(wRight, vRight)) return QRect(v.x(), v.y(), w.x() - v.x(), v.height());
    }
    return std::nullopt;
}

void LiveSnapCompanionController::considerNativePlacement(WindowElement window, const SnapWindowMetadata& data) {
    // The placement that drop came to: the user kept it from snapping, whoever tiled it.
    if (std::exchange(m_droppedUnsnapped, false)) return;
    if (!m_manager || !suggesting() || !trusted() || !usableSource(data)) return;
    QList<QRect> areas;
    if (m_services.screens)
        for (const ScreenArea& area : m_services.screens->areas()) areas.append(area.visible);
    if (const std::optional<QRect> free = freeHalf(*data.frame, areas)) {
        const std::optional<WindowFacts> facts = m_services.windows->facts(window);
        const std::optional<ApplicationKey> front = frontmostApplication();
        // An unknown front application differs from the window's key as well, so a placement
        // offers nothing unless its application is known to be in front.
        if (!facts || front != applicationKey(*facts)) return;
        SwitchableWindow original;
        original.application = applicationKey(*facts);
        original.id = windowEntryID(original.application, window);
        original.appName = ApplicationName::orUnnamed(facts->className);
        original.window = window;
        suggest(*free, original, data);
        return;
    }
    // The window left its half: a later placement into it is a new request.
    m_lastRequest.reset();
    if (m_original && m_original->window == window) dismiss();
}

// The scan runs on the worker and posts partial batches to the main thread; the function it
// returns delivers the whole result there, marked finished. The worker gets copies, because the
// members may change meanwhile.
void LiveSnapCompanionController::beginDiscovery(const SwitchableWindow& original, const QRect& destination,
                                                 quint64 token) {
    m_discovering = true;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_discoveryCancel = cancel;
    const SnapWindowReader::SearchServices search = searchServices(cancel);
    QPointer<LiveSnapCompanionController> self(this);
    m_services.background([self, search, original, destination, token, cancel]() -> std::function<void()> {
        const SnapWindowBatch found = SnapWindowReader::scan(
            search, original, destination, [self, token, cancel](const SnapWindowBatch& batch) {
                // Spares the main thread the batches of a cancelled search; the token catches
                // those queued before the flag rose.
                if (cancel->load()) return;
                // The controller is looked at on the main thread only.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, batch, token] {
                        if (self) self->accept(batch, token, false);
                    },
                    Qt::QueuedConnection);
            });
        return [self, found, token, cancel] {
            if (self && !cancel->load()) self->accept(found, token, true);
        };
    });
}

void LiveSnapCompanionController::accept(const SnapWindowBatch& batch, quint64 token, bool finished) {
    // The second test refuses a batch that has the current token but arrives after its search was
    // finished.
    if (token != m_generation || !m_discovering) return;
    if (!m_manager || !stillWanted() || !suggesting() || batch.alreadyPaired) {
        dismiss();
        return;
    }
    // Keeps rows from vanishing during a refresh: with 5 shown, a partial batch of 2 is skipped,
    // while the finished one is taken at any length.
    if (!finished && batch.items.size() < m_items.size()) return;
    // Fixed once the panel is open, so later batches do not shift its layout; an estimate of 0
    // counts as 1.
    if (!m_panel) m_layoutSlotCount = std::max(1, batch.estimatedCount);
    bool same = batch.items.size() == m_items.size();
    for (qsizetype i = 0; same && i < m_items.size(); ++i)
        same = batch.items[i].id == m_items[i].id && batch.items[i].title == m_items[i].title;
    if (!same) setItems(batch.items);
    if (!m_panel && !m_items.isEmpty()) present();
    // present() may have called dismiss(), which raises the generation; the token then no longer
    // matches and this step is skipped.
    if (finished && token == m_generation) {
        m_discovering = false;
        m_discoveryCancel.reset();
        if (m_items.isEmpty()) {
            dismiss();
            return;
        }
    }
    emit changed();
}

void LiveSnapCompanionController::setItems(const QList<SwitchableWindow>& items) {
    m_items = items;
    rebuildResults(true);
}

// The selection follows the window's id, not its row: a selected window that moves from row 2 to
// row 4 stays selected, and one that is gone gives way to row 0. The id must be read before
// m_results is replaced.
void LiveSnapCompanionController::rebuildResults(bool preserveSelection) {
    std::optional<QString> selectedId;
    if (preserveSelection && m_selectedIndex >= 0 && m_selectedIndex < m_results.size())
        selectedId = m_results[m_selectedIndex].id;
    const QString needle = m_query.trimmed();
    if (needle.isEmpty()) {
        m_results = m_items;
    } else {
        m_results.clear();
        for (const SwitchableWindow& item : std::as_const(m_items))
            if (item.appName.contains(needle, Qt::CaseInsensitive) || item.title.contains(needle, Qt::CaseInsensitive))
                m_results.append(item);
    }
    int selection = 0;
    if (selectedId)
        for (qsizetype i = 0; i < m_results.size(); ++i)
            if (m_results[i].id == *selectedId) {
                selection = int(i);
                break;
            }
    m_selectedIndex = selection;
    emit changed();
}

// A changed query selects the first row again. The text keeps its outer spaces here; the matching
// trims them.
void LiveSnapCompanionController::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    rebuildResults(false);
    m_error.reset();
    emit changed();
}

void LiveSnapCompanionController::moveSelection(int step) {
    if (m_placing) return;
    const int next = SwitcherNavigation::moved(m_selectedIndex, step, int(m_results.size()));
    if (next == m_selectedIndex) return;
    m_selectedIndex = next;
    emit changed();
}

void LiveSnapCompanionController::chooseSelected() {
    if (m_selectedIndex >= 0 && m_selectedIndex < m_results.size()) choose(m_results[m_selectedIndex]);
}

void LiveSnapCompanionController::refreshCandidates() {
    if (m_placing || m_discovering || !m_original) return;
    // The new generation shuts out leftovers of the earlier search; the panel and the query stay
    // as they are.
    ++m_generation;
    beginDiscovery(*m_original, m_destination, m_generation);
    emit changed();
}

void LiveSnapCompanionController::choose(const SwitchableWindow& item) {
    if (m_placing || !m_manager || !suggesting() || !m_original || !m_originalFrame || !item.window) return;
    // A later batch may have removed the window since it was picked. The whole list is searched,
    // so the filter plays no part.
    if (std::none_of(m_items.cbegin(), m_items.cend(), [&](const SwitchableWindow& w) { return w.id == item.id; }))
        return;
    if (m_discoveryCancel) m_discoveryCancel->store(true);
    m_discoveryCancel.reset();
    m_discovering = false;
    const quint64 token = ++m_generation;
    for (qsizetype i = 0; i < m_results.size(); ++i)
        if (m_results[i].id == item.id) m_selectedIndex = int(i);
    m_placing = true;
    m_error.reset();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_placementCancel = cancel;
    const SnapWindowReader::SearchServices search = searchServices(cancel);
    // Copies, because the move runs later; [=] copies item too, which chooseSelected() passes as a
    // reference into m_results.
    const SwitchableWindow original = *m_original;
    const QRect expected = *m_originalFrame, destination = m_destination;
    QPointer<LiveSnapCompanionController> self(this);
    // Through the window manager's one mover: the window's own size hints, its earlier moves.
    m_manager->moveWindow(
        *item.window,
        [=](const WindowManager::Move& move) -> std::function<void()> {
            const SnapPlacementResult result =
                SnapWindowReader::place(search, move, item, original, expected, destination);
            return [self, result, item, token, cancel] {
                if (self && !cancel->load()) self->placementFinished(result, item, token);
            };
        },
        /*report=*/false);
    emit changed();
}

void LiveSnapCompanionController::placementFinished(const SnapPlacementResult& result, const SwitchableWindow& item,
                                                    quint64 token) {
    if (token != m_generation) return;
    m_placementCancel.reset();
    m_placing = false;
    switch (result.kind) {
    case SnapPlacementResult::Kind::placed:
        // When the user has turned to another application, the window keeps its new place but is
        // neither remembered nor activated.
        if (stillWanted()) {
            if (item.window && m_manager) m_manager->remember(*item.window, result.frame);
            if (m_services.access) m_services.access->beginActivation(item);
        }
        dismiss();
        return;
    case SnapPlacementResult::Kind::failed:
        // Not answered yet, held in the manager's own tile, or a window changing its own size: said
        // so, never blamed on the window's limits.
        m_error = result.status == WindowServer::Status::Unanswered || result.status == WindowServer::Status::Kept ||
                          result.status == WindowServer::Status::Resizing
                      ? MoveRefusals::text(result.status, MoveRefusals::Move::Zone).current()
                      : result.message;
        // The panel stays open with the error while the list is searched afresh, under the
        // generation choose() set.
        if (m_original) beginDiscovery(*m_original, m_destination, m_generation);
        emit changed();
        return;
    case SnapPlacementResult::Kind::stale:
    case SnapPlacementResult::Kind::cancelled: dismiss(); return;
    }
}

void LiveSnapCompanionController::present() {
    if (m_destination.width() < kMinPanelWidth || m_destination.height() < kMinPanelHeight || !m_services.makePanel) {
        dismiss();
        return;
    }
    // A free half at 960,0 of 960 by 1080 gives a panel at 964,4 of 952 by 1072. The minimum size
    // is tested before this inset.
    const QRect frame = m_destination.adjusted(kPanelInset, kPanelInset, -kPanelInset, -kPanelInset);
    m_panel = m_services.makePanel(*this);
    if (!m_panel) return;
    if (PointerWatch* clicks = m_services.clicks.get()) {
        // The dismissal is queued because it disconnects this very slot, stops the watch and
        // destroys the panel, all while the watch is still emitting.
        m_outsideClicks = connect(clicks, &PointerWatch::buttonPressed, this, [this](const QPoint& position, int) {
            if (!m_panel || m_panel->frame().contains(position)) return;
            QMetaObject::invokeMethod(this, &LiveSnapCompanionController::dismiss, Qt::QueuedConnection);
        });
        clicks->start();
    }
    m_panel->present(frame);
}
