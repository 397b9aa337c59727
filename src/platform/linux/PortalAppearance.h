#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// The desktop's colour scheme from the settings portal (org.freedesktop.portal.Settings,
// namespace "org.freedesktop.appearance", key "color-scheme": 1 prefers dark, 2 prefers light,
// 0 no preference). Read asynchronously (ReadOne, falling back to the older Read whose value
// comes wrapped in one more variant), followed through SettingChanged and read again when a
// portal appears on the bus. Until the portal has answered, without a portal, or when it
// states no preference, the application palette decides: a window colour with lightness
// below 128 is dark.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    explicit PortalAppearance(QObject* parent = nullptr);
    explicit PortalAppearance(const QDBusConnection& connection, QObject* parent = nullptr);

    bool isDark() const override;

    // The portal's last answer (0, 1, 2, ...); absent until it has given one.
    std::optional<uint> colorScheme() const { return m_scheme; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void read(const char* method);
    void setScheme(std::optional<uint> scheme);
    void reevaluate();
    static bool paletteIsDark();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::optional<uint> m_scheme;
    bool m_lastDark = false;
};
