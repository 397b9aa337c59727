#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <xcb/xcb.h>

class QTimer;
class SettingsWatch;
namespace WindowManagerBindings {
class Reader;
}

// The running window manager as the hot keys follow it: the root's _NET_SUPPORTING_WM_CHECK, that
// window's own pointer to itself and its _NET_WM_NAME (a manager may name it only after pointing
// the root at it), and the manager's own settings where it keeps its keys there
// (WindowManagerBindings). Reads on the hot keys' connection, whose events it is handed.
class XcbManagerWatch : public QObject {
    Q_OBJECT
public:
    // `scheduleRead` asks the owner to read its event queue soon: a reply read on the way may
    // have queued events without waking its notifier. The settings are followed through `watch`
    // (taken over; may be null).
    XcbManagerWatch(xcb_connection_t* connection, xcb_window_t root, std::unique_ptr<SettingsWatch> watch,
                    std::function<void()> scheduleRead, QObject* parent = nullptr);

    // The manager's name as it gives it; empty when none answers.
    QString name() const;
    // Reads the running manager's settings again.
    void reloadSettings();
    // A property event of the connection; a replacement it shows is followed once the queue has
    // been read (settle), as a replacement clears and sets the property.
    void handleProperty(const xcb_property_notify_event_t* property);
    void settle();

signals:
    // Another manager runs, or the running one's settings were read or changed (and twice more,
    // 1 s and 4 s after a change: mutter takes or lets go of its grabs once it has read it).
    void changed();
    // Just before changed(), for a change of the running manager's settings and its two later
    // looks; never for a manager that starts (restarted or another one), whose first read of its
    // settings is no change of them.
    void settingsChanged();

private:
    void watchCheckWindow();
    void replaced();
    void settingsRead(bool changed);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::function<void()> m_scheduleRead;
    bool m_replaced = false;
    quint32 m_checkAtom = 0;
    quint32 m_nameAtom = 0;
    quint32 m_checkWindow = 0;  // the window the root names as the manager's check window
    WindowManagerBindings::Reader* m_bindings = nullptr;
    bool m_settingsKnown = false;  // the running manager's settings were read once
    bool m_reloadAsked = false;    // the user asked to read them again
    QTimer* m_settle = nullptr;
    int m_settleLooks = 0;
};
