#pragma once

#include "platform/ApplicationIdentity.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

// The desktop entries under the XDG data folders' applications/ folders.
class XdgApplicationDirectory : public ApplicationDirectory {
public:
    struct Entry {
        QString id;  // the desktop-file id, "org.gnome.Terminal.desktop"
        QString name;
        QString iconName;
        QString startupWmClass;
        QString program;  // base name of Exec's program (TryExec's when Exec says nothing usable)
        QString exec;     // the Exec value as written
        QString tryExec;  // the TryExec value as written
        QStringList categories;
        bool dbusActivatable = false;
        bool terminal = false;
        bool noDisplay = false;
        bool hidden = false;  // deleted by the user: it hides entries of the same id further down
    };

    // dataDirs: the data folders, first one wins; empty means $XDG_DATA_HOME then $XDG_DATA_DIRS.
    explicit XdgApplicationDirectory(QStringList dataDirs = {});

    std::optional<ApplicationIdentity> identify(const ApplicationHints& hints) const override;
    bool activateRunning(const QString& desktopId) override;
    QList<InstalledApplication> installedApplications() const override;
    QString defaultApplication(const QString& mimeType) const override;

    // Asks xdg-mime (this program, found in the system folders when empty) for defaults.
    void setXdgMime(const QString& program) { m_xdgMime = program; }

    // Forgets what was read; the next look-up reads the folders again.
    void reload();

    // One desktop entry's text; none unless it is an application entry.
    static std::optional<Entry> parse(const QByteArray& text, const QString& id);
    // The D-Bus name and object path an activatable application is reached under.
    static QString busName(const QString& desktopId);
    static QString objectPath(const QString& desktopId);

    // Whether the TryExec program is there (an absolute path, or a name on the PATH).
    static bool tryExecFound(const QString& tryExec);

private:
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
};
