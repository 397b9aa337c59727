// The usage views over a scripted monitor: logos, rings, the detail's meters and clock, the
// menu card's rings and "+N", the menu page's pager, and the strip's hover on a fake clock.
#include "AgentViewFixtures.h"
#include "agents/views/AIAgentsMenuCard.h"
#include "agents/views/AIAgentsMenuPage.h"
#include "agents/views/AIAgentsSwitcherCard.h"
#include "agents/views/AgentProviderIcon.h"
#include "agents/views/AgentQuotaDetail.h"
#include "agents/views/AgentQuotaRing.h"
#include "agents/views/AgentRingStrip.h"
#include "agents/views/AgentViewParts.h"
#include "support/FakeAIAgentMonitor.h"
#include "support/FakeClock.h"
#include "support/ReducedMotion.h"
#include "support/ScopedLanguage.h"
#include "ui/VaneGlassSurface.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace AgentViewFixtures;

namespace {

// One event can post further ones, such as layout requests, so the queue is run five times. This
// only moves real Qt events; the fake clock stands still until a test calls advance().
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Gives the first child of that name that is not hidden, or nullptr. Absent and hidden look the
// same to the caller, which is what the "no label" checks count on. isVisibleTo(root) asks only
// about the widgets below root, so it also works when root itself was never shown.
template <typename T = QLabel>
T* named(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) return w;
    return nullptr;
}

// Shared ground for the view tests: English texts for the literal comparisons, one scripted
// monitor and one clock. As fixture members they outlive every view made as a local in a test
// body, so the references the views are given stay valid.
class Views : public ::testing::Test {
protected:
    ScopedLanguage language{"en"};
    FakeAIAgentMonitor monitor;
    // Starts at kNow, the same moment the test data counts its reset times from, so countdowns
    // come out as exact figures.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);

    // Replaces accounts and sessions in full, so leaving out the sessions clears those of an
    // earlier call. The data must be in place before publish(), and settle() then lets the views
    // that already exist lay themselves out.
    void show(int count, const QList<AgentSession>& sessions = {}) {
        monitor.config.enabled = true;
        monitor.usage.accounts = accounts(count);
        monitor.usage.sessions = sessions;
        monitor.publish();
        settle();
    }
};

TEST(AgentQuotaRingGeometry, LineLogoAndRings) {
    struct Case {
        qreal diameter;
        int limits;
        qreal line;
        qreal logo;
    };
    // The expected line of 2.89 is 0.085 * 34. The same share of 20 would be 1.7, so the 2.2
    // expected there is a lower bound. With two limits the room inside is 34 - 2 * (2 * 2.89 + 2)
    // = 18.44. With no limits one line is still taken off: 20 - 2 * 2.2 = 15.6.
    const Case cases[] = {
        {34, 2, 2.89, 0.74 * (34 - 2 * (2 * 2.89 + 2))},
        {34, 1, 2.89, 0.66 * (34 - 2 * 2.89)},
        {20, 0, 2.2, 0.66 * 15.6},
        {20, 2, 2.2, 0.74 * 10},  // the inner room is below 10: the minimum counts
    };
    for (const Case& c : cases) {
        const auto g = AgentQuotaRing::geometry(c.diameter, c.limits);
        EXPECT_NEAR(g.line, c.line, 1e-9) << c.diameter << "/" << c.limits;
        EXPECT_NEAR(g.logo, c.logo, 1e-9) << c.diameter << "/" << c.limits;
    }
    // The formula gives 0.74 * 18.44 = 13.6456. The plain literal checks the size apart from the
    // formula repeated in the table.
    EXPECT_NEAR(AgentQuotaRing::geometry(34, 2).logo, 13.6, 0.05);
}

