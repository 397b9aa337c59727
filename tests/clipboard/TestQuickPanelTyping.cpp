// Typing into the quick panel over a long stored history: each key asks the history for a search,
// and the answer of a short prefix (nearly every entry) is in the list when a longer query's
// answer comes. The rows that depart then go, however slowly the machine lays the list out: once
// typing stops, the list is the last answer alone, told to its views through well-formed changes.
#include "ClipboardOlderHistory.h"
#include "ClipboardRig.h"
#include "clipboard/ClipboardHistoryListModel.h"
#include "clipboard/views/ClipboardHistoryCard.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/LiquidGlassSettings.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

// Time passes while the panel works: every row the list lays out costs a millisecond, as on a
// loaded machine with a long list.
class BusyClock : public FakeClock {
public:
    qint64 nowMs() const override { return FakeClock::nowMs() + spent; }
    qint64 spent = 0;
};

QStringList& faults() {
    static QStringList list;
    return list;
}

// The model tester's complaints, kept for the test to read.
void keepFaults(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains("FAIL")) faults() << message;
}

constexpr int kEntries = 10000;

class QuickPanelTyping : public ::testing::Test {
protected:
    ClipboardRig rig;
    ClipboardBrowser browser;
    LiquidGlassSettings glass{nullptr};
    std::shared_ptr<BusyClock> clock = std::make_shared<BusyClock>();
    std::unique_ptr<ClipboardPanelView> panel;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(storeOlderHistory(rig.folder, kEntries));  // "old 0" … "old 9999"
        rig.makeManager(false, 2 * kEntries);
        ASSERT_TRUE(waitUntil([&] { return rig.manager->history().size() == kEntries; }, 60000));
        faults().clear();
        previousHandler = qInstallMessageHandler(keepFaults);
        panel = std::make_unique<ClipboardPanelView>(*rig.manager, browser, glass, ClipboardPanelView::Callbacks{},
                                                     std::function<bool()>{});
        panel->setMotionClock(clock);
        const auto share = panel->cards()->heightShare;
        panel->cards()->heightShare = [this, share](const QUuid& id) {
            ++clock->spent;
            return share(id);
        };
        tester = std::make_unique<QAbstractItemModelTester>(panel->list()->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        panel->resize(440, 640);
        panel->show();
        browser.reset({});
    }
    void TearDown() override {
        tester.reset();
        panel.reset();
        qInstallMessageHandler(previousHandler);
    }

    ClipboardHistoryListModel* model() const { return static_cast<ClipboardHistoryListModel*>(panel->list()->model()); }
    static QStringList textsOf(const QList<ClipboardEntry>& entries) {
        QStringList out;
        for (const ClipboardEntry& e : entries) out << e.text;
        return out;
    }
    // The first rows the panel holds of the history's answer to `query`, by the entries' own rule.
    QStringList answer(const QString& query) const {
        QList<ClipboardEntry> found;
        for (const ClipboardEntry& e : rig.manager->history())
            if (e.matchesSearch(query) && found.size() < browser.window()) found << e;
        return textsOf(found);
    }
    QStringList rows() const {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row) out << model()->entryAt(row)->text;
        return out;
    }
    // Types `text` a key at a time, the answers that came meanwhile shown between keys; `between`
    // runs after each key.
    void type(const QString& text, const std::function<void(int)>& between = {}) {
        for (int i = 0; i < text.size(); ++i) {
            QTest::keyClick(panel->searchField(), text[i].toLatin1());
            QCoreApplication::processEvents();
            if (between) between(i);
        }
    }
    // Once the list holds the answer to the query typed, the departing cards are given their
    // time: then the rows are that answer and nothing else.
    void expectSettledOn(const QString& query) {
        const QStringList expected = answer(query);
        ASSERT_TRUE(waitUntil([&] { return browser.isAnswered() && textsOf(model()->entries()) == expected; }, 30000))
            << query.toStdString() << ": " << model()->entries().size() << " shown of " << expected.size() << ", "
            << textsOf(model()->entries()).mid(0, 3).join(", ").toStdString();
        clock->advance(2000);
        EXPECT_EQ(rows(), expected) << query.toStdString() << ": departed rows stayed";
        EXPECT_EQ(panel->list()->isVisible(), !expected.isEmpty());
        EXPECT_EQ(panel->emptyState()->isVisible(), expected.isEmpty());
        if (expected.isEmpty()) {
            const QList<QLabel*> labelsShown = panel->emptyState()->findChildren<QLabel*>();
            QStringList texts;
            for (QLabel* l : labelsShown) texts << l->text();
            EXPECT_TRUE(texts.contains("No matching items")) << texts.join(", ").toStdString();
        }
        EXPECT_FALSE(panel->moving()) << "no frame left once at rest";
        EXPECT_EQ(faults(), QStringList()) << "the model told its views wrong";
    }
};

}  // namespace

