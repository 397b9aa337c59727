#pragma once

#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <QPair>

// The settings part of a desktop portal, registered by the test on its own connection.
// With hasReadOne false it behaves like a portal of version 1, which only has Read.
// It publishes the colour scheme (`scheme`) and whatever else the test puts into `values`;
// any other key answers NotFound, as the real portal does.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    QMap<QPair<QString, QString>, QVariant> values;  // (namespace, key) -> value
    bool hasReadOne = true;
    int reads = 0;

    void change(const QString& ns, const QString& key, uint value) {
        emit SettingChanged(ns, key, QDBusVariant(QVariant::fromValue(value)));
    }
    // Stores a value of any type and announces it.
    void publish(const QString& ns, const QString& key, const QVariant& value) {
        values.insert({ns, key}, value);
        emit SettingChanged(ns, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant ReadOne(const QString& ns, const QString& key) {
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, "No such method ReadOne");
            return {};
        }
        return lookUp(ns, key);
    }
    // The real portal wraps Read's value in a second variant.
    QDBusVariant Read(const QString& ns, const QString& key) {
        return QDBusVariant(QVariant::fromValue(lookUp(ns, key)));
    }

signals:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QDBusVariant lookUp(const QString& ns, const QString& key) {
        ++reads;
        if (ns == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(QVariant::fromValue(scheme));
        const auto found = values.constFind({ns, key});
        if (found != values.constEnd()) return QDBusVariant(*found);
        sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return {};
    }
};
