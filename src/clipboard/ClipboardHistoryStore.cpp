#include "clipboard/ClipboardHistoryStore.h"
#include "platform/LogCategories.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "platform/FreeMemory.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSet>
#include <algorithm>
#include <QPointer>
#include <QPromise>

using Failure = ClipboardHistoryDatabase::Failure;

namespace {
// Enough for the panel's first screens; the rest of a long history follows right after.
constexpr int kFirstRows = 100;
// Freed memory of this many bytes of entries handed to the writer goes back to the system once
// the writer has nothing more queued.
constexpr qint64 kGiveBackAfter = 1 << 20;

qint64 bytesOf(const ClipboardEntry& e) {
    return e.text.size() * qint64(sizeof(QChar)) + e.rtfData.value_or(QByteArray()).size()
        + e.htmlData.value_or(QByteArray()).size() + e.thumbnailData.value_or(QByteArray()).size();
}
}  // namespace

template <typename Work>
auto ClipboardHistoryStore::onWriter(Work work) -> QFuture<std::invoke_result_t<Work>> {
    // A promise rather than QtConcurrent::run: waiting on a run's future may take its job and run
    // it on the waiting thread, ahead of the jobs queued before it and beside the writer.
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    m_backlog->queued.fetch_add(1);
    m_writer.start([promise, work = std::move(work), backlog = m_backlog]() mutable {
        {
            // Its captures (the entries of a save) go with it, before memory is given back.
            auto job = std::move(work);
            promise->addResult(job());
        }
        promise->finish();
        // The last job of a burst: the long texts it handed over are freed by now, and would
        // otherwise stay in the resident size as the allocator's free pages.
        if (backlog->queued.fetch_sub(1) == 1 && backlog->bytes.load() >= kGiveBackAfter) {
            backlog->bytes.store(0);
            FreeMemory::giveBack();
        }
    });
    return future;
}

ClipboardHistoryStore::ClipboardHistoryStore(QString folder, QString previewImagesFolder, std::shared_ptr<Clock> clock)
    : m_folder(std::move(folder)), m_previewImagesFolder(std::move(previewImagesFolder)),
      m_context(std::make_unique<QObject>()), m_clock(std::move(clock)) {
    m_writer.setMaxThreadCount(1);
    m_writer.setExpiryTimeout(-1);
    if (!m_folder.isEmpty()) m_database = std::make_shared<ClipboardHistoryDatabase>(m_folder);
}

ClipboardHistoryStore::~ClipboardHistoryStore() {
    m_closing = true;
    m_wipeTimer.reset();
    save();
    upkeepLater();
    m_writer.waitForDone();
}

void ClipboardHistoryStore::upkeepLater() {
    if (!m_database || m_upkeepQueued.exchange(true)) return;
    onWriter([this] {
        m_upkeepQueued = false;
        if (!m_database->needsUpkeep()) return true;
        // Copies go first: any job waiting (this one counts itself) ends the step under way. At
        // quit only the wiping is finished; the indexing goes on at the next start.
        const bool closing = m_closing;
        const auto later = [this, closing] { return m_backlog->queued.load() > 1 || (!closing && m_closing.load()); };
        const int asked = m_wipeAsked.load();
        const bool wipe = closing || asked != m_wipeServed;
        const auto result = m_database->upkeep(later, !closing, wipe, {onIndexPart, onWipe, onWipeStep});
        if (result == ClipboardHistoryDatabase::Upkeep::failed)
            qCWarning(lcClipboard) << "Clipboard history upkeep failed:" << m_database->path();
        if (wipe && !m_database->isWipeDue()) m_wipeServed = asked;
        if (result == ClipboardHistoryDatabase::Upkeep::more) upkeepLater();
        return true;
    });
}

void ClipboardHistoryStore::askWipe() {
    m_wipeAsked.fetch_add(1);
    upkeepLater();
}

