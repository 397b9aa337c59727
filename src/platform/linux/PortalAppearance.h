#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

// The desktop's appearance from the settings portal (org.freedesktop.portal.Settings).
// Colour scheme: namespace "org.freedesktop.appearance", key "color-scheme": 1 prefers dark,
// 2 prefers light, 0 no preference. Until the portal has answered, without a portal, or when
// it states no preference, the application palette decides: a window colour with lightness
// below 128 is dark.
// Accessibility: "contrast" 1 in the same namespace is increased contrast; reduced motion is
// "reduced-motion" 1 there or "enable-animations" false in "org.gnome.desktop.interface".
// The portal has no key for reduced transparency, so it stays off.
// Every key is read asynchronously (ReadOne, falling back to the older Read whose value comes
// wrapped in one more variant), followed through SettingChanged and read again when a portal
// appears on the bus. A key the desktop does not publish, or one of another type, counts as
// no wish.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";
    static constexpr const char* kContrastKey = "contrast";
    static constexpr const char* kReducedMotionKey = "reduced-motion";
    static constexpr const char* kGnomeInterface = "org.gnome.desktop.interface";
    static constexpr const char* kEnableAnimationsKey = "enable-animations";

    explicit PortalAppearance(QObject* parent = nullptr);
    explicit PortalAppearance(const QDBusConnection& connection, QObject* parent = nullptr);

    bool isDark() const override;
    bool reduceMotion() const override;
    bool increasedContrast() const override;

    // The portal's last answer (0, 1, 2, ...); absent until it has given one.
    std::optional<uint> colorScheme() const { return m_scheme; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void readAll();
    void read(const QString& ns, const QString& key, bool readOne);
    void apply(const QString& ns, const QString& key, const QVariant& raw);
    void reevaluate();
    void reevaluateAccessibility();
    static bool paletteIsDark();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::optional<uint> m_scheme;
    std::optional<uint> m_contrast;
    std::optional<uint> m_reducedMotion;
    std::optional<bool> m_enableAnimations;
    bool m_lastDark = false;
    bool m_lastReduceMotion = false;
    bool m_lastIncreasedContrast = false;
};
