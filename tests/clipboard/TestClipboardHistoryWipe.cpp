#include "clipboard/ClipboardHistoryStore.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <atomic>
#include <condition_variable>
#include <mutex>

// What a deletion costs the disk and the copies: the wiping of a deleted entry's traces rewrites
// the search index's part that held it, once per burst of deletions, in steps a copy comes
// between; afterwards no file holds the deleted text.

namespace {

using Step = ClipboardHistoryDatabase::Step;

// A developer's copies, each with a token of its own: commands, paths, identifiers, log lines,
// now and then a longer snippet.
QString copyText(QRandomGenerator& random, int n) {
    static const char* words[] = {"git", "rebase", "--onto", "main", "sudo", "systemctl", "restart", "nginx",
                                  "/home/ala/src/", "const", "auto", "QString", "return", "ERROR", "connection",
                                  "refused", "docker", "compose", "up", "-d", "SELECT", "FROM", "WHERE", "kubectl"};
    QString out = QStringLiteral("tok%1x ").arg(n);
    const int words_ = random.bounded(100) < 10 ? 120 : 3 + random.bounded(14);
    for (int w = 0; w < words_; ++w) out += QLatin1String(words[random.bounded(int(std::size(words)))]) + ' ';
    return out + QString::number(random.bounded(1000000));
}

QByteArray tokenOf(int n) { return "tok" + QByteArray::number(n) + "x"; }

ClipboardEntry textEntry(const QString& text) {
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC);
    e.contentKey = e.computeContentKey();
    return e;
}

// Terms the index keeps whole, as it folds them: no other text has a trigram beginning with
// their first character. Marked copies hold one each.
const QList<std::pair<QString, QByteArray>> kMarks{{"~Q7x", "~q7"}, {"|P5x", "|p5"}, {"^K9x", "^k9"}};

// Fills `folder` with `count` copies (the first made first), the copies `marked` holding the
// marks in turn, and closes it, its log written into the file, as a history stands between two
// runs. Returns the entries newest first.
QList<ClipboardEntry> fillHistory(const QString& folder, int count, const QList<int>& marked = {}) {
    QRandomGenerator random(count);
    QList<ClipboardEntry> entries;
    ClipboardHistoryDatabase database(folder);
    if (database.open().failure != ClipboardHistoryDatabase::Failure::none) return {};
    QList<Step> steps;
    for (int n = 0; n < count; ++n) {
        const qsizetype mark = marked.indexOf(n);
        entries.prepend(textEntry(copyText(random, n) + (mark >= 0 ? " " + kMarks.at(mark).first : QString())));
        steps << Step{Step::Kind::insertAtHead, entries.first(), {}, false, 0};
        if (steps.size() == 500 || n == count - 1)
            if (database.apply(std::exchange(steps, {})) != ClipboardHistoryDatabase::Failure::none) return {};
    }
    if (database.upkeep({}) != ClipboardHistoryDatabase::Upkeep::done) return {};
    return entries;
}

// Bytes the process handed to write() and its kin so far.
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The files under `root` whose bytes hold `needle` anywhere.
QStringList filesWith(const QString& root, const QByteArray& needle) {
    QStringList holding;
    for (QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) holding << file.fileName();
    }
    return holding;
}

// The history's files as a kill -9 would leave them, copied while the writer stands still.
void snapshot(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const char* suffix : {"", "-wal"})
        if (QFile::exists(from + "/clipboard.sqlite" + suffix))
            QFile::copy(from + "/clipboard.sqlite" + suffix, to + "/clipboard.sqlite" + suffix);
}

}  // namespace

