/*
 * Checks the wizard's animated scenes and their motion helpers by passing times in as arguments,
 * so nothing waits and each run gives the same picture. A scene is started with appear() where the
 * test needs it, moved on with tick(), and asked how it looks at a chosen moment. The tick decides
 * the state to reach, and the time asked about decides how far the movement has come. Tables hold
 * the expected state tick by tick, and several tests look one millisecond before the next tick to
 * see that the movement is over. Scene times are in milliseconds, curve times in seconds.
 */
#include "onboarding/AgentsDemo.h"
#include "onboarding/AwakeDemo.h"
#include "onboarding/CleanupDemo.h"
#include "onboarding/ClipboardDemo.h"
#include "onboarding/DemoMotion.h"
#include "onboarding/DeveloperDemo.h"
#include "onboarding/ReadyDemo.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 settledAfter = 5000;  // every curve of the demos is at rest after this

QStringList symbols(const QList<ClipboardDemo::Card>& cards) {
    QStringList out;
    for (const auto& card : cards) out << card.entry.symbol;
    return out;
}

TEST(DemoMotion, EaseInOutStartsAndEndsSlowlyAndRestsAtItsDuration) {
    const DemoCurve curve = DemoCurve::easeInOut(0.45);
    EXPECT_DOUBLE_EQ(curve.settleSeconds(), 0.45);
    EXPECT_DOUBLE_EQ(curve.progress(0), 0);
    EXPECT_NEAR(curve.progress(0.225), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(curve.progress(0.45), 1);
    // The curve is symmetric about its middle: what it has covered at t it still lacks at 0.45 -
    // t. For t = 0.1 the pair is 0.1 and 0.35, and the two add up to 1.
    for (double t : {0.05, 0.1, 0.2, 0.3}) EXPECT_NEAR(curve.progress(t) + curve.progress(0.45 - t), 1, 1e-9) << t;
    // Slower off the mark than the ease-out of the same length, and never past its target.
    EXPECT_LT(curve.progress(0.1), DemoCurve::easeOut(0.45).progress(0.1));
    // Starting from 0 also rules out a negative first sample. As no sample may be lower than the
    // one before, checking the final one against 1 covers them all.
    double last = 0;
    for (double t = 0; t <= 0.45; t += 0.01) {
        EXPECT_GE(curve.progress(t), last);
        last = curve.progress(t);
    }
    EXPECT_LE(last, 1);
}

TEST(DemoMotion, TrimmedPolylineFollowsItsLength) {
    // Two segments of length 3 and 4 (total 7).
    const QList<QPointF> path{{0, 0}, {3, 0}, {3, 4}};
    struct Row {
        double fraction;
        QList<QPointF> expected;
    };
    // A fraction of 3/7 ends exactly on the corner, and no second point may follow there. At 5/7
    // the length is 5: all 3 of the first segment and 2 of the second, which gives (3, 2).
    // Fractions below 0 leave the starting point alone.
    const QList<Row> table{
        {0, {{0, 0}}},
        {3.0 / 7, {{0, 0}, {3, 0}}},
        {5.0 / 7, {{0, 0}, {3, 0}, {3, 2}}},
        {1, path},
        {1.3, path},  // an overshooting spring never draws past the end
        {-0.2, {{0, 0}}},
    };
    for (const Row& row : table) {
        const QList<QPointF> got = DemoMotion::trimmed(path, row.fraction);
        // Stops the test on a mismatch, because the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(got.size(), row.expected.size()) << row.fraction;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), row.expected[i].x(), 1e-9) << row.fraction;
            EXPECT_NEAR(got[i].y(), row.expected[i].y(), 1e-9) << row.fraction;
        }
    }
}

