#include "ClipboardRig.h"

#include "clipboard/ClipboardHistoryStore.h"
#include "support/SkippedCases.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimeZone>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ClipboardEntry entry(const QString& text, bool pinned = false, bool image = false) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() / 1000 * 1000, Qt::UTC);
    e.isPinned = pinned;
    e.isImage = image;
    return e;
}

QStringList textsOf(const QList<ClipboardEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.text;
    return out;
}

int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts `list` into the store in its order (the first on top), as copies would, and saves.
void fill(ClipboardHistoryStore& store, const QList<ClipboardEntry>& list) {
    for (auto it = list.crbegin(); it != list.crend(); ++it) store.insertAtHead(*it);
    store.save();
}

class HistoryStore : public ::testing::Test {
protected:
    ScopedTempHome home;
    ScopedLanguage en{"en"};
    QString folder = home.path() + "/data/Tolvane";
    std::unique_ptr<ClipboardHistoryStore> store = std::make_unique<ClipboardHistoryStore>(folder, QString());

    void SetUp() override { ASSERT_EQ(store->load(), std::nullopt); }
    void touchImage(const ClipboardEntry& e) {
        QFile f(store->imagePath(e.id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    void writeJson(const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile f(folder + "/clipboard.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A new store on the same folder, as at the next start.
    ClipboardHistoryStore& restart(std::optional<QString>* notice = nullptr) {
        store.reset();
        store = std::make_unique<ClipboardHistoryStore>(folder, QString());
        const auto loaded = store->load();
        if (notice) *notice = loaded;
        return *store;
    }
};

}  // namespace

TEST_F(HistoryStore, TrimKeepsTheNewestUnpinnedAndPutsPinnedFirst) {
    const ClipboardEntry u1 = entry("u1"), p1 = entry("p1", true), u2 = entry("u2"),
                         u3 = entry("u3"), p2 = entry("p2", true), p3 = entry("p3", true),
                         u4 = entry("u4", false, true);
    fill(*store, {u1, p1, u2, u3, p2, p3, u4});
    touchImage(u4);
    store->setMaxItems(3);
    store->trim();
    store->save();
    EXPECT_EQ(textsOf(store->entries()), (QStringList{"p1", "p2", "p3", "u1", "u2", "u3"}));
    EXPECT_EQ(textsOf(store->storedEntries()), textsOf(store->entries()));
    store->flush();
    EXPECT_FALSE(QFile::exists(store->imagePath(u4.id)));

    // At the bound nothing moves.
    store->clearAllUnpinned();
    store->removeIf([](const ClipboardEntry&) { return true; });
    fill(*store, {u1, p1, u2, u3});
    store->trim();
    EXPECT_EQ(textsOf(store->entries()), (QStringList{"u1", "p1", "u2", "u3"}));
    // Unpinning in a full history drops the oldest unpinned at once.
    store->togglePin(p1.id);
    EXPECT_EQ(textsOf(store->entries()), (QStringList{"u1", "p1", "u2"}));
    EXPECT_EQ(textsOf(restart().entries()), (QStringList{"u1", "p1", "u2"}));
    EXPECT_FALSE(store->entries()[1].isPinned);
    // An unknown id changes nothing.
    EXPECT_FALSE(store->togglePin(QUuid::createUuid()));
}

// The list in memory and the one a restart reads stay the same through every kind of change,
// the pinned entries' moves included.
TEST_F(HistoryStore, EveryChangeIsStoredAsTheListInMemoryShowsIt) {
    store->setMaxItems(4);
    QList<ClipboardEntry> made;
    for (int i = 0; i < 8; ++i) made << entry(QStringLiteral("e%1").arg(i), i % 3 == 1);
    const std::function<void()> changes[] = {
        [&] { for (int i = 7; i >= 0; --i) { store->insertAtHead(made[i]); store->trim(); store->save(); } },
        [&] { store->togglePin(made[1].id); },
        [&] { store->insertAtHead(entry("new")); store->trim(); store->save(); },
        [&] { store->togglePin(store->entries().last().id); },
        [&] { store->removeEntry(store->entries().first().id); },
        [&] { store->removeIf([](const ClipboardEntry& e) { return e.text == "e0"; }); store->save(); },
        [&] { store->setMaxItems(1); store->trim(); store->save(); },
        [&] { store->clearAllUnpinned(); },
        [&] { store->insertAtHead(entry("after clear")); store->trim(); store->save(); },
    };
    for (size_t step = 0; step < std::size(changes); ++step) {
        changes[step]();
        const QList<ClipboardEntry> shown = store->entries();
        EXPECT_EQ(store->storedEntries(), shown) << "after change " << step;
        ClipboardHistoryStore& again = restart();
        again.setMaxItems(step >= 6 ? 1 : 4);
        EXPECT_EQ(again.entries(), shown) << "after change " << step;
    }
    EXPECT_EQ(fileMode(store->persistencePath()), 0600);
}

TEST_F(HistoryStore, RemoveAndClearDeleteOnlyTheirImages) {
    const ClipboardEntry img = entry("img", false, true), pinnedImg = entry("pin", true, true),
                         text = entry("text");
    fill(*store, {img, pinnedImg, text});
    touchImage(img);
    touchImage(pinnedImg);
    store->removeEntry(text.id);
    store->flush();
    EXPECT_TRUE(QFile::exists(store->imagePath(img.id)));
    store->clearAllUnpinned();
    store->flush();
    EXPECT_EQ(textsOf(store->entries()), QStringList{"pin"});
    EXPECT_FALSE(QFile::exists(store->imagePath(img.id)));
    EXPECT_TRUE(QFile::exists(store->imagePath(pinnedImg.id)));
    store->removeEntry(pinnedImg.id);
    store->flush();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_FALSE(QFile::exists(store->imagePath(pinnedImg.id)));
}

TEST_F(HistoryStore, StoredHistoryLoadsBackAndUnnamedImagesGo) {
    const ClipboardEntry img = entry("img", true, true);
    fill(*store, {entry("a"), img});
    touchImage(img);
    const QUuid orphan = QUuid::createUuid();
    QFile(store->imagePath(orphan)).open(QIODevice::WriteOnly);
    QFile(store->imagesDirectory() + "/notes.png").open(QIODevice::WriteOnly);
    const QList<ClipboardEntry> before = store->entries();

    EXPECT_EQ(restart().entries(), before);
    EXPECT_TRUE(QFile::exists(store->imagePath(img.id)));
    EXPECT_FALSE(QFile::exists(store->imagePath(orphan)));
    EXPECT_TRUE(QFile::exists(store->imagesDirectory() + "/notes.png"));  // not one of ours
}

// An image on the clipboard at start is written while a long history loads and stored only
// after the rest of the list was read: the sweep of image files no entry names leaves it, and
// the entry keeps its file across a restart. A file no entry and no write names still goes.
TEST_F(HistoryStore, AnImageWrittenWhileTheHistoryLoadsKeepsItsFile) {
    QList<ClipboardEntry> stored;
    for (int i = 0; i < 250; ++i) stored << entry(QStringLiteral("old %1").arg(i));
    fill(*store, stored);
    store.reset();
    store = std::make_unique<ClipboardHistoryStore>(folder, QString());
    const ClipboardEntry image = entry("copied before the start", false, true);
    const QUuid orphan = QUuid::createUuid();
    store->imageWriteStarting(image.id);
    touchImage(image);
    ASSERT_TRUE(QFile(store->imagePath(orphan)).open(QIODevice::WriteOnly));

    QObject context;
    qsizetype firstPart = 0;
    bool rest = false;
    store->loadInBackground(&context, [&](std::optional<QString>) { firstPart = store->entries().size(); },
                            [&] { rest = true; });
    ASSERT_TRUE(waitUntil([&] { return rest; }));
    ASSERT_LT(firstPart, stored.size());  // the sweep came with the rest
    EXPECT_TRUE(QFile::exists(store->imagePath(image.id)));
    EXPECT_FALSE(QFile::exists(store->imagePath(orphan)));

    store->insertAtHead(image);
    store->save();
    store->imageWriteDone(image.id);
    EXPECT_EQ(restart().entries().first(), image);
    EXPECT_TRUE(QFile::exists(store->imagePath(image.id)));
}

// The list holds long entries in part; the whole comes back from the file, before and after a
// restart, also from a file written before the list's held form was stored beside each row.
TEST_F(HistoryStore, LongEntriesAreHeldInPartAndReadWhole) {
    ClipboardEntry longText = entry(QString(6000, 'x') + "{ past the held part }");
    longText.htmlData = QByteArray(3000, 'h');
    longText.sourceApp = "Text Editor";
    ClipboardEntry image = entry("Shot 3×3", false, true);
    image.thumbnailData = QByteArray("thumbnail");
    const ClipboardEntry spaced = entry(QString(300, '\n') + QString(500, 'y'));
    ClipboardEntry link = entry("https://example.org/" + QString(400, 'p'));
    const ClipboardEntry shortText = entry("short");
    const QList<ClipboardEntry> whole{longText, image, spaced, link, shortText};
    fill(*store, whole);
    touchImage(image);
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QList<ClipboardEntry> held = store->entries();
        ASSERT_EQ(held.size(), whole.size());
        EXPECT_TRUE(held[0].isAbridged);
        EXPECT_EQ(held[0].text, QString(ClipboardEntry::kHeldCharacters, 'x'));
        EXPECT_FALSE(held[0].htmlData);
        EXPECT_TRUE(held[0].isCodeSnippet());  // as the whole text is
        EXPECT_EQ(held[0].sourceApp, QString("Text Editor"));
        EXPECT_TRUE(held[1].isAbridged);
        EXPECT_FALSE(held[1].thumbnailData);
        EXPECT_EQ(held[1].text, image.text);
        // Leading white space is held besides the characters that count.
        EXPECT_EQ(held[2].text, QString(300, '\n') + QString(ClipboardEntry::kHeldCharacters, 'y'));
        EXPECT_TRUE(held[3].isURL());
        EXPECT_EQ(held[4], shortText);
        for (const ClipboardEntry& e : whole) {
            std::optional<ClipboardEntry> read;
            bool done = false;
            QObject context;
            store->readWhole(e.id, &context, [&](std::optional<ClipboardEntry> found) {
                read = std::move(found);
                done = true;
            });
            ASSERT_TRUE(waitUntil([&] { return done; }));
            EXPECT_EQ(read, e) << e.text.left(20).toStdString();
        }
        EXPECT_EQ(store->storedEntries(), whole);
    };
    check("as copied");
    restart();
    check("after a restart");
    store.reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "/clipboard.sqlite").constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TRIGGER entries_held_delete; DROP TABLE held; DELETE FROM meta WHERE key = 'held'",
                               nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    restart();
    check("in a file written before");
    // Its content keys were filled in too: a copy of the long text replaces it.
    ClipboardEntry again = entry(longText.text);
    again.htmlData = longText.htmlData;
    store->insertAtHeadReplacingCopies(again);
    EXPECT_EQ(store->entries().size(), whole.size());
    EXPECT_EQ(store->entries().first().id, again.id);
}

// Copies, pins, removals and a changing bound, in a seeded random order, leave the list as a
// plain pass over all of it would: the unpinned copy of the same content goes, the newest
// unpinned are kept, and once something was dropped the pinned come first.
TEST_F(HistoryStore, CopiesTrimsAndPinsKeepTheListAFullPassWouldMake) {
    struct Item {
        QString text;
        bool pinned;
        bool operator==(const Item&) const = default;
    };
    QList<Item> model;
    int bound = 5;
    auto modelTrim = [&] {
        qsizetype unpinned = 0;
        const bool dropped = model.removeIf([&](const Item& i) { return !i.pinned && ++unpinned > bound; }) > 0;
        if (dropped) std::stable_partition(model.begin(), model.end(), [](const Item& i) { return i.pinned; });
    };
    auto shown = [&] {
        QList<Item> out;
        for (const ClipboardEntry& e : store->entries()) out.append({e.text, e.isPinned});
        return out;
    };
    QRandomGenerator random(43);
    store->setMaxItems(bound);
    for (int step = 0; step < 600; ++step) {
        const int action = random.bounded(10);
        if (action < 6) {
            // A copy: texts repeat, so older copies are often there, pinned or not.
            const QString text = QStringLiteral("text %1").arg(random.bounded(12));
            model.removeIf([&](const Item& i) { return !i.pinned && i.text == text; });
            model.prepend({text, false});
            modelTrim();
            store->insertAtHeadReplacingCopies(entry(text));
            store->trim();
        } else if (action < 8 && !model.isEmpty()) {
            const qsizetype at = random.bounded(int(model.size()));
            model[at].pinned = !model[at].pinned;
            modelTrim();
            store->togglePin(store->entries().at(at).id);
        } else if (action < 9 && !model.isEmpty()) {
            const qsizetype at = random.bounded(int(model.size()));
            model.removeAt(at);
            store->removeEntry(store->entries().at(at).id);
        } else {
            bound = 1 + random.bounded(7);
            store->setMaxItems(bound);
            modelTrim();
            store->trim();
        }
        store->save();
        ASSERT_EQ(shown(), model) << "step " << step << ", action " << action;
    }
    const QList<ClipboardEntry> last = store->entries();
    EXPECT_EQ(store->storedEntries(), last);
    ClipboardHistoryStore& again = restart();
    EXPECT_EQ(again.entries(), last);
    // The keys read back find the copies too.
    const ClipboardEntry unpinned = *std::find_if(last.cbegin(), last.cend(), [](const ClipboardEntry& e) { return !e.isPinned; });
    again.setMaxItems(bound);
    again.insertAtHeadReplacingCopies(entry(unpinned.text));
    EXPECT_EQ(again.entries().size(), last.size());
    EXPECT_EQ(std::count_if(again.entries().cbegin(), again.entries().cend(),
                            [&](const ClipboardEntry& e) { return !e.isPinned && e.text == unpinned.text; }), 1);
    EXPECT_EQ(again.entries().first().text, unpinned.text);
}

// A change handed to the writer just before the store goes (the program quits) is stored.
TEST_F(HistoryStore, ChangesStillQueuedAtTheEndAreStored) {
    QStringList texts;
    for (int i = 0; i < 300; ++i) {
        texts.prepend(QStringLiteral("copy %1").arg(i));
        store->insertAtHead(entry(texts.first()));
        store->save();
    }
    store->setMaxItems(500);
    store->insertAtHead(entry("not yet saved"));
    texts.prepend("not yet saved");
    EXPECT_EQ(textsOf(restart().entries()), texts);
}

// A long history arrives in two parts, the newest rows first; a copy made meanwhile stays on top,
// and a clear made between the parts clears the older part too.
TEST_F(HistoryStore, ALongHistoryLoadsNewestFirstUnderTheCopiesMadeMeanwhile) {
    QList<ClipboardEntry> stored;
    for (int i = 0; i < 250; ++i) stored << entry(QStringLiteral("old %1").arg(i), i % 50 == 7);
    fill(*store, stored);
    for (const bool clearBetween : {false, true}) {
        SCOPED_TRACE(clearBetween ? "cleared between the parts" : "left alone");
        store.reset();
        store = std::make_unique<ClipboardHistoryStore>(folder, QString());
        QObject context;
        const ClipboardEntry copied = entry("copied while loading");
        QList<ClipboardEntry> firstPart;
        bool rest = false;
        store->loadInBackground(
            &context,
            [&](std::optional<QString> notice) {
                EXPECT_EQ(notice, std::nullopt);
                firstPart = store->entries();
                if (clearBetween) store->clearAllUnpinned();
            },
            [&] { rest = true; });
        store->insertAtHead(copied);
        store->save();
        ASSERT_TRUE(waitUntil([&] { return rest; }));
        ASSERT_GT(firstPart.size(), 1);
        EXPECT_LT(firstPart.size(), stored.size());
        EXPECT_EQ(firstPart, QList<ClipboardEntry>{copied} + stored.mid(0, firstPart.size() - 1));

        QList<ClipboardEntry> expected = QList<ClipboardEntry>{copied} + stored;
        if (clearBetween) expected.removeIf([](const ClipboardEntry& e) { return !e.isPinned; });
        EXPECT_EQ(store->entries(), expected);
        EXPECT_EQ(store->storedEntries(), expected);
        store->removeEntry(copied.id);
        if (clearBetween) break;
    }
}

// A file whose search index was kept the older way (positions, triggers) keeps its rows; its
// index is made anew at open, so searches find old and new rows and removals no longer go
// through the old triggers.
TEST_F(HistoryStore, AFileIndexedTheOlderWayIsReindexedWhenOpened) {
    store.reset();
    for (const char* part : {"", "-wal", "-shm"}) QFile::remove(folder + "/clipboard.sqlite" + part);
    const QList<ClipboardEntry> old{entry("newest hello"), entry("pinned note", true), entry("oldest hello")};
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "/clipboard.sqlite").constData(), &db), SQLITE_OK);
        const char* schema =
            "CREATE TABLE entries(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, pos INTEGER NOT NULL,"
            " pinned INTEGER NOT NULL, is_image INTEGER NOT NULL, text TEXT NOT NULL, extra TEXT NOT NULL,"
            " record TEXT NOT NULL);"
            "CREATE INDEX entries_pos ON entries(pos); CREATE INDEX entries_pinned_pos ON entries(pinned, pos);"
            "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
            "CREATE VIRTUAL TABLE entries_search USING fts5(text, extra, content='entries', content_rowid='seq',"
            " tokenize='trigram');"
            "CREATE TRIGGER entries_search_insert AFTER INSERT ON entries BEGIN"
            " INSERT INTO entries_search(rowid, text, extra) VALUES (new.seq, new.text, new.extra); END;"
            "CREATE TRIGGER entries_search_delete AFTER DELETE ON entries BEGIN"
            " INSERT INTO entries_search(entries_search, rowid, text, extra) VALUES ('delete', old.seq, old.text,"
            " old.extra); END;";
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        for (qsizetype i = old.size() - 1; i >= 0; --i) {
            QJsonObject record = old[i].toJson();
            record.remove("text");
            record.remove("isPinned");
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO entries(id, pos, pinned, is_image, text, extra, record)"
                                   " VALUES (?1, ?2, ?3, 0, ?4, '', ?5)", -1, &insert, nullptr);
            const QByteArray id = old[i].id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray text = old[i].text.toUtf8();
            const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
            sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, old.size() - i);
            sqlite3_bind_int64(insert, 3, old[i].isPinned);
            sqlite3_bind_text(insert, 4, text.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, json.constData(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_finalize(insert);
        }
        sqlite3_close(db);
    }
    std::optional<QString> notice;
    ClipboardHistoryStore& again = restart(&notice);
    ASSERT_TRUE(again.isAvailable()) << notice.value_or("").toStdString();
    EXPECT_EQ(again.entries(), old);
    EXPECT_EQ(again.searchNow("hello"), (QList<QUuid>{old[0].id, old[2].id}));
    const ClipboardEntry fresh = entry("fresh hello");
    again.insertAtHead(fresh);
    again.removeEntry(old[0].id);
    again.save();
    EXPECT_EQ(again.searchNow("HELLO"), (QList<QUuid>{fresh.id, old[2].id}));
    EXPECT_EQ(restart().searchNow("hello"), (QList<QUuid>{fresh.id, old[2].id}));
    EXPECT_EQ(textsOf(store->entries()), (QStringList{"fresh hello", "pinned note", "oldest hello"}));
}