TEST_F(Views, ARingDrawsTwoLimitsAndNamesThemAll) {
    // The third argument of limit() is the share used, so 60 reads as 40 percent left. The names
    // come from the window in minutes: 300 is 5-hour and 10080, seven days, is Weekly. The third
    // limit brings its own label, Pro, which is spoken instead of one made from its 60 minutes.
    AgentQuotaRing ring(AIAgentKind::Codex,
                        {limit("a", 300, 60), limit("b", 10080, 18), limit("c", 60, 100, std::nullopt, QString("Pro"))},
                        true, 34);
    // Three limits went in but only two are drawn; the third is still heard through the accessible
    // name.
    EXPECT_EQ(ring.arcCount(), 2);
    EXPECT_EQ(ring.accessibleName(), "Codex, working, 5-hour: 40 percent left, Weekly: 82 percent left, Pro: 0 percent left");
    // The arc starts at twelve o'clock and runs clockwise: with 40 % left the right edge is coloured, the left is not.
    ring.setUsage({limit("a", 300, 60)}, false);
    QImage image(ring.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the picture,
    // so the alpha read below belongs to the ring alone.
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // At half height the right edge is three o'clock, 90 degrees along the arc, and the left edge
    // is nine o'clock, 270 degrees. 40 % left covers 144 degrees, past the first and short of the
    // second. Both samples lie two pixels in from the edge, inside the 2.89 line.
    const int mid = image.height() / 2;
    const QColor right = image.pixelColor(image.width() - 3, mid);
    const QColor left = image.pixelColor(2, mid);
    EXPECT_GT(right.green(), 200) << right.name().toStdString();
    EXPECT_LT(left.alpha(), 120) << left.name(QColor::HexArgb).toStdString();

    // The ring keeps its drawing between paints; new usage must draw afresh: 90 % left reaches the left edge.
    ring.setUsage({limit("a", 300, 10)}, false);
    // Cleared first, or the pixels of the earlier drawing would still be there and mix with the
    // new one. 90 % left covers 324 degrees, past the 270 of the left edge.
    image.fill(Qt::transparent);
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor leftNow = image.pixelColor(2, mid);
    EXPECT_GT(leftNow.green(), 200) << leftNow.name(QColor::HexArgb).toStdString();
}

TEST(AgentProviderLogos, LookupFallbackAndTemplate) {
    QTemporaryDir dir;
    AgentProviderLogoStore store({dir.path()});
    // The directory is still empty, so each kind misses. The store may not remember these misses,
    // because the same store has to find the Claude file written further down.
    for (AIAgentKind kind : AIAgentKinds::allCases()) EXPECT_FALSE(store.image(kind)) << AIAgentKinds::rawValue(kind).toStdString();
    const QStringList symbols{AgentProviderLogoStore::fallbackSymbol(AIAgentKind::Claude),
                              AgentProviderLogoStore::fallbackSymbol(AIAgentKind::Codex),
                              AgentProviderLogoStore::fallbackSymbol(AIAgentKind::Gemini)};
    EXPECT_EQ(symbols, (QStringList{"sparkles", "terminal", "diamond"}));

    // A file that does not decode gives nothing and is looked for again.
    QFile bad(dir.path() + "/provider-claude.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    bad.close();
    EXPECT_FALSE(store.image(AIAgentKind::Claude));
    // Fitted into a 20 by 20 square, 40 by 10 becomes 20 by 5, centred at about rows 7 to 12. Row
    // 1 must therefore stay empty and row 10 be painted; a stretched logo would fill both.
    QImage wide(40, 10, QImage::Format_ARGB32);
    wide.fill(QColor(200, 80, 40));
    ASSERT_TRUE(wide.save(dir.path() + "/provider-claude.png"));
    ASSERT_TRUE(store.image(AIAgentKind::Claude));
    // Loaded once: gone from disk, still there.
    QFile::remove(dir.path() + "/provider-claude.png");
    EXPECT_TRUE(store.image(AIAgentKind::Claude));

    // A wide logo is letterboxed, never stretched.
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter p(&canvas);
        AgentProviderIcon::paint(p, QRectF(0, 0, 20, 20), AIAgentKind::Claude, QPalette(), store);
    }
    EXPECT_EQ(canvas.pixelColor(10, 1).alpha(), 0);
    EXPECT_GT(canvas.pixelColor(10, 10).alpha(), 200);

    // The shipped logos: Codex is drawn in the text colour, the others keep their own.
    AgentProviderLogoStore& shipped = AgentProviderLogoStore::shared();
    for (AIAgentKind kind : AIAgentKinds::allCases()) EXPECT_TRUE(shipped.image(kind)) << AIAgentKinds::rawValue(kind).toStdString();
    // A near-white text colour, so that a logo drawn in it can be told from one that keeps its own
    // colours.
    QPalette dark;
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    // Takes the first fully opaque pixel in reading order, not the most frequent colour. Soft edge
    // pixels are skipped because their colour is blended with transparency. Without an opaque
    // pixel the result is a default, invalid QColor.
    auto dominant = [&](AIAgentKind kind) {
        QImage out(64, 64, QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        QPainter p(&out);
        AgentProviderIcon::paint(p, QRectF(0, 0, 64, 64), kind, dark, shipped);
        p.end();
        QColor best;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (out.pixelColor(x, y).alpha() == 255) return out.pixelColor(x, y);
        return best;
    };
    EXPECT_EQ(dominant(AIAgentKind::Codex), QColor(240, 240, 240));
    EXPECT_NE(dominant(AIAgentKind::Claude), QColor(240, 240, 240));
}

TEST_F(Views, DetailMetersFallbacksAndTheMinuteClock) {
    AgentAccountUsage claude;
    claude.id = "claude:default";
    claude.name = "Claude Code";
    claude.detail = "a-very-long-address-that-does-not-fit@example.com";
    // 35 used leaves 0.65, and a reset in 120 of 300 minutes leaves 0.4 of the window. The weekly
    // limit has no reset time, so its meter has no time marker and its row no countdown.
    claude.limits = {limit("5h", 300, 35, kNow.addSecs(120 * 60)), limit("week", 10080, 10)};
    AgentAccountUsage gemini;
    gemini.id = "gemini:default";
    gemini.kind = AIAgentKind::Gemini;
    gemini.name = "Antigravity";
    gemini.conversationsToday = 3;
    AgentUsageSnapshot snapshot;
    // The session is tied to its account by id, so only the Claude account reads "working" and the
    // other one "idle".
    snapshot.sessions = {working("claude:default")};
    AgentQuotaDetail detail({claude, gemini}, snapshot, false, clock);
    detail.resize(320, 300);
    detail.show();
    settle();

    // Rows are found by object name, "account:" or "limit:" followed by the id, so the ids above
    // and the names here have to match.
    QWidget* first = detail.findChild<QWidget*>("account:claude:default");
    ASSERT_TRUE(first);
    EXPECT_EQ(named(first, "status")->text(), "working");
    QList<AgentQuotaMeter*> meters = first->findChildren<AgentQuotaMeter*>();
    ASSERT_EQ(meters.size(), 2);
    EXPECT_DOUBLE_EQ(meters[0]->remaining(), 0.65);
    EXPECT_DOUBLE_EQ(*meters[0]->timeLeft(), 0.4);
    EXPECT_EQ(meters[0]->tone(), QuotaTone::green);
    EXPECT_FALSE(meters[1]->timeLeft());
    QWidget* fiveHour = first->findChild<QWidget*>("limit:5h");
    EXPECT_EQ(named(fiveHour, "percent")->text(), "65%");
    EXPECT_EQ(named(fiveHour, "countdown")->text(), "2h 0m");
    EXPECT_EQ(fiveHour->accessibleName(), "5-hour: 65 percent left");
    QWidget* week = first->findChild<QWidget*>("limit:week");
    EXPECT_EQ(named(week, "percent")->text(), "90%");
    EXPECT_FALSE(named(week, "countdown"));
    // The address is cut in the middle, never wrapped: one line that keeps both ends.
    MiddleElidedLabel* address = nullptr;
    // text() keeps the whole address and shownText() what fits the width, so the label is looked
    // up by the first and judged by the second.
    for (auto* label : first->findChildren<MiddleElidedLabel*>())
        if (label->text() == *claude.detail) address = label;
    ASSERT_TRUE(address);
    const QString shown = address->shownText();
    EXPECT_TRUE(shown == *claude.detail || (shown.startsWith("a-") && shown.endsWith(".com"))) << shown.toStdString();

    QWidget* second = detail.findChild<QWidget*>("account:gemini:default");
    EXPECT_EQ(named(second, "status")->text(), "idle");
    // This account has no limits, so a sentence stands in place of the meters, with
    // conversationsToday filled in.
    EXPECT_EQ(named(second, "fallback")->text(), "Run Antigravity on this account to read limits. Chats today: 3.");
    EXPECT_TRUE(named(second, "fallback")->wordWrap());

    // A minute later the countdown and the marker move without new data.
    clock->advance(AgentQuotaDetail::kTimelineMs);
    settle();
    // Looked up afresh, so the checks do not depend on the tick keeping the same widgets.
    first = detail.findChild<QWidget*>("account:claude:default");
    EXPECT_EQ(named(first->findChild<QWidget*>("limit:5h"), "countdown")->text(), "1h 59m");
    EXPECT_DOUBLE_EQ(*first->findChildren<AgentQuotaMeter*>()[0]->timeLeft(), 119.0 / 300.0);
    // Exactly one timer waits: the tick has armed the next one, and has not left a second one
    // running beside it.
    EXPECT_EQ(clock->pendingDelays(), QList<qint64>{AgentQuotaDetail::kTimelineMs});
}

TEST_F(Views, MenuCardRingsMoreAndSummary) {
    struct Case {
        int accounts;
        bool visible;
        int rings;
        QString more;  // empty: no "+N"
        bool summary;
    };
    // Up to six accounts each get a ring. From seven on there are five rings and the rest is
    // counted: 7 - 5 gives "+2", 12 - 5 gives "+7". The summary has room beside four rings but not
    // beside six.
    const Case cases[] = {{0, false, 0, "", false}, {4, true, 4, "", true}, {6, true, 6, "", false},
                          {7, true, 5, "+2", false}, {10, true, 5, "+5", false}, {12, true, 5, "+7", false}};
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    int opened = 0;
    // One card goes through all the cases, so each step also checks that the rings and labels of
    // the step before are replaced. The host has to be shown, since isVisible() is false under a
    // hidden parent.
    auto* card = new AIAgentsMenuCard(monitor, false, true, [&] { ++opened; });
    layout->addWidget(card);
    host.show();
    for (const Case& c : cases) {
        show(c.accounts, {working("codex:account-1", "shop-api")});
        EXPECT_EQ(card->isVisible(), c.visible) << c.accounts;
        if (!c.visible) continue;
        EXPECT_EQ(card->rings().size(), c.rings) << c.accounts;
        QLabel* more = named(card, "more");
        // A missing label becomes a null QString, which compares equal to the empty text in the
        // table.
        EXPECT_EQ(more ? more->text() : QString(), c.more) << c.accounts;
        QLabel* summary = named(card, "summary");
        EXPECT_EQ(summary != nullptr, c.summary) << c.accounts;
        // The spoken label carries the summary whether or not it is shown.
        EXPECT_EQ(card->button()->accessibleName(), "AI usage, Account 1 working") << c.accounts;
        EXPECT_EQ(card->button()->height(), 42);
        if (c.accounts == 4) saveScreenshot(&host, "agents-menu-card");
    }
    // Rings of the first two limits only, and working from the snapshot.
    const AgentQuotaRing* ring = card->rings().value(1);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->working());
    EXPECT_EQ(ring->limits().size(), 2);

    // Clicked near the right end and not in the middle, so the button has to take clicks there
    // too.
    QTest::mouseClick(card->button(), Qt::LeftButton, {}, QPoint(card->button()->width() - 10, 10));
    EXPECT_EQ(opened, 1);
    // At least once, because the case steps above may lead to more than one request.
    EXPECT_GE(monitor.log.count("refreshQuotasIfNeeded"), 1);

    // Shown in the menu switched off: no card at all.
    monitor.config.showInMenu = false;
    monitor.publish();
    EXPECT_FALSE(card->isVisible());
}

TEST_F(Views, MenuPagePagesByThreeAndClamps) {
    int back = 0, settings = 0;
    // Made before anything is published, so the empty state comes first and the later steps have
    // to update this same page.
    AIAgentsMenuPage page(monitor, false, [&] { ++back; }, [&] { ++settings; }, clock);
    page.show();
    settle();
    // Nothing to show: the sentence and "local".
    EXPECT_FALSE(page.detail());
    EXPECT_FALSE(page.previousButton()->isVisibleTo(&page));
    auto visibleText = [&](const QString& text) {
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->isVisibleTo(&page) && l->text() == text) return true;
        return false;
    };
    EXPECT_TRUE(visibleText("No agents selected."));
    EXPECT_TRUE(visibleText("local"));

    show(4);
    ASSERT_TRUE(page.detail());
    // Four accounts at three a page make pages of three and one, hence "1/2" and a back arrow that
    // is switched off.
    EXPECT_EQ(page.detail()->accounts().size(), 3);
    EXPECT_EQ(page.indicator()->text(), "1/2");
    EXPECT_FALSE(page.previousButton()->isEnabled());
    EXPECT_TRUE(page.nextButton()->isEnabled());
    EXPECT_FALSE(visibleText("local"));
    QTest::mouseClick(page.nextButton(), Qt::LeftButton);
    EXPECT_EQ(page.currentPage(), 1);
    EXPECT_EQ(page.detail()->accounts().size(), 1);
    // The second page starts at index 3, right after the three of the first.
    EXPECT_EQ(page.detail()->accounts().first().id, monitor.usage.accounts[3].id);
    EXPECT_EQ(page.indicator()->text(), "2/2");
    EXPECT_FALSE(page.nextButton()->isEnabled());
    EXPECT_TRUE(page.previousButton()->isEnabled());
    settle();
    saveScreenshot(&page, "agents-menu-page");

    // Accounts gone while on the second page: the first page, no pager; back again: the second.
    show(3);
    EXPECT_EQ(page.currentPage(), 0);
    EXPECT_EQ(page.detail()->accounts().size(), 3);
    EXPECT_FALSE(page.nextButton()->isVisibleTo(&page));
    show(7);
    EXPECT_EQ(page.currentPage(), 1);
    EXPECT_EQ(page.indicator()->text(), "2/3");

    // The icon buttons are found by their accessible names, Settings by its text.
    for (QToolButton* b : page.findChildren<QToolButton*>()) {
        if (b->accessibleName() == "Back to menu") QTest::mouseClick(b, Qt::LeftButton);
        if (b->accessibleName() == "Refresh usage") QTest::mouseClick(b, Qt::LeftButton);
        if (b->text() == "Settings") QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(back, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(monitor.log.count("refreshNow"), 1);
    // Exactly once, although new data was published and pages were turned several times since the
    // page was shown.
    EXPECT_EQ(monitor.log.count("refreshQuotasIfNeeded"), 1);
}

TEST_F(Views, StripOpensOnRestingPointerAndOnlyTheLastMoveCounts) {
    show(10, {working("gemini:account-8")});
    // The 200 is the rest in milliseconds before the strip opens, and the true before it asks for
    // the summary line; the strip at the end of this test has 0 and false.
    AgentRingStrip strip(monitor, monitor.usage.accounts, 34, 52, true, 200, clock);
    strip.resize(360, 52);
    strip.show();
    settle();
    // Of ten accounts eight get a ring and "+2" counts the others. The summary still names Account
    // 8, which is at index 8 and so has no ring of its own here.
    EXPECT_EQ(strip.rings().size(), 8);
    EXPECT_EQ(named(&strip, "more")->text(), "+2");
    EXPECT_EQ(named(&strip, "summary")->text(), "Account 8 is working");
    EXPECT_EQ(strip.rings()[0]->toolTip().contains("Account 0"), true);

    // Leaves before the delay: never opens.
    strip.hover(true);
    clock->advance(150);
    strip.hover(false);
    // Runs well past the moment the dropped opening would have come, so a timer that was not
    // cancelled would show.
    clock->advance(1000);
    EXPECT_FALSE(strip.expanded());

    strip.hover(true);
    clock->advance(200);
    ASSERT_TRUE(strip.expanded());
    ASSERT_TRUE(strip.detail());
    // The open detail lists four accounts at most here, although the strip was given ten.
    EXPECT_EQ(strip.detail()->accounts().size(), 4);
    clock->advance(1000);  // the detail has come up
    settle();
    saveScreenshot(&strip, "agents-strip-open");

    // Leaves and comes back within 0.12 s: stays open.
    strip.hover(false);
    clock->advance(100);
    strip.hover(true);
    // Long enough for the first close to have fired, had the return of the pointer not cancelled
    // it.
    clock->advance(1000);
    EXPECT_TRUE(strip.expanded());
    strip.hover(false);
    clock->advance(120);
    EXPECT_FALSE(strip.expanded());

    // Hidden while an opening is pending: comes back closed, and the late timer opens nothing.
    strip.hover(true);
    strip.hide();
    clock->advance(1000);
    EXPECT_FALSE(strip.expanded());
    EXPECT_FALSE(strip.hasPendingChange());

    // Without a delay it opens at once.
    AgentRingStrip instant(monitor, monitor.usage.accounts, 34, 52, false, 0, clock);
    // This strip is never shown and the clock is not moved, so opening has to happen inside
    // hover() itself.
    instant.hover(true);
    EXPECT_TRUE(instant.expanded());
    EXPECT_FALSE(named(&instant, "summary"));
}

TEST_F(Views, StripOpensWithTheDetailComingUpAndClosesWithTheRingsComingDown) {
    show(3);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // Set before the strip is made and kept for one pass of the loop.
        ReducedMotion wish(reduce);
        // With a delay of 0 the opening itself takes no time, so all time passed after it belongs
        // to the movement.
        AgentRingStrip strip(monitor, monitor.usage.accounts, 34, 52, true, 0, clock);
        strip.resize(360, 52);
        strip.show();
        settle();
        strip.hover(true);
        ASSERT_TRUE(strip.expanded());
        if (reduce) {
            // A default Look is the look at rest. With reduced motion it must hold at once,
            // without any advance of the clock.
            EXPECT_EQ(strip.contentLook(), MotionEffect::Look{});
            EXPECT_EQ(strip.graphicsEffect(), nullptr);
            EXPECT_FALSE(strip.moving());
            strip.hover(false);
            clock->advance(AgentRingStrip::kCloseDelayMs);
            EXPECT_FALSE(strip.expanded());
            EXPECT_EQ(strip.graphicsEffect(), nullptr);
            EXPECT_FALSE(strip.moving());
            continue;
        }
        // Read before the clock moves, so this is the first frame. Qt's y axis points down: a
        // positive dy is below the resting place, a negative one above.
        const MotionEffect::Look start = strip.contentLook();
        EXPECT_EQ(start.opacity, 0);
        EXPECT_GT(start.dy, 0) << "the detail comes from below";
        clock->advance(80);
        EXPECT_GT(strip.contentLook().opacity, 0);
        EXPECT_LT(strip.contentLook().dy, start.dy);
        clock->advance(1000);
        EXPECT_FALSE(strip.moving());
        EXPECT_EQ(strip.graphicsEffect(), nullptr) << "no off-screen drawing at rest";
        EXPECT_EQ(strip.contentLook(), MotionEffect::Look{});

        strip.hover(false);
        // Advances by exactly the close delay, so the closing has just begun and the checks below
        // see the first frame of the rings.
        clock->advance(AgentRingStrip::kCloseDelayMs);
        ASSERT_FALSE(strip.expanded());
        EXPECT_EQ(strip.contentLook().opacity, 0);
        EXPECT_LT(strip.contentLook().dy, 0) << "the rings come from above";
        clock->advance(1000);
        EXPECT_FALSE(strip.moving());
        EXPECT_EQ(strip.graphicsEffect(), nullptr);
        EXPECT_EQ(strip.rings().size(), 3);
    }
}

TEST_F(Views, TheStripsHeightFollowsItsContentsOnTheSameSpring) {
    show(3);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReducedMotion wish(reduce);
        // The card above the switcher's list, which gives up what the card takes.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* card = new AIAgentsSwitcherCard(monitor, false, clock);
        auto* list = new QWidget;
        layout->addWidget(card);
        // The stretch of 1 gives the list all the height the card leaves.
        layout->addWidget(list, 1);
        host.resize(380, 460);
        host.show();
        settle();
        AgentRingStrip* strip = card->strip();
        const int closed = strip->height();
        ASSERT_EQ(closed, 52);
        // Advances by just the hover delay, so on return the strip is open but the movement is
        // still at its start. ASSERT needs a function returning void, and on failure it leaves
        // only this lambda.
        const auto opened = [&] {
            strip->hover(true);
            clock->advance(AIAgentsSwitcherCard::kHoverDelayMs);
            settle();
            ASSERT_TRUE(strip->expanded());
        };
        // The counterpart of opened(): on return the strip counts as closed while its height has
        // yet to move.
        const auto closing = [&] {
            strip->hover(false);
            clock->advance(AgentRingStrip::kCloseDelayMs);
            settle();
            ASSERT_FALSE(strip->expanded());
        };
        if (reduce) {
            opened();
            EXPECT_GT(strip->height(), closed + 40) << "the detail's height at once";
            EXPECT_EQ(list->y(), card->height());
            EXPECT_FALSE(strip->moving());
            closing();
            EXPECT_EQ(strip->height(), closed);
            EXPECT_FALSE(strip->moving());
            continue;
        }
        opened();
        EXPECT_EQ(strip->height(), closed) << "the height starts where it stood";
        clock->advance(80);
        settle();
        const int midway = strip->height();
        // The share of the way the height has come is the share the detail has come up.
        const double contentShare = 1 - strip->contentLook().dy / strip->detail()->height();
        clock->advance(1000);
        settle();
        const int open = strip->height();
        EXPECT_GT(midway, closed);
        EXPECT_LT(midway, open);
        // The tolerance covers heights being whole pixels while the look is not.
        EXPECT_NEAR(double(midway - closed) / (open - closed), contentShare, 0.05);
        EXPECT_EQ(open, strip->detail()->height()) << "at rest the strip is as tall as the detail";
        EXPECT_EQ(list->y(), card->height()) << "the list below follows the card";
        EXPECT_FALSE(strip->moving());
        EXPECT_EQ(strip->graphicsEffect(), nullptr);
        EXPECT_EQ(strip->maximumHeight(), QWIDGETSIZE_MAX) << "at rest the layout sizes the strip again";

        closing();
        // The strip already counts as closed and yet keeps the open height, so the list below does
        // not jump.
        EXPECT_EQ(strip->height(), open);
        clock->advance(80);
        settle();
        EXPECT_LT(strip->height(), open);
        EXPECT_GT(strip->height(), closed);
        clock->advance(1000);
        settle();
        EXPECT_EQ(strip->height(), closed);
        EXPECT_FALSE(strip->moving());
        // 0 is Qt's value for no minimum set, so the movement has left no fixed height behind.
        EXPECT_EQ(strip->minimumHeight(), 0);

        // Hidden mid-way, it comes back closed and at rest.
        opened();
        clock->advance(80);
        // No clock step lies between hiding and the checks, so the reset has to come from the
        // hiding or showing itself, not from a timer.
        host.hide();
        host.show();
        settle();
        EXPECT_FALSE(strip->expanded());
        EXPECT_EQ(strip->height(), closed);
        EXPECT_EQ(strip->graphicsEffect(), nullptr);
    }
}

