/*
 * Keeps a cached copy of the login item's status and passes changes on to the item. A change
 * clears the last error, acts on the item and then reads the status back, so the cache follows
 * what the item reports rather than what was asked for, even after a failure.
 */
#include "core/LaunchAtLogin.h"
#include "platform/LogCategories.h"

#include "core/Localization.h"
#include "core/SaveFailureText.h"
#include "platform/Platform.h"

#include <memory>

namespace {
std::unique_ptr<LaunchAtLogin> g_launchAtLogin;
}

LaunchAtLogin::LaunchAtLogin(LoginItem* item, QObject* parent) : QObject(parent), m_item(item) {
    // Without an item the status stays NotFound, so isOn() is false.
    if (m_item) m_status = m_item->status();
}

LaunchAtLogin& LaunchAtLogin::shared() {
    if (!g_launchAtLogin) g_launchAtLogin = std::make_unique<LaunchAtLogin>(Platform::current().loginItem);
    return *g_launchAtLogin;
}

void LaunchAtLogin::resetShared() { g_launchAtLogin.reset(); }

void LaunchAtLogin::setEnabled(bool enabled) {
    m_lastError.reset();
    if (!m_item) {
        m_lastError = LocalizedText{"Uruchamianie przy logowaniu jest niedostępne.", "Opening at login is unavailable."};
        emit changed();
        return;
    }
    if (const auto failure = enabled ? m_item->registerItem() : m_item->unregisterItem()) {
        const LocalizedText text = enabled ? LocalizedText{"Nie udało się zapisać %1: %2", "Could not write %1: %2"}
                                           : LocalizedText{"Nie udało się usunąć %1: %2", "Could not remove %1: %2"};
        m_lastError = text.arg(failure->path, saveFailureText(failure->refusal, failure->reason));
        qCWarning(lcCore) << "Launch at login not" << (enabled ? "written:" : "removed:") << failure->path
                          << failure->reason;
    }
    m_status = m_item->status();
    emit changed();
}

void LaunchAtLogin::refresh() {
    if (!m_item) return;
    const LoginItem::Status status = m_item->status();
    // Emits only on a difference, unlike setEnabled(), where the error text can change while the
    // status stays the same.
    if (status == m_status) return;
    m_status = status;
    emit changed();
}
