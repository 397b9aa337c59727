#pragma once

#include "platform/ApplicationIdentity.h"
#include "platform/DesktopEntry.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <thread>

// The desktop entries under the XDG data folders' applications/ folders.
class XdgApplicationDirectory : public ApplicationDirectory {
public:
    // dataDirs: the data folders, first one wins; empty means $XDG_DATA_HOME then $XDG_DATA_DIRS.
    explicit XdgApplicationDirectory(QStringList dataDirs = {});
    ~XdgApplicationDirectory() override;

    std::optional<ApplicationIdentity> identify(const ApplicationHints& hints) const override;
    bool activateRunning(const QString& desktopId) override;
    QList<InstalledApplication> installedApplications() const override;
    QString defaultApplication(const QString& mimeType) const override;

    // Asks xdg-mime (this program, found in the system folders when empty) for defaults.
    void setXdgMime(const QString& program) { m_xdgMime = program; }

    // Forgets what was read; the next look-up reads the folders again.
    void reload();
    // Reads the folders on a thread of its own, so that the first look-up from the GUI thread
    // finds them read (one that comes sooner waits for the reading).
    void loadInBackground();

    // The D-Bus name and object path an activatable application is reached under.
    static QString busName(const QString& desktopId);
    static QString objectPath(const QString& desktopId);

    // Whether the TryExec program is there (an absolute path, or a name on the PATH).
    static bool tryExecFound(const QString& tryExec);

private:
    // What the look-ups need of one application's desktop entry.
    struct Entry {
        QString id;  // the desktop-file id, "org.gnome.Terminal.desktop"
        QString name;
        QString iconName;
        QString startupWmClass;
        QString program;  // DesktopEntry::program()
        QString tryExec;
        QStringList categories;
        bool dbusActivatable = false;
        bool terminal = false;
        bool noDisplay = false;
    };
    // None for entries that are no application and for those marked Hidden.
    static std::optional<Entry> entryOf(const QByteArray& text, const QString& id);
    // Every entry of the data folders, the first of each id, with the file it was read from.
    template <typename Visit> void scan(Visit visit) const;
    void loadLocked() const;
    std::optional<ApplicationIdentity> identityOf(const QString& desktopId) const;

    QStringList m_dataDirs;
    QString m_xdgMime;
    mutable QMutex m_mutex;
    mutable bool m_loaded = false;
    mutable QHash<QString, Entry> m_entries;  // by id, hidden ones left out
    mutable QStringList m_order;               // ids in the order they were found
    std::thread m_loader;
};