TEST_F(HistoryStore, JsonHistoryIsImportedOnceWithPinsOrderAndImages) {
    store.reset();
    const ClipboardEntry newest = entry("newest"), pinned = entry("pinned", true), image = entry("Shot 3×3", false, true);
    ClipboardEntry rich = entry("rich");
    rich.htmlData = "<b>rich</b>";
    rich.sourceApp = "Text Editor";
    rich.fileURLs = QStringList{"file:///tmp/a.txt"};
    ClipboardEntry withThumb = image;
    withThumb.thumbnailData = QByteArray("\x89PNG", 4);
    withThumb.imageWidth = 3;
    withThumb.imageHeight = 3;
    const QList<ClipboardEntry> list{newest, pinned, withThumb, rich};
    QJsonArray array;
    for (const ClipboardEntry& e : list) array.append(e.toJson());
    const QByteArray json = QJsonDocument(array).toJson();
    writeJson(json);
    QDir().mkpath(folder + "/Images");
    QFile png(folder + "/Images/" + image.id.toString(QUuid::WithoutBraces).toUpper() + ".png");
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write("png");
    png.close();

    // The list holds the image without its thumbnail; the file has it.
    auto held = [](QList<ClipboardEntry> entries) {
        for (ClipboardEntry& e : entries) e = e.abridged();
        return entries;
    };
    std::optional<QString> notice;
    EXPECT_EQ(restart(&notice).entries(), held(list));
    EXPECT_TRUE(store->entries()[2].isAbridged);
    EXPECT_EQ(store->storedEntries(), list);
    EXPECT_EQ(notice, std::nullopt);
    EXPECT_FALSE(QFile::exists(folder + "/clipboard.json"));
    EXPECT_EQ(fileBytes(folder + "/clipboard.json.imported"), json);
    EXPECT_TRUE(png.exists());

    // Once: the next start reads the database, also when an old copy wrote clipboard.json again.
    store->togglePin(newest.id);
    writeJson(json);
    QList<ClipboardEntry> expected = list;
    expected[0].isPinned = true;
    EXPECT_EQ(restart().entries(), held(expected));
    EXPECT_EQ(QDir(folder).entryList({"clipboard.json*"}),
              (QStringList{"clipboard.json.imported", "clipboard.json.imported-2"}));
}

