// The confirmation state machine of quit protection, driven through scripted key sequences on a
// made-up clock (milliseconds).
#include "quit/QuitConfirmation.h"

#include <gtest/gtest.h>

namespace {

using Kind = QuitKeyInput::Kind;
using State = QuitConfirmation::State;
using Capsule = QuitEffects::Capsule;

// The two targets differ in pid, window and desktop id. The window lets frontOther look like a
// real change of front, and the desktop id is what run() compares to tell which application was
// asked to quit.
const QuitTarget kEditor{41, 0x600001, "org.gnome.TextEditor"};
const QuitTarget kTerminal{77, 0x800002, "org.gnome.Terminal"};

// frontSame: the window in front written again unchanged; frontOther: another window came forward.
enum Event { press, repeat, pressOther, pressUnprotected, release, escape, ctrlUp, tick, frontSame, frontOther };

// One scripted event and everything expected right after it. The defaults are expectations too: a
// row that leaves out capsule asserts that the capsule got no order, and one that leaves out quit
// asserts that nothing was quit.
struct Step {
    qint64 at;
    Event event;
    bool swallowed;
    State after;
    Capsule capsule = Capsule::unchanged;
    std::optional<QuitTarget> quit = std::nullopt;
};

// holdMs and doublePressMs are the raw settings, before the rules apply their limits, so a
// scenario can ask for 100 ms and expect 250. The rows are filled by position: to change
// doublePressMs a scenario must spell out holdMs first, as in "800, 50".
struct Scenario {
    const char* name;
    QuitProtectionMode mode;
    std::vector<Step> steps;
    double holdMs = 800, doublePressMs = 600;
    bool showCapsule = true;
};

// Plays one scenario against a single machine, so state, deadlines and an owed key-up carry over
// from step to step, while a new scenario starts from nothing. The clock is just step.at; no real
// time passes.
void run(const Scenario& s) {
    QuitProtectionRules rules;
    rules.mode = s.mode;
    rules.holdDurationMs = s.holdMs;
    rules.doublePressIntervalMs = s.doublePressMs;
    rules.showFeedbackHUD = s.showCapsule;
    QuitConfirmation machine;
    int n = 0;
    for (const Step& step : s.steps) {
        SCOPED_TRACE(testing::Message() << s.name << ", step " << n++ << " at " << step.at);
        // Fresh effects for each step: a quit or capsule order left from an earlier step would
        // otherwise satisfy, or spoil, the checks of this one.
        QuitEffects effects;
        bool swallowed = false;
        QuitKeyInput input;
        // By default a key goes to the protected editor. The cases below change just what their
        // event needs: pressOther swaps the front window, pressUnprotected clears the protection.
        input.front = kEditor;
        input.protectedApp = true;
        switch (step.event) {
        case press: input.kind = Kind::QPress; break;
        case repeat: input.kind = Kind::QPress; input.autoRepeat = true; break;
        case pressOther: input.kind = Kind::QPress; input.front = kTerminal; break;
        case pressUnprotected: input.kind = Kind::QPress; input.protectedApp = false; break;
        case release: input.kind = Kind::QRelease; break;
        case escape: input.kind = Kind::EscapePress; break;
        case ctrlUp: input.kind = Kind::ControlReleased; break;
        case tick: break;
        case frontSame: break;
        case frontOther: break;
        }
        // Deadlines are run here and by no other event, so a script can let time pass a deadline
        // without the timer having fired. The release at 950 after a press at 0 does this: with no
        // tick in between, the 800 ms hold is still under way when the key-up is read.
        if (step.event == tick) {
            machine.expire(step.at, effects);
        } else if (step.event == frontSame || step.event == frontOther) {
            // The machine gets just the window id here. kEditor's window is the one the hold began
            // in, so frontSame must leave the hold running, and kTerminal's must end it.
            machine.frontChanged(step.event == frontSame ? kEditor.window : kTerminal.window, effects);
        } else {
            swallowed = machine.key(input, rules, step.at, effects);
        }
        // Ticks and front changes are not keys and leave swallowed at false, so their rows must
        // say false as well.
        EXPECT_EQ(swallowed, step.swallowed);
        EXPECT_EQ(machine.state(), step.after);
        EXPECT_EQ(int(effects.capsule), int(step.capsule));
        // Presence is compared first, and the ids below only when both sides have a quit, so a
        // missing or unexpected quit is reported as a failure instead of dereferencing an empty
        // optional.
        EXPECT_EQ(effects.quit.has_value(), step.quit.has_value());
        if (effects.quit && step.quit) {
            EXPECT_EQ(effects.quit->desktopId, step.quit->desktopId);
        }
        // The expected deadline comes from rules.holdMs(), not from the raw setting: with a hold
        // of 100 ms pressed at 0 it is 250, the time at which that scenario's tick quits.
        if (step.capsule == Capsule::hold) {
            EXPECT_EQ(effects.holdDeadline, step.at + rules.holdMs());
        }
    }
}

// Here the target is fixed at the first press, and the deadline itself counts as reached: after a
// press at 0, the tick at 799 changes nothing and the one at 800 quits. A delivered quit leaves
// one key-up owed, so the release at 900 is swallowed and the one at 1000 passes. Cancelling by
// Control or Escape leaves none owed.
TEST(QuitConfirmation, HoldMode) {
    const auto H = QuitProtectionMode::hold;
    const Scenario scenarios[] = {
        {"held long enough quits the application it began in, once; its key-up is swallowed once",
         H,
         {{0, press, true, State::holding, Capsule::hold},
          {300, repeat, true, State::holding},
          {700, repeat, true, State::holding},
          {799, tick, false, State::holding},
          {800, tick, false, State::idle, Capsule::hidden, kEditor},
          {820, repeat, true, State::idle},  // a repeat after the quit starts nothing
          {900, release, true, State::idle},
          {1000, release, false, State::idle}}},
        {"released early cancels and swallows that key-up",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {400, release, true, State::idle, Capsule::hidden},
          {900, tick, false, State::idle}}},
        {"the quit goes to the application the hold began in even when another is in front",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {100, pressOther, true, State::holding},
          {800, tick, false, State::idle, Capsule::hidden, kEditor}}},
        {"Control released first cancels; the modifier change and the later Q key-up pass",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {200, ctrlUp, false, State::idle, Capsule::hidden},
          {300, release, false, State::idle}}},
        {"Escape cancels and is swallowed; with nothing under way it passes",
         H,
         {{0, escape, false, State::idle}, {10, press, true, State::holding, Capsule::hold},
          {200, escape, true, State::idle, Capsule::hidden}, {300, release, false, State::idle}}},
        {"a repeat with nothing held is swallowed and starts nothing",
         H,
         {{0, repeat, true, State::idle}, {900, tick, false, State::idle}}},
        {"another application coming forward cancels; the same window written again does not",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {50, frontSame, false, State::holding},
          {100, frontOther, false, State::idle, Capsule::hidden}, {900, tick, false, State::idle}}},
        {"a key-up read after the deadline, before the due timer ran, is still an early release",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {950, release, true, State::idle, Capsule::hidden},
          {1000, tick, false, State::idle}}},
        {"a hold of 100 ms lasts 250 ms",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {249, tick, false, State::holding},
          {250, tick, false, State::idle, Capsule::hidden, kEditor}},
         100},
        {"an unprotected application gets the keys and nothing changes",
         H,
         {{0, pressUnprotected, false, State::idle}, {50, release, false, State::idle}}},
        {"without the capsule the confirmation works the same",
         H,
         {{0, press, true, State::holding}, {800, tick, false, State::idle, Capsule::hidden, kEditor},
          {850, release, true, State::idle}},
         800, 600, false},
        {"the key-up owed from a delivered quit is forgotten at the next press",
         H,
         {{0, press, true, State::holding, Capsule::hold}, {800, tick, false, State::idle, Capsule::hidden, kEditor},
          // the key-up went to the application past the grab; a new press comes
          {2000, press, true, State::holding, Capsule::hold}, {2100, release, true, State::idle, Capsule::hidden},
          {2200, release, false, State::idle}}},
    };
    for (const Scenario& s : scenarios) run(s);
}