void ClipboardHistoryStore::deletionSaved() {
    const qint64 now = m_clock->nowMs();
    if (m_burstStartMs < 0) m_burstStartMs = now;
    const qint64 due = std::min(now + ClipboardWipeWait::quietMs, m_burstStartMs + ClipboardWipeWait::latestMs);
    m_wipeTimer = m_clock->singleShot(due - now, [this] {
        m_burstStartMs = -1;
        askWipe();
    });
}

QString ClipboardHistoryStore::persistencePath() const {
    if (m_folder.isEmpty()) return QString();
    return m_database->path();
}

QString ClipboardHistoryStore::imagesDirectory() const {
    const QString dir = m_folder.isEmpty() ? m_previewImagesFolder : m_folder + "/Images";
    Paths::ensurePrivateDir(dir);
    return dir;
}

QString ClipboardHistoryStore::imagePath(const QUuid& id) const {
    return imagesDirectory() + '/' + id.toString(QUuid::WithoutBraces).toUpper() + ".png";
}

void ClipboardHistoryStore::deleteImageFile(const QUuid& id) const { QFile::remove(imagePath(id)); }

void ClipboardHistoryStore::imageWriteStarting(const QUuid& id) {
    if (m_database) m_database->imageWriteStarting(id);
}

void ClipboardHistoryStore::imageWriteDone(const QUuid& id) {
    if (!m_database) return;
    // After the entry's row: a sweep between the two finds the file named by one or the other.
    save();
    onWriter([database = m_database, id] {
        database->imageWriteDone(id);
        return true;
    });
}

QString ClipboardHistoryStore::unavailableNotice(Failure failure, const QString& path, const QString& reason) {
    switch (failure) {
    case Failure::locked:
        return locDirect(QStringLiteral("Historia schowka jest wyłączona: plik %1 jest używany przez inną kopię Tolvane.").arg(path),
                         QStringLiteral("Clipboard history is off: %1 is in use by another copy of Tolvane.").arg(path));
    case Failure::readOnly:
        return locDirect(QStringLiteral("Historia schowka jest wyłączona: nie można zapisywać w %1 (tylko do odczytu).").arg(path),
                         QStringLiteral("Clipboard history is off: %1 cannot be written (read-only).").arg(path));
    case Failure::damaged:
        return locDirect(QStringLiteral("Historia schowka jest wyłączona: plik %1 jest uszkodzony. Pozostawiono go bez zmian.").arg(path),
                         QStringLiteral("Clipboard history is off: %1 is damaged. The file was left as it is.").arg(path));
    case Failure::full:
        return locDirect(QStringLiteral("Historia schowka jest wyłączona: brak miejsca na dysku dla %1.").arg(path),
                         QStringLiteral("Clipboard history is off: the disk is full, %1 cannot grow.").arg(path));
    case Failure::link: {
        const QString link = reason.isEmpty() ? path : reason;  // the store or one of its journals
        return locDirect(QStringLiteral("Historia schowka jest wyłączona: %1 jest dowiązaniem symbolicznym. Pozostawiono je bez zmian.").arg(link),
                         QStringLiteral("Clipboard history is off: %1 is a symbolic link. It was left as it is.").arg(link));
    }
    case Failure::none:
    case Failure::other:
        break;
    }
    return locDirect(QStringLiteral("Historia schowka jest wyłączona: nie można użyć %1 (%2).").arg(path, reason),
                     QStringLiteral("Clipboard history is off: could not use %1 (%2).").arg(path, reason));
}

void ClipboardHistoryStore::record(Step step) {
    if (m_database && m_available) m_pending << std::move(step);
}

ClipboardEntry ClipboardHistoryStore::held(const ClipboardEntry& entry) const {
    // Without a database nothing could give the rest back: the list holds everything, as given.
    if (!m_database) return entry;
    ClipboardEntry held = entry.abridged();
    held.text = held.text.compacted();
    return held;
}