TEST_F(HistoryStore, OneBadJsonEntryIsSkippedAndReportedOnce) {
    store.reset();
    const QUuid good = QUuid::createUuid();
    writeJson(R"([{"id":")" + good.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
              R"(","text":"kept","timestamp":700000000},{"text":"no id","timestamp":1},42,
                {"id":"A0000000-0000-0000-0000-000000000001","text":"no pin flag","timestamp":1}])");
    std::optional<QString> notice;
    restart(&notice);
    EXPECT_EQ(notice, QString("Skipped damaged clipboard history entries: 2."));
    EXPECT_EQ(textsOf(store->entries()), (QStringList{"kept", "no pin flag"}));
    EXPECT_FALSE(store->entries()[1].isPinned);
    EXPECT_FALSE(store->entries()[1].thumbnailData);
    restart(&notice);
    EXPECT_EQ(notice, std::nullopt);
}

TEST_F(HistoryStore, AnUnreadableJsonFileIsMovedAsideNotOverwritten) {
    store.reset();
    writeJson("{not json");
    std::optional<QString> notice;
    restart(&notice);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->startsWith("Could not read the clipboard history. The file was moved to "));
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_TRUE(store->isAvailable());
    const QStringList aside = QDir(folder).entryList({"clipboard.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(folder + '/' + aside.first()), "{not json");
    store->insertAtHead(entry("new"));
    store->save();
    store->flush();
    EXPECT_EQ(fileBytes(folder + '/' + aside.first()), "{not json");
}

namespace {

// Makes `path` read-only for everyone, root included (who ignores modes): the mode for a user,
// the immutable flag for root. False where neither can be had.
bool makeReadOnly(const QString& path, bool readOnly) {
    if (::geteuid() != 0) return ::chmod(QFile::encodeName(path).constData(), readOnly ? 0500 : 0700) == 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

struct UnusableCase {
    const char* name;
    const char* notice;
    // Spoils the stored history of three entries in `folder` (the store is closed); returns false
    // to skip where that cannot be done.
    std::function<bool(const QString& folder)> spoil;
    std::function<void(const QString& folder)> restore = [](const QString&) {};
};

}  // namespace

// The database cannot be used: the history is off with a notice naming why, and no file of it is
// changed, removed or added to, also while copies go on.
TEST_F(HistoryStore, AnUnusableDatabaseTurnsTheHistoryOffAndIsLeftAsItIs) {
    const UnusableCase cases[] = {
        {"not a database", "is damaged",
         [](const QString& folder) {
             QFile file(folder + "/clipboard.sqlite");
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(8192, 'x')) > 0;
         }},
        {"pages overwritten", "is damaged",
         [](const QString& folder) {
             // The header stays; the pages holding the list and its indexes do not.
             QFile file(folder + "/clipboard.sqlite");
             if (!file.open(QIODevice::ReadWrite) || file.size() < 3 * 4096) return false;
             file.seek(4096);
             return file.write(QByteArray(file.size() - 4096, '\x5a')) > 0;
         }},
        {"read-only folder", "cannot be written (read-only)",
         [](const QString& folder) { return makeReadOnly(folder, true); },
         [](const QString& folder) { makeReadOnly(folder, false); }},
    };
    SkippedCases skipped;
    for (const UnusableCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ClipboardHistoryStore& fresh = restart();
        fill(fresh, {entry("one"), entry("two"), entry("three")});
        store.reset();  // closed: its journal is folded into the file
        if (!c.spoil(folder)) {
            c.restore(folder);
            skipped.add(c.name, "cannot be made here");
            continue;
        }
        const QStringList files = QDir(folder).entryList(QDir::Files);
        const QByteArray bytes = fileBytes(folder + "/clipboard.sqlite");

        std::optional<QString> notice;
        ClipboardHistoryStore& off = restart(&notice);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->startsWith("Clipboard history is off: " + folder + "/clipboard.sqlite")) << notice->toStdString();
        EXPECT_TRUE(notice->contains(c.notice)) << notice->toStdString();
        EXPECT_FALSE(off.isAvailable());
        off.insertAtHead(entry("while off"));
        off.trim();
        off.save();
        off.clearAllUnpinned();
        EXPECT_TRUE(off.entries().isEmpty());
        store.reset();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
        EXPECT_EQ(fileBytes(folder + "/clipboard.sqlite"), bytes);
        c.restore(folder);
    }
    if (skipped.any()) GTEST_SKIP() << skipped.text();
}

// A second copy of the program finds the history in use: its history is off, the first one's
// goes on unharmed.
TEST_F(HistoryStore, ASecondCopyFindsTheDatabaseLockedAndLeavesItAlone) {
    fill(*store, {entry("first's")});
    ClipboardHistoryStore second(folder, QString());
    const auto notice = second.load();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "Clipboard history is off: " + folder + "/clipboard.sqlite is in use by another copy of Tolvane.");
    EXPECT_FALSE(second.isAvailable());
    second.insertAtHead(entry("second's"));
    second.save();
    second.flush();

    fill(*store, {entry("first's again")});
    EXPECT_EQ(textsOf(store->storedEntries()), (QStringList{"first's again", "first's"}));
}

