// The usage views over the real monitor reading logs in a temporary home: 0, 4, 7 and 10
// accounts in the menu card, the menu page and the switcher's strip, with screenshots.
#include "AgentViewFixtures.h"
#include "agents/views/AIAgentsMenuCard.h"
#include "agents/views/AIAgentsMenuPage.h"
#include "agents/views/AIAgentsSwitcherCard.h"
#include "agents/AgentMonitorFixture.h"
#include "agents/views/AgentQuotaDetail.h"
#include "agents/views/AgentQuotaRing.h"
#include "agents/views/AgentRingStrip.h"
#include "agents/views/AgentViewParts.h"
#include "support/ScopedLanguage.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace AgentMonitorLines;
using AgentViewFixtures::saveScreenshot;

namespace {

// Each run takes its parameter as the number of account folders to create. The widgets are then
// checked against the same monitor the fixture builds, so a wrong count shows up in the engine
// check first and in the views after it.
class ViewsOnEngine : public ::testing::TestWithParam<int>, public AgentMonitorFixture {
protected:
    // Held for the whole test because the expectations compare English text, such as the fallback
    // sentence and the accessible name.
    ScopedLanguage language{"en"};

    // Account folders as the agents leave them: defaults first, then the named variants.
    void makeAccounts(int count) {
        // Indexed directly by the loop below, so a count above 10 would run past the end. Claude
        // and Codex folders alternate: 4 gives two of each, 7 gives four Claude and three Codex.
        const QStringList folders{".claude/projects",      ".codex/sessions",       ".claude-work/projects",
                                  ".codex-work/sessions",  ".claude-b/projects",    ".codex-b/sessions",
                                  ".claude-c/projects",    ".codex-c/sessions",     ".claude-d/projects",
                                  ".codex-d/sessions"};
        for (int i = 0; i < count; ++i) mkdir(folders[i]);
        if (count > 0) {
            // A turn under way in the default Claude Code account.
            const QDateTime now = clock->now();
            // The first prompt is answered after 20 seconds. The second, 5 seconds old, has no
            // reply, and this open turn is what makes the account count as working.
            append(".claude/projects/-home-u-code-shop-api/a.jsonl", prompt(now.addSecs(-120)) + reply(now.addSecs(-100), "1"));
            append(".claude/projects/-home-u-code-shop-api/a.jsonl", prompt(now.addSecs(-5)));
        }
    }
};

TEST_P(ViewsOnEngine, CardPageAndStripFollowTheAccounts) {
    const int count = GetParam();
    makeAccounts(count);
    LiveAIAgentMonitor& m = make();
    m.start();
    ASSERT_TRUE(settle());
    ASSERT_EQ(m.menuAccounts().size(), count);

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* card = new AIAgentsMenuCard(m, false, false, [] {});
    column->addWidget(card);
    auto* switcher = new AIAgentsSwitcherCard(m, false, clock);
    column->addWidget(switcher);
    host.resize(380, 200);
    // isVisible() is true only when the parents are shown too, so the host must be shown before
    // the cards are checked.
    host.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    // Expected numbers come from the layout functions, so this test proves that the widgets follow
    // the layout, not that the layout's own numbers are right.
    const AgentUsageLayout::RingRow cardRow = AgentUsageLayout::menuCard(count);
    const AgentUsageLayout::RingRow stripRow = AgentUsageLayout::ringStrip(count);
    EXPECT_EQ(card->isVisible(), count > 0);
    EXPECT_EQ(switcher->isVisible(), count > 0);
    if (count > 0) {
        EXPECT_EQ(card->rings().size(), cardRow.shown);
        EXPECT_EQ(switcher->strip()->rings().size(), stripRow.shown);
        QLabel* more = card->findChild<QLabel*>("more");
        // A missing label and an empty one both pass when nothing is left over; with 3 accounts
        // left over the text must be "+3".
        EXPECT_EQ(more ? more->text() : QString(), cardRow.more ? "+" + QString::number(cardRow.more) : QString());
        // The rings follow the engine's order: the default Claude Code account first.
        EXPECT_EQ(card->rings().first()->kind(), AIAgentKind::Claude);
        EXPECT_EQ(card->button()->accessibleName(), "AI usage, " + AgentUsageLayout::menuSummary(m.menuAccounts(), m.snapshot()));
        EXPECT_TRUE(m.snapshot().isWorking("claude:default"));
        EXPECT_TRUE(card->rings().first()->working());
    }
    saveScreenshot(&host, QString("agents-engine-%1-card-and-strip").arg(count));

    AIAgentsMenuPage page(m, false, [] {}, [] {}, clock);
    page.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const AgentUsageLayout::Paging paging = AgentUsageLayout::menuPage(count, 0);
    if (count == 0) {
        EXPECT_FALSE(page.detail());
    } else {
        ASSERT_TRUE(page.detail());
        EXPECT_EQ(page.detail()->accounts().size(), paging.shown);
        // isVisibleTo() asks about the indicator relative to the page, whatever the state of the
        // page's own window.
        EXPECT_EQ(page.indicator()->isVisibleTo(&page), count > 3);
        EXPECT_EQ(page.indicator()->text(), "1/" + QString::number(paging.pageCount));
        // No limits yet in these logs: each section says how to get them.
        QWidget* first = page.detail()->findChild<QWidget*>("account:claude:default");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->findChild<QLabel*>("fallback")->text(),
                  "No cached limits. Open /usage in Claude Code to refresh them.");
        EXPECT_EQ(first->findChild<QLabel*>("status")->text(), QString::fromUtf8("working \u00B7 shop-api"));
    }
    saveScreenshot(&page, QString("agents-engine-%1-page").arg(count));

    // Monitoring switched off: nothing in the panel or the switcher.
    AIAgentConfiguration off = m.configuration();
    off.enabled = false;
    m.setConfiguration(off);
    ASSERT_TRUE(settle());
    // The host is still shown, so a hidden card here is the card's own doing. With 0 accounts both
    // were hidden already, so only the other counts prove the switch.
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(switcher->isVisible());
    EXPECT_FALSE(page.detail());
}

// 0 is the empty case, 4 the first count above the indicator's limit of 3, and 10 uses the whole
// folder list.
INSTANTIATE_TEST_SUITE_P(Accounts, ViewsOnEngine, ::testing::Values(0, 4, 7, 10));

}  // namespace
