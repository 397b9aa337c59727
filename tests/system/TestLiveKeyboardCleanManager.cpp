// Keyboard-cleaning mode over a fake grab, fake covers and a clock the test moves.
#include "core/HotKeyManager.h"
#include "support/FakeHotKeys.h"
#include "support/FakeKeyboardGrab.h"
#include "support/FakeClock.h"
#include "support/FakeUserNotifications.h"
#include "support/ScopedLanguage.h"
#include "system/cleaning/CleaningCovers.h"
#include "system/cleaning/LiveKeyboardCleanManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The log sits outside the covers object, because the manager takes ownership of the covers while
// the tests still need to read the counts.
struct CoverLog {
    int covers = 0;
    int uncovers = 0;
    bool shown = false;
};

class RecordingCovers : public CleaningCovers {
public:
    explicit RecordingCovers(CoverLog* log) : m_log(log) {}
    void cover(KeyboardCleanManager&) override {
        ++m_log->covers;
        m_log->shown = true;
    }
    void uncover() override {
        ++m_log->uncovers;
        m_log->shown = false;
    }

private:
    // Borrowed, not owned: the log has to outlive the covers, and so the manager that holds them.
    CoverLog* m_log;
};

class CleaningModeTest : public ::testing::Test {
protected:
    // hotKeys is given the address of fakeHotKeys, so fakeHotKeys must stay declared above it;
    // members are built in order of declaration.
    CleaningModeTest() : hotKeys(&fakeHotKeys) {
        LiveKeyboardCleanManager::Services services;
        services.grab = &grab;
        services.hotKeys = &hotKeys;
        services.notifications = &notifications;
        services.covers = std::make_unique<RecordingCovers>(&covers);
        // The same clock goes to the manager and stays with the test, so moving it here moves the
        // manager's time too.
        services.clock = clock;
        manager = std::make_unique<LiveKeyboardCleanManager>(std::move(services));
    }
    static void settle() { QCoreApplication::processEvents(); }
    // Moves the clock in steps, letting the queued work of each step run.
    void advance(qint64 ms, qint64 step = LiveKeyboardCleanManager::kHoldStepMs) {
        // The last step is cut to what is left: advance(250, 100) moves the clock by 100, 100 and
        // 50.
        for (qint64 done = 0; done < ms; done += step) {
            clock->advance(std::min(step, ms - done));
            settle();
        }
    }
    void expectOff() {
        EXPECT_FALSE(manager->isCleaningModeActive());
        EXPECT_FALSE(hotKeys.suspended());
        EXPECT_FALSE(grab.running);
        EXPECT_FALSE(covers.shown);
        EXPECT_EQ(manager->unlockProgress(), 0);
    }

    // Members are destroyed from the bottom up, so the manager goes first, while the fakes it was
    // given pointers to still exist. Keep it last.
    FakeHotKeys fakeHotKeys;
    HotKeyManager hotKeys;
    FakeKeyboardGrab grab;
    FakeUserNotifications notifications;
    CoverLog covers;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<LiveKeyboardCleanManager> manager;
};