void ClipboardHistoryStore::joined(const ClipboardEntry& e) {
    if (!e.contentKey.isNull()) {
        if (!m_byContent.contains(e.contentKey)) m_byContent.insert(e.contentKey, e.id);
        else m_moreByContent.insert(e.contentKey, e.id);
    }
    if (e.isPinned) ++m_pinned;
}

void ClipboardHistoryStore::left(const ClipboardEntry& e) {
    if (!e.contentKey.isNull()) {
        const auto it = m_byContent.find(e.contentKey);
        if (it == m_byContent.end() || *it != e.id) {
            m_moreByContent.remove(e.contentKey, e.id);
        } else if (const auto more = m_moreByContent.find(e.contentKey); more != m_moreByContent.end()) {
            *it = *more;  // another entry with that content takes the first place
            m_moreByContent.erase(more);
        } else {
            m_byContent.erase(it);
        }
    }
    if (e.isPinned) --m_pinned;
}

void ClipboardHistoryStore::recount() {
    m_byContent.clear();
    m_moreByContent.clear();
    m_pinned = 0;
    for (const ClipboardEntry& e : std::as_const(m_entries)) joined(e);
}

void ClipboardHistoryStore::insertAtHead(const ClipboardEntry& entry) {
    if (!m_available) return;
    ClipboardEntry whole = entry;
    if (whole.contentKey.isNull() && !whole.isAbridged) whole.contentKey = whole.computeContentKey();
    const ClipboardEntry kept = held(whole);
    m_entries.prepend(kept);
    joined(kept);
    record(Step{insertKind(whole.id), std::move(whole), {}, false, 0});
}

void ClipboardHistoryStore::insertAtHeadReplacingCopies(const ClipboardEntry& entry) {
    if (!m_available) return;
    ClipboardEntry whole = entry;
    if (whole.contentKey.isNull()) whole.contentKey = whole.computeContentKey();
    QSet<QUuid> copies;
    if (!whole.contentKey.isNull())
        if (const auto first = m_byContent.constFind(whole.contentKey); first != m_byContent.cend()) {
            copies.insert(*first);
            for (auto it = m_moreByContent.constFind(whole.contentKey);
                 it != m_moreByContent.cend() && it.key() == whole.contentKey; ++it)
                copies.insert(it.value());
        }
    // Found from the top: a copy of something copied lately is near it.
    QList<qsizetype> at;
    for (qsizetype i = 0; i < m_entries.size() && at.size() < copies.size(); ++i)
        if (copies.contains(m_entries.at(i).id)) at << i;
    at.removeIf([&](qsizetype i) { return m_entries.at(i).isPinned; });
    if (at.size() != 1) {
        if (!at.isEmpty()) removeIf([&](const ClipboardEntry& e) { return !e.isPinned && copies.contains(e.id); });
        insertAtHead(whole);
        return;
    }
    // The one copy's place takes the new entry, which then moves up over the entries above it.
    const qsizetype i = at.first();
    const ClipboardEntry old = m_entries.at(i);
    left(old);
    if (m_database) record(Step{Step::Kind::remove, {}, old.id, false, 0});
    else if (old.isImage) deleteImageFile(old.id);
    const ClipboardEntry kept = held(whole);
    m_entries[i] = kept;
    std::rotate(m_entries.begin(), m_entries.begin() + i, m_entries.begin() + i + 1);
    joined(kept);
    record(Step{insertKind(whole.id), std::move(whole), {}, false, 0});
}

ClipboardHistoryStore::Step::Kind ClipboardHistoryStore::insertKind(const QUuid& id) {
    // Stored while the list loaded: its row goes on top again, above the copies stored after it
    // that the list took before, whatever a clear or a trim did to it meanwhile.
    return m_early.remove(id) ? Step::Kind::insertReplacingCopies : Step::Kind::insertAtHead;
}

