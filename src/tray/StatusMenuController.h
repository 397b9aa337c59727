#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ClosedWindowWait;
class StatusPanelModel;
#include "tray/MenuPresentation.h"
#include "tray/NoTrayWindow.h"
class ProjectActions;
class QSystemTrayIcon;
class QTimer;
class StatusMenuController;
class TrayHosts;

// The drop-down panel's window: frameless, grabbing pointer and keyboard while open, so a click
// anywhere else (other applications included) reaches it and closes it.
class StatusMenuWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusMenuWindow(StatusMenuController* controller);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    StatusMenuController* m_controller;
    quint64 m_lastPressTime = 0;
};

// The time of the last press (or double click) the toolkit's tray item widget received: the
// activation signal carries none, and one press can be reported twice.
class TrayPressClock : public QObject {
    Q_OBJECT
public:
    explicit TrayPressClock(QObject* parent);
    quint64 lastPress() const { return m_lastPress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quint64 m_lastPress = 0;
};

// The program's tray item and its drop-down panel: keeps the item's icon and title in step with
// the hub, opens the panel under (or above) the item inside the work area, fits it to its
// content and closes it on Escape, a click elsewhere, loss of focus or a screen change.
class StatusMenuController : public QObject {
    Q_OBJECT
public:
    explicit StatusMenuController(QObject* parent = nullptr);
    // `hosts` tells when the tray may have come or gone (none: the tray is looked at every
    // second); `trayAvailable` answers whether one is there now (the toolkit's answer by default).
    StatusMenuController(std::shared_ptr<TrayHosts> hosts, std::function<bool()> trayAvailable,
                         QObject* parent = nullptr);
    ~StatusMenuController() override;

    void install(StatusPanelModel* state);
    void stop();
    bool isInstalled() const { return m_tray != nullptr; }

    // Actions for the panel from outside (not owned); without them the hub answers.
    void setProjectActions(ProjectActions* actions);
    ProjectActions* projectActions() const { return m_actions; }

    // A click on the tray item: reopen during the close animation, collapse an open panel,
    // else open it.
    void toggle();
    void show();
    void hide();
    void collapseFromStatusItem();
    void updateStatusItem();

    int availableMenuHeight() const;
    void position(int height);
    void scheduleResize(QSize size, const QUuid& token);
    bool isOverStatusButton(const QPoint& globalPoint) const;
    // A press outside the open panel, or the panel lost the keyboard.
    void pressedOutside(const QPoint& globalPoint);
    void focusLost();

    // How long the close animation lasts before the panel goes (tests lengthen it).
    void setCloseDelay(int milliseconds) { m_closeDelayMs = milliseconds; }

    // Without a system tray nobody would see the program: when none is there at the install (or
    // one goes away) and still none after this wait, the panel's content goes into an ordinary
    // window, which closes when a tray appears. Where the desktop does not tell when its tray
    // comes or goes, how often the tray's presence is looked at.
    void setTrayWait(int milliseconds) { m_trayWaitMs = milliseconds; }
    void setTrayCheckInterval(int milliseconds);
    NoTrayWindow* noTrayWindow() const { return m_noTrayWindow; }
    // The tray's presence as last looked at.
    bool trayPresent() const { return m_trayPresent; }

    // For tests and the development window.
    StatusMenuWindow* panel() const { return m_panel; }
    MenuPresentation* menuPresentation() const { return m_presentation; }
    QWidget* content() const;
    QSystemTrayIcon* statusItem() const { return m_tray.get(); }
    QIcon trayIcon() const;  // null while not installed
    bool isPanelVisible() const;
    bool isClosing() const;
    QUuid presentationID() const { return m_presentationID; }
    // How often the tray item's icon or title was set: it changes only when they change.
    int statusItemUpdates() const { return m_statusItemUpdates; }
    std::optional<QString> renderedTitle() const { return m_renderedTitle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNow();
    QRect statusButtonRect() const;
    QRect workArea() const;
    void watchScreens();
    void checkTray();
    void showNoTrayWindow();
    void closeNoTrayWindow();

    StatusPanelModel* m_state = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<StatusMenuWindow> m_panel;
    QPointer<MenuPresentation> m_presentation;
    ProjectActions* m_actions = nullptr;
    bool m_actionsHandedIn = false;
    QTimer* m_closeTimer = nullptr;
    // A show asked for while the toolkit still holds the just-closed panel waits (see show()).
    ClosedWindowWait* m_reopen = nullptr;
    QTimer* m_resizeTimer = nullptr;
    QSize m_pendingSize;
    QUuid m_pendingToken;
    QUuid m_presentationID;
    bool m_hiding = false;
    bool m_updateQueued = false;
    bool m_monitoring = false;
    int m_closeDelayMs = 180;
    int m_trayWaitMs = 4000;
    bool m_trayPresent = false;
    TrayPressClock* m_trayPresses = nullptr;
    quint64 m_countedTrayPress = 0;
    QTimer* m_trayCheck = nullptr;
    std::shared_ptr<TrayHosts> m_hosts;
    std::function<bool()> m_trayAvailable;
    QTimer* m_trayWait = nullptr;
    QPointer<NoTrayWindow> m_noTrayWindow;
    int m_statusItemUpdates = 0;
    QPoint m_lastClick;
    std::optional<qint64> m_renderedIconKey;
    std::optional<QString> m_renderedTitle;
    QList<QMetaObject::Connection> m_connections;
};
