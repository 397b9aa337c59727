/*
 * Follows the desktop's dark, contrast and motion settings through the settings portal on the
 * session bus. Initial reads and later SettingChanged signals both end in apply(), which unwraps
 * the value, stores it by namespace and key, and has the answers worked out again. Signals go out
 * only when an answer differs from the last one told, not whenever a raw value arrives. Without a
 * bus connection the dark answer comes from the application palette alone, whose changes arrive
 * through the event filter.
 */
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
constexpr uint kHigherContrast = 1;
constexpr uint kReducedMotion = 1;

std::optional<uint> uintFrom(const QVariant& value) {
    bool ok = false;
    const uint result = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return result;
}

// The type is checked first because toBool() makes false of an invalid value, which reduceMotion()
// would take as animations switched off.
std::optional<bool> boolFrom(const QVariant& value) {
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}
}  // namespace

PortalAppearance::PortalAppearance(QObject* parent)
    : PortalAppearance(QDBusConnection::sessionBus(), parent) {}

PortalAppearance::PortalAppearance(const QDBusConnection& connection, QObject* parent)
    : SystemAppearance(parent), m_bus(connection) {
    // The starting answer comes from the palette, as no setting has been read yet; the first reply
    // emits changed() only if it disagrees.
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
    // A portal that starts or restarts later is read afresh, as its values may have changed while
    // it was away.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &PortalAppearance::readAll);
    readAll();
}

// An unset scheme equals neither constant, so it falls through to the palette, as does any value
// other than 1 or 2.
bool PortalAppearance::isDark() const {
    if (m_scheme == kPreferDark) return true;
    if (m_scheme == kPreferLight) return false;
    return paletteIsDark();
}

bool PortalAppearance::reduceMotion() const {
    // Comparing with false matters: an unset optional is not equal to false, so a desktop without
    // this key does not count as reducing motion, whereas negating the optional would make it so.
    return m_reducedMotion == kReducedMotion || m_enableAnimations == false;
}

bool PortalAppearance::increasedContrast() const { return m_contrast == kHigherContrast; }

bool PortalAppearance::paletteIsDark() {
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void PortalAppearance::readAll() {
    read(kNamespace, kKey, true);
    read(kNamespace, kContrastKey, true);
    read(kNamespace, kReducedMotionKey, true);
    read(kGnomeInterface, kEnableAnimationsKey, true);
}

// Asks without blocking; the answer reaches apply() from the event loop. The fallback to Read
// passes readOne as false, so a second failure ends the attempt instead of looping.
void PortalAppearance::read(const QString& ns, const QString& key, bool readOne) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, readOne ? "ReadOne" : "Read");
    call << ns << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key, readOne](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 only have Read. A key the desktop does not publish
            // answers NotFound and stays unset.
            if (readOne && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") read(ns, key, false);
            return;
        }
        if (reply.arguments().isEmpty()) return;
        // Read wraps the value in two variants, ReadOne in one; both unwrap alike.
        apply(ns, key, reply.arguments().constFirst());
    });
}

void PortalAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    apply(ns, key, value.variant());
}

void PortalAppearance::apply(const QString& ns, const QString& key, const QVariant& raw) {
    const QVariant value = plainDBusValue(raw);
    if (ns == kNamespace && key == kKey) {
        // An unreadable scheme keeps the last answer.
        if (const auto scheme = uintFrom(value)) m_scheme = scheme;
        reevaluate();
    } else if (ns == kNamespace && key == kContrastKey) {
        // Unlike the scheme, an unreadable value here clears the setting, and increasedContrast()
        // then answers false.
        m_contrast = uintFrom(value);
        reevaluateAccessibility();
    } else if (ns == kNamespace && key == kReducedMotionKey) {
        m_reducedMotion = uintFrom(value);
        reevaluateAccessibility();
    } else if (ns == kGnomeInterface && key == kEnableAnimationsKey) {
        m_enableAnimations = boolFrom(value);
        reevaluateAccessibility();
    }
}

void PortalAppearance::reevaluate() {
    const bool dark = isDark();
    // With a dark palette, a scheme going from 1 to 0 still gives dark, so nothing is emitted.
    if (dark == m_lastDark) return;
    m_lastDark = dark;
    emit changed();
}

void PortalAppearance::reevaluateAccessibility() {
    const bool motion = reduceMotion();
    const bool contrast = increasedContrast();
    // Both answers share one signal, and both are stored before it is emitted, so a listener that
    // causes another evaluation does not get the same change twice.
    if (motion == m_lastReduceMotion && contrast == m_lastIncreasedContrast) return;
    m_lastReduceMotion = motion;
    m_lastIncreasedContrast = contrast;
    emit accessibilityChanged();
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event) {
    // While the scheme is 1 or 2 a palette change leaves the answer as it was. Returning false
    // lets the event go on to its receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) reevaluate();
    return false;
}
