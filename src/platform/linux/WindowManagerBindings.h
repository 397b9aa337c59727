#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;
class SettingsWatch;

// The combinations the running window manager keeps for itself through its own settings, for the
// managers that keep them in GSettings (mutter, and GNOME Shell on it). mutter grabs its keys
// through XInput 2 only once its settings are read, so until then no grab of ours can tell.
namespace WindowManagerBindings {

struct Binding {
    quint32 keysym = 0;     // letters in lower case
    quint16 modifiers = 0;  // core X mask
    bool operator==(const Binding&) const = default;
};

struct Snapshot {
    QString manager;           // the name the bindings were read for
    QList<Binding> bindings;
    quint16 modifierKeys = 0;  // modifiers whose key alone the manager takes (mutter's overlay key)
    quint32 overlayKey = 0;    // the keysym of mutter's overlay key: its grab is known, and takes no more
    bool operator==(const Snapshot&) const = default;
};

// The schemas the named manager reads its key bindings from; empty where it keeps none there.
QStringList schemasFor(const QString& manager);
// Where those schemas keep their keys in the settings store ("/org/gnome/mutter/").
QStringList pathsFor(const QString& manager);
// An accelerator as GSettings writes it (`<Primary><Alt>Left`); nothing for one that names a
// modifier X has no fixed bit for (Meta, Hyper) or a key without a symbol.
std::optional<Binding> parseAccelerator(const QString& accelerator);
// Adds what `gsettings list-recursively` printed for key-binding schemas and mutter's own schema.
void parseListing(const QByteArray& listing, Snapshot* into);
bool keeps(const Snapshot& snapshot, quint32 keysym, quint16 modifiers);

// The last snapshot read, for any thread.
Snapshot current();
void publish(const Snapshot& snapshot);

// Reads the named manager's settings with `gsettings` (the system's, by absolute path), one
// schema after the other in processes of their own, and publishes the snapshot; `done` is
// emitted on the thread that made it. With a watch, they are read again whenever they change.
// A read asked for while one runs starts once that one has ended: a process is never dropped
// while it runs, only stopped on purpose when the reader goes.
class Reader : public QObject {
    Q_OBJECT
public:
    // `watch` may be null (nothing followed); `gsettings` empty for the system's.
    explicit Reader(SettingsWatch* watch = nullptr, QObject* parent = nullptr, const QString& gsettings = QString());
    ~Reader() override;
    // Reads the named manager's settings (again), and follows them from now on.
    void read(const QString& manager);

signals:
    void done(bool changed);

private:
    void start();
    void next();
    void ended();
    void finish();

    SettingsWatch* m_watch;
    QString m_program;
    QString m_manager;
    bool m_again = false;  // asked again while a read runs
    QProcess* m_process = nullptr;
    QStringList m_schemas;
    Snapshot m_snapshot;
    Snapshot m_published;
    QByteArray m_listing;
};

}  // namespace WindowManagerBindings