TEST(ClipboardDemo, HistoryGainsACardAtTheTopEveryTick) {
    ScopedLanguage language("en");
    const QString link = "link", image = "photo", code = "chevron.left.forwardslash.chevron.right",
                  note = "text.alignleft";
    // Each row is the visible cards, newest first, after 0, 1, 2 and so on ticks. The top card has
    // the tick count as its value and the bottom one that count less 2, so the first row already
    // needs values below zero: 0, -1 and -2 wrap round the pool of four to link, note and code.
    // After four ticks the order repeats.
    const QList<QStringList> expected{
        {link, note, code}, {image, link, note}, {code, image, link}, {note, code, image}, {link, note, code},
        {image, link, note},
    };
    ClipboardDemo demo;
    qint64 now = 0;
    for (int ticks = 0; ticks < expected.size(); ++ticks) {
        const auto cards = demo.cards();
        EXPECT_EQ(symbols(cards), expected[ticks]) << "after " << ticks << " ticks";
        EXPECT_EQ(cards[0].value, ticks);
        EXPECT_EQ(cards[2].value, ticks - 2);
        EXPECT_TRUE(cards[0].selected);
        EXPECT_FALSE(cards[1].selected || cards[2].selected);
        now += ClipboardDemo::intervalMs;
        demo.tick(now);
    }
    // The loop advances now before it ticks, so now is the time of the sixth and last tick, and
    // the checks below measure from there.
    EXPECT_EQ(demo.ticks(), expected.size());

    // Each step starts from the new order and settles well before the next tick.
    EXPECT_DOUBLE_EQ(demo.step(now), 0);
    EXPECT_TRUE(demo.moving(now + 100));
    EXPECT_FALSE(demo.moving(now + ClipboardDemo::intervalMs - 1));
    EXPECT_DOUBLE_EQ(demo.step(now + ClipboardDemo::intervalMs - 1), 1);
}

TEST(ClipboardDemo, PositionsWrapForNegativeValues) {
    // The C++ remainder keeps the sign of the value, so -1 % 4 is -1 and needs lifting to 3.
    // Likewise -5 gives 3, while 41 gives 1 because 40 is a whole number of rounds.
    const QList<std::pair<qint64, int>> table{{0, 0}, {3, 3}, {4, 0}, {-1, 3}, {-2, 2}, {-4, 0}, {-5, 3}, {41, 1}};
    for (const auto& [value, position] : table) EXPECT_EQ(ClipboardDemo::position(value), position) << value;
}

TEST(ClipboardDemo, LinkCardFollowsTheCleanLinksChoiceAndTheLanguage) {
    struct Row {
        const char* language;
        bool cleanLinks;
        QString link;
        QString noteTitle;
        QString imageDetail;
    };
    // Ends in the single ellipsis character, not three dots. The clean title keeps only what
    // stands before the question mark.
    const QString dirty = QStringLiteral("github.com/tolvane?utm_source=news&fbclid=") + QChar(0x2026);
    const QList<Row> table{
        {"en", false, dirty, "Meeting note at 2 PM", "Screenshot"},
        {"en", true, "github.com/tolvane", "Meeting note at 2 PM", "Screenshot"},
        {"pl", true, "github.com/tolvane", "Notatka ze spotkania o 14:00", "Zrzut ekranu"},
    };
    for (const Row& row : table) {
        ScopedLanguage language(row.language);
        // Built with the opposite choice, so the expected link can only come from setCleanLinks().
        ClipboardDemo demo(!row.cleanLinks);
        demo.setCleanLinks(row.cleanLinks);  // the page passes a changed choice to a running scene
        const auto cards = demo.cards();
        EXPECT_EQ(cards[0].entry.title, row.link);
        EXPECT_EQ(cards[0].cleanLabel, row.cleanLinks);
        EXPECT_FALSE(cards[1].cleanLabel);
        EXPECT_EQ(cards[1].entry.title, row.noteTitle);
        // The image is at position 1 of the pool and is not among the cards before the first tick,
        // which show positions 0, 3 and 2, so its text is read from the pool.
        EXPECT_EQ(ClipboardDemo::pool(row.cleanLinks).at(1).detail, row.imageDetail);
    }
}

