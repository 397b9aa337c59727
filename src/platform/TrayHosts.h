#pragma once

#include <QObject>
#include <memory>

// Tells when the desktop's tray may have come or gone (the X tray manager changed, a
// StatusNotifier host registered or left), so its presence is looked at only then. Main thread.
class TrayHosts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayHosts() override = default;

    // False where changes cannot be followed: the caller looks now and then instead.
    virtual bool follows() const = 0;

    // The backend of this machine.
    static std::shared_ptr<TrayHosts> system();

signals:
    void changed();
};