// A deleted entry's wipe rewrites the index part that held it: the same deletion in a history
// three times as long writes about as much, and twenty deletions in one part about as much as
// one. The deleted texts are in no file afterwards; the rest is still found, in every part.
TEST(ClipboardWipe, ADeletionRewritesThePartThatHeldItNotTheWholeHistory) {
    struct Case {
        int rows;
        int deletions;
    };
    const Case cases[] = {{1000, 1}, {3000, 1}, {3000, 20}};
    QMap<std::pair<int, int>, qint64> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.deletions << " deletions");
        QTemporaryDir home;
        const QString folder = home.path() + "/Tolvane";
        // Among the oldest copies: all in the first part.
        QList<int> deleted;
        for (int k = 0; k < c.deletions; ++k) deleted << 3 + 11 * k;
        const QList<ClipboardEntry> stored = fillHistory(folder, c.rows, deleted.mid(0, kMarks.size()));
        ASSERT_EQ(stored.size(), c.rows);
        ASSERT_FALSE(filesWith(home.path(), kMarks.first().second).isEmpty());  // the index holds it
        ClipboardHistoryDatabase database(folder);
        ASSERT_EQ(database.open().failure, ClipboardHistoryDatabase::Failure::none);
        if (c.rows > int(ClipboardHistoryDatabase::kPartRows)) {
            ASSERT_GE(database.searchParts().size(), 2);
        }
        const qint64 before = bytesWritten();
        for (const int n : std::as_const(deleted))
            ASSERT_EQ(database.apply({Step{Step::Kind::remove, {}, stored.at(c.rows - 1 - n).id, false, 0}}),
                      ClipboardHistoryDatabase::Failure::none);
        ASSERT_TRUE(database.isWipeDue());
        ASSERT_EQ(database.upkeep({}, false, true), ClipboardHistoryDatabase::Upkeep::done);
        written[{c.rows, c.deletions}] = bytesWritten() - before;
        for (const auto& [mark, term] : kMarks) EXPECT_EQ(filesWith(home.path(), term), QStringList()) << term.constData();
        for (const int n : std::as_const(deleted)) {
            EXPECT_EQ(filesWith(home.path(), tokenOf(n)), QStringList()) << n;
            EXPECT_EQ(database.search(QString::fromLatin1(tokenOf(n))).value_or(QList<QUuid>{QUuid()}), QList<QUuid>());
        }
        // Queries short and long over every part find what the entries' own rule finds.
        for (const QString& query : {QStringLiteral("7x"), QStringLiteral("tok12")}) {
            QList<QUuid> expected;
            for (int n = c.rows - 1; n >= 0; --n)
                if (!deleted.contains(n) && stored.at(c.rows - 1 - n).matchesSearch(query)) expected << stored.at(c.rows - 1 - n).id;
            EXPECT_EQ(database.search(query).value_or(QList<QUuid>()), expected) << query.toStdString();
        }
        for (const int n : {0, 4, c.rows / 2, c.rows - 1})
            EXPECT_EQ(database.search(QString::fromLatin1(tokenOf(n))).value_or(QList<QUuid>()),
                      QList<QUuid>{stored.at(c.rows - 1 - n).id})
                << n;
    }
    const qint64 one = written[{1000, 1}], oneOfMore = written[{3000, 1}], burst = written[{3000, 20}];
    ASSERT_GT(one, 0);
    EXPECT_LT(oneOfMore, one * 3 / 2) << one << " " << oneOfMore;
    EXPECT_LT(burst, oneOfMore * 2) << oneOfMore << " " << burst;
}