TEST(AgentsDemo, BannerAndWorkingBadgeWalkTheShownAgents) {
    ScopedLanguage language("en");
    struct Row {
        QList<AIAgentKind> kinds;
        QStringList banners;  // the banner's agent at each of the first six drops
    };
    // An empty selection shows all three agents, as the first row expects.
    const QList<Row> table{
        {{}, {"Claude Code", "Codex", "Gemini", "Claude Code", "Codex", "Gemini"}},
        {{AIAgentKind::Codex}, {"Codex", "Codex", "Codex", "Codex", "Codex", "Codex"}},
        {{AIAgentKind::Claude, AIAgentKind::Gemini},
         {"Claude Code", "Gemini", "Claude Code", "Gemini", "Claude Code", "Gemini"}},
    };
    for (const Row& row : table) {
        AgentsDemo demo(row.kinds);
        const int n = demo.count();
        demo.appear(0);
        qint64 now = 0;
        QStringList banners;
        for (int step = 0; step < 12; ++step) {
            // Each agent holds two steps, first working and then with the banner up. With three
            // agents, steps 4 and 5 give index 2 and step 6 is back at 0; twelve steps therefore
            // raise six banners.
            EXPECT_EQ(demo.workingIndex(), step / 2 % n);
            EXPECT_EQ(demo.banner(), step % 2 == 1);
            if (demo.banner()) {
                // Keeps the part before " finished", which is the agent's name.
                banners << demo.bannerText().section(" finished", 0, 0);
                EXPECT_TRUE(demo.bannerText().endsWith(" finished · 4 min 12 s"));
            }
            EXPECT_GE(demo.working(), 0);
            EXPECT_LT(demo.working(), n);
            now += AgentsDemo::intervalMs;
            demo.tick(now);
        }
        EXPECT_EQ(banners, row.banners);
    }
}

TEST(AgentsDemo, RingsAndRemainingSharesFillOnAppear) {
    struct Row {
        AIAgentKind kind;
        double fiveHours;
        double week;
        const char* en;
        const char* pl;
    };
    // The text gives what is left of the five-hour window, not of the week: 100 - 29 = 71 for the
    // first row.
    const QList<Row> table{
        {AIAgentKind::Claude, 29, 55, "71% left", "71% zostało"},
        {AIAgentKind::Codex, 12, 40, "88% left", "88% zostało"},
        {AIAgentKind::Gemini, 40, 18, "60% left", "60% zostało"},
    };
    for (const Row& row : table) {
        ScopedLanguage english("en");
        AgentsDemo demo;
        // An empty ring is expressed as 100 percent used, so the rings fill as usedPercent falls.
        // The text begins at 100% left and does not follow that movement.
        EXPECT_EQ(demo.remaining(row.kind), "100% left");
        for (const AgentRateLimit& limit : demo.limits(row.kind)) EXPECT_DOUBLE_EQ(limit.usedPercent, 100);

        demo.appear(1000);
        EXPECT_EQ(demo.remaining(row.kind), row.en);  // the text changes at once
        // The rings grow with the ease-out: empty at appear, part way at half time, full after 1.1 s.
        EXPECT_DOUBLE_EQ(demo.limits(row.kind, demo.fill(1000))[0].usedPercent, 100);
        // Appear was at 1000, so 1550 is half of the 1.1 s and 2100 is its end. Half way, the
        // value must lie strictly between 100 and its final figure.
        const double half = demo.limits(row.kind, demo.fill(1550))[0].usedPercent;
        EXPECT_LT(half, 100);
        EXPECT_GT(half, row.fiveHours);
        const QList<AgentRateLimit> full = demo.limits(row.kind, demo.fill(2100));
        ASSERT_EQ(full.size(), 2);
        EXPECT_EQ(full[0].id, "a");
        // Windows are in minutes: 5 hours are 300, and 7 days of 24 hours are 10080.
        EXPECT_EQ(full[0].windowMinutes, 300);
        EXPECT_DOUBLE_EQ(full[0].usedPercent, row.fiveHours);
        EXPECT_EQ(full[1].id, "b");
        EXPECT_EQ(full[1].windowMinutes, 10080);
        EXPECT_DOUBLE_EQ(full[1].usedPercent, row.week);
        EXPECT_FALSE(full[0].resetsAt.has_value() || full[0].label.has_value());
        EXPECT_LT(full[0].observedAt.date().year(), 1900);

        // Takes over from the English set above while the same scene lives on, which shows that
        // the text is made when asked for and not stored at appear.
        ScopedLanguage polish("pl");
        EXPECT_EQ(demo.remaining(row.kind), QString::fromUtf8(row.pl));
    }
}

