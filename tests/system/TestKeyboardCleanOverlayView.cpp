// The cleaning overlay over a real manager whose grab, covers and clock are fakes: the hold
// control, the unlock button and the texts.
#include "support/FakeKeyboardGrab.h"
#include "support/FakeClock.h"
#include "support/ScopedLanguage.h"
#include "system/cleaning/CleaningCovers.h"
#include "system/cleaning/views/KeyboardCleanOverlayView.h"
#include "system/cleaning/LiveKeyboardCleanManager.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Does nothing when the manager covers or uncovers the screens; the fixture builds the overlay
// views itself, so no cover windows are needed.
class NoCovers : public CleaningCovers {
public:
    void cover(KeyboardCleanManager&) override {}
    void uncover() override {}
};

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() {
        LiveKeyboardCleanManager::Services services;
        services.grab = &grab;
        services.covers = std::make_unique<NoCovers>();
        services.clock = clock;
        // Moved, not copied, because the services own the covers through a unique_ptr.
        manager = std::make_unique<LiveKeyboardCleanManager>(std::move(services));
        // The mode is already running when the views are built, so each test starts from an active
        // mode.
        manager->startCleaningMode();
        for (auto& view : views) {
            view = std::make_unique<KeyboardCleanOverlayView>(*manager);
            view->resize(800, 600);
        }
    }
    // Advances one hold step at a time and processes events in between, so each tick is handled
    // before the next. Fifty steps make a full hold.
    void steps(int count) {
        for (int i = 0; i < count; ++i) {
            clock->advance(LiveKeyboardCleanManager::kHoldStepMs);
            QCoreApplication::processEvents();
        }
    }
    QString hint(int view) const { return views[view]->holdControl()->hint(); }

    ScopedLanguage language{"en"};
    FakeKeyboardGrab grab;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<LiveKeyboardCleanManager> manager;
    // Two views on one manager stand for the copies on two screens: they share the progress, but
    // each has its own hint. Declared after the manager, they are destroyed before it.
    std::unique_ptr<KeyboardCleanOverlayView> views[2];
};

TEST_F(OverlayTest, ReleasingEarlyKeepsTheModeAndEmptiesTheRingWhileMovingChangesNothing) {
    CleaningHoldControl* hold = views[0]->holdControl();
    QTest::mousePress(hold, Qt::LeftButton);
    EXPECT_EQ(hint(0), "Hold button...");
    EXPECT_EQ(hint(1), "Hold for 1.5s or press Esc") << "only the copy being pressed shows the holding hint";
    steps(20);
    // A second press event while holding (the pointer moved with the button down) does not restart.
    QTest::mousePress(hold, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(hold, QPoint(10, 10));
    steps(5);
    // 20 + 5 steps of 50 give 0.5. Had the second press restarted the hold, only the last 5 would
    // count and the progress would be 0.1.
    EXPECT_NEAR(manager->unlockProgress(), 0.5, 1e-9);
    QTest::mouseRelease(hold, Qt::LeftButton);
    EXPECT_EQ(manager->unlockProgress(), 0);
    EXPECT_EQ(hint(0), "Hold for 1.5s or press Esc");
    EXPECT_TRUE(manager->isCleaningModeActive());
}

TEST_F(OverlayTest, HoldingForTheWholeCountdownEndsTheMode) {
    // Uses the second view, since a hold on either copy must be able to end the mode.
    QTest::mousePress(views[1]->holdControl(), Qt::LeftButton);
    // One step short of the full fifty, the mode must still be active; the next step ends it and
    // stops the grab.
    steps(49);
    EXPECT_TRUE(manager->isCleaningModeActive());
    steps(1);
    EXPECT_FALSE(manager->isCleaningModeActive());
    EXPECT_FALSE(grab.running);
}

TEST_F(OverlayTest, TheUnlockButtonEndsTheModeAtOnce) {
    // The clock is not advanced, so this path cannot depend on the hold countdown.
    QTest::mouseClick(views[0]->unlockButton(), Qt::LeftButton);
    EXPECT_FALSE(manager->isCleaningModeActive());
}

TEST_F(OverlayTest, ALanguageChangeSwitchesEveryText) {
    // Collects the texts afresh on each call, skipping empty labels; the button's text is appended
    // last, which fixes its place in the expected lists.
    auto texts = [&] {
        QStringList out;
        for (QLabel* label : views[0]->findChildren<QLabel*>())
            if (!label->text().isEmpty()) out << label->text();
        out << views[0]->unlockButton()->text();
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{"Keyboard Cleaning Mode",
                                    "Keyboard input is locked. You can clean your keyboard; press Esc to exit.",
                                    "Hold for 1.5s or press Esc", "Unlock now (ESC)"}));
    // No events are processed before the texts are read again, so the view has to update them
    // during this call.
    LocalizationManager::shared().setLanguage(AppLanguage::Polish);
    EXPECT_EQ(texts(), (QStringList{"Tryb czyszczenia klawiatury",
                                    "Pisanie jest zablokowane. Możesz przetrzeć klawiaturę; Esc kończy czyszczenie.",
                                    "Przytrzymaj 1.5s lub wciśnij ESC", "Odblokuj teraz (ESC)"}));
}

}  // namespace
