#include "platform/linux/PortalAppearance.h"

#include "platform/linux/DBusValues.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace {
constexpr uint kPreferDark = 1;
constexpr uint kPreferLight = 2;

std::optional<uint> schemeFrom(const QVariant& raw) {
    const QVariant value = plainDBusValue(raw);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}
}  // namespace

PortalAppearance::PortalAppearance(QObject* parent)
    : PortalAppearance(QDBusConnection::sessionBus(), parent) {}

PortalAppearance::PortalAppearance(const QDBusConnection& connection, QObject* parent)
    : SystemAppearance(parent), m_bus(connection) {
    m_lastDark = isDark();
    if (qApp) qApp->installEventFilter(this);
    if (!m_bus.isConnected()) return;
    // The bus matches the slot's argument types by name: until something has registered
    // QDBusVariant (the first reply carrying one does), connect() fails and no change is heard.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(kService, kPath, kInterface, "SettingChanged", this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForRegistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { read("ReadOne"); });
    read("ReadOne");
}

bool PortalAppearance::isDark() const {
    if (m_scheme == kPreferDark) return true;
    if (m_scheme == kPreferLight) return false;
    return paletteIsDark();
}

bool PortalAppearance::paletteIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void PortalAppearance::read(const char* method) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << QString(kNamespace) << QString(kKey);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const bool readOne = qstrcmp(method, "ReadOne") == 0;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, readOne](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 only have Read.
            if (readOne && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") read("Read");
            return;
        }
        if (reply.arguments().isEmpty()) return;
        // Read wraps the value in two variants, ReadOne in one; both unwrap alike.
        if (const auto scheme = schemeFrom(reply.arguments().constFirst())) setScheme(scheme);
    });
}

void PortalAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != kNamespace || key != kKey) return;
    if (const auto scheme = schemeFrom(value.variant())) setScheme(scheme);
}

void PortalAppearance::setScheme(std::optional<uint> scheme) {
    m_scheme = scheme;
    reevaluate();
}

void PortalAppearance::reevaluate() {
    const bool dark = isDark();
    if (dark == m_lastDark) return;
    m_lastDark = dark;
    emit changed();
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) reevaluate();
    return false;
}