void ClipboardHistoryStore::saveWhileLoading(const ClipboardEntry& entry) {
    if (!m_database || !m_available) return;
    ClipboardEntry whole = entry;
    if (whole.contentKey.isNull()) whole.contentKey = whole.computeContentKey();
    m_early.insert(whole.id);
    // Its unpinned copies leave the file with it: those the list holds already leave it now.
    const ClipboardContentKey key = whole.contentKey;
    removeIf([&](const ClipboardEntry& e) { return !e.isPinned && e.contentKey == key; });
    {
        const QMutexLocker lock(&m_earlyCopies->lock);
        if (!m_earlyCopies->restRead) {
            m_earlyCopies->waiting << whole;
            m_earlyCopies->arrived = true;
            return;
        }
    }
    // The rest is read: behind it, still before the list's own save of it.
    m_pending << Step{Step::Kind::insertReplacingCopies, std::move(whole), {}, false, 0};
    save();
}

void ClipboardHistoryStore::removeIf(const std::function<bool(const ClipboardEntry&)>& remove) {
    m_entries.removeIf([&](const ClipboardEntry& e) {
        if (!remove(e)) return false;
        left(e);
        if (m_database) record(Step{Step::Kind::remove, {}, e.id, false, 0});
        else if (e.isImage) deleteImageFile(e.id);
        return true;
    });
}

void ClipboardHistoryStore::trim() {
    // From the tail: at the bound a copy drops the last unpinned entry and moves the few pinned
    // entries above the new one, whatever the length of the list.
    const qsizetype excess = m_entries.size() - m_pinned - std::max(0, m_maxItems);
    if (excess <= 0) return;
    qsizetype start = m_entries.size();
    for (qsizetype seen = 0; seen < excess && start > 0;)
        if (!m_entries.at(--start).isPinned) ++seen;
    const auto kept = std::stable_partition(m_entries.begin() + start, m_entries.end(),
                                            [](const ClipboardEntry& e) { return e.isPinned; });
    for (auto it = kept; it != m_entries.end(); ++it) {
        left(*it);
        if (!m_database && it->isImage) deleteImageFile(it->id);
    }
    m_entries.erase(kept, m_entries.end());
    qsizetype lastPinned = -1;
    for (qsizetype i = 0, found = 0; i < m_entries.size() && found < m_pinned; ++i)
        if (m_entries.at(i).isPinned) {
            ++found;
            lastPinned = i;
        }
    std::stable_partition(m_entries.begin(), m_entries.begin() + (lastPinned + 1),
                          [](const ClipboardEntry& e) { return e.isPinned; });
    record(Step{Step::Kind::trim, {}, {}, false, std::max(0, m_maxItems)});
}

void ClipboardHistoryStore::save() {
    if (m_pending.isEmpty() || !m_database) return;
    QList<Step> steps = std::exchange(m_pending, {});
    qint64 bytes = 0;
    QList<QUuid> inserted;
    bool deletion = false, cleared = false;
    for (const Step& step : std::as_const(steps)) {
        bytes += bytesOf(step.entry);
        deletion = deletion || step.kind == Step::Kind::remove;
        cleared = cleared || step.kind == Step::Kind::clearUnpinned;
        if (step.kind == Step::Kind::insertAtHead || step.kind == Step::Kind::insertReplacingCopies)
            inserted << step.entry.id;
    }
    m_backlog->bytes.fetch_add(bytes);
    struct Outcome {
        Failure failure = Failure::none;
        QString reason;
        bool stored = false;
    };
    whenFinished(onWriter([this, database = m_database, steps = std::move(steps)]() -> Outcome {
                     if (!database->wasOpened()) database->open();
                     if (!database->isOpen()) return {};  // off: nothing more is written
                     QString reason;
                     const Failure failure = database->apply(steps, &reason);
                     if (database->needsUpkeep()) upkeepLater();
                     return {failure, reason, failure == Failure::none};
                 }),
                 m_context.get(), [this, inserted](const Outcome& outcome) {
                     if (outcome.stored) return;
                     // Copies that did not reach the file are not shown as kept.
                     m_available = false;
                     forget(inserted);
                     if (outcome.failure == Failure::none) return;
                     qCWarning(lcClipboard) << "Clipboard history not stored:" << m_database->path() << outcome.reason;
                     const QString off = unavailableNotice(outcome.failure, m_database->path(), outcome.reason);
                     failed(inserted.isEmpty()
                                ? off
                                : locDirect("Nie zapisano skopiowanego elementu w historii. ",
                                            "The copied item was not saved to the history. ") + off);
                 });
    if (cleared) {
        // One action, often made as the session locks or sleeps: wiped at once (emptying the
        // index parts already took their terms; what is left is the log).
        m_wipeTimer.reset();
        m_burstStartMs = -1;
        askWipe();
    } else if (deletion) {
        deletionSaved();
    }
}

