#pragma once

#include <QObject>
#include <QStringList>

// Changes of the desktop's settings store (GSettings), as they happen, for settings another
// program keeps to (the window manager's key bindings): read again only when they change, so
// nothing runs while idle.
class SettingsWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SettingsWatch() override = default;

    // Follows the keys under these paths ("/org/gnome/mutter/"), in place of those given before;
    // an empty list follows nothing.
    virtual void watch(const QStringList& paths) = 0;

signals:
    // A key under one of the paths may have changed. Main thread.
    void changed();
};
