#pragma once

#include <QIcon>
#include <QObject>
#include <memory>

class AppState;
class QMenu;
class QSystemTrayIcon;

// The program's item in the tray. For now a plain icon with a menu (preferences, quit); the
// drop-down panel replaces the menu when it is built.
class StatusMenuController : public QObject {
    Q_OBJECT
public:
    explicit StatusMenuController(QObject* parent = nullptr);
    ~StatusMenuController() override;

    void install(AppState* state);
    void stop();
    bool isInstalled() const { return m_tray != nullptr; }

    QIcon trayIcon() const;  // null while not installed

private:
    void retitle();
    void showAppIcon();

    AppState* m_state = nullptr;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