void ClipboardHistoryStore::forget(const QList<QUuid>& ids) {
    if (ids.isEmpty()) return;
    const QSet<QUuid> gone(ids.cbegin(), ids.cend());
    m_entries.removeIf([&](const ClipboardEntry& e) {
        if (!gone.contains(e.id)) return false;
        left(e);
        if (e.isImage) deleteImageFile(e.id);
        return true;
    });
}

void ClipboardHistoryStore::failed(const QString& notice) {
    if (m_failed) return;
    m_failed = true;
    m_available = false;
    m_pending.clear();
    if (onFailure) onFailure(notice);
}

namespace {

struct LoadResult {
    ClipboardHistoryDatabase::Opened opened;
    QString path;
};

struct RestRead {
    std::shared_ptr<QList<ClipboardEntry>> rest;
    Failure failure = Failure::none;  // storing the copies made meanwhile
    QString reason;
};

std::optional<QString> noticeOf(const LoadResult& result) {
    std::optional<QString> notice;
    if (!result.opened.unreadableJson.isEmpty()) {
        const QString aside = result.opened.unreadableJson;
        notice = locDirect(QStringLiteral("Nie udało się odczytać historii schowka. Plik przeniesiono do %1.").arg(aside),
                           QStringLiteral("Could not read the clipboard history. The file was moved to %1.").arg(aside));
    } else if (const int skipped = result.opened.skippedJsonEntries; skipped > 0) {
        notice = locDirect(QStringLiteral("Pominięto uszkodzone wpisy historii schowka: %1.").arg(skipped),
                           QStringLiteral("Skipped damaged clipboard history entries: %1.").arg(skipped));
    }
    if (!result.opened.unreadableJson.isEmpty())
        qCWarning(lcClipboard) << "Clipboard history unreadable, moved to" << result.opened.unreadableJson;
    if (result.opened.failure != Failure::none) {
        qCWarning(lcClipboard) << "Clipboard history unavailable:" << result.path << result.opened.reason;
        const QString off =
            ClipboardHistoryStore::unavailableNotice(result.opened.failure, result.path, result.opened.reason);
        notice = notice ? *notice + '\n' + off : off;
    }
    return notice;
}

}  // namespace