// Unlike a hold, the quit goes to whatever is in front at the second press: the editor at 0, then
// the terminal at 400, quits the terminal. The wait is checked against the press's own time, so
// with a 600 ms window a press at 650 opens a new wait even though no tick has closed the old one.
TEST(QuitConfirmation, DoublePressMode) {
    const auto D = QuitProtectionMode::doublePress;
    const Scenario scenarios[] = {
        {"a second press within the window quits the application in front; both key-ups are swallowed",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {80, release, true, State::doublePressPending},
          {400, pressOther, true, State::idle, Capsule::hidden, kTerminal},
          {480, release, true, State::idle},
          {600, release, false, State::idle}}},
        {"the window running out hides the capsule; the next press starts a new wait",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {100, release, true, State::doublePressPending},
          {600, tick, false, State::idle, Capsule::hidden},
          {700, press, true, State::doublePressPending, Capsule::doublePress}}},
        {"a press after the window closed (timer not yet run) starts a new wait",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {100, release, true, State::doublePressPending},
          {650, press, true, State::doublePressPending, Capsule::doublePress}}},
        {"holding the first press until it repeats counts as the second press",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {500, repeat, true, State::idle, Capsule::hidden, kEditor},
          {560, release, true, State::idle}}},
        {"a window of 50 ms is 200 ms",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {199, tick, false, State::doublePressPending},
          {200, tick, false, State::idle, Capsule::hidden}},
         800, 50},
        {"Escape cancels and is swallowed; Control's release changes nothing",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {50, ctrlUp, false, State::doublePressPending},
          {60, release, true, State::doublePressPending},
          {100, escape, true, State::idle, Capsule::hidden},
          {200, escape, false, State::idle}}},
        {"a repeat with nothing pending is swallowed and starts nothing",
         D,
         {{0, repeat, true, State::idle}}},
        {"an unprotected application's press passes even while a wait runs",
         D,
         {{0, press, true, State::doublePressPending, Capsule::doublePress},
          {50, release, true, State::doublePressPending},
          {100, pressUnprotected, false, State::doublePressPending}}},
    };
    for (const Scenario& s : scenarios) run(s);
}

