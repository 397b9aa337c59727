#include "platform/linux/WindowManagerBindings.h"

#include "platform/KeyCodes.h"
#include "platform/SettingsWatch.h"
#include "platform/linux/GSettingsListing.h"

#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>

// Xlib's header would bring its macros (None, Status, Bool) into every file batched with this one.
extern "C" unsigned long XStringToKeysym(const char* name);

namespace WindowManagerBindings {
namespace {
constexpr qsizetype kMaxListing = 256 * 1024;

QMutex g_lock;
Snapshot g_current;

quint16 modifierBit(const QString& name) {
    const QString n = name.toLower();
    if (n == u"shift") return KeyCodes::kXShift;
    if (n == u"control" || n == u"primary" || n == u"ctrl" || n == u"ctl") return KeyCodes::kXControl;
    if (n == u"alt" || n == u"mod1") return KeyCodes::kXMod1;
    if (n == u"super" || n == u"mod4") return KeyCodes::kXMod4;
    return 0;
}

quint32 lowerCase(quint32 keysym) { return keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym; }

// The accelerators of one `schema key value` line: a string or a list of strings.
QStringList acceleratorsOf(const QString& value) {
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList found;
    for (auto it = quoted.globalMatch(value); it.hasNext();) found << it.next().captured(1);
    return found;
}
}  // namespace

QStringList schemasFor(const QString& manager) {
    const QStringList mutter{QStringLiteral("org.gnome.desktop.wm.keybindings"),
                             QStringLiteral("org.gnome.mutter.keybindings"), QStringLiteral("org.gnome.mutter")};
    if (manager == u"Mutter") return mutter;
    if (manager == u"GNOME Shell") return mutter + QStringList{QStringLiteral("org.gnome.shell.keybindings")};
    return {};
}

QStringList pathsFor(const QString& manager) {
    QStringList paths;
    // Each of these schemas keeps its keys at the path its name spells.
    for (const QString& schema : schemasFor(manager))
        paths << u'/' + QString(schema).replace(u'.', u'/') + u'/';
    return paths;
}

std::optional<Binding> parseAccelerator(const QString& accelerator) {
    Binding binding;
    QString rest = accelerator.trimmed();
    while (rest.startsWith(u'<')) {
        const qsizetype end = rest.indexOf(u'>');
        if (end < 0) return std::nullopt;
        const quint16 bit = modifierBit(rest.mid(1, end - 1));
        if (!bit) return std::nullopt;
        binding.modifiers |= bit;
        rest = rest.mid(end + 1);
    }
    if (rest.isEmpty() || rest.size() > 64) return std::nullopt;
    // mutter's name for the key above Tab, whatever it types.
    if (rest == u"Above_Tab") rest = QStringLiteral("grave");
    const unsigned long keysym = XStringToKeysym(rest.toLatin1().constData());
    if (keysym == 0) return std::nullopt;
    binding.keysym = lowerCase(quint32(keysym));
    return binding;
}

void parseListing(const QByteArray& listing, Snapshot* into) {
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QString schema = line.section(u' ', 0, 0);
        const QString key = line.section(u' ', 1, 1);
        const QString value = line.section(u' ', 2);
        if (schema == u"org.gnome.mutter") {
            // The overlay key alone opens the overview: mutter grabs the left Super key with no
            // other modifier held, and a key typed while only it is held is mutter's. Another
            // modifier pressed before or after Super ends that grab, so Super+Alt+Shift+V reaches
            // other clients in either order. Only the key named is the overlay key: with the right
            // one (GNOME Tweaks' "Right Super"), combinations typed with either still reach other
            // clients, so nothing is kept by it.
            if (key != u"overlay-key") continue;
            for (const QString& name : acceleratorsOf(value)) {
                if (name == u"Super_L") into->modifierKeys |= KeyCodes::kXMod4;
                if (!name.isEmpty() && name.size() <= 64)
                    into->overlayKey = quint32(XStringToKeysym(name.toLatin1().constData()));
            }
            continue;
        }
        if (!schema.endsWith(u".keybindings")) continue;
        for (const QString& accelerator : acceleratorsOf(value))
            if (const std::optional<Binding> binding = parseAccelerator(accelerator))
                if (!into->bindings.contains(*binding)) into->bindings.append(*binding);
    }
}

bool keeps(const Snapshot& snapshot, quint32 keysym, quint16 modifiers) {
    if (snapshot.modifierKeys && modifiers == snapshot.modifierKeys) return true;
    return snapshot.bindings.contains(Binding{lowerCase(keysym), modifiers});
}

Snapshot current() {
    QMutexLocker locker(&g_lock);
    return g_current;
}

void publish(const Snapshot& snapshot) {
    QMutexLocker locker(&g_lock);
    g_current = snapshot;
}

// The running read's way back: the reader lets go of it when it goes, so a late answer finds no
// one and is dropped.
struct Reader::Answer {
    QMutex lock;
    Reader* reader = nullptr;
};

Reader::Reader(SettingsWatch* watch, QObject* parent, Lister lister)
    : QObject(parent), m_watch(watch), m_lister(lister ? std::move(lister) : Lister(&GSettingsListing::list)) {
    if (m_watch) connect(m_watch, &SettingsWatch::changed, this, [this] { read(m_manager); });
}

Reader::~Reader() {
    if (!m_answer) return;
    QMutexLocker locker(&m_answer->lock);
    m_answer->reader = nullptr;
}

void Reader::read(const QString& manager) {
    m_manager = manager;
    if (m_watch) m_watch->watch(pathsFor(manager));
    if (m_reading) {
        m_again = true;
        return;
    }
    start();
}

void Reader::start() {
    m_again = false;
    m_reading = true;
    const QStringList schemas = schemasFor(m_manager);
    if (schemas.isEmpty()) {
        answered({});
        return;
    }
    if (!m_answer) {
        m_answer = std::make_shared<Answer>();
        m_answer->reader = this;
    }
    // The settings store's files are read off the main thread.
    QThreadPool::globalInstance()->start([answer = m_answer, lister = m_lister, schemas] {
        QByteArray listing = lister(schemas);
        if (listing.size() > kMaxListing) listing.clear();
        QMutexLocker locker(&answer->lock);
        // Posted while the reader cannot go: once it has, Qt drops what was posted to it.
        if (answer->reader)
            QMetaObject::invokeMethod(
                answer->reader, [reader = answer->reader, listing] { reader->answered(listing); },
                Qt::QueuedConnection);
    });
}

void Reader::answered(const QByteArray& listing) {
    m_reading = false;
    // What this read found is older than the change that asked for another.
    if (m_again) {
        start();
        return;
    }
    Snapshot snapshot{m_manager, {}, 0};
    parseListing(listing, &snapshot);
    // Against this reader's own last answer: another may have published the same already, and
    // this one's owner still has to look again.
    const bool changed = m_published != snapshot;
    m_published = snapshot;
    publish(snapshot);
    emit done(changed);
}

}  // namespace WindowManagerBindings