// Deletions made in a burst are wiped once, when the burst pauses or at the latest some seconds
// after its first, whatever the history's size; then no file holds a deleted text. Gaps under
// the pause make one wipe, a steady stream one per bound, longer gaps one per deletion.
TEST(ClipboardWipe, ABurstOfDeletionsIsWipedOnceWhenItPauses) {
    struct Burst {
        int deletions;
        qint64 gapMs;
        int wipes;
    };
    const Burst bursts[] = {{1, 0, 1}, {20, 300, 1}, {20, 1000, 2}, {20, 2500, 20}};
    for (const int rows : {100, 1500})
        for (const Burst& burst : bursts) {
            SCOPED_TRACE(testing::Message() << rows << " rows, " << burst.deletions << " deletions " << burst.gapMs
                                            << " ms apart");
            QTemporaryDir home;
            const QString folder = home.path() + "/Tolvane";
            QList<int> deleted;
            for (int k = 0; k < burst.deletions; ++k) deleted << 1 + k * (rows - 2) / burst.deletions;
            const QList<ClipboardEntry> stored = fillHistory(folder, rows, deleted.mid(0, kMarks.size()));
            ASSERT_EQ(stored.size(), rows);
            ASSERT_FALSE(filesWith(home.path(), kMarks.first().second).isEmpty());
            auto clock = std::make_shared<FakeClock>();
            ClipboardHistoryStore store(folder, QString(), clock);
            store.setMaxItems(rows);
            auto wipes = std::make_shared<std::atomic<int>>(0);
            store.onWipe = [wipes] { ++*wipes; };
            ASSERT_EQ(store.load(), std::nullopt);
            auto caughtUp = [&] { store.settle(); };
            for (const int n : std::as_const(deleted)) {
                store.removeEntry(stored.at(rows - 1 - n).id);
                caughtUp();
                clock->advance(burst.gapMs);
                caughtUp();
            }
            clock->advance(ClipboardWipeWait::latestMs);
            caughtUp();
            EXPECT_EQ(wipes->load(), burst.wipes);
            for (const int n : std::as_const(deleted)) EXPECT_EQ(filesWith(home.path(), tokenOf(n)), QStringList()) << n;
            for (qsizetype k = 0; k < std::min(deleted.size(), kMarks.size()); ++k)
                EXPECT_EQ(filesWith(home.path(), kMarks.at(k).second), QStringList()) << kMarks.at(k).second.constData();
            const int kept = rows / 2 + 1;
            ASSERT_FALSE(deleted.contains(kept));
            EXPECT_EQ(store.searchNow(QString::fromLatin1(tokenOf(kept))), QList<QUuid>{stored.at(rows - 1 - kept).id});
        }
}

// A clear is one action, often made as the session locks or sleeps: wiped at once, with no wait
// for a burst to end.
TEST(ClipboardWipe, AClearIsWipedAtOnce) {
    QTemporaryDir home;
    const QString folder = home.path() + "/Tolvane";
    const QList<ClipboardEntry> stored = fillHistory(folder, 1500, {10, 700, 1400});
    ASSERT_EQ(stored.size(), 1500);
    auto clock = std::make_shared<FakeClock>();
    ClipboardHistoryStore store(folder, QString(), clock);
    store.setMaxItems(1500);
    auto wipes = std::make_shared<std::atomic<int>>(0);
    store.onWipe = [wipes] { ++*wipes; };
    ASSERT_EQ(store.load(), std::nullopt);
    store.clearAllUnpinned();
    store.settle();
    EXPECT_EQ(wipes->load(), 1);
    for (const auto& [mark, term] : kMarks) EXPECT_EQ(filesWith(home.path(), term), QStringList()) << term.constData();
    for (const int n : {10, 700, 1400}) EXPECT_EQ(filesWith(home.path(), tokenOf(n)), QStringList()) << n;
}

