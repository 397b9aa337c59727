#pragma once

#include "app/ActivePortProcess.h"

#include <QList>
#include <QObject>
#include <functional>

// The port scan and server control, owned by the hub.
// Inert stand-in: scans nothing and lists no listener until the port scan is built.
class ProcessManager : public QObject {
    Q_OBJECT
public:
    explicit ProcessManager(QObject* parent = nullptr) : QObject(parent) {}

    const QList<ActivePortProcess>& devProcesses() const { return m_devProcesses; }
    void scanActivePorts() {}

    // Called on the main thread after every scan has published its listeners.
    std::function<void()> onScanCompleted;

signals:
    void changed();

private:
    QList<ActivePortProcess> m_devProcesses;
};
