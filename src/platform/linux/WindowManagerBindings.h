#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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
    quint16 modifierKeys = 0;  // a modifier whose key the manager grabs alone (mutter's overlay key):
                               // a key typed with only it held is the manager's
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

// Reads the named manager's settings, every schema at once, in this process on a worker thread
// (GSettingsListing), and publishes the snapshot; `done` is emitted on the thread that made it.
// With a watch, they are read again whenever they change. A read asked for while one runs starts
// once that one has ended; a reader that goes while one runs drops its answer.
class Reader : public QObject {
    Q_OBJECT
public:
    // Lists the schemas' keys as GSettingsListing::list does; called on a worker thread.
    using Lister = std::function<QByteArray(const QStringList& schemas)>;

    // `watch` may be null (nothing followed); `lister` empty for GSettingsListing::list.
    explicit Reader(SettingsWatch* watch = nullptr, QObject* parent = nullptr, Lister lister = {});
    ~Reader() override;
    // Reads the named manager's settings (again), and follows them from now on.
    void read(const QString& manager);

signals:
    void done(bool changed);

private:
    struct Answer;
    void start();
    void answered(const QByteArray& listing);

    SettingsWatch* m_watch;
    Lister m_lister;
    QString m_manager;
    bool m_reading = false;
    bool m_again = false;  // asked again while a read runs
    std::shared_ptr<Answer> m_answer;  // where the running read hands its listing back
    Snapshot m_published;
};

}  // namespace WindowManagerBindings