TEST_F(CleaningModeTest, StartingGrabsCoversAndSuspendsOnceAndEveryWayOutRestoresAll) {
    enum class Way { menu, escapeAtGrab, failSafe, hold };
    // The rounds share one manager, so each later round also shows that the way out before it left
    // a state the mode can start from.
    for (Way way : {Way::menu, Way::escapeAtGrab, Way::failSafe, Way::hold}) {
        SCOPED_TRACE(int(way));
        const int startsBefore = grab.starts;
        manager->startCleaningMode();
        manager->startCleaningMode();  // a second start changes nothing
        grab.report(KeyboardGrab::Status::Grabbed);
        settle();
        EXPECT_TRUE(manager->isCleaningModeActive());
        EXPECT_TRUE(hotKeys.suspended());
        EXPECT_TRUE(grab.running);
        EXPECT_TRUE(covers.shown);
        EXPECT_EQ(grab.starts, startsBefore + 1);

        switch (way) {
        case Way::menu: manager->endCleaningMode(); break;
        case Way::escapeAtGrab:
            // The key press is handled in a later event pass, so the mode must still be on here
            // and go off only after settle.
            grab.pressEscape();
            EXPECT_TRUE(manager->isCleaningModeActive()) << "the grab's thread never ends the mode itself";
            settle();
            break;
        case Way::failSafe:
            // One millisecond short of the limit the mode must still be on, and the single
            // millisecond after it must end it. This pins the exact time.
            clock->advance(LiveKeyboardCleanManager::kFailSafeMs - 1);
            settle();
            EXPECT_TRUE(manager->isCleaningModeActive());
            clock->advance(1);
            settle();
            break;
        case Way::hold:
            manager->startHoldProgress();
            // A full hold is 50 steps, each adding 1 / 50 = 0.02 to the progress.
            advance(50 * LiveKeyboardCleanManager::kHoldStepMs);
            break;
        }
        expectOff();
        EXPECT_TRUE(manager->lastError().isEmpty());
        EXPECT_TRUE(clock->pendingDelays().isEmpty()) << "no fail-safe or hold step is left behind";
    }
    // Four rounds with two start calls each would give 8 if the second start covered again.
    EXPECT_EQ(covers.covers, 4);
    EXPECT_EQ(covers.uncovers, 4);
    EXPECT_TRUE(notifications.delivered.isEmpty());
}

TEST_F(CleaningModeTest, EndingWhileOffChangesNothing) {
    hotKeys.setSuspended(true);  // someone else's suspension is not touched
    manager->endCleaningMode();
    EXPECT_TRUE(hotKeys.suspended());
    EXPECT_EQ(covers.uncovers, 0);
    EXPECT_EQ(grab.stops, 0);
}

TEST_F(CleaningModeTest, FailSafeOfAnEarlierActivationNeverEndsALaterOne) {
    manager->startCleaningMode();
    // Counted from the first start, its fail-safe is due at 300 s. The second activation begins at
    // 100 s and so is due at 400 s. The clock then reaches 350 s, past the first limit but not the
    // second, and finally 400 s.
    clock->advance(100000);
    manager->endCleaningMode();
    manager->startCleaningMode();
    clock->advance(250000);  // the first fail-safe would have come at 300 s
    settle();
    EXPECT_TRUE(manager->isCleaningModeActive());
    clock->advance(50000);
    settle();
    EXPECT_FALSE(manager->isCleaningModeActive());
}

TEST_F(CleaningModeTest, HoldShorterThanItsTimeOrCancelledLeavesTheModeOn) {
    manager->startCleaningMode();
    manager->startHoldProgress();
    advance(49 * LiveKeyboardCleanManager::kHoldStepMs);
    EXPECT_NEAR(manager->unlockProgress(), 0.98, 1e-9);
    EXPECT_TRUE(manager->isCleaningModeActive());
    manager->cancelHoldProgress();
    EXPECT_EQ(manager->unlockProgress(), 0);
    // Going on from 49, these ten steps would pass the 50th and end the mode.
    advance(10 * LiveKeyboardCleanManager::kHoldStepMs);
    EXPECT_EQ(manager->unlockProgress(), 0) << "a cancelled countdown does not go on";
    EXPECT_TRUE(manager->isCleaningModeActive());

    // Pressing again starts from zero: 49 more steps are still not enough.
    manager->startHoldProgress();
    // 25 steps before the restart and 49 after it make 74, more than a full hold, so the mode
    // still being on shows that the first 25 were dropped. The single step after that is the 50th
    // since the restart.
    advance(25 * LiveKeyboardCleanManager::kHoldStepMs);
    manager->startHoldProgress();
    advance(49 * LiveKeyboardCleanManager::kHoldStepMs);
    EXPECT_TRUE(manager->isCleaningModeActive());
    advance(LiveKeyboardCleanManager::kHoldStepMs);
    EXPECT_FALSE(manager->isCleaningModeActive());
}

