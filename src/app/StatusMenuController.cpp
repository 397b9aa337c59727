/*
 * Owns the tray icon and its menu and connects both to the hub. install() creates them, fills them
 * and then shows the icon; later language and icon signals from AppState rerun retitle() and
 * showAppIcon(). stop() takes both down and is also run by the destructor.
 */
#include "app/StatusMenuController.h"

#include "app/AppState.h"
#include "app/Localization.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

StatusMenuController::StatusMenuController(QObject* parent) : QObject(parent) {}

StatusMenuController::~StatusMenuController() { stop(); }

void StatusMenuController::install(AppState* state) {
    // An existing tray icon makes a second call a no-op, so signals aren't connected twice.
    if (m_tray) return;
    // Must come before showAppIcon(), which reads the icon from it.
    m_state = state;
    m_menu = std::make_unique<QMenu>();
    m_tray = std::make_unique<QSystemTrayIcon>();
    showAppIcon();
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click opens the same page as the menu's settings entry; other activation reasons
        // are ignored.
        if (reason == QSystemTrayIcon::Trigger && m_state) m_state->showPreferencesWindow(PreferencesTab::general);
    });
    connect(state, &AppState::isPolishChanged, this, [this] { retitle(); });
    connect(state, &AppState::appIconChanged, this, [this] { showAppIcon(); });
    retitle();
    m_tray->show();
}

void StatusMenuController::retitle() {
    if (!m_menu) return;
    // The entries are rebuilt, not renamed, so the old ones have to go or they would pile up.
    m_menu->clear();
    m_menu->addAction(locDirect("Ustawienia…", "Settings…"), this, [this] {
        if (m_state) m_state->showPreferencesWindow(PreferencesTab::general);
    });
    m_menu->addSeparator();
    m_menu->addAction(locDirect("Zakończ Tolvane", "Quit Tolvane"), qApp, &QApplication::quit);
    m_tray->setToolTip("Tolvane");
}

QIcon StatusMenuController::trayIcon() const { return m_tray ? m_tray->icon() : QIcon(); }

void StatusMenuController::showAppIcon() {
    // The tray shows the application icon the user chose; the plain symbol until one is applied.
    const QIcon icon = m_state ? m_state->appIcon() : QIcon();
    m_tray->setIcon(icon.isNull() ? QIcon(":/icons/tray.svg") : icon);
}

void StatusMenuController::stop() {
    if (m_tray) m_tray->hide();
    // The tray goes before the menu because setContextMenu() doesn't take ownership and the tray
    // still refers to it.
    m_tray.reset();
    m_menu.reset();
}
