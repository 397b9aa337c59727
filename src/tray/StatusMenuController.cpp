#include "tray/StatusMenuController.h"


#include "tray/StatusPanelModel.h"
#include "tray/MenuPresentation.h"
#include "ui/PanelWidgets.h"
#include "tray/NoTrayWindow.h"
#include "tray/StatusMenuContent.h"
#include "tray/StatusPanelGeometry.h"
#include "ui/AccessibleControls.h"
#include "ui/ClosedWindowWait.h"
#include "ui/KeyboardActivation.h"
#include "ui/PlainText.h"
#include "ui/VaneStyle.h"
#include "ui/VanePanelContentView.h"
#include "projects/ProjectActions.h"
#include "projects/ProjectBoard.h"
#include "platform/TrayHosts.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cmath>

TrayPressClock::TrayPressClock(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

bool TrayPressClock::eventFilter(QObject* watched, QEvent* event) {
    // The toolkit's tray item widget is private: it is known by its class name.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        watched->inherits("QSystemTrayIconSys"))
        m_lastPress = static_cast<QMouseEvent*>(event)->timestamp();
    return QObject::eventFilter(watched, event);
}

StatusMenuWindow::StatusMenuWindow(StatusMenuController* controller)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_controller(controller) {
    setObjectName("statusMenuPanel");
    setWindowTitle("Tolvane");
    // A popup: Qt would leave it out of the accessible tree. Return presses its buttons.
    AccessibleControls::install();
    KeyboardActivation::install();
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void StatusMenuWindow::mousePressEvent(QMouseEvent* event) {
    m_lastPressTime = event->timestamp();
    // Inside presses went to the content; this one landed elsewhere while the panel grabs.
    if (!rect().contains(event->position().toPoint())) {
        event->accept();
        m_controller->pressedOutside(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void StatusMenuWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click comes as a press and then this event, or (when a window
    // appeared or went in between) as this event alone: it counts once.
    if (event->timestamp() == m_lastPressTime) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void StatusMenuWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_controller->hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusMenuWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed from outside (the toolkit closes popups on its own occasions): tidy up.
    m_controller->hide();
}

bool StatusMenuWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) m_controller->focusLost();
    return QWidget::event(event);
}

StatusMenuController::StatusMenuController(QObject* parent)
    : StatusMenuController(TrayHosts::system(), [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, parent) {}

StatusMenuController::StatusMenuController(std::shared_ptr<TrayHosts> hosts, std::function<bool()> trayAvailable,
                                           QObject* parent)
    : QObject(parent), m_hosts(std::move(hosts)), m_trayAvailable(std::move(trayAvailable)) {
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_reopen = new ClosedWindowWait(this);
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(0);
    connect(m_resizeTimer, &QTimer::timeout, this, [this] {
        if (m_pendingToken != m_presentationID || isClosing() || !isPanelVisible()) return;
        // Content taller than the room scrolls inside a panel as tall as the room.
        const int target = std::min(int(std::ceil(m_pendingSize.height() + 8.0)), availableMenuHeight());
        if (target != m_panel->height()) position(target);
    });
    m_trayPresses = new TrayPressClock(this);
    m_trayCheck = new QTimer(this);
    m_trayCheck->setInterval(1000);
    connect(m_trayCheck, &QTimer::timeout, this, [this] { checkTray(); });
    m_trayWait = new QTimer(this);
    m_trayWait->setSingleShot(true);
    connect(m_trayWait, &QTimer::timeout, this, [this] {
        checkTray();
        if (m_tray && !m_trayPresent) showNoTrayWindow();
    });
}

void StatusMenuController::setTrayCheckInterval(int milliseconds) { m_trayCheck->setInterval(milliseconds); }

void StatusMenuController::checkTray() {
    if (!m_tray) return;
    const bool present = m_trayAvailable();
    if (present == m_trayPresent) return;
    m_trayPresent = present;
    if (present) {
        // The toolkit embeds the item into the new tray by itself.
        m_trayWait->stop();
        closeNoTrayWindow();
    } else {
        hide();
        m_trayWait->start(m_trayWaitMs);
    }
}

void StatusMenuController::showNoTrayWindow() {
    if (m_noTrayWindow || !m_state) return;
    m_noTrayWindow = new NoTrayWindow(m_state, m_actions);
    // Someone at work in another of the program's windows keeps the keyboard: also a window shown
    // that the window manager has not activated yet (the setup wizard of a first start).
    QWidget* keeper = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!keeper && window != m_noTrayWindow && window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog) &&
            !window->testAttribute(Qt::WA_ShowWithoutActivating))
            keeper = window;
    if (keeper) m_noTrayWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_noTrayWindow->show();
    if (!keeper) return;
    keeper->activateWindow();
    // A window manager that focuses every new window anyway does so when it maps it, which may
    // come after the request above: the keyboard is handed back once, when that happens.
    QWindow* handle = m_noTrayWindow->windowHandle();
    if (!handle) return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(handle, &QWindow::activeChanged, this, [handle, once, keep = QPointer<QWidget>(keeper)] {
        if (!handle->isActive()) return;
        QObject::disconnect(*once);
        if (keep && keep->isVisible()) keep->activateWindow();
    });
}

void StatusMenuController::closeNoTrayWindow() {
    if (!m_noTrayWindow) return;
    m_noTrayWindow->hide();
    m_noTrayWindow->deleteLater();
    m_noTrayWindow = nullptr;
}

StatusMenuController::~StatusMenuController() {
    stop();
    delete m_noTrayWindow;
    delete m_panel;
}

void StatusMenuController::setProjectActions(ProjectActions* actions) {
    m_actionsHandedIn = actions != nullptr;
    m_actions = actions ? actions : (m_state ? m_state->projectActions() : nullptr);
}


void StatusMenuController::install(StatusPanelModel* state) {
    if (m_tray) return;
    m_state = state;
    // Actions handed in from outside stay; otherwise the model's own, for this model.
    if (!m_actionsHandedIn) m_actions = state->projectActions();
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_countedTrayPress = 0;
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Every left press counts, the second of a double click too. The toolkit reports that
        // second press as a Trigger followed by a DoubleClick, or (when a window appeared or went
        // in between, as the panel does) as the DoubleClick alone: it counts once. The right and
        // middle buttons do nothing.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
        if (m_trayPresses->lastPress() && m_trayPresses->lastPress() == m_countedTrayPress) return;
        m_countedTrayPress = m_trayPresses->lastPress();
        m_lastClick = QCursor::pos();
        toggle();
    });
    updateStatusItem();
    m_tray->show();
    m_trayPresent = m_trayAvailable();
    if (!m_trayPresent) m_trayWait->start(m_trayWaitMs);
    // Where the desktop says when its tray comes or goes, nothing looks in between.
    if (m_hosts && m_hosts->follows())
        m_connections << connect(m_hosts.get(), &TrayHosts::changed, this, [this] { checkTray(); });
    else
        m_trayCheck->start();
    watchScreens();
    m_connections << connect(state, &StatusPanelModel::appIconChanged, this, [this] { updateStatusItem(); });
    // The title comes from the projects and the chosen title mode of the settings.
    const auto updateSoon = [this] {
        if (m_updateQueued) return;
        m_updateQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_updateQueued = false;
            updateStatusItem();
        });
    };
    m_connections << connect(state, &StatusPanelModel::stateChanged, this, updateSoon);
    m_connections << connect(state->projectBoard(), &ProjectBoard::changed, this, updateSoon);
}

