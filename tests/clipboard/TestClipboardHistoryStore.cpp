#include "ClipboardRig.h"

#include "clipboard/ClipboardHistoryStore.h"

#include <gtest/gtest.h>

namespace {

ClipboardEntry entry(const QString& text, bool pinned = false, bool image = false) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::currentDateTimeUtc();
    e.isPinned = pinned;
    e.isImage = image;
    return e;
}

QStringList textsOf(const QList<ClipboardEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.text;
    return out;
}

class HistoryStore : public ::testing::Test {
protected:
    ScopedTempHome home;
    QString folder = home.path() + "/data/Tolvane";
    ClipboardHistoryStore store{folder, QString()};

    void touchImage(const ClipboardEntry& e) {
        QFile f(store.imagePath(e.id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile f(folder + "/clipboard.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

}  // namespace

TEST_F(HistoryStore, TrimKeepsTheNewestUnpinnedAndPutsPinnedFirst) {
    const ClipboardEntry u1 = entry("u1"), p1 = entry("p1", true), u2 = entry("u2"),
                         u3 = entry("u3"), p2 = entry("p2", true), p3 = entry("p3", true),
                         u4 = entry("u4", false, true);
    store.entries() = {u1, p1, u2, u3, p2, p3, u4};
    touchImage(u4);
    store.setMaxItems(3);
    store.trim();
    EXPECT_EQ(textsOf(store.entries()), (QStringList{"p1", "p2", "p3", "u1", "u2", "u3"}));
    EXPECT_FALSE(QFile::exists(store.imagePath(u4.id)));

    // At the bound nothing moves.
    store.entries() = {u1, p1, u2, u3};
    store.trim();
    EXPECT_EQ(textsOf(store.entries()), (QStringList{"u1", "p1", "u2", "u3"}));
    // Unpinning in a full history drops the oldest unpinned at once.
    store.togglePin(p1.id);
    EXPECT_EQ(textsOf(store.entries()), (QStringList{"u1", "p1", "u2"}));
    // An unknown id changes and writes nothing.
    QFile::remove(store.persistencePath());
    EXPECT_FALSE(store.togglePin(QUuid::createUuid()));
    EXPECT_FALSE(QFile::exists(store.persistencePath()));
}

TEST_F(HistoryStore, RemoveAndClearDeleteOnlyTheirImages) {
    const ClipboardEntry img = entry("img", false, true), pinnedImg = entry("pin", true, true),
                         text = entry("text");
    store.entries() = {img, pinnedImg, text};
    touchImage(img);
    touchImage(pinnedImg);
    store.removeEntry(text.id);
    EXPECT_TRUE(QFile::exists(store.imagePath(img.id)));
    store.clearAllUnpinned();
    EXPECT_EQ(textsOf(store.entries()), QStringList{"pin"});
    EXPECT_FALSE(QFile::exists(store.imagePath(img.id)));
    EXPECT_TRUE(QFile::exists(store.imagePath(pinnedImg.id)));
    store.removeEntry(pinnedImg.id);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(QFile::exists(store.imagePath(pinnedImg.id)));
}

TEST_F(HistoryStore, SavedHistoryLoadsBackAndUnnamedImagesGo) {
    const ClipboardEntry img = entry("img", true, true);
    store.entries() = {entry("a"), img};
    touchImage(img);
    const QUuid orphan = QUuid::createUuid();
    QFile(store.imagePath(orphan)).open(QIODevice::WriteOnly);
    QFile(store.imagesDirectory() + "/notes.png").open(QIODevice::WriteOnly);
    store.save();

    ClipboardHistoryStore again(folder, QString());
    EXPECT_EQ(again.load(), std::nullopt);
    EXPECT_EQ(again.entries(), store.entries());
    EXPECT_TRUE(QFile::exists(store.imagePath(img.id)));
    EXPECT_FALSE(QFile::exists(store.imagePath(orphan)));
    EXPECT_TRUE(QFile::exists(store.imagesDirectory() + "/notes.png"));  // not one of ours
}

TEST_F(HistoryStore, OneBadEntryIsSkippedAndReportedOnce) {
    ScopedLanguage en("en");
    const QUuid good = QUuid::createUuid();
    writeFile(R"([{"id":")" + good.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
              R"(","text":"kept","timestamp":700000000},{"text":"no id","timestamp":1},42,
                {"id":"A0000000-0000-0000-0000-000000000001","text":"no pin flag","timestamp":1}])");
    EXPECT_EQ(store.load(), QString("Skipped damaged clipboard history entries: 2."));
    EXPECT_EQ(textsOf(store.entries()), (QStringList{"kept", "no pin flag"}));
    EXPECT_FALSE(store.entries()[1].isPinned);
    EXPECT_FALSE(store.entries()[1].thumbnailData);
}

TEST_F(HistoryStore, AnUnreadableFileIsMovedAsideNotOverwritten) {
    ScopedLanguage en("en");
    writeFile("{not json");
    const auto notice = store.load();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->startsWith("Could not read the clipboard history. The file was moved to "));
    EXPECT_TRUE(store.entries().isEmpty());
    const QStringList aside = QDir(folder).entryList({"clipboard.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder + '/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{not json");
    store.save();
    EXPECT_TRUE(kept.exists());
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
    EXPECT_FALSE(QFile::exists(rig.folder + "/clipboard.json"));
    rig.manager->cleanupPreviewStorage();
    EXPECT_FALSE(QDir(images).exists());
}