TEST(AgentsDemo, ShrinkingTheSelectionKeepsTheBadgeInRange) {
    ScopedLanguage language("pl");
    AgentsDemo demo;
    for (int i = 0; i < 5; ++i) demo.tick(i * AgentsDemo::intervalMs);  // working = 2 (Gemini), banner down
    // Five ticks have passed: 5 / 2 is 2, the third agent, and the odd count means that the banner
    // is up.
    ASSERT_EQ(demo.working(), 2);
    ASSERT_TRUE(demo.banner());
    demo.setKinds({AIAgentKind::Claude, AIAgentKind::Codex});
    // With two agents left, index 2 no longer exists and wraps to 0 (2 % 2). The banner stays up
    // and now names the first agent.
    EXPECT_EQ(demo.workingIndex(), 0);
    EXPECT_EQ(demo.bannerText(), QString::fromUtf8("Claude Code skończył pracę · 4 min 12 s"));
    // Two ticks make one agent's turn: the first lowers the banner and moves on, the second raises
    // it again, so the index ends at 1.
    demo.tick(6 * AgentsDemo::intervalMs);
    demo.tick(7 * AgentsDemo::intervalMs);
    EXPECT_EQ(demo.workingIndex(), 1);
    EXPECT_LT(demo.working(), 2);
}

TEST(AwakeDemo, AwakeOnAppearThenAlternates) {
    ScopedLanguage language("en");
    AwakeDemo demo;
    EXPECT_FALSE(demo.awake());
    demo.appear(0);
    EXPECT_DOUBLE_EQ(demo.look(0), 1);  // at once, without animation
    EXPECT_FALSE(demo.moving(0));
    struct Row {
        bool awake;
        const char* badge;
        const char* status;
    };
    const Row awake{true, "cup.and.saucer.fill", "Computer stays awake"};
    const Row asleep{false, "moon.zzz.fill", "Computer sleeps normally"};
    const QList<Row> table{awake, asleep, awake, asleep};
    qint64 now = 0;
    for (const Row& row : table) {
        EXPECT_EQ(demo.awake(), row.awake);
        EXPECT_EQ(demo.badgeSymbol(), row.badge);
        EXPECT_EQ(demo.status(), row.status);
        const auto reasons = demo.reasons();
        ASSERT_EQ(reasons.size(), 3);
        EXPECT_EQ(reasons[0].on, row.awake);
        EXPECT_EQ(reasons[1].on, row.awake);
        // The power plug reason stays off in both states; only the first two follow the scene.
        EXPECT_FALSE(reasons[2].on);
        EXPECT_EQ(reasons[2].symbol, "powerplug");
        EXPECT_DOUBLE_EQ(demo.look(now + settledAfter / 2), row.awake ? 1 : 0);
        now += AwakeDemo::intervalMs;
        demo.tick(now);
    }
    // The loop ticks once more after its last row, so the scene is awake again here and the Polish
    // status is the one for staying awake.
    ScopedLanguage polish("pl");
    EXPECT_EQ(demo.status(), QString::fromUtf8("Komputer nie zaśnie"));
    EXPECT_EQ(demo.reasons()[2].text, QString::fromUtf8("Podłączony zasilacz"));
}