// Search runs in the database and finds what ClipboardEntry::matchesSearch finds: text, source
// fields and file names, in any case, short or long, whatever characters the query holds; for
// rows in the index, rows newer than it, rows removed but still in it, and after a restart.
TEST_F(HistoryStore, SearchInTheDatabaseMatchesTheEntriesOwnRule) {
    QList<ClipboardEntry> list;
    for (const char* text : {"Hello World", "hello there", "ZAŻÓŁĆ gęślą jaźń", "say \"quoted\" words",
                             "a OR b NEAR(c) *", "x", "mixed-CASE_token", "100% done", "ſtraße and \u212Aelvin",
                             "ΤΈΛΟΣ τέλος", "tab\tand\nnew line", "\u1C80ода \u13A0\u13A1\u13A2"})
        list << entry(QString::fromUtf8(text));
    list[1].sourceApp = "Konsole";
    list[3].sourceWindowTitle = "notes.txt — Kate";
    list[5].fileURLs = QStringList{"file:///home/u/Report%202024.pdf", "file:///home/u/second.txt"};
    fill(*store, list);
    for (int i = 0; i < 200; ++i) store->insertAtHead(entry(QStringLiteral("filler %1").arg(i)));
    store->save();

    const char* queries[] = {"hello", "HELLO WORLD", "lo wo", "he", "o", "zażółć", "ĘŚL", "jaźń",
                             "\"quoted\"", "\"", "OR b NEAR(", "*", "konsole", "Kate", "report%20",
                             "case_TOKEN", "100%", "% d", "nothing like this", "filler 19", "",
                             "STRASSE", "str", "kelvin", "ΤΈΛΟΣ", "τέλοσ", "ab\tand\nnew", "pdf\nfile",
                             "and\nnew line", "fresh", "filler 3", "вод", "\uAB70\uAB71\uAB72"};
    QObject context;
    auto expectSameAsTheRule = [&](const char* stage) {
        for (const char* query : queries) {
            const QString q = QString::fromUtf8(query);
            QList<QUuid> expected;
            QList<QUuid> pinnedFirst;
            for (const ClipboardEntry& e : store->entries())
                if (e.matchesSearch(q)) expected << e.id;
            for (const bool pinned : {true, false})
                for (const ClipboardEntry& e : store->entries())
                    if (e.isPinned == pinned && e.matchesSearch(q)) pinnedFirst << e.id;
            EXPECT_EQ(store->searchNow(q), expected) << stage << ": " << query;
            // In pages, the complete answer in the panel's order.
            QList<QUuid> paged;
            bool complete = false;
            store->search(q, &context, [&](const QList<QUuid>& ids, bool last) {
                paged += ids;
                complete = last;
            }, 4);
            ASSERT_TRUE(waitUntil([&] { return complete; })) << stage << ": " << query;
            EXPECT_EQ(paged, pinnedFirst) << stage << ": " << query;
        }
    };
    expectSameAsTheRule("all indexed");

    // Newer rows than the index (fewer than a batch), and indexed rows removed, one of them
    // copied again: each is found or not as the list in memory holds it.
    store->insertAtHead(entry("fresh hello"));
    store->insertAtHead(entry("fresh filler 3"));
    const ClipboardEntry again = store->entries().at(7);  // "filler 195", indexed
    store->removeEntry(store->entries().at(5).id);
    store->removeEntry(again.id);
    store->removeEntry(list[1].id);
    store->insertAtHead(again);
    store->togglePin(list[0].id);
    store->save();
    expectSameAsTheRule("newest not indexed");
    restart();
    expectSameAsTheRule("after a restart");
    // A batch later every change is in the index.
    for (int i = 0; i < 70; ++i) store->insertAtHead(entry(QStringLiteral("later %1").arg(i)));
    store->removeEntry(list[2].id);
    store->save();
    expectSameAsTheRule("a batch later");
    EXPECT_EQ(textsOf(store->storedEntries()), textsOf(store->entries()));

    // The asynchronous form answers on the given context's thread, after the call returned.
    std::optional<QList<QUuid>> found;
    store->search("World", &context, [&](const QList<QUuid>& ids, bool) { found = ids; });
    EXPECT_FALSE(found);
    ASSERT_TRUE(waitUntil([&] { return found.has_value(); }));
    EXPECT_EQ(*found, QList<QUuid>{list[0].id});
    // Searches asked one after another while typing: the writer answers the last one; those it
    // had not answered yet are given up.
    QStringList answered;
    QHash<QString, qsizetype> pagedCount;
    for (const QString& typed : QStringList{"l", "la", "lat", "late", "later 1"})
        store->search(typed, &context, [&, typed](const QList<QUuid>& ids, bool complete) {
            pagedCount[typed] += ids.size();
            if (complete) answered << typed + QString(":%1").arg(pagedCount[typed]);
        });
    ASSERT_TRUE(waitUntil([&] { return answered.contains("later 1:11"); })) << answered.join(' ').toStdString();
    store->flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(answered.last(), "later 1:11");

    // Given up when no longer wanted, whether it would scan every row or use the index.
    ClipboardHistoryDatabase other(home.path() + "/other");
    ASSERT_EQ(other.open().failure, ClipboardHistoryDatabase::Failure::none);
    QList<ClipboardHistoryDatabase::Step> steps;
    for (int i = 0; i < 300; ++i)
        steps << ClipboardHistoryDatabase::Step{ClipboardHistoryDatabase::Step::Kind::insertAtHead,
                                                entry(QStringLiteral("row %1").arg(i)), {}, false, 0};
    ASSERT_EQ(other.apply(steps), ClipboardHistoryDatabase::Failure::none);
    for (const QString& q : QStringList{"ow", "row 29"}) {
        EXPECT_EQ(other.search(q, [] { return false; }), std::nullopt) << q.toStdString();
        EXPECT_EQ(other.search(q, [] { return true; }).value_or(QList<QUuid>()).size(), q == "ow" ? 300 : 11);
    }
}

