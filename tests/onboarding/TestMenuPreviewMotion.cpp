#include "onboarding/MenuPreviewMotion.h"
#include "support/MenuPreviewInputs.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using Input = MenuPreviewMotion::Input;

Input share(const MenuPreviewInput& in) { return std::make_shared<const MenuPreviewInput>(in); }

constexpr qint64 kStart = 5000;

// Resting at `before`, then moving towards `after` with the preview's spring from kStart.
MenuPreviewMotion moving(const MenuPreviewInput& before, const MenuPreviewInput& after) {
    MenuPreviewMotion motion;
    motion.jump(share(before));
    motion.moveTo(share(after), kStart, MenuPreview::spring());
    return motion;
}

std::optional<MenuPreviewMotion::Drawn> find(const MenuPreviewMotion& motion, qint64 now, const QString& key) {
    for (const MenuPreviewMotion::Drawn& d : motion.at(now))
        if (d.piece.key == key) return d;
    return std::nullopt;
}

constexpr qint64 kHalfway = kStart + 100;
constexpr qint64 kLater = kStart + 2000;

TEST(MenuPreviewMotion, LayoutStacksTheCardsAndKeepsEveryPartOnItsCard) {
    struct Case {
        const char* name;
        std::function<void(MenuPreviewInput&)> edit;
        QStringList cards;
        qreal mainHeight;
    } cases[] = {
        {"everything on", [](MenuPreviewInput&) {}, {"main", "localhost", "agents", "servers", "footer"},
         97 + 20 + 6 * 32 + 81},
        {"all feature rows off: the rows block keeps its padding",
         [](MenuPreviewInput& in) {
             MiniMenuConfiguration& c = in.configuration;
             c.systemMonitoring = c.windowManagement = c.clipboardHistory = c.keyboardCleaning = c.quitProtection =
                 c.keepAwake = c.screenDimming = false;
         },
         {"main", "localhost", "agents", "servers", "footer"}, 20},
        {"stats off: no gauges", [](MenuPreviewInput& in) { in.showSystemStats = false; },
         {"main", "localhost", "agents", "servers", "footer"}, 20 + 6 * 32 + 81},
        {"servers switched off, no agents, no localhost",
         [](MenuPreviewInput& in) {
             in.configuration.sshServers = false;
             in.configuration.localhost = false;
             in.agentKinds.clear();
         },
         {"main", "footer"}, 97 + 20 + 6 * 32 + 81},
    };
    for (const Case& c : cases) {
        MenuPreviewInput in = fullMenuPreview();
        c.edit(in);
        const QList<MenuPreviewPiece> pieces = MenuPreview::layout(in);
        QStringList cards;
        qreal lastBottom = -MenuPreview::kCardSpacing;
        for (const MenuPreviewPiece& p : pieces) {
            if (p.kind != MenuPreviewPiece::Kind::card) continue;
            cards << p.key;
            EXPECT_EQ(p.rect.top(), lastBottom + MenuPreview::kCardSpacing) << c.name << " " << p.key.toStdString();
            lastBottom = p.rect.bottom();
        }
        EXPECT_EQ(cards, c.cards) << c.name;
        EXPECT_EQ(restingRect(in, "main").height(), c.mainHeight) << c.name;
        EXPECT_EQ(MenuPreview::layoutHeight(in), lastBottom) << c.name;
        for (const MenuPreviewPiece& p : pieces) {
            if (p.kind == MenuPreviewPiece::Kind::card) continue;
            const QRectF card = restingRect(in, p.card);
            EXPECT_TRUE(card.contains(p.rect)) << c.name << " " << p.key.toStdString();
        }
    }
}

TEST(MenuPreviewMotion, OnlySectionsAgentsAndServersMoveThePreview) {
    struct Case {
        const char* name;
        std::function<void(MenuPreviewInput&)> edit;
        bool animates;
    } cases[] = {
        {"a section switched off", [](MenuPreviewInput& in) { in.configuration.keepAwake = false; }, true},
        {"the servers card switched off", [](MenuPreviewInput& in) { in.configuration.sshServers = false; }, true},
        {"another agent", [](MenuPreviewInput& in) { in.agentKinds.append(AIAgentKind::Codex); }, true},
        {"a server renamed", [](MenuPreviewInput& in) { in.sshServers[0].name = "gamma"; }, true},
        {"glass", [](MenuPreviewInput& in) { in.glassEnabled = !in.glassEnabled; }, false},
        {"system stats", [](MenuPreviewInput& in) { in.showSystemStats = false; }, false},
        {"metric collection", [](MenuPreviewInput& in) { in.collectSystemMetrics = false; }, false},
        {"live figures", [](MenuPreviewInput& in) { in.metrics = SystemMetrics{}; }, false},
        {"server count", [](MenuPreviewInput& in) { in.activeServerCount = 3; }, false},
    };
    for (const Case& c : cases) {
        MenuPreviewInput after = fullMenuPreview();
        c.edit(after);
        EXPECT_EQ(MenuPreview::animates(fullMenuPreview(), after), c.animates) << c.name;
    }
}