TEST_F(Views, SwitcherCardTakesNoSpaceWithoutAccountsAndPassesAllOfThem) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* card = new AIAgentsSwitcherCard(monitor, false, clock);
    layout->addWidget(card);
    host.resize(380, 200);
    host.show();
    settle();
    // A layout leaves out hidden widgets, so hiding the card is what makes it take no space.
    EXPECT_FALSE(card->isVisible());
    show(10);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->accessibleName(), "AI agents");
    EXPECT_FALSE(card->surface()->glassEnabled());
    // The card hands on all ten accounts; the cut to eight rings is the strip's own.
    EXPECT_EQ(card->strip()->rings().size(), 8);
    card->strip()->hover(true);
    clock->advance(AIAgentsSwitcherCard::kHoverDelayMs);
    // The card follows its strip: it counts as hovered once the delay has run out, and stops only
    // after the close delay.
    EXPECT_TRUE(card->hovering());
    clock->advance(1000);  // the detail has come up
    settle();
    saveScreenshot(&host, "agents-switcher-card-open");
    card->strip()->hover(false);
    clock->advance(AgentRingStrip::kCloseDelayMs);
    EXPECT_FALSE(card->hovering());
    clock->advance(1000);
    settle();
    saveScreenshot(&host, "agents-switcher-card");
    // The accounts are still there, so it is this setting alone that hides the card.
    monitor.config.showInSwitcher = false;
    monitor.publish();
    EXPECT_FALSE(card->isVisible());
}

}  // namespace