// A search hands out the first screenful before it reads the rest of the history: the newest
// matches, the pinned ones first; then pages at least as large as all handed before, the last
// marked complete; together they are the whole answer, each match once. Through the index and
// by a scan of every row alike.
TEST_F(HistoryStore, ASearchHandsItsNewestMatchesFirstAndTheRestInGrowingPages) {
    ClipboardHistoryDatabase database(home.path() + "/paged");
    ASSERT_EQ(database.open().failure, ClipboardHistoryDatabase::Failure::none);
    using Step = ClipboardHistoryDatabase::Step;
    QList<ClipboardEntry> rows;  // oldest first, as copied
    QList<Step> steps;
    for (int i = 0; i < 300; ++i) {
        rows << entry(QString(i % 3 == 0 ? "Match row %1" : "row %1").arg(i));
        steps << Step{Step::Kind::insertAtHead, rows.last(), {}, false, 0};
    }
    // Two old entries pinned where they stand, one of them a match; 300 is not a whole number of
    // index batches, so the newest rows are not in the index yet.
    steps << Step{Step::Kind::setPinned, {}, rows[3].id, true, 0} << Step{Step::Kind::setPinned, {}, rows[4].id, true, 0};
    ASSERT_EQ(database.apply(steps), ClipboardHistoryDatabase::Failure::none);

    struct Case {
        QString query;
        int firstPage;
        qsizetype matches;
    };
    const Case cases[] = {
        {"match", 5, 100},
        {"ma", 5, 100},  // under three characters: every row is read
        {"MATCH ROW 9", 20, 5},
        {"nothing like this", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        QList<QUuid> expected;  // the pinned, then the others, newest first
        for (const bool pinned : {true, false})
            for (int i = rows.size() - 1; i >= 0; --i)
                if ((i == 3 || i == 4) == pinned && rows[i].matchesSearch(c.query)) expected << rows[i].id;
        ASSERT_EQ(expected.size(), c.matches);
        QList<QList<QUuid>> pages;
        QList<bool> completes;
        ASSERT_TRUE(database.search(c.query, c.firstPage, {}, [&](QList<QUuid> ids, bool complete) {
            pages << ids;
            completes << complete;
        }));
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages.first(), expected.mid(0, c.firstPage));
        QList<QUuid> together;
        for (int i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(completes[i], i == pages.size() - 1);
            if (i > 0 && i < pages.size() - 1) {
                EXPECT_GE(pages[i].size(), together.size());
            }
            together += pages[i];
        }
        EXPECT_EQ(together, expected);
        EXPECT_EQ(database.search(c.query).value_or(QList<QUuid>()).size(), expected.size());

        // Handed before the rest is read: a search given up once its first page is out still
        // handed that page, and nothing after it.
        if (expected.size() <= c.firstPage) continue;
        QList<QList<QUuid>> given;
        EXPECT_FALSE(database.search(c.query, c.firstPage, [&] { return given.isEmpty(); },
                                     [&](QList<QUuid> ids, bool) { given << ids; }));
        EXPECT_EQ(given, QList<QList<QUuid>>{expected.mid(0, c.firstPage)});
    }
}

