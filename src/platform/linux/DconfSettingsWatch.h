#pragma once

#include "platform/SettingsWatch.h"

#include <QDBusConnection>

class QDBusMessage;

// GSettings changes as the dconf backend announces them: the writer service's Notify signal
// (ca.desrt.dconf.Writer, path /ca/desrt/dconf/Writer/user: the changed path's prefix, the
// changed paths under it and a tag) on the session bus, received by Qt DBus on its own thread.
// Nothing is subscribed until a path is watched. Other backends (memory, keyfile) announce
// nothing: their changes are only seen when the settings are read again.
class DconfSettingsWatch : public SettingsWatch {
    Q_OBJECT
public:
    // The session bus, where the session has one: never a bus started for this (autolaunch).
    explicit DconfSettingsWatch(QObject* parent = nullptr);
    explicit DconfSettingsWatch(const QDBusConnection& bus, QObject* parent = nullptr);

    void watch(const QStringList& paths) override;

    // Whether a Notify of `prefix` with `changes` (paths relative to it, "" for the prefix
    // itself) touches a key under one of `watched`: a changed key below a watched folder, or a
    // folder reset above one.
    static bool touches(const QString& prefix, const QStringList& changes, const QStringList& watched);

private slots:
    void onNotify(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    QStringList m_paths;
    bool m_subscribed = false;
};
