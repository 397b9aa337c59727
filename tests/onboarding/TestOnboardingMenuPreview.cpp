// tolvane-test: display
#include "agents/views/AgentQuotaRing.h"
#include "onboarding/views/OnboardingMenuPreview.h"
#include "support/DemoSceneHost.h"
#include "support/MenuPreviewInputs.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The layout height can be a fraction; rounding up gives the whole pixel height the widget is
// expected to have, with nothing cut off.
int restingHeight(const MenuPreviewInput& in) { return int(std::ceil(MenuPreview::layoutHeight(in))); }

// The preview on its stage, padded as on the menu page, over a clock the test moves.
struct PreviewHost {
    explicit PreviewHost(const MenuPreviewInput& input) {
        preview = new OnboardingMenuPreview(nullptr, &clock);
        // The first input arrives before the window is shown and is laid out at rest. Only a later
        // setInput() can start a move, which the tests rely on.
        preview->setInput(input);
        auto* holder = new QWidget;
        auto* pad = new QVBoxLayout(holder);
        // The 20 above and 20 below are the 40 that the tests add to the preview's height to get
        // the stage's.
        pad->setContentsMargins(20, 20, 20, 20);
        pad->addWidget(preview, 0, Qt::AlignHCenter);
        stage = new OnboardingStage(std::nullopt, false, holder);
        stage->setFixedWidth(300);
        auto* box = new QVBoxLayout(&window);
        box->addWidget(stage, 0, Qt::AlignTop | Qt::AlignHCenter);
        box->addStretch(1);
        window.resize(360, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, scaledWaitMs(5000)));
    }
    void layOut() {
        // Layout requests climb one parent per pass.
        for (int i = 0; i < 6; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // Runs the clock, laying out and drawing every frame the preview asks for.
    void run(qint64 ms) {
        // repaint() draws at once, where update() would only ask for a later paint event. The
        // layout after the call catches requests posted by the last step.
        clock.advance(ms, [this] {
            layOut();
            window.repaint();
        });
        layOut();
    }
    // A new input, then `ms` of the clock.
    void moveTo(const MenuPreviewInput& input, qint64 ms) {
        preview->setInput(input);
        run(ms);
    }
    // Looks a piece up by its key among those drawn now. A piece that has finished leaving gives
    // nullopt, which is how the tests see that it is gone.
    std::optional<MenuPreviewMotion::Drawn> drawn(const QString& key) const {
        for (const MenuPreviewMotion::Drawn& d : preview->drawn())
            if (d.piece.key == key) return d;
        return std::nullopt;
    }
    // Keeps the order of drawing, so a comparison with layoutKeys() also fails when the pieces are
    // right but their order is not.
    QStringList drawnKeys() const {
        QStringList keys;
        for (const MenuPreviewMotion::Drawn& d : preview->drawn()) keys << d.piece.key;
        return keys;
    }

    // Declared before the window, so it is destroyed after it: the preview inside the window still
    // has its clock when it goes.
    FakeClock clock;
    QWidget window;
    OnboardingMenuPreview* preview;
    OnboardingStage* stage;
};

// Despite the name, 100 ms need only fall somewhere inside the move, as the tests ask for values
// strictly between start and end. 1000 ms must lie past its end. A change to the spring has to
// keep both true.
constexpr qint64 kHalfway = 100;
constexpr qint64 kSettled = 1000;

TEST(OnboardingMenuPreview, OnlySectionAgentAndServerChangesMove) {
    struct Case {
        const char* name;
        std::function<void(MenuPreviewInput&)> edit;
        bool moves;
    } cases[] = {
        {"module switched off", [](MenuPreviewInput& in) { in.configuration.clipboardHistory = false; }, true},
        {"agents gone", [](MenuPreviewInput& in) { in.agentKinds.clear(); }, true},
        {"server removed", [](MenuPreviewInput& in) { in.sshServers.removeLast(); }, true},
        {"glass only", [](MenuPreviewInput& in) { in.glassEnabled = true; }, false},
        {"system stats off", [](MenuPreviewInput& in) { in.showSystemStats = false; }, false},
        {"live figures", [](MenuPreviewInput& in) { in.metrics = SystemMetrics{}; }, false},
        {"server count", [](MenuPreviewInput& in) { in.activeServerCount = 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a host of its own, so a move begun by one edit cannot reach the next.
        PreviewHost host(fullMenuPreview());
        MenuPreviewInput after = fullMenuPreview();
        c.edit(after);
        host.preview->setInput(after);
        EXPECT_EQ(host.preview->moving(), c.moves);
        // A timer must be pending exactly when something moves; changes that do not move may not
        // start one.
        EXPECT_EQ(host.clock.pending() > 0, c.moves);
        // These edits must have taken full effect before the clock has moved at all.
        if (!c.moves) {
            EXPECT_EQ(host.preview->height(), restingHeight(after));
            EXPECT_EQ(host.drawnKeys(), layoutKeys(after));
        }
        host.run(kSettled);
        EXPECT_FALSE(host.preview->moving());
        EXPECT_EQ(host.clock.pending(), 0);  // at rest no timer runs
        EXPECT_EQ(host.preview->height(), restingHeight(after));
        EXPECT_EQ(host.drawnKeys(), layoutKeys(after));  // nothing left behind
    }
}

TEST(OnboardingMenuPreview, ASwitchedOffCardFadesWhileTheCardsBelowAndTheStageFollowTheSpring) {
    ScopedLanguage language("en");
    const MenuPreviewInput before = fullMenuPreview();
    MenuPreviewInput after = before;
    after.configuration.localhost = false;
    PreviewHost host(before);
    host.layOut();
    const int tall = restingHeight(before);
    const int shortened = restingHeight(after);
    ASSERT_EQ(host.stage->height(), tall + 40);

    host.preview->setInput(after);
    // No time has passed since the new input, so the old layout must still be drawn in full. A
    // jump here would be seen as a jerk in the first frame.
    EXPECT_EQ(host.drawn("footer")->piece.rect, restingRect(before, "footer"));
    EXPECT_EQ(host.drawn("localhost")->opacity, 1);
    EXPECT_EQ(host.preview->height(), tall);

    host.run(kHalfway);
    SceneHost::saveFrame(host.window, "menu-preview-moving");
    EXPECT_TRUE(strictlyBetween(host.drawn("footer")->piece.rect.top(), restingRect(before, "footer").top(),
                        restingRect(after, "footer").top()));
    EXPECT_TRUE(strictlyBetween(host.drawn("localhost")->opacity, 0, 1));
    EXPECT_TRUE(strictlyBetween(host.preview->height(), tall, shortened));
    EXPECT_EQ(host.stage->height(), host.preview->height() + 40);  // the stage moves with its content
    // The agent ring rides with its card.
    const QRectF agents = host.drawn("agents")->piece.rect;
    ASSERT_EQ(host.preview->rings().size(), 1);
    // y() is the ring's top in whole pixels, and 14 lower lies the middle of the card. The
    // tolerance of 1 covers the rounding, as the card's rectangle may hold fractions.
    EXPECT_NEAR(host.preview->rings()[0]->y() + 14.0, agents.center().y(), 1.0);
    EXPECT_TRUE(strictlyBetween(agents.top(), restingRect(before, "agents").top(), restingRect(after, "agents").top()));

    host.run(kSettled);
    EXPECT_EQ(host.drawn("footer")->piece.rect, restingRect(after, "footer"));
    EXPECT_FALSE(host.drawn("localhost"));
    EXPECT_EQ(host.preview->height(), shortened);
    EXPECT_EQ(host.stage->height(), shortened + 40);
    EXPECT_NEAR(host.preview->rings()[0]->y() + 14.0, restingRect(after, "agents").center().y(), 1.0);
}

TEST(OnboardingMenuPreview, TheAgentsCardScalesAndFadesWithItsRings) {
    MenuPreviewInput without = fullMenuPreview();
    without.agentKinds.clear();
    MenuPreviewInput with = fullMenuPreview();
    with.agentKinds = {AIAgentKind::Claude, AIAgentKind::Codex};
    PreviewHost host(without);
    ASSERT_TRUE(host.preview->rings().isEmpty());

    host.preview->setInput(with);
    // Both rings exist as soon as the input is set, though still fully transparent, so their place
    // at the start of the move can be read here.
    ASSERT_EQ(host.preview->rings().size(), 2);
    const int enteringX = host.preview->rings()[0]->x();
    // At rest a ring has no effect attached, which counts as fully opaque. The rings are asked for
    // anew on each call, since the preview may add or remove them.
    auto ringOpacity = [&](int i) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(host.preview->rings()[i]->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    EXPECT_EQ(host.drawn("agents")->scale, MenuPreview::kAgentsEntryScale);
    EXPECT_EQ(ringOpacity(1), 0.0);
    host.run(kHalfway);
    EXPECT_TRUE(strictlyBetween(ringOpacity(1), 0, 1));
    host.run(kSettled);
    EXPECT_EQ(host.preview->rings()[0]->graphicsEffect(), nullptr);  // no off-screen pass at rest
    // Grown from its top centre: the leftmost ring came in from nearer the middle.
    EXPECT_GT(enteringX, host.preview->rings()[0]->x());

    // Leaving: the rings stay with the fading card until it is gone.
    host.preview->setInput(without);
    host.run(kHalfway);
    // The input no longer names any agent, yet both rings must remain for as long as their card is
    // drawn.
    ASSERT_EQ(host.preview->rings().size(), 2);
    EXPECT_TRUE(host.drawn("agents")->leaving);
    EXPECT_TRUE(strictlyBetween(ringOpacity(0), 0, 1));
    host.run(kSettled);
    EXPECT_TRUE(host.preview->rings().isEmpty());
    EXPECT_FALSE(host.drawn("agents"));
}

TEST(OnboardingMenuPreview, ReducedMotionChangesAtOnce) {
    // Set before the host is built and kept until after it is gone, so the preview knows no other
    // setting. The checks below run without moving the clock.
    ReducedMotion motion(true);
    MenuPreviewInput after = fullMenuPreview();
    after.configuration.localhost = false;
    after.agentKinds.clear();
    PreviewHost host(fullMenuPreview());
    host.preview->setInput(after);
    EXPECT_FALSE(host.preview->moving());
    EXPECT_EQ(host.clock.pending(), 0);
    EXPECT_EQ(host.preview->height(), restingHeight(after));
    EXPECT_EQ(host.drawnKeys(), layoutKeys(after));
    EXPECT_TRUE(host.preview->rings().isEmpty());
}

TEST(OnboardingMenuPreview, ReducedMotionSwitchedOnMidMoveEndsTheMove) {
    const MenuPreviewInput after = fullMenuPreviewWithout(&MiniMenuConfiguration::sshServers);
    PreviewHost host(fullMenuPreview());
    host.moveTo(after, kHalfway / 2);
    // The switched off section is still drawn after 50 ms, which proves that the move is under way
    // before the setting changes.
    ASSERT_TRUE(host.drawn("servers"));
    // The clock stands still from here on, so the change of setting alone must bring the final
    // layout.
    ReducedMotion motion(true);
    EXPECT_EQ(host.drawnKeys(), layoutKeys(after));
    EXPECT_EQ(host.preview->height(), restingHeight(after));
}

TEST(OnboardingMenuPreview, APreviewDestroyedMidMoveLeavesNoTimer) {
    PreviewHost host(fullMenuPreview());
    host.moveTo(fullMenuPreviewWithout(&MiniMenuConfiguration::screenDimming), kHalfway / 2);
    // Without a running timer the deletion below would prove nothing, so the test stops here if
    // the move has not begun.
    ASSERT_GT(host.clock.pending(), 0);
    // The preview sits inside the stage and goes with it, and the window lets go of its deleted
    // child. Neither pointer in the host may be used after this.
    delete host.stage;
    EXPECT_EQ(host.clock.pending(), 0);
    host.clock.advance(kSettled);  // nothing fires into the gone preview
}

}  // namespace
