#include "platform/TrayHosts.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The xcb plugin tells its own tray icons when the tray manager changes (a new manager
// announces itself, the old one's window is destroyed); the same signal says so here, after the
// toolkit has updated what QSystemTrayIcon::isSystemTrayAvailable() answers. StatusNotifier
// hosts come and go on the session bus.
class LinuxTrayHosts final : public TrayHosts {
public:
    LinuxTrayHosts() {
        if (qGuiApp) {
            // The native interface's class is private to the toolkit; it is a QObject.
            auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
            if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
                m_followsX = connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SIGNAL(changed()));
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            m_watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHosts::changed);
            const QString path = QStringLiteral("/StatusNotifierWatcher");
            bus.connect(kWatcherService, path, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                        SIGNAL(changed()));
            bus.connect(kWatcherService, path, kWatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                        SIGNAL(changed()));
            m_followsBus = true;
        }
    }

    // Without the X signal a tray of the X kind could come unseen; the bus alone is enough only
    // where the toolkit has no X tray at all.
    bool follows() const override { return m_followsX || (m_followsBus && !isX()); }

private:
    static bool isX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    bool m_followsX = false;
    bool m_followsBus = false;
    QDBusServiceWatcher* m_watcher = nullptr;
};

}  // namespace

std::shared_ptr<TrayHosts> TrayHosts::system() { return std::make_shared<LinuxTrayHosts>(); }
