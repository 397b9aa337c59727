#pragma once

#include "clipboard/ClipboardEntry.h"
#include "core/VaneShortcut.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ClipboardExtras;
struct PasteboardContent;

// The clipboard history: records the pasteboard, keeps the list and owns the panel shortcut.
// The defaults below are those of a history that records nothing.
class ClipboardManager : public QObject {
    Q_OBJECT
public:
    explicit ClipboardManager(QObject* parent = nullptr) : QObject(parent) {}

    // Stores the recording switch and the item limit (below 2 becomes 1), trims and saves the
    // history, and starts or stops watching the pasteboard.
    virtual void configure(bool enabled, int maxItems) = 0;
    // In development preview removes the temporary preview-image folder; otherwise nothing.
    virtual void cleanupPreviewStorage() = 0;
    // Registers the panel shortcut with the hot-key service; a failure sets the shortcut error.
    virtual void registerShortcut() = 0;

    // Published state.
    virtual QList<ClipboardEntry> history() const { return {}; }
    virtual std::optional<QString> storageNotice() const { return std::nullopt; }
    // Whether new copies are recorded (the switch `configure` was last given).
    virtual bool isRecording() const { return false; }
    // The user has seen the notice (dismissed it, or opened the panel that shows it): it goes.
    virtual void dismissStorageNotice() {}
    virtual QStringList blockedDesktopIds() const { return {}; }
    virtual void setBlockedDesktopIds(const QStringList&) {}
    virtual bool pasteAfterSelection() const { return false; }
    virtual void setPasteAfterSelection(bool) {}
    virtual VaneShortcut shortcut() const { return VaneShortcut{9, 0x800}; }
    virtual void setShortcut(const VaneShortcut&) {}
    virtual std::optional<QString> shortcutError() const { return std::nullopt; }

    // Polling.
    virtual void refreshObservation() {}
    // The program wrote the pasteboard: its change is caught up with (known as the program's own,
    // never recorded), and a copy another program made after it is still read.
    virtual void markCurrentChangeSeen() {}
    // Whether content counts as sensitive: a marker type or a copy from an ignored application.
    virtual bool isSensitive(const PasteboardContent&) const { return false; }
    // The extras engine this manager consults; set by the extras when linked.
    virtual void setExtras(ClipboardExtras*) {}

    // The history's storage.
    virtual void togglePin(const QUuid&) {}
    virtual void removeEntry(const QUuid&) {}
    virtual void clearAllUnpinned() {}
    virtual void updateMaxItems(int) {}
    // Ids of the history's entries matching `query` (ClipboardEntry::matchesSearch), handed to
    // `found` later on `context`'s thread, never before this returns, in pages: first the first
    // screenful in the panel's order (pinned first, then newest first) as soon as it is found,
    // then the rest in batches, the last with `complete`; together they hold each match once. A
    // search still running when the next one is asked may be given up: no page of it arrives
    // after that.
    using SearchFound = std::function<void(const QList<QUuid>& ids, bool complete)>;
    virtual void searchHistory(const QString& query, QObject* context, SearchFound found) {
        QList<QUuid> ids;
        for (const ClipboardEntry& e : history())
            if (e.matchesSearch(query)) ids << e.id;
        QMetaObject::invokeMethod(context, [found, ids] { found(ids, true); }, Qt::QueuedConnection);
    }
    virtual QString imagesDirectory() const { return {}; }
    // The entry whole (the history holds long ones in part: ClipboardEntry::isAbridged); `done`
    // runs later on `context`'s thread, with none when the entry is gone.
    virtual void readWhole(const QUuid& id, QObject* context, std::function<void(std::optional<ClipboardEntry>)> done) {
        std::optional<ClipboardEntry> found;
        for (const ClipboardEntry& e : history())
            if (e.id == id) found = e;
        QMetaObject::invokeMethod(context, [done, found] { done(found); }, Qt::QueuedConnection);
    }

    // Copy back. Both report whether the pasteboard now holds the entry; only the second copies an
    // abridged text entry (it reads the whole first).
    virtual bool copyToClipboard(const ClipboardEntry&, bool /*plainText*/) { return false; }
    // Image files are read off the main thread; `done` runs on the main thread. Setting
    // *cancelled (from the main thread) before it runs makes it report false without writing.
    virtual void copyForHistorySelection(const ClipboardEntry&, bool /*plainText*/,
                                         std::shared_ptr<bool> /*cancelled*/,
                                         std::function<void(bool)> done) {
        done(false);
    }
    // The panel opens: every copy the system announced before this call is read, and the clipboard
    // is read once more (a program that copies again while it keeps the clipboard announces
    // nothing), its content recorded when it is not the newest entry. `done` runs on `context`'s
    // thread once that is in the history.
    virtual void catchUp(QObject* context, std::function<void()> done) {
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    }
    // Whether a copy the system announced before this call is still being read or recorded.
    virtual bool isReadingCopies() { return false; }
    // `done` runs on `context`'s thread once every copy announced before this call is read and
    // in the history (without reading the clipboard once more, as catchUp does).
    virtual void afterReads(QObject* context, std::function<void()> done) {
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    }
    // The newest copy announced could not be read (an owner that did not answer in time); the
    // notice says so.
    virtual bool lastCopyUnread() const { return false; }


signals:
    void changed();
    // The panel shortcut fired.
    void panelRequested();
};
