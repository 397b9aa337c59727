// Which of the display's key presses were a key held down: X's own auto-repeat (a release and a
// press at one server time, or presses without a release for a client with detectable
// auto-repeat) against presses made again, and the matching of the program's key events to those
// presses by time, or, for copies handed back without their time, by order.
#include "platform/KeyRepeatLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct KeyEventAt {
    char kind;  // 'P' press, 'R' release, 'F' the keyboard went to another program
    quint32 code;
    quint64 time;
};

constexpr quint32 kReturn = 36;
constexpr quint32 kSpace = 65;
constexpr quint64 kWindow = 0x1200007;

TEST(KeyRepeatLog, TellsTheDisplaysRepeatsFromNewPressesMatchedByTimeOrByOrder) {
    const struct {
        const char* name;
        bool withoutRelease;  // the connection asked for detectable auto-repeat
        std::vector<KeyEventAt> events;
        // The presses of Return asked for in order, and what each was.
        std::vector<bool> repeats;
    } cases[] = {
        {"pressed once", false, {{'P', kReturn, 100}, {'R', kReturn, 180}}, {false}},
        {"held: a release and a press at one time, again and again", false,
         {{'P', kReturn, 100}, {'R', kReturn, 760}, {'P', kReturn, 760}, {'R', kReturn, 800}, {'P', kReturn, 800},
          {'R', kReturn, 1900}},
         {false, true, true}},
        {"held with detectable auto-repeat: presses without releases", true,
         {{'P', kReturn, 100}, {'P', kReturn, 760}, {'P', kReturn, 800}, {'R', kReturn, 1900}},
         {false, true, true}},
        {"pressed again at once after its release", true,
         {{'P', kReturn, 100}, {'R', kReturn, 150}, {'P', kReturn, 151}, {'R', kReturn, 200}},
         {false, false}},
        {"another key held meanwhile ends no hold of this one", false,
         {{'P', kReturn, 100}, {'P', kSpace, 300}, {'R', kReturn, 760}, {'P', kReturn, 760}, {'R', kSpace, 770},
          {'R', kReturn, 900}},
         {false, true}},
        {"held while the keyboard went to another program, which saw the release", true,
         {{'P', kReturn, 100}, {'F', 0, 0}, {'P', kReturn, 9000}}, {false, false}},
        {"a press at the time another key was released", false,
         {{'P', kSpace, 100}, {'R', kSpace, 500}, {'P', kReturn, 500}}, {false}},
        {"pressed again without a release seen: the release went to another program", false,
         {{'P', kReturn, 100}, {'P', kReturn, 9000}, {'R', kReturn, 9080}}, {false, false}},
    };
    for (const auto& c : cases) {
        for (const bool byTime : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byTime ? ", matched by time" : ", copies matched by order"));
            KeyRepeatLog log;
            log.setRepeatsWithoutRelease(c.withoutRelease);
            std::vector<quint64> returnPresses;
            for (const KeyEventAt& e : c.events) {
                if (e.kind == 'P') log.pressed(e.code, e.time, kWindow);
                if (e.kind == 'R') log.released(e.code, e.time);
                if (e.kind == 'F') log.forgetHeld();
                if (e.kind == 'P' && e.code == kReturn) returnPresses.push_back(e.time);
            }
            ASSERT_EQ(returnPresses.size(), c.repeats.size());
            for (size_t i = 0; i < returnPresses.size(); ++i) {
                const std::optional<bool> seen = byTime ? log.pressAt(kReturn, returnPresses[i]) : log.takeOldest(kReturn, kWindow);
                ASSERT_TRUE(seen.has_value()) << "press " << i;
                EXPECT_EQ(*seen, c.repeats[i]) << "press " << i;
            }
            EXPECT_FALSE(log.takeOldest(kReturn, kWindow).has_value()) << "every press matched once";
        }
    }
}

// The program's events come in the display's order, but an event may come with its time after
// copies without: a press matched by time takes the earlier ones of its window along. Copies for a
// window closed meanwhile never come (the bridge drops them): another window's copies are matched
// to its own presses only. A press never seen is no answer.
TEST(KeyRepeatLog, PressesAreMatchedWithinTheirWindowAndAnUnknownPressIsNoAnswer) {
    constexpr quint64 kDialog = 0x1400003;
    KeyRepeatLog log;
    EXPECT_FALSE(log.pressAt(kReturn, 100).has_value());
    EXPECT_FALSE(log.takeOldest(kReturn, kWindow).has_value());
    log.pressed(kReturn, 100, kWindow);
    log.released(kReturn, 760);
    log.pressed(kReturn, 760, kWindow);
    log.released(kReturn, 800);
    log.pressed(kReturn, 800, kWindow);
    EXPECT_FALSE(log.pressAt(kReturn, 123).has_value()) << "no press at that time";
    EXPECT_FALSE(log.pressAt(kSpace, 760).has_value()) << "another key";
    EXPECT_EQ(log.pressAt(kReturn, 760), std::optional<bool>(true));
    EXPECT_EQ(log.takeOldest(kReturn, kWindow), std::optional<bool>(true)) << "the press at 800; 100 went with 760";
    EXPECT_FALSE(log.takeOldest(kReturn, kWindow).has_value());

    // Held on while a dialog it opened blocks the window: Qt drops those keys, so they wait for no copy.
    log.released(kReturn, 860);
    log.pressed(kReturn, 860, kWindow, false);
    EXPECT_FALSE(log.takeOldest(kReturn, kWindow).has_value());

    // Held into a dialog that closed before its copies came, then pressed anew in the window.
    log.released(kReturn, 900);
    log.pressed(kReturn, 1000, kDialog);
    log.released(kReturn, 1660);
    log.pressed(kReturn, 1660, kDialog);
    log.released(kReturn, 1700);
    log.pressed(kReturn, 2500, kWindow);
    EXPECT_EQ(log.takeOldest(kReturn, kWindow), std::optional<bool>(false)) << "a new press, not the dialog's repeat";
}

// A release is half of a repeat when a press of the same key at its very time follows; Qt marks it
// only when it already holds that press.
TEST(KeyRepeatLog, AReleaseFollowedByAPressAtItsTimeBelongsToTheRepeat) {
    KeyRepeatLog log;
    log.pressed(kSpace, 100, kWindow);
    log.released(kSpace, 760);
    EXPECT_FALSE(log.repeatsAfterRelease(kSpace, 760)) << "no press after it yet";
    log.pressed(kSpace, 760, kWindow);
    EXPECT_TRUE(log.repeatsAfterRelease(kSpace, 760));
    EXPECT_FALSE(log.repeatsAfterRelease(kReturn, 760));
    log.released(kSpace, 900);
    log.pressed(kSpace, 950, kWindow);
    EXPECT_FALSE(log.repeatsAfterRelease(kSpace, 900)) << "pressed again later";
}

}  // namespace