TEST(DeveloperDemo, GaugesGrowOnAppearAndDotsPulseWithTheTicks) {
    ScopedLanguage language("pl");
    const auto gauges = DeveloperDemo::gauges();
    ASSERT_EQ(gauges.size(), 3);
    EXPECT_EQ(gauges[0].label, "CPU");
    EXPECT_EQ(gauges[1].label, QString::fromUtf8("PAMIĘĆ"));
    EXPECT_EQ(gauges[2].label, "DYSK");
    EXPECT_EQ(DeveloperDemo::servers()[1].address, "localhost:5173");

    DeveloperDemo demo;
    demo.appear(0);
    // Final levels, in the order of gauges() above: processor, memory, disk.
    const QList<double> values{0.34, 0.62, 0.48};
    for (int i = 0; i < 3; ++i) {
        // All the gauges start from the same resting level at appear, are on their way at 500 ms,
        // and have arrived by 1000 ms.
        EXPECT_DOUBLE_EQ(demo.gauge(i, 0), DeveloperDemo::restingGauge);
        EXPECT_GT(demo.gauge(i, 500), DeveloperDemo::restingGauge);
        EXPECT_LT(demo.gauge(i, 500), values[i]);
        EXPECT_DOUBLE_EQ(demo.gauge(i, 1000), values[i]);
    }
    EXPECT_DOUBLE_EQ(demo.dot(0), DeveloperDemo::restingDot);

    // ticks at 0.9 s, 1.8 s: the dots reach 1 after 0.45 s and go back down.
    struct Row {
        qint64 at;
        double dot;
    };
    // The first tick sends the dots up from 0.55: 900 + 450 = 1350 is the peak, held until the
    // next tick is due at 1800, and 1125 is half way up. The second tick sends them down, and they
    // are back at 1800 + 450 = 2250.
    demo.tick(900);
    EXPECT_TRUE(demo.live());
    for (const Row& row : QList<Row>{{900, 0.55}, {1350, 1}, {1799, 1}}) EXPECT_NEAR(demo.dot(row.at), row.dot, 1e-9);
    EXPECT_GT(demo.dot(1125), 0.55);
    EXPECT_LT(demo.dot(1125), 1);
    demo.tick(1800);
    EXPECT_FALSE(demo.live());
    EXPECT_NEAR(demo.dot(2250), 0.55, 1e-9);
    EXPECT_FALSE(demo.moving(2250));
}

