#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <any>
#include <functional>

// The content of the clipboard in one or more formats: MIME type -> bytes, in the owner's order.
using PasteboardFormats = QList<QPair<QString, QByteArray>>;

// The most bytes a read takes of a type, by type; types not named take the reader's own cap.
using PasteboardCaps = QHash<QString, qsizetype>;

// What one read of the clipboard found.
struct PasteboardContent {
    qint64 changeCount = 0;      // the count the read belongs to (older than the current one when
                                 // newer changes came while the owner was read)
    QStringList types;           // every type the owner offers, in its order
    QHash<QString, QByteArray> data;  // the bytes of the asked-for types that the owner gave
    bool ownedByUs = false;      // the content is one of this program's own writes, or a window
                                 // of this program holds the selection
    bool written = false;        // the content is one of this program's own writes through
                                 // write() or writeUnlessChanged()
    quint32 ownerWindow = 0;     // the window holding the selection (0: none or unknown)
    bool complete = true;        // false when the owner did not answer in time
    QStringList oversized;       // asked-for types the owner offered more bytes of than a read
                                 // takes: not read past that cap, and not in `data`
    std::any prepared;           // what the read's `prepare` made of it, on the reader's thread
};

// What one read asks for.
struct PasteboardRead {
    QStringList wanted;  // the types whose bytes are read ("*": every offered type)
    PasteboardCaps caps;
    // Of each group, only the first type the owner offers is read (the forms of one image: the
    // others are named in `types`, their bytes never asked for).
    QList<QStringList> firstOffered;
    // Runs on the reader's thread with the content before it is handed back (hashing and
    // building what the caller records, away from the main thread); may be empty.
    std::function<void(PasteboardContent&)> prepare;

    // Whether `type`'s bytes are read when the owner offers `offered`.
    bool takes(const QString& type, const QStringList& offered) const {
        if (!wanted.contains(type) && !wanted.contains(QStringLiteral("*"))) return false;
        for (const QStringList& group : firstOffered)
            if (group.contains(type))
                for (const QString& form : group)
                    if (offered.contains(form)) return form == type;
        return true;
    }
};

// The system clipboard (the CLIPBOARD selection on X11). Main thread only.
//
// The change count is the program's own: it moves on every change of the owner seen from the
// system and synchronously on every write made here, never twice for one write.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override = default;

    virtual qint64 changeCount() const = 0;
    // True when `changed()` reports every change made by another program as it happens; false
    // where the change count has to be polled.
    virtual bool notifiesChanges() const { return false; }

    // Reads the offered types and the bytes of the `wanted` ones ("*" asks for every offered
    // type) without blocking the caller;
    // `done` runs later on the main thread unless `context` is gone by then. A read that takes too
    // long ends with what it has and `complete` false. A type offered with more bytes than its
    // cap is not read past the cap: it is named in `oversized`, not in `data`.
    virtual void read(const PasteboardRead& request, QObject* context,
                      std::function<void(const PasteboardContent&)> done) = 0;
    void read(const QStringList& wanted, QObject* context, std::function<void(const PasteboardContent&)> done,
              const PasteboardCaps& caps = {}) {
        read(PasteboardRead{wanted, caps, {}, {}}, context, std::move(done));
    }

    // Replaces the content; false when the system refused it: the clipboard then keeps what
    // another program put there (a change counted as that program's, not moved by this call) or
    // is empty.
    virtual bool write(const PasteboardFormats& formats) = 0;
    // A write no key press asked for (content rewritten as it was copied): made only while the
    // change count is still `changeCount` after every change the system has announced, and never
    // over a copy made after that one.
    virtual bool writeUnlessChanged(const PasteboardFormats& formats, qint64 changeCount) {
        return this->changeCount() == changeCount && write(formats);
    }
    // Content made from the copy of `changeCount` put back in its place (a cleaned link): stamped
    // with that copy's own selection time where the system has one, so it is refused once any
    // later copy came, never at a newer time; false when it cannot be so stamped.
    virtual bool writeOverCopy(const PasteboardFormats& formats, qint64 changeCount) {
        return writeUnlessChanged(formats, changeCount);
    }
    // Empties the clipboard (the count moves only when there was something).
    virtual void clear() = 0;
    // Counts every change the system announced before this call (where changes are announced).
    virtual void sync() {}
    // Puts the content of this program's last write on the PRIMARY selection too (xterm-like
    // terminals paste that); false when the clipboard holds something else or the system refused.
    virtual bool copyToPrimarySelection() { return false; }

signals:
    // Another program took the clipboard (the change count has moved). Not sent for writes and
    // clears made here.
    void changed();
};

namespace PasteboardTypes {
inline const QString plainText = QStringLiteral("text/plain");
inline const QString html = QStringLiteral("text/html");
inline const QString rtf = QStringLiteral("text/rtf");
inline const QString png = QStringLiteral("image/png");
inline const QString tiff = QStringLiteral("image/tiff");
inline const QString uriList = QStringLiteral("text/uri-list");
// Markers of content that must not be kept.
inline const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");
inline const QString transient = QStringLiteral("org.nspasteboard.TransientType");
inline const QString autoGenerated = QStringLiteral("org.nspasteboard.AutoGeneratedType");
inline const QString otherTransient = QStringLiteral("de.petermaurer.TransientPasteboardType");
// Set by KDE and other Linux password managers; its value "secret" marks a password.
inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
}  // namespace PasteboardTypes
