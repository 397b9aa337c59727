/*
 * Forwards capsule calls to a HUD that the first show() creates, so hide() before that does
 * nothing.
 */
#include "quit/views/QuitCapsuleWindow.h"

#include "ui/QuitProtectionHUD.h"

QuitCapsuleWindow::QuitCapsuleWindow(const DisplayScreens* displays) : m_displays(displays) {}
// Defined here because the unique_ptr needs the complete HUD type to delete it, and the header
// only declares that class.
QuitCapsuleWindow::~QuitCapsuleWindow() = default;

void QuitCapsuleWindow::show(const QString& title, const QString& detail, const std::optional<QDateTime>& deadline) {
    if (!m_hud) m_hud = std::make_unique<QuitProtectionHUD>(m_displays);
    m_hud->show(title, detail, nullptr, deadline);
}

void QuitCapsuleWindow::hide() {
    if (m_hud) m_hud->hide();
}