TEST(MenuPreviewMotion, ASwitchedOffCardFadesWhereItStoodWhileTheCardsBelowSlideUp) {
    const MenuPreviewInput before = fullMenuPreview();
    const MenuPreviewInput after = fullMenuPreviewWithout(&MiniMenuConfiguration::localhost);
    const MenuPreviewMotion motion = moving(before, after);

    for (const char* key : {"agents", "servers", "footer"}) {
        const double from = restingRect(before, key).top();
        const double to = restingRect(after, key).top();
        ASSERT_LT(to, from) << key;
        EXPECT_EQ(find(motion, kStart, key)->piece.rect.top(), from) << key;
        EXPECT_TRUE(strictlyBetween(find(motion, kHalfway, key)->piece.rect.top(), from, to)) << key;
        EXPECT_EQ(find(motion, motion.restsAt(), key)->piece.rect.top(), to) << key;
    }
    // The server entries ride with their card.
    const QString entry = "servers/" + before.sshServers[1].id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(find(motion, kHalfway, entry)->piece.rect.top() - find(motion, kHalfway, "servers")->piece.rect.top(),
              restingRect(before, entry).top() - restingRect(before, "servers").top());

    const auto leaving = find(motion, kHalfway, "localhost");
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->leaving);
    EXPECT_EQ(leaving->piece.rect, restingRect(before, "localhost"));
    EXPECT_TRUE(strictlyBetween(leaving->opacity, 0, 1));
    EXPECT_TRUE(leaving->input->configuration.localhost);  // drawn as it was
    EXPECT_EQ(find(motion, kStart, "localhost")->opacity, 1);
    EXPECT_FALSE(find(motion, motion.restsAt(), "localhost"));

    EXPECT_EQ(motion.heightAt(kStart), MenuPreview::layoutHeight(before));
    EXPECT_TRUE(strictlyBetween(motion.heightAt(kHalfway), MenuPreview::layoutHeight(before), MenuPreview::layoutHeight(after)));
    EXPECT_EQ(motion.heightAt(motion.restsAt()), MenuPreview::layoutHeight(after));
    EXPECT_GT(motion.restsAt(), kHalfway);
    EXPECT_LT(motion.restsAt(), kStart + 1000);
}

TEST(MenuPreviewMotion, ARowLeavesInsideItsCardWhichShrinksWithTheSpring) {
    const MenuPreviewInput before = fullMenuPreview();
    const MenuPreviewInput after = fullMenuPreviewWithout(&MiniMenuConfiguration::clipboardHistory);
    const MenuPreviewMotion motion = moving(before, after);

    const auto row = find(motion, kHalfway, "main/row/clipboardHistory");
    ASSERT_TRUE(row);
    EXPECT_TRUE(strictlyBetween(row->opacity, 0, 1));
    const QString below = "main/row/keyboardCleaning";
    EXPECT_TRUE(strictlyBetween(find(motion, kHalfway, below)->piece.rect.top(), restingRect(before, below).top(),
                        restingRect(after, below).top()));
    EXPECT_TRUE(strictlyBetween(find(motion, kHalfway, "main")->piece.rect.height(), restingRect(before, "main").height(),
                        restingRect(after, "main").height()));
    EXPECT_EQ(find(motion, motion.restsAt(), "main")->piece.rect, restingRect(after, "main"));
    EXPECT_FALSE(find(motion, motion.restsAt(), "main/row/clipboardHistory"));
}