// Queries of one, two and more characters over long entries (held in part by the list), found
// in the held beginning, deep in the body, only in a text's or a source's last characters, in
// short texts; in any case, with Polish letters and characters SQLite folds otherwise than Qt.
// Every answer is the plain scan's: the rule over each whole entry, pinned first, newest first.
// Also on a file from before the rows' last characters were kept, and across a restart.
TEST_F(HistoryStore, ShortAndLongQueriesFindWhatAPlainScanOfTheWholeEntriesFinds) {
    const QString folder = home.path() + "/short";
    auto database = std::make_unique<ClipboardHistoryDatabase>(folder);
    ASSERT_EQ(database->open().failure, ClipboardHistoryDatabase::Failure::none);
    using Step = ClipboardHistoryDatabase::Step;
    const QString body = QStringLiteral("lorem ipsum dolor sit amet ").repeated(25);  // past the held part
    QList<ClipboardEntry> special;
    auto add = [&](const QString& text, bool pinned = false) -> ClipboardEntry& {
        special << entry(text, pinned);
        return special.last();
    };
    add(body + QStringLiteral("środek xq tail ") + body + QStringLiteral("zy"));
    add(QStringLiteral("Zażółć ") + body);
    add(body + QStringLiteral("ą"));
    add(QStringLiteral("ab"));
    add(QStringLiteral("q"));
    add(body + QStringLiteral("x")).sourceApp = QStringLiteral("yapp");  // "xy" is in neither
    add(body).sourceWindowTitle = QStringLiteral("Okno Ź");
    add(body + QStringLiteral("İstanbul"));
    add(body + QStringLiteral("a😀"));
    add(body + QStringLiteral("ę"), true);
    add(body).fileURLs = QStringList{QStringLiteral("file:///home/u/plik.ŁŁ")};
    auto rowsOf = [](int from, int count) {
        QList<ClipboardEntry> rows;
        for (int i = from; i < from + count; ++i) rows << entry(QStringLiteral("row %1").arg(i));
        return rows;
    };
    auto put = [&](const QList<ClipboardEntry>& list) {
        QList<Step> steps;
        for (const ClipboardEntry& e : list) steps << Step{Step::Kind::insertAtHead, e, {}, false, 0};
        ASSERT_EQ(database->apply(steps), ClipboardHistoryDatabase::Failure::none);
    };
    put(rowsOf(0, 20));
    put(special);
    put(rowsOf(20, 70));  // more than the rows a short query reads before asking the index

    const char* queries[] = {"zy", "xq", "ż", "ŻÓ", "zaż", "ą", "Ą", "ab", "q", "Q", "xy", "pp", "ź", "Ź", "i",
                             "İ", "İs", "😀", "a😀", "ę", "ł", "ŁŁ", "m", "lorem ipsum", "środek", "nothing",
                             "ń", "o", "w 1", "t"};
    auto expectThePlainScan = [&](const char* stage) {
        const QList<ClipboardEntry> whole = database->readAll();
        for (const char* query : queries) {
            const QString q = QString::fromUtf8(query);
            QList<QUuid> expected;
            for (const bool pinned : {true, false})
                for (const ClipboardEntry& e : whole)
                    if (e.isPinned == pinned && e.matchesSearch(q)) expected << e.id;
            QList<QUuid> paged;
            QList<QUuid> first;
            ASSERT_TRUE(database->search(q, 4, {}, [&](QList<QUuid> ids, bool) {
                if (first.isEmpty() && paged.isEmpty()) first = ids;
                paged += ids;
            }));
            EXPECT_EQ(paged, expected) << stage << ": " << query;
            EXPECT_EQ(first, expected.mid(0, 4)) << stage << ": " << query;
            EXPECT_EQ(database->search(q).value_or(QList<QUuid>()).size(), expected.size()) << stage << ": " << query;
        }
    };
    expectThePlainScan("newest not indexed");
    put(rowsOf(90, 64));
    expectThePlainScan("all indexed");
    database = std::make_unique<ClipboardHistoryDatabase>(folder);
    ASSERT_EQ(database->open().failure, ClipboardHistoryDatabase::Failure::none);
    expectThePlainScan("after a restart");

    // A file from before: its rows have no last characters kept, and are read.
    database.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "/clipboard.sqlite").constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TRIGGER entries_ends_delete; DROP TABLE ends; DELETE FROM meta WHERE key = 'ends'",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    database = std::make_unique<ClipboardHistoryDatabase>(folder);
    ASSERT_EQ(database->open().failure, ClipboardHistoryDatabase::Failure::none);
    expectThePlainScan("a file from before");
    for (ClipboardEntry& e : special) e.id = QUuid::createUuid();
    put(special);
    put(rowsOf(200, 70));
    expectThePlainScan("new rows on a file from before");
}

// With many candidates the search walks the list and reads the index alongside, newest first. An
// entry pinned, moved up with the pins by a trim and unpinned again stands above newer ones while
// the index holds it far down: it still comes first, and nothing the index named on the way to it
// is lost.
TEST_F(HistoryStore, AnEntryMovedUpWithThePinsIsFoundInItsPlaceAmongManyCandidates) {
    ClipboardHistoryDatabase database(home.path() + "/moved");
    ASSERT_EQ(database.open().failure, ClipboardHistoryDatabase::Failure::none);
    using Step = ClipboardHistoryDatabase::Step;
    QList<ClipboardEntry> rows;
    QList<Step> steps;
    for (int i = 0; i < 1500; ++i) {
        rows << entry(QString(i % 5 ? "match row %1" : "match, other %1").arg(i));
        steps << Step{Step::Kind::insertAtHead, rows.last(), {}, false, 0};
    }
    steps << Step{Step::Kind::setPinned, {}, rows[200].id, true, 0};
    ASSERT_EQ(database.apply(steps), ClipboardHistoryDatabase::Failure::none);
    ASSERT_EQ(database.apply({Step{Step::Kind::trim, {}, {}, false, 1400}}), ClipboardHistoryDatabase::Failure::none);
    ASSERT_EQ(database.apply({Step{Step::Kind::setPinned, {}, rows[200].id, false, 0}}), ClipboardHistoryDatabase::Failure::none);
    const QList<ClipboardEntry> stored = database.readAll();
    ASSERT_EQ(stored.first().id, rows[200].id);

    for (const QString& query : QStringList{"match row", "match"}) {
        QList<QUuid> expected;
        for (const ClipboardEntry& e : stored)
            if (e.matchesSearch(query)) expected << e.id;
        QList<QUuid> together;
        QList<QUuid> first;
        ASSERT_TRUE(database.search(query, 20, {}, [&](QList<QUuid> ids, bool) {
            if (first.isEmpty()) first = ids;
            together += ids;
        }));
        EXPECT_EQ(first, expected.mid(0, 20)) << query.toStdString();
        EXPECT_EQ(together, expected) << query.toStdString();
    }
}