void ClipboardHistoryStore::loadInBackground(QObject* context, std::function<void(std::optional<QString>)> loaded,
                                             std::function<void()> restLoaded) {
    if (!m_database) {
        QMetaObject::invokeMethod(context, [loaded, restLoaded] {
            loaded(std::nullopt);
            if (restLoaded) restLoaded();
        }, Qt::QueuedConnection);
        return;
    }
    QPointer<QObject> guard(context);
    // The first rows come at once, the rest right behind them; both are read before any change
    // handed over meanwhile, so together they are the list as it was.
    m_loadingRest = true;
    m_clearedWhileLoading = false;
    // Reading the rows leaves the writer's heap full of freed pieces: given back afterwards.
    m_backlog->bytes.fetch_add(kGiveBackAfter);
    whenFinished(onWriter([this, database = m_database] {
                     LoadResult loaded{database->open(kFirstRows), database->path()};
                     // Left by the last run (killed before its wiping ended): done at once.
                     if (database->isWipeDue()) m_wipeAsked.fetch_add(1);
                     return loaded;
                 }),
                 m_context.get(), [this, guard, loaded](const LoadResult& result) {
                     if (result.opened.failure != Failure::none) {
                         m_available = false;
                         m_pending.clear();
                     } else {
                         // Entries added while it loaded were stored after it: they stay on top.
                         for (const ClipboardEntry& e : result.opened.entries) joined(e);
                         m_entries += result.opened.entries;
                     }
                     if (guard) loaded(noticeOf(result));
                 });
    // The rest comes in a list of its own (shared with nothing) with room made at its front on the
    // writer: the entries above it go there, and the copies that follow are put on top without
    // the main thread moving a long list into a new block.
    // It is read in parts: between two, the copies made meanwhile are stored (on top, so the rows
    // below stay where they are), not held in memory until the whole list is in.
    {
        const QMutexLocker lock(&m_earlyCopies->lock);
        m_earlyCopies->restRead = false;
    }
    whenFinished(onWriter([this, database = m_database, early = m_earlyCopies, partRead = onRestPartRead] {
                     RestRead read;
                     read.rest = std::make_shared<QList<ClipboardEntry>>();
                     for (bool last = false; !last;) {
                         QList<ClipboardEntry> copies;
                         {
                             const QMutexLocker lock(&early->lock);
                             last = !database->isRestPending();
                             copies = std::exchange(early->waiting, {});
                             early->arrived = false;
                             early->restRead = last;
                         }
                         if (!copies.isEmpty() && database->isOpen() && read.failure == Failure::none) {
                             QList<Step> steps;
                             for (ClipboardEntry& copy : copies)
                                 steps << Step{Step::Kind::insertReplacingCopies, std::move(copy), {}, false, 0};
                             read.failure = database->apply(steps, &read.reason);
                         }
                         if (last) break;
                         *read.rest += database->readRest(kRestPart, [&early] { return early->arrived.load(); });
                         if (database->isRestPending() && partRead) partRead();
                     }
                     read.rest->prepend(ClipboardEntry());
                     read.rest->removeFirst();
                     if (database->needsUpkeep()) upkeepLater();
                     return read;
                 }),
                 m_context.get(), [this, guard, restLoaded](const RestRead& read) {
                     QList<ClipboardEntry>& rest = *read.rest;
                     m_loadingRest = false;
                     if (read.failure != Failure::none) {
                         qCWarning(lcClipboard) << "Clipboard history not stored:" << m_database->path() << read.reason;
                         failed(locDirect("Nie zapisano skopiowanego elementu w historii. ",
                                          "The copied item was not saved to the history. ") +
                                unavailableNotice(read.failure, m_database->path(), read.reason));
                     }
                     // Cleared meanwhile: the unpinned of the rest went from the file too.
                     if (m_clearedWhileLoading) rest.removeIf([](const ClipboardEntry& e) { return !e.isPinned; });
                     if (m_available) {
                         for (const ClipboardEntry& e : std::as_const(rest)) joined(e);
                         for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) rest.prepend(*it);
                         m_entries = std::move(rest);
                     }
                     if (guard && restLoaded) restLoaded();
                 });
}

std::optional<QString> ClipboardHistoryStore::load() {
    m_entries.clear();
    recount();
    m_pending.clear();
    m_available = true;
    m_failed = false;
    if (!m_database) return std::nullopt;
    m_backlog->bytes.fetch_add(kGiveBackAfter);
    const LoadResult result = onWriter([this, database = m_database] {
                                  LoadResult loaded{database->open(), database->path()};
                                  if (database->isWipeDue()) m_wipeAsked.fetch_add(1);
                                  if (database->needsUpkeep()) upkeepLater();
                                  return loaded;
                              }).result();
    m_available = result.opened.failure == Failure::none;
    if (m_available) m_entries = result.opened.entries;
    recount();
    return noticeOf(result);
}