TEST(MenuPreviewMotion, EnteringCardsFadeInAndTheAgentsCardGrowsFromItsTopEdge) {
    MenuPreviewInput before = fullMenuPreview();
    before.agentKinds.clear();
    before.configuration.sshServers = false;
    const MenuPreviewInput after = fullMenuPreview();
    const MenuPreviewMotion motion = moving(before, after);

    struct Case {
        const char* key;
        double opacityAtStart;
        double scaleAtStart;
    } cases[] = {
        {"agents", 0, MenuPreview::kAgentsEntryScale},
        {"servers", 0, 1},
        // Parts of an entering card come with the card's own fade.
        {"", 1, 1},
    };
    const QString entry = "servers/" + after.sshServers[0].id.toString(QUuid::WithoutBraces);
    for (const Case& c : cases) {
        const QString key = *c.key ? QString(c.key) : entry;
        SCOPED_TRACE(key.toStdString());
        const auto start = find(motion, kStart, key);
        ASSERT_TRUE(start);
        EXPECT_FALSE(start->leaving);
        EXPECT_EQ(start->piece.rect, restingRect(after, key));  // appears where it belongs
        EXPECT_EQ(start->opacity, c.opacityAtStart);
        EXPECT_EQ(start->scale, c.scaleAtStart);
        const auto rest = find(motion, motion.restsAt(), key);
        EXPECT_EQ(rest->opacity, 1);
        EXPECT_EQ(rest->scale, 1);
    }
    EXPECT_TRUE(strictlyBetween(find(motion, kHalfway, "agents")->scale, MenuPreview::kAgentsEntryScale, 1));
    EXPECT_TRUE(strictlyBetween(find(motion, kHalfway, "agents")->opacity, 0, 1));
}

TEST(MenuPreviewMotion, AChangeMidwayStartsFromWhereThingsStand) {
    const MenuPreviewInput on = fullMenuPreview();
    const MenuPreviewInput off = fullMenuPreviewWithout(&MiniMenuConfiguration::localhost);
    MenuPreviewMotion motion = moving(on, off);
    const double footer = find(motion, kHalfway, "footer")->piece.rect.top();
    const double fading = find(motion, kHalfway, "localhost")->opacity;

    // Switched back on half-way: no jump, the leaving card turns round.
    motion.moveTo(share(on), kHalfway, MenuPreview::spring());
    EXPECT_EQ(find(motion, kHalfway, "footer")->piece.rect.top(), footer);
    const auto back = find(motion, kHalfway, "localhost");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->leaving);
    EXPECT_EQ(back->opacity, fading);
    EXPECT_EQ(find(motion, kLater, "localhost")->opacity, 1);
    EXPECT_EQ(find(motion, kLater, "footer")->piece.rect, restingRect(on, "footer"));

    // Live figures arriving mid-move change the drawing, not the motion.
    const MenuPreviewMotion plain = moving(on, off);
    MenuPreviewMotion updated = plain;
    MenuPreviewInput figures = off;
    figures.metrics = SystemMetrics{};
    figures.metrics->cpuPercent = 40;
    updated.moveTo(share(figures), kStart + 50, MenuPreview::spring());
    EXPECT_EQ(updated.restsAt(), plain.restsAt());
    for (qint64 t = kStart + 50; t <= plain.restsAt(); t += 40) {
        EXPECT_EQ(find(updated, t, "footer")->piece.rect, find(plain, t, "footer")->piece.rect) << t;
        EXPECT_EQ(updated.heightAt(t), plain.heightAt(t)) << t;
    }
    EXPECT_EQ(find(updated, kStart + 60, "main/gauges")->input->metrics->cpuPercent, 40);
    EXPECT_TRUE(find(updated, kStart + 60, "localhost")->leaving);
}

TEST(MenuPreviewMotion, WithoutACurveEverythingStandsAtItsPlaceAtOnce) {
    const MenuPreviewInput before = fullMenuPreview();
    MenuPreviewInput after = before;
    after.configuration.localhost = false;
    after.showSystemStats = false;
    MenuPreviewMotion motion;
    motion.jump(share(before));
    motion.moveTo(share(after), kStart, DemoCurve::none());
    EXPECT_LE(motion.restsAt(), kStart);
    EXPECT_FALSE(find(motion, kStart, "localhost"));
    EXPECT_FALSE(find(motion, kStart, "main/gauges"));
    EXPECT_EQ(find(motion, kStart, "footer")->piece.rect, restingRect(after, "footer"));
    EXPECT_EQ(motion.heightAt(kStart), MenuPreview::layoutHeight(after));
}

}  // namespace