// Both ways of ending are tried from the same point, a finished confirmation whose Q key is still
// down. They differ in what happens to the key-up that follows.
TEST(QuitConfirmation, ResetForgetsTheOwedKeyUpButCancelKeepsIt) {
    QuitProtectionRules rules;
    // The kind is left at its default, as are the rules above, so this test relies on a default
    // input being a Q press.
    QuitKeyInput press;
    press.protectedApp = true;
    press.front = kEditor;
    QuitKeyInput release;
    release.kind = Kind::QRelease;
    for (bool stopped : {false, true}) {
        QuitConfirmation machine;
        QuitEffects effects;
        machine.key(press, rules, 0, effects);
        machine.expire(800, effects);
        // Without an owed key-up the comparison below would mean nothing, so the test stops here
        // if the press and the expiry did not leave one.
        ASSERT_TRUE(machine.swallowsNextKeyUp());
        if (stopped) machine.reset(effects);
        else machine.cancel(effects);
        // After cancel() the release at 900 must be swallowed; after reset() it must pass through
        // to the application.
        EXPECT_EQ(machine.key(release, rules, 900, effects), !stopped) << stopped;
        // Neither path may leave a deadline behind, or a timer set from it would fire for a
        // confirmation that is over.
        EXPECT_FALSE(machine.nextDeadline());
    }
}

}  // namespace