void ClipboardHistoryStore::search(const QString& query, QObject* context, Found found, int firstPage) {
    // A newer search gives up the ones still queued or running: typing over a long history
    // leaves the writer only the last query to answer, and no page of an older one arrives.
    const int mine = ++*m_latestSearch;
    const auto latest = m_latestSearch;
    const QPointer<QObject> guard(context);
    if (!m_database || !m_available) {
        QList<QUuid> ids;
        for (const ClipboardEntry& e : std::as_const(m_entries))
            if (e.matchesSearch(query)) ids << e.id;
        QMetaObject::invokeMethod(m_context.get(), [found, ids, guard, latest, mine] {
            if (guard && latest->load() == mine) found(ids, true);
        }, Qt::QueuedConnection);
        return;
    }
    save();
    // Pages go to the store's own context, which outlives the writer's jobs (the destructor waits
    // for them), and on to `found` there while the asker is alive and the search still wanted.
    onWriter([database = m_database, query, firstPage, latest, mine, guard, home = m_context.get(), found] {
        return database->search(query, firstPage, [&] { return latest->load() == mine; },
                                [&](QList<QUuid> ids, bool complete) {
                                    QMetaObject::invokeMethod(home, [found, ids = std::move(ids), complete, guard, latest, mine] {
                                        if (guard && latest->load() == mine) found(ids, complete);
                                    }, Qt::QueuedConnection);
                                });
    });
}

QList<QUuid> ClipboardHistoryStore::searchNow(const QString& query) {
    if (!m_database || !m_available) {
        QList<QUuid> ids;
        for (const ClipboardEntry& e : std::as_const(m_entries))
            if (e.matchesSearch(query)) ids << e.id;
        return ids;
    }
    save();
    return onWriter([database = m_database, query] { return database->search(query).value_or(QList<QUuid>()); })
        .result();
}

void ClipboardHistoryStore::flush() {
    save();
    m_wipeTimer.reset();
    m_burstStartMs = -1;
    askWipe();
    m_writer.waitForDone();
}

void ClipboardHistoryStore::settle() {
    save();
    m_writer.waitForDone();
}

QList<ClipboardEntry> ClipboardHistoryStore::storedEntries() {
    if (!m_database) return {};
    save();
    return onWriter([database = m_database] { return database->readAll(); }).result();
}

void ClipboardHistoryStore::readWhole(const QUuid& id, QObject* context,
                                      std::function<void(std::optional<ClipboardEntry>)> done) {
    if (!m_database) {
        std::optional<ClipboardEntry> found;
        for (const ClipboardEntry& e : std::as_const(m_entries))
            if (e.id == id) found = e;
        QMetaObject::invokeMethod(context, [done, found] { done(found); }, Qt::QueuedConnection);
        return;
    }
    save();
    whenFinished(onWriter([database = m_database, id]() -> std::optional<ClipboardEntry> {
                     return database->isOpen() ? database->readEntry(id) : std::nullopt;
                 }),
                 context, std::move(done));
}

bool ClipboardHistoryStore::togglePin(const QUuid& id) {
    for (ClipboardEntry& e : m_entries) {
        if (e.id != id) continue;
        left(e);
        e.isPinned = !e.isPinned;
        joined(e);
        record(Step{Step::Kind::setPinned, {}, id, e.isPinned, 0});
        trim();
        save();
        return true;
    }
    return false;
}

void ClipboardHistoryStore::removeEntry(const QUuid& id) {
    removeIf([&](const ClipboardEntry& e) { return e.id == id; });
    save();
}

void ClipboardHistoryStore::clearAllUnpinned() {
    if (m_loadingRest) m_clearedWhileLoading = true;
    if (m_database) {
        m_entries.removeIf([](const ClipboardEntry& e) { return !e.isPinned; });
        recount();
        record(Step{Step::Kind::clearUnpinned, {}, {}, false, 0});
    } else {
        removeIf([](const ClipboardEntry& e) { return !e.isPinned; });
    }
    save();
}

void ClipboardHistoryStore::removePreviewImages() const {
    if (!m_folder.isEmpty() || m_previewImagesFolder.isEmpty()) return;
    QDir(m_previewImagesFolder).removeRecursively();
}
