#pragma once

#include <QString>
#include <optional>

// What a running application gives away about itself.
struct ApplicationHints {
    qint32 pid = 0;
    QString applicationId;   // the toolkit's application id, when the window carries one
    QString classInstance;   // WM_CLASS, first half
    QString className;       // WM_CLASS, second half
    QString executable;      // absolute path; read from the process when empty
};

// An application as the desktop knows it. desktopId stands where other systems use a bundle
// identifier, e.g. "org.gnome.Terminal".
struct ApplicationIdentity {
    QString desktopId;
    QString name;
    QString iconName;
    bool dbusActivatable = false;  // can be asked to come forward without a new instance
    bool fromDesktopEntry = false; // false: made up from WM_CLASS alone

    bool operator==(const ApplicationIdentity&) const = default;
};

// The installed desktop entries. Safe to call from any thread.
class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;

    // The desktop entry that describes the application; failing that, an identity made from the
    // WM_CLASS class name; none when there is nothing to go on.
    virtual std::optional<ApplicationIdentity> identify(const ApplicationHints& hints) const = 0;
    // Brings an already running application forward without starting another instance. Only
    // D-Bus-activatable applications can; false for the others and when the request fails.
    virtual bool activateRunning(const QString& desktopId) = 0;
};