// Copies made while the writer wipes deleted entries, or indexes a history just imported from
// clipboard.json, are each in the file (as a kill -9 right then leaves it) before the next step
// of that work: a copy waits for one bounded step at most. Afterwards the deleted texts are gone,
// and the copies and the imported history are all kept and found.
TEST(ClipboardWipe, EachCopyMadeDuringAWipeOrAnIndexingIsInTheFileBeforeItsNextStep) {
    enum class Work { wipe, indexing };
    constexpr int kCopies = 12;
    for (const Work work : {Work::wipe, Work::indexing}) {
        SCOPED_TRACE(work == Work::wipe ? "wipe" : "indexing");
        QTemporaryDir home;
        const QString folder = home.path() + "/Tolvane";
        QList<ClipboardEntry> stored;
        QList<int> deleted;
        if (work == Work::wipe) {
            // One in each part: each part's wipe is two steps at least (its merge, the merge that
            // finds nothing left), then the step that finds no part left: 13 or more in all.
            deleted = {5, 1100, 2200, 3300, 4400, 5500};
            stored = fillHistory(folder, 6000, deleted.mid(0, kMarks.size()));
            ASSERT_EQ(stored.size(), 6000);
        } else {
            QRandomGenerator random(3000);
            QJsonArray records;
            for (int n = 0; n < 3000; ++n) stored.prepend(textEntry(copyText(random, n)));
            for (const ClipboardEntry& e : std::as_const(stored)) records.append(e.toJson());
            QDir().mkpath(folder);
            QFile json(folder + "/clipboard.json");
            ASSERT_TRUE(json.open(QIODevice::WriteOnly));
            json.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
        }
        struct Gate {
            std::mutex lock;
            std::condition_variable moved;
            int steps = 0;
            int released = 0;  // steps let through
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        auto clock = std::make_shared<FakeClock>();
        ClipboardHistoryStore store(folder, QString(), clock);
        store.setMaxItems(10000);
        const auto hold = [gate, folder, root = home.path()] {
            std::unique_lock lock(gate->lock);
            ++gate->steps;
            snapshot(folder, root + "/killed-" + QString::number(gate->steps));
            gate->moved.notify_all();
            gate->moved.wait(lock, [&] { return gate->open || gate->released >= gate->steps; });
        };
        (work == Work::wipe ? store.onWipeStep : store.onIndexPart) = hold;
        const auto release = [gate] {
            const std::lock_guard lock(gate->lock);
            ++gate->released;
            gate->moved.notify_all();
        };
        const auto openGate = [gate] {
            const std::lock_guard lock(gate->lock);
            gate->open = true;
            gate->moved.notify_all();
        };
        const auto openAtEnd = qScopeGuard(openGate);
        ASSERT_EQ(store.load(), std::nullopt);
        const int rows = int(stored.size());
        ASSERT_EQ(store.entries().size(), rows);
        for (const int n : std::as_const(deleted)) store.removeEntry(stored.at(rows - 1 - n).id);
        clock->advance(ClipboardWipeWait::quietMs);

        QList<ClipboardEntry> copies;
        for (int k = 1; k <= kCopies; ++k) {
            ASSERT_TRUE(waitUntil([&] {
                const std::lock_guard lock(gate->lock);
                return gate->steps == k;
            })) << "step " << k << " never came";
            copies.prepend(textEntry(QStringLiteral("copy %1 made meanwhile").arg(k)));
            store.insertAtHead(copies.first());
            store.save();
            release();
        }
        openGate();
        store.flush();
        for (int k = 2; k <= kCopies + 1; ++k) {
            SCOPED_TRACE(k);
            ClipboardHistoryStore afterKill(home.path() + "/killed-" + QString::number(k), QString());
            afterKill.setMaxItems(10000);
            ASSERT_EQ(afterKill.load(), std::nullopt);
            EXPECT_EQ(afterKill.entries().mid(0, k - 1), copies.mid(copies.size() - (k - 1)));
        }
        for (const int n : std::as_const(deleted)) EXPECT_EQ(filesWith(folder, tokenOf(n)), QStringList()) << n;
        if (work == Work::wipe) {
            for (const auto& [mark, term] : kMarks) EXPECT_EQ(filesWith(folder, term), QStringList()) << term.constData();
        }
        EXPECT_EQ(store.entries().size(), rows + kCopies - deleted.size());
        EXPECT_EQ(store.searchNow(QStringLiteral("copy 7 made")), QList<QUuid>{copies.at(kCopies - 7).id});
        for (const int n : {0, 1700, rows - 1})
            EXPECT_EQ(store.searchNow(QString::fromLatin1(tokenOf(n))), QList<QUuid>{stored.at(rows - 1 - n).id}) << n;
    }
}