void StatusMenuController::watchScreens() {
    const auto closeSoon = [this] { QTimer::singleShot(0, this, [this] { hide(); }); };
    const auto watch = [this, closeSoon](QScreen* screen) {
        m_connections << connect(screen, &QScreen::geometryChanged, this, closeSoon);
        m_connections << connect(screen, &QScreen::virtualGeometryChanged, this, closeSoon);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    m_connections << connect(qApp, &QGuiApplication::screenAdded, this, [watch, closeSoon](QScreen* screen) {
        watch(screen);
        closeSoon();
    });
    m_connections << connect(qApp, &QGuiApplication::screenRemoved, this, closeSoon);
    m_connections << connect(qApp, &QGuiApplication::primaryScreenChanged, this, closeSoon);
}

void StatusMenuController::updateStatusItem() {
    if (!m_state || !m_tray) return;
    // The tray shows the application icon the user chose; the plain symbol until one is applied.
    const QIcon chosen = m_state->appIcon();
    const QIcon icon = chosen.isNull() ? QIcon(":/icons/tray.svg") : chosen;
    if (m_renderedIconKey != (chosen.isNull() ? 0 : chosen.cacheKey())) {
        m_tray->setIcon(icon);
        m_renderedIconKey = chosen.isNull() ? 0 : chosen.cacheKey();
        ++m_statusItemUpdates;
    }
    const QString title = m_state->menuBarTitle();
    if (m_renderedTitle != title) {
        // The tray has no text label here: the title goes into the tooltip.
        m_tray->setToolTip(PlainText::toolTip(title.isEmpty() ? QStringLiteral("Tolvane") : "Tolvane " + title));
        m_renderedTitle = title;
        ++m_statusItemUpdates;
    }
}

QRect StatusMenuController::statusButtonRect() const {
    const QRect geometry = m_tray ? m_tray->geometry() : QRect();
    if (geometry.isValid() && !geometry.isEmpty()) return geometry;
    // Trays that do not tell where the item is: the point of the click stands for it.
    const QPoint at = m_lastClick.isNull() ? QCursor::pos() : m_lastClick;
    return {at - QPoint(12, 12), QSize(24, 24)};
}

QRect StatusMenuController::workArea() const {
    const QRect button = statusButtonRect();
    QScreen* screen = QGuiApplication::screenAt(button.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : button;
}

int StatusMenuController::availableMenuHeight() const {
    if (!m_tray) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return StatusPanelGeometry::kFallbackHeight;
        return std::max(screen->availableGeometry().height() - 16, StatusPanelGeometry::kMinimumHeight);
    }
    return StatusPanelGeometry::availableHeight(statusButtonRect(), workArea());
}

void StatusMenuController::position(int height) {
    if (!m_panel || !m_tray) return;
    m_panel->setGeometry(StatusPanelGeometry::frame(statusButtonRect(), workArea(), height));
}

bool StatusMenuController::isOverStatusButton(const QPoint& globalPoint) const {
    return m_tray && m_tray->geometry().contains(globalPoint);
}

bool StatusMenuController::isPanelVisible() const { return m_panel && m_panel->isVisible(); }

bool StatusMenuController::isClosing() const { return m_closeTimer->isActive(); }

QWidget* StatusMenuController::content() const {
    if (!m_panel) return nullptr;
    auto* host = m_panel->findChild<VanePanelContentView*>(QString(), Qt::FindDirectChildrenOnly);
    return host ? host->content() : nullptr;
}

void StatusMenuController::toggle() {
    if (isClosing() && isPanelVisible()) {
        m_closeTimer->stop();
        m_closeTimer->disconnect();
        if (QWidget* c = content()) c->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (m_presentation) m_presentation->reveal(VaneStyle::accessibility().reduceMotion);
        m_panel->raise();
        m_panel->activateWindow();
        return;
    }
    if (isPanelVisible()) {
        collapseFromStatusItem();
        return;
    }
    show();
}

void StatusMenuController::show() {
    if (!m_state || !m_tray) return;
    // Opened again right after closing: the toolkit keeps the closed panel as its focus window
    // until the window system's focus change arrives (or its own short wait for one ends) and
    // then deactivates the application, which closes every popup, a new panel with it. However
    // long a loaded machine takes for that, the panel opens once the closed one is let go.
    m_reopen->run(m_panel, [this] { showNow(); });
}

void StatusMenuController::showNow() {
    if (!m_state || !m_tray) return;
    m_presentationID = QUuid::createUuid();
    if (!m_panel) m_panel = new StatusMenuWindow(this);
    position(availableMenuHeight());
    m_presentation = new MenuPresentation(m_panel);
    const QUuid token = m_presentationID;
    QPointer<StatusMenuController> self(this);
    auto* content = new StatusMenuContent(
        m_state, availableMenuHeight(),
        [self, token](QSize size) {
            if (self) self->scheduleResize(size, token);
        },
        m_presentation, [self] { if (self) self->hide(); }, m_actions);
    auto* host = new VanePanelContentView(QRect(0, 0, StatusPanelGeometry::kWidth, m_panel->height()), content, 0, m_panel);
    m_panel->layout()->addWidget(host);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void StatusMenuController::scheduleResize(QSize size, const QUuid& token) {
    if (token != m_presentationID || isClosing() || !isPanelVisible() || size.height() <= 0) return;
    m_pendingSize = size;
    m_pendingToken = token;
    m_resizeTimer->start();
}

void StatusMenuController::collapseFromStatusItem() {
    if (!isPanelVisible() || !m_presentation || VaneStyle::accessibility().reduceMotion) {
        hide();
        return;
    }
    m_resizeTimer->stop();
    const QUuid token = m_presentationID;
    m_presentation->collapse();
    m_closeTimer->disconnect();
    connect(m_closeTimer, &QTimer::timeout, this, [this, token] {
        if (token == m_presentationID && m_presentation && m_presentation->closing()) hide();
    });
    m_closeTimer->start(m_closeDelayMs);
}

void StatusMenuController::hide() {
    if (m_hiding) return;
    m_hiding = true;
    m_reopen->cancel();
    m_presentationID = QUuid::createUuid();
    m_resizeTimer->stop();
    m_closeTimer->stop();
    m_closeTimer->disconnect();
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    if (m_panel) {
        m_panel->hide();
        // The content is built anew at every opening.
        for (QWidget* child : m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            m_panel->layout()->removeWidget(child);
            PanelWidgets::retire(child);
        }
    }
    if (m_presentation) m_presentation->deleteLater();
    m_presentation = nullptr;
    m_hiding = false;
}

void StatusMenuController::pressedOutside(const QPoint& globalPoint) {
    if (isOverStatusButton(globalPoint)) {
        m_lastClick = globalPoint;
        toggle();
        return;
    }
    hide();
}

void StatusMenuController::focusLost() {
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && isOverStatusButton(QCursor::pos())) return;
    QTimer::singleShot(0, this, [this] {
        // A nested menu of the panel takes the keyboard for a while; that is not a loss.
        if (QApplication::activePopupWidget() && QApplication::activePopupWidget() != m_panel) return;
        if (isPanelVisible() && !m_panel->isActiveWindow()) hide();
    });
}

bool StatusMenuController::eventFilter(QObject* watched, QEvent* event) {
    // Escape anywhere in the panel closes it before the content sees the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && m_panel && widget->window() == m_panel) {
            hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QIcon StatusMenuController::trayIcon() const { return m_tray ? m_tray->icon() : QIcon(); }

void StatusMenuController::stop() {
    hide();
    m_trayCheck->stop();
    m_trayWait->stop();
    closeNoTrayWindow();
    for (const QMetaObject::Connection& c : m_connections) disconnect(c);
    m_connections.clear();
    if (m_tray) m_tray->hide();
    m_tray.reset();
    m_renderedIconKey.reset();
    m_renderedTitle.reset();
    m_state = nullptr;
}