// The history changes while a paged search of it stands, as the panel then asks again: pages
// of the search overtaken never arrive, even those already waiting to be handed over, and the
// new search's pages together are the rule's answer over the changed history.
TEST_F(HistoryStore, PagesOfAnOvertakenSearchNeverArriveAndTheNextFollowsTheChangedHistory) {
    QList<ClipboardEntry> list;
    for (int i = 0; i < 200; ++i) list << entry(QString(i % 2 ? "other %1" : "match %1").arg(i));
    fill(*store, list);
    QObject context;
    int overtaken = 0;
    store->search("match", &context, [&](const QList<QUuid>&, bool) { ++overtaken; }, 3);
    store->flush();  // the writer has walked the whole history: every page waits to be handed over
    EXPECT_EQ(overtaken, 0);

    const ClipboardEntry fresh = entry("match fresh");
    store->insertAtHead(fresh);
    store->removeEntry(list[0].id);  // the newest match, on the first page of the search above
    QList<QList<QUuid>> pages;
    bool complete = false;
    store->search("match", &context, [&](const QList<QUuid>& ids, bool last) {
        pages << ids;
        complete = last;
    }, 3);
    ASSERT_TRUE(waitUntil([&] { return complete; }));
    store->flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(overtaken, 0);
    QList<QUuid> expected;
    for (const ClipboardEntry& e : store->entries())
        if (e.matchesSearch("match")) expected << e.id;
    ASSERT_EQ(expected.size(), 100);
    EXPECT_EQ(pages.first(), expected.mid(0, 3));
    EXPECT_EQ(pages.first().first(), fresh.id);
    QList<QUuid> together;
    for (const QList<QUuid>& page : std::as_const(pages)) together += page;
    EXPECT_EQ(together, expected);
    EXPECT_GT(pages.size(), 2);

    // The asker gone, nothing is handed to it.
    auto gone = std::make_unique<QObject>();
    bool called = false;
    store->search("match", gone.get(), [&](const QList<QUuid>&, bool) { called = true; }, 3);
    store->flush();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(ClipboardManagerStorage, ReloadsAfterRestartAndPreviewWritesNothing) {
    ClipboardRig rig;
    rig.makeManager();
    rig.copyText("survives", rig.editor);
    rig.manager->togglePin(rig.manager->history().first().id);
    rig.makeManager();
    ASSERT_EQ(rig.manager->history().size(), 1);
    EXPECT_TRUE(rig.manager->history().first().isPinned);

    QDir(rig.folder).removeRecursively();
    rig.makeManager(true);
    rig.manager->configure(true, 40);
    rig.manager->stop();
    rig.poll();  // the content already there is not recorded in preview
    EXPECT_TRUE(rig.manager->history().isEmpty());
    rig.pasteboard.copyFrom({{"image/png", FakeImageCodec::png(3, 3)}});
    rig.poll();
    ASSERT_EQ(rig.manager->history().size(), 1);
    const QString images = rig.manager->imagesDirectory();
    EXPECT_TRUE(images.contains("/Tolvane-Clipboard-"));
    EXPECT_FALSE(QFile::exists(rig.folder + "/clipboard.sqlite"));
    EXPECT_FALSE(QFile::exists(rig.folder + "/clipboard.json"));
    rig.manager->cleanupPreviewStorage();
    EXPECT_FALSE(QDir(images).exists());
}

// With the history off the manager records nothing and says why, also after the user dismissed
// the other notices.
TEST(ClipboardManagerStorage, ADamagedDatabaseKeepsTheHistoryOffWithItsNotice) {
    ClipboardRig rig;
    QDir().mkpath(rig.folder);
    QFile file(rig.folder + "/clipboard.sqlite");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    rig.makeManager();
    const auto notice = rig.manager->storageNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "Clipboard history is off: " + rig.folder + "/clipboard.sqlite is damaged. The file was left as it is.");
    rig.copyText("not recorded", rig.editor);
    EXPECT_TRUE(rig.manager->history().isEmpty());
    rig.manager->dismissStorageNotice();
    EXPECT_EQ(rig.manager->storageNotice(), notice);
    rig.manager.reset();
    EXPECT_EQ(fileBytes(rig.folder + "/clipboard.sqlite"), QByteArray(4096, 'x'));
}

namespace {

// Another program's SQLite file, closed, with no journal beside it.
QString otherProgramsDatabase(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('theirs');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

}  // namespace

// A symbolic link under the store's name, or its journal's, is never followed: the file it
// points to stays byte for byte as it was and gets no journal; the history is off and says why.
TEST(ClipboardManagerStorage, AStoreBehindASymbolicLinkIsLeftAloneAndTheHistoryIsOff) {
    for (const char* link : {"clipboard.sqlite", "clipboard.sqlite-wal", "clipboard.sqlite-shm",
                             "clipboard.sqlite-journal"}) {
        SCOPED_TRACE(link);
        ClipboardRig rig;
        if (QString(link) != "clipboard.sqlite") {
            // A store of our own is there; only the journal's name is a link.
            rig.makeManager();
            rig.copyText("ours", rig.editor);
            rig.manager.reset();
        }
        QDir().mkpath(rig.folder);
        const QString other = otherProgramsDatabase(rig.home.path() + "/other.sqlite");
        const QByteArray bytes = fileBytes(other);
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(QFile::link(other, rig.folder + "/" + link));

        rig.pasteboard.copyFrom({{"text/plain", "copied while the store is a link"}});
        rig.makeManager();
        rig.manager->configure(true, 40);
        rig.poll();
        rig.copyText("a later copy", rig.editor);
        const auto notice = rig.manager->storageNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(*notice, "Clipboard history is off: " + rig.folder + "/" + link +
                               " is a symbolic link. It was left as it is.");
        EXPECT_TRUE(rig.manager->history().isEmpty());
        rig.manager.reset();
        EXPECT_EQ(fileBytes(other), bytes);
        for (const char* journal : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(other + journal)) << journal;
        EXPECT_TRUE(QFileInfo(rig.folder + "/" + link).isSymLink());
    }
}

// A copy the disk had no room for is taken off the list again (it was not kept) and the notice
// says so, with the reason; the copies stored before stay.
TEST(ClipboardManagerStorage, ACopyThatCouldNotBeStoredIsNotShownAsKept) {
    ClipboardRig rig;
    rig.makeManager();
    rig.copyText("kept", rig.editor);
    rig.manager->historyStore().flush();
    const qint64 walSize = QFileInfo(rig.folder + "/clipboard.sqlite-wal").size();
    ASSERT_GT(walSize, 0);

    // No file of this process may grow past what the journal holds now: the next write fails as
    // on a full disk.
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = before;
    tight.rlim_cur = rlim_t(walSize);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    rig.copyText(QString("not kept ").repeated(2000), rig.editor);
    rig.manager->historyStore().flush();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(waitUntil([&] { return rig.manager->storageNotice().has_value(); }));
    const QString notice = *rig.manager->storageNotice();
    // The file limit fails the write as "file too large", which SQLite reports as an I/O error.
    EXPECT_TRUE(notice.startsWith("The copied item was not saved to the history. Clipboard history is off: "))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(rig.folder + "/clipboard.sqlite (disk I/O error)")) << notice.toStdString();
    EXPECT_EQ(rig.texts(), QStringList{"kept"});
    rig.copyText("while off", rig.editor);
    EXPECT_EQ(rig.texts(), QStringList{"kept"});

    rig.makeManager();
    EXPECT_EQ(rig.texts(), QStringList{"kept"});
    EXPECT_FALSE(rig.manager->storageNotice());
}