// A prefix's answer fills the list; the next key's answer makes most of its rows depart. The model
// tester asks for more rows as a view scrolled to the end would, so the list grows to the whole
// answer: the prefixes match about a thousand entries each, not all ten thousand.
TEST_F(QuickPanelTyping, TheRowsOfAPrefixsAnswerGoWhenTheNextKeysAnswerComes) {
    struct Case {
        const char* prefix;
        const char* rest;
    };
    for (const Case c : {Case{"old 9", "9"}, Case{"old 1", "23"}, Case{"old 7", "7x"}, Case{"9", "999"}}) {
        SCOPED_TRACE(std::string(c.prefix) + " then " + c.rest);
        browser.reset({});
        clock->advance(2000);
        type(c.prefix);
        ASSERT_NO_FATAL_FAILURE(expectSettledOn(c.prefix));
        type(c.rest);
        ASSERT_NO_FATAL_FAILURE(expectSettledOn(QString(c.prefix) + c.rest));
    }
}

// Fast typing with copies made between the keys (each asks the history again), and corrections.
TEST_F(QuickPanelTyping, FastTypingWithCopiesBetweenTheKeysEndsOnTheLastAnswer) {
    type("old 4", [&](int key) { rig.copyText(QString("old 4 copied %1").arg(key), rig.editor); });
    type("2", [&](int) { rig.copyText("unrelated", rig.editor); });
    ASSERT_NO_FATAL_FAILURE(expectSettledOn("old 42"));

    QTest::keyClick(panel->searchField(), Qt::Key_Backspace);
    QTest::keyClick(panel->searchField(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    rig.copyText("old copied last", rig.editor);
    type("1");
    ASSERT_NO_FATAL_FAILURE(expectSettledOn("old 1"));
    type("x");
    ASSERT_NO_FATAL_FAILURE(expectSettledOn("old 1x"));
}

// The view asks for more rows while it lays out the ones a refresh hands it: those rows come
// with the next turn of the loop, not at some later copy or key.
TEST_F(QuickPanelTyping, MoreRowsAskedForDuringARefreshAreShown) {
    clock->advance(2000);
    const int before = browser.window();
    bool asked = false;
    const auto askMore = [&] {
        if (asked) return;
        asked = true;
        browser.growWindow();
    };
    QList<QMetaObject::Connection> connections{
        QObject::connect(model(), &QAbstractItemModel::rowsInserted, panel.get(), askMore),
        QObject::connect(model(), &QAbstractItemModel::rowsRemoved, panel.get(), askMore),
        QObject::connect(model(), &QAbstractItemModel::modelReset, panel.get(), askMore)};
    rig.copyText("a newer copy", rig.editor);
    ASSERT_TRUE(waitUntil([&] { return asked; }, 30000));
    for (const auto& c : connections) QObject::disconnect(c);
    ASSERT_GT(browser.window(), before);
    const auto expected = [&] { return textsOf(rig.manager->history().mid(0, browser.window())); };
    EXPECT_TRUE(waitUntil(
        [&] {
            clock->advance(2000);  // the cards that left are gone
            return textsOf(model()->entries()) == expected();
        },
        10000))
        << model()->entries().size() << " rows held of the " << expected().size() << " asked for";
    EXPECT_EQ(faults(), QStringList());
}