TEST_F(CleaningModeTest, AKeyboardThatCannotBeHeldEndsTheModeWithAMessage) {
    const ScopedLanguage english("en");
    const struct {
        const char* name;
        std::function<void(FakeKeyboardGrab&)> fail;
        const char* words;
    } cases[] = {
        {"refused", [](FakeKeyboardGrab& g) { g.report(KeyboardGrab::Status::Refused); }, "another program holds it"},
        {"no X11", [](FakeKeyboardGrab& g) { g.report(KeyboardGrab::Status::Unavailable); }, "X11 session"},
        {"lost later",
         [](FakeKeyboardGrab& g) {
             g.report(KeyboardGrab::Status::Grabbed);
             g.lose();
         },
         "interrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.delivered.clear();
        manager->startCleaningMode();
        c.fail(grab);
        settle();
        expectOff();
        EXPECT_TRUE(manager->lastError().contains(QLatin1String(c.words))) << manager->lastError().toStdString();
        ASSERT_EQ(notifications.delivered.size(), 1);
        EXPECT_EQ(notifications.delivered[0].body, manager->lastError());
    }
    // The next start clears the message.
    manager->startCleaningMode();
    EXPECT_TRUE(manager->lastError().isEmpty());
}

TEST_F(CleaningModeTest, AMessageMadeInOneLanguageReadsInTheOtherAfterASwitch) {
    const ScopedLanguage english("en");
    const struct {
        const char* name;
        bool available;
        std::function<void(FakeKeyboardGrab&)> fail;
        // Whole sentences are compared, so a change of the Polish wording must be made here too.
        // The last case ends differently: the mode was not turned on, while in the others it was
        // turned off.
        const char* polish;
    } cases[] = {
        {"refused", true, [](FakeKeyboardGrab& g) { g.report(KeyboardGrab::Status::Refused); },
         "Nie udało się zablokować klawiatury, bo trzyma ją inny program. Tryb czyszczenia klawiatury został "
         "wyłączony."},
        {"lost later", true,
         [](FakeKeyboardGrab& g) {
             g.report(KeyboardGrab::Status::Grabbed);
             g.lose();
         },
         "Blokada klawiatury została przerwana. Tryb czyszczenia klawiatury został wyłączony."},
        {"no grab at all", false, [](FakeKeyboardGrab&) {},
         "Blokada klawiatury działa tylko w sesji X11. Tryb czyszczenia klawiatury nie został włączony."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before left Polish selected, and the message must first be made in English.
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
        grab.available = c.available;
        manager->startCleaningMode();
        c.fail(grab);
        settle();
        ASSERT_TRUE(manager->lastError().contains(QLatin1String("keyboard"))) << manager->lastError().toStdString();
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
        // Nothing has failed again since the switch, so a text simply stored at the time of the
        // failure would still be English here.
        EXPECT_EQ(manager->lastError(), QString::fromUtf8(c.polish));
    }
}

TEST_F(CleaningModeTest, WithoutAGrabServiceTheModeNeverStarts) {
    grab.available = false;
    // The start has to give up without covering, suspending or grabbing; the message is the trace
    // it leaves.
    manager->startCleaningMode();
    EXPECT_FALSE(manager->isCleaningModeActive());
    EXPECT_FALSE(hotKeys.suspended());
    EXPECT_EQ(covers.covers, 0);
    EXPECT_EQ(grab.starts, 0);
    EXPECT_FALSE(manager->lastError().isEmpty());
}

TEST_F(CleaningModeTest, SuspendedHotKeysRunNoActionUntilTheModeEnds) {
    int runs = 0;
    ASSERT_EQ(hotKeys.registerShortcut(HotKeyIds::ClipboardPanel, VaneShortcut{9, 0x800}, [&runs] { ++runs; }), 0);
    // The codes are read from what reached the fake, so the presses match the registration
    // whatever the shortcut was turned into.
    const quint32 keyCode = fakeHotKeys.registrations.first().keyCode;
    const quint32 modifiers = fakeHotKeys.registrations.first().modifiers;
    manager->startCleaningMode();
    fakeHotKeys.press(keyCode, modifiers);
    settle();
    EXPECT_EQ(runs, 0);
    grab.pressEscape();
    settle();
    fakeHotKeys.press(keyCode, modifiers);
    settle();
    EXPECT_EQ(runs, 1);
}

}  // namespace