// Copies made while a long history loads are in the file once the rest's reading passes its next
// part, long before the list is in: the files as a kill leaves them then hold them on top, in
// order. A copy takes the place of its unpinned stored copies, read already or not yet, and
// leaves a pinned one; once the list is in and takes the copies, list and file agree.
TEST_F(HistoryStore, CopiesMadeWhileTheHistoryLoadsAreStoredBeforeItIsIn) {
    constexpr int kStored = 100 + 3 * ClipboardHistoryStore::kRestPart;
    // Stored copies of a copy made meanwhile: among the newest, read already, not read yet, pinned.
    const int shown = 20, readAlready = 150, notYetRead = kStored - 10, pinnedAt = kStored / 2;
    QList<ClipboardEntry> stored;
    for (int i = 0; i < kStored; ++i) stored << entry(QStringLiteral("old %1").arg(i), i == pinnedAt);
    for (const int at : {shown, readAlready, notYetRead, pinnedAt}) stored[at].text = QStringLiteral("copied again");
    fill(*store, stored);
    store.reset();

    struct Gate {
        std::mutex lock;
        std::condition_variable moved;
        int parts = 0;    // parts of the rest read
        int allowed = 1;  // parts it may read before it waits
    };
    auto gate = std::make_shared<Gate>();
    auto allow = [&](int parts) {
        const std::lock_guard lock(gate->lock);
        gate->allowed = parts;
        gate->moved.notify_all();
    };
    auto partsRead = [&] {
        const std::lock_guard lock(gate->lock);
        return gate->parts;
    };
    store = std::make_unique<ClipboardHistoryStore>(folder, QString());
    store->onRestPartRead = [gate] {
        std::unique_lock lock(gate->lock);
        ++gate->parts;
        gate->moved.wait(lock, [&] { return gate->parts < gate->allowed; });
    };
    QObject context;
    bool firstPart = false, rest = false;
    store->loadInBackground(
        &context, [&](std::optional<QString>) { firstPart = true; }, [&] { rest = true; });
    ASSERT_TRUE(waitUntil([&] { return firstPart && partsRead() == 1; }));

    const ClipboardEntry again = entry("copied again"), fresh = entry("copied fresh");
    store->saveWhileLoading(again);
    store->saveWhileLoading(fresh);
    EXPECT_FALSE(textsOf(store->entries()).contains("copied again"));  // the list agrees with the file
    allow(2);
    ASSERT_TRUE(waitUntil([&] { return partsRead() == 2; }));  // stored before the second part was read
    ASSERT_TRUE(store->isLoading());

    QList<ClipboardEntry> expected = QList<ClipboardEntry>{fresh, again} + stored;
    for (const int at : {notYetRead, readAlready, shown}) expected.removeAt(at + 2);
    const QString killed = home.path() + "/killed";
    ASSERT_TRUE(QDir().mkpath(killed));
    for (const char* part : {"", "-wal", "-shm"})
        if (QFile::exists(folder + "/clipboard.sqlite" + part)) {
            ASSERT_TRUE(QFile::copy(folder + "/clipboard.sqlite" + part, killed + "/clipboard.sqlite" + part));
        }
    {
        ClipboardHistoryStore afterKill(killed, QString());
        ASSERT_EQ(afterKill.load(), std::nullopt);
        EXPECT_EQ(textsOf(afterKill.entries()), textsOf(expected));
        ASSERT_FALSE(afterKill.entries().isEmpty());
        EXPECT_EQ(afterKill.entries().first().id, fresh.id);
    }

    allow(std::numeric_limits<int>::max());
    ASSERT_TRUE(waitUntil([&] { return rest; }));
    store->insertAtHeadReplacingCopies(again);
    store->insertAtHeadReplacingCopies(fresh);
    store->save();
    EXPECT_EQ(store->entries(), expected);
    EXPECT_EQ(store->storedEntries(), expected);
    EXPECT_EQ(restart().entries(), expected);
}

// The rest of a long list is read in parts that a waiting copy ends early, at any row: the parts
// together are still the whole list below the first rows, in order, each entry once, and a copy
// stored between two of them moves none of the rows still to read.
TEST_F(HistoryStore, APartOfTheRestEndsAtAnyRowForACopyAndTheRestStaysWhole) {
    using Step = ClipboardHistoryDatabase::Step;
    QList<ClipboardEntry> rows;  // newest first
    QList<Step> steps;
    for (int i = 0; i < 250; ++i) {
        rows.prepend(entry(QStringLiteral("row %1").arg(i), i == 40));
        steps << Step{Step::Kind::insertAtHead, rows.first(), {}, false, 0};
    }
    for (const int stopAfter : {1, 7, 100}) {
        SCOPED_TRACE(stopAfter);
        const QString at = home.path() + "/parts" + QString::number(stopAfter);
        {
            ClipboardHistoryDatabase filled(at);
            ASSERT_EQ(filled.open().failure, ClipboardHistoryDatabase::Failure::none);
            ASSERT_EQ(filled.apply(steps), ClipboardHistoryDatabase::Failure::none);
        }
        ClipboardHistoryDatabase database(at);
        const ClipboardHistoryDatabase::Opened opened = database.open(20);
        ASSERT_EQ(opened.failure, ClipboardHistoryDatabase::Failure::none);
        QList<ClipboardEntry> read = opened.entries;
        int parts = 0;
        while (database.isRestPending()) {
            int seen = 0;
            read += database.readRest(ClipboardHistoryStore::kRestPart, [&] { return ++seen == stopAfter; });
            ++parts;
            // A copy stored between two parts, on top, as the store does.
            const Step copy{
                Step::Kind::insertReplacingCopies, entry(QStringLiteral("copy %1").arg(parts)), {}, false, 0};
            ASSERT_EQ(database.apply({copy}), ClipboardHistoryDatabase::Failure::none);
        }
        EXPECT_EQ(textsOf(read), textsOf(rows));
        EXPECT_EQ(parts, (rows.size() - 20) / stopAfter + 1);
    }
}

// In the first run after a clipboard.json import the whole history waits for the index. That
// indexing never comes before a copy: it runs in parts once the history is open, and a copy
// handed over meanwhile is in the file (as a kill would leave it) before the next part is
// written. In the end the index holds every row.
TEST_F(HistoryStore, ACopyMadeWhileAnImportedHistoryIsIndexedIsStoredBeforeTheNextPartOfIt) {
    store.reset();
    QJsonArray records;
    QList<ClipboardEntry> imported;  // newest first, as the file lists them
    for (int i = 2999; i >= 0; --i) {
        imported << entry(QStringLiteral("imported %1").arg(i));
        records.append(imported.last().toJson());
    }
    writeJson(QJsonDocument(records).toJson(QJsonDocument::Compact));

    struct Gate {
        std::mutex lock;
        std::condition_variable moved;
        int parts = 0;
        bool held = true;  // the first part waits here
    };
    auto gate = std::make_shared<Gate>();
    const QString killed = home.path() + "/killed";
    store = std::make_unique<ClipboardHistoryStore>(folder, QString());
    store->onIndexPart = [gate, this, killed] {
        std::unique_lock lock(gate->lock);
        if (++gate->parts == 2) {
            // The writer stands between two transactions: the files as a kill would leave them.
            QDir().mkpath(killed);
            for (const char* part : {"", "-wal"})
                if (QFile::exists(folder + "/clipboard.sqlite" + part))
                    QFile::copy(folder + "/clipboard.sqlite" + part, killed + "/clipboard.sqlite" + part);
        }
        gate->moved.notify_all();
        gate->moved.wait(lock, [&] { return !gate->held; });
    };
    auto release = [gate] {
        const std::lock_guard lock(gate->lock);
        gate->held = false;
        gate->moved.notify_all();
    };
    const auto releaseAtEnd = qScopeGuard(release);
    ASSERT_EQ(store->load(), std::nullopt);
    ASSERT_EQ(store->entries().size(), imported.size());
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(gate->lock);
        return gate->parts == 1;
    })) << "the indexing never began on its own";

    const ClipboardEntry copy = entry("copied while the index is made");
    store->insertAtHead(copy);
    store->save();
    release();
    store->flush();
    ASSERT_GE(gate->parts, 2);
    {
        ClipboardHistoryStore afterKill(killed, QString());
        ASSERT_EQ(afterKill.load(), std::nullopt);
        ASSERT_FALSE(afterKill.entries().isEmpty());
        EXPECT_EQ(afterKill.entries().first().id, copy.id);
        EXPECT_EQ(afterKill.entries().size(), imported.size() + 1);
    }
    EXPECT_EQ(store->searchNow("imported 2999"), QList<QUuid>{imported.first().id});
    EXPECT_EQ(store->searchNow("imported 0"), QList<QUuid>{imported.last().id});
    EXPECT_EQ(store->searchNow("while the index"), QList<QUuid>{copy.id});
    EXPECT_EQ(restart().entries(), QList<ClipboardEntry>{copy} + imported);
}
