#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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
    bool terminalEmulator = false;  // its entry is in the TerminalEmulator category

    bool operator==(const ApplicationIdentity&) const = default;
};

// An installed application as the desktop's menus list it.
struct InstalledApplication {
    QString id;    // the desktop-file id, "firefox-esr.desktop"
    QString name;
    QString path;  // its desktop entry file
    QStringList categories;
    bool terminal = false;  // runs inside a terminal window

    bool operator==(const InstalledApplication&) const = default;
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

    // The applications a menu shows, read from disk at the call: entries marked NoDisplay or
    // Hidden and those whose TryExec program is missing are left out; a user's entry hides the
    // system's of the same id. Ordered by id. Reads files: never on the main thread.
    virtual QList<InstalledApplication> installedApplications() const = 0;
    // The desktop-file id of the user's default application for a MIME type or address scheme
    // ("text/plain", "x-scheme-handler/https"); empty when none is set. Runs a program: never on
    // the main thread.
    virtual QString defaultApplication(const QString& mimeType) const = 0;
};