TEST(CleanupDemo, StoryRunsThroughItsPhasesWithStaggeredRows) {
    CleanupDemo demo;
    demo.appear(0);
    // Right after appear: the finished state, without animation.
    EXPECT_EQ(demo.phase(), 2);
    EXPECT_DOUBLE_EQ(demo.tileOpacity(0), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(demo.rowShift(i, 0), 0);
        EXPECT_DOUBLE_EQ(demo.rowOpacity(i, 0), 1);
    }
    EXPECT_FALSE(demo.moving(0));

    struct Row {
        int phase;
        double lift, scale, tileOpacity, rowShift, rowOpacity;
    };
    // Values at rest in each phase. The scene appears in phase 2, so the first tick wraps to 0:
    // the tile high up and the rows away. In phase 1 the tile is down and at half size; in phase 2
    // it has faded and the rows are in place. The fourth row repeats the first and closes the
    // round.
    const QList<Row> table{
        {0, 92, 1, 1, 60, 0},
        {1, 6, 0.5, 1, 60, 0},
        {2, 6, 0.5, 0, 0, 1},
        {0, 92, 1, 1, 60, 0},
    };
    qint64 now = 0;
    for (const Row& row : table) {
        now += CleanupDemo::intervalMs;
        demo.tick(now);
        EXPECT_EQ(demo.phase(), row.phase);
        // The last millisecond before the next tick. The whole movement, with the late start of
        // the lower rows, has to fit into one interval.
        const qint64 rest = now + CleanupDemo::intervalMs - 1;
        EXPECT_FALSE(demo.moving(rest)) << row.phase;
        EXPECT_NEAR(demo.tileLift(rest), row.lift, 1e-9);
        EXPECT_NEAR(demo.tileScale(rest), row.scale, 1e-9);
        EXPECT_NEAR(demo.tileOpacity(rest), row.tileOpacity, 1e-9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(demo.rowShift(i, rest), row.rowShift, 1e-9);
            EXPECT_NEAR(demo.rowOpacity(i, rest), row.rowOpacity, 1e-9);
        }
    }
    // The last tick sent the rows out: the first row leaves first, the third 0.14 s after it.
    EXPECT_GT(demo.rowShift(0, now + 60), 0);
    // A shift of 0 means that the row has not left yet. The second is still in place at 60 ms, and
    // the third at 140 ms, the very moment it starts; by 200 ms it is moving.
    EXPECT_DOUBLE_EQ(demo.rowShift(1, now + 60), 0);
    EXPECT_DOUBLE_EQ(demo.rowShift(2, now + 140), 0);
    EXPECT_GT(demo.rowShift(2, now + 200), 0);
    EXPECT_EQ(CleanupDemo::leftovers(), (QStringList{"~/.config", "~/.cache", "~/.local/share"}));
}

TEST(ReadyDemo, CheckmarkPointsInAnyRectangle) {
    struct Row {
        QRectF rect;
        QList<QPointF> points;
    };
    // The mark runs from the middle of the left edge to the bottom at 38 percent of the width,
    // then to the top right corner: 0.38 * 40 = 15.2. The second rectangle is the same size moved
    // by (10, 5), so every point moves with it, for example 15.2 + 10 = 25.2.
    const QList<Row> table{
        {QRectF(0, 0, 40, 30), {{0, 15}, {15.2, 30}, {40, 0}}},
        {QRectF(10, 5, 40, 30), {{10, 20}, {25.2, 35}, {50, 5}}},
    };
    for (const Row& row : table) {
        const QList<QPointF> got = ReadyDemo::checkmark(row.rect);
        ASSERT_EQ(got.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i].x(), row.points[i].x(), 1e-9);
            EXPECT_NEAR(got[i].y(), row.points[i].y(), 1e-9);
        }
    }
}

TEST(ReadyDemo, DrawsItselfOnceOrStandsCompleteUnderReducedMotion) {
    ReadyDemo still;
    // The second argument asks for reduced motion: the mark and the disc are complete at the
    // moment of appearing, with nothing left to animate.
    still.appear(0, true);
    EXPECT_DOUBLE_EQ(still.trim(0), 1);
    EXPECT_DOUBLE_EQ(still.discScale(0), 1);
    EXPECT_FALSE(still.moving(0));

    ReadyDemo moving;
    EXPECT_FALSE(moving.drawn());
    moving.appear(0, false);
    EXPECT_TRUE(moving.drawn());
    EXPECT_DOUBLE_EQ(moving.trim(0), 0);
    // The disc starts at 0.7 of its size, not from nothing, while the mark starts with no length
    // at all.
    EXPECT_DOUBLE_EQ(moving.discScale(0), 0.7);
    EXPECT_TRUE(moving.moving(400));
    // Samples every 50 ms until rest. Only the mark is held between 0 and 1 along the way; the
    // disc's scale is checked at the start and the end alone.
    for (qint64 t = 0; t <= settledAfter; t += 50) {
        EXPECT_GE(moving.trim(t), 0);
        EXPECT_LE(moving.trim(t), 1);
    }
    EXPECT_DOUBLE_EQ(moving.trim(settledAfter), 1);
    EXPECT_DOUBLE_EQ(moving.discScale(settledAfter), 1);
}

}  // namespace
