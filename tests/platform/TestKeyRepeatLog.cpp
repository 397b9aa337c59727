// Which of the display's key presses were a key held down: X's own auto-repeat (a release and a
// press at one server time, or presses without a release for a client with detectable
// auto-repeat) against presses made again. The answer goes with each press in its modifier state,
// so the accessibility bridge's late copies carry their own press's answer, and a press a screen
// reader kept for itself decides nothing about a later one.
#include "platform/DisplayKeyWatch.h"
#include "platform/KeyRepeatLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeyEventAt {
    char kind;  // 'P' press, 'K' a press a screen reader keeps (no copy comes), 'R' release,
                // 'F' the keyboard went to another program
    quint32 code;
    quint64 time;
};

constexpr quint32 kReturn = 36;
constexpr quint32 kSpace = 65;

// The answers the presses of `code` whose copies come carry, in order.
std::vector<bool> copiedAnswers(KeyRepeatLog& log, const std::vector<KeyEventAt>& events, quint32 code) {
    std::vector<bool> answers;
    for (const KeyEventAt& e : events) {
        if (e.kind == 'R') log.released(e.code, e.time);
        if (e.kind == 'F') log.forgetHeld();
        if (e.kind != 'P' && e.kind != 'K') continue;
        const bool repeat = log.pressed(e.code, e.time);
        if (e.kind == 'P' && e.code == code) answers.push_back(repeat);
    }
    return answers;
}

TEST(KeyRepeatLog, TellsTheDisplaysRepeatsFromNewPresses) {
    const struct {
        const char* name;
        bool withoutRelease;  // the connection asked for detectable auto-repeat
        std::vector<KeyEventAt> events;
        std::vector<bool> repeats;  // of the presses of Return, in order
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
        SCOPED_TRACE(c.name);
        KeyRepeatLog log;
        log.setRepeatsWithoutRelease(c.withoutRelease);
        EXPECT_EQ(copiedAnswers(log, c.events, kReturn), c.repeats);
    }
}

// A screen reader keeps some presses for itself (its own commands, every key in its learn mode):
// their copies never come. k kept Returns, then Return held, then five new presses: the copies that
// come say one new press, its repeats, then five new presses, whatever k, and whichever key the
// reader kept.
TEST(KeyRepeatLog, PressesAScreenReaderKeptDecideNothingAboutLaterOnes) {
    for (const quint32 kept : {kReturn, kSpace}) {
        for (const int k : {0, 1, 3, 8}) {
            for (const bool withoutRelease : {false, true}) {
                SCOPED_TRACE(std::to_string(k) + (kept == kReturn ? " Returns" : " Spaces") + " kept" +
                             (withoutRelease ? ", detectable auto-repeat" : ""));
                std::vector<KeyEventAt> events;
                quint64 t = 100;
                for (int i = 0; i < k; ++i, t += 300) events.insert(events.end(), {{'K', kept, t}, {'R', kept, t + 80}});
                // Held: after the first repeat's delay, a repeat every 40 ms.
                events.push_back({'P', kReturn, t});
                for (quint64 r = t + 660; r <= t + 1100; r += 40) {
                    if (!withoutRelease) events.push_back({'R', kReturn, r});
                    events.push_back({'P', kReturn, r});
                }
                events.push_back({'R', kReturn, t + 1200});
                for (int i = 0; i < 5; ++i) events.insert(events.end(), {{'P', kReturn, t + 1500 + 200 * i}, {'R', kReturn, t + 1580 + 200 * i}});
                std::vector<bool> expected{false};
                expected.insert(expected.end(), 12, true);
                expected.insert(expected.end(), 5, false);
                KeyRepeatLog log;
                log.setRepeatsWithoutRelease(withoutRelease);
                EXPECT_EQ(copiedAnswers(log, events, kReturn), expected);
            }
        }
    }
}

// A release is half of a repeat when a press of the same key at its very time follows; Qt marks it
// only when it already holds that press. It is asked when the program handles the release, by then
// further repeats may have come.
TEST(KeyRepeatLog, AReleaseFollowedByAPressAtItsTimeBelongsToTheRepeat) {
    KeyRepeatLog log;
    log.pressed(kSpace, 100);
    log.released(kSpace, 760);
    EXPECT_FALSE(log.repeatsAfterRelease(kSpace, 760)) << "no press after it yet";
    log.pressed(kSpace, 760);
    log.released(kSpace, 800);
    log.pressed(kSpace, 800);
    EXPECT_TRUE(log.repeatsAfterRelease(kSpace, 760));
    EXPECT_TRUE(log.repeatsAfterRelease(kSpace, 800));
    EXPECT_FALSE(log.repeatsAfterRelease(kReturn, 760));
    log.released(kSpace, 900);
    log.pressed(kSpace, 950);
    EXPECT_FALSE(log.repeatsAfterRelease(kSpace, 900)) << "pressed again later";
}

// The answer rides in the press's X state, the bit the server never sets: every other bit (Shift,
// Lock, the XKB group, the buttons) goes on as the display sent it.
TEST(DisplayKeyWatch, MarksTheRepeatedPressesInTheirStateOnly) {
    DisplayKeyWatch::log() = KeyRepeatLog();
    constexpr quint32 shiftLockGroup2 = 0x1 | 0x2 | (1 << 13);
    const quint32 first = DisplayKeyWatch::pressed(kReturn, 100, shiftLockGroup2);
    EXPECT_EQ(first, shiftLockGroup2);
    EXPECT_FALSE(DisplayKeyWatch::marksRepeat(first));
    DisplayKeyWatch::log().released(kReturn, 760);
    const quint32 repeat = DisplayKeyWatch::pressed(kReturn, 760, shiftLockGroup2);
    EXPECT_TRUE(DisplayKeyWatch::marksRepeat(repeat));
    EXPECT_EQ(repeat & ~DisplayKeyWatch::kRepeatMark, shiftLockGroup2);
    DisplayKeyWatch::log().released(kReturn, 900);
    EXPECT_FALSE(DisplayKeyWatch::marksRepeat(DisplayKeyWatch::pressed(kReturn, 1000, DisplayKeyWatch::kRepeatMark)))
        << "a new press goes on unmarked whatever its state held";
    DisplayKeyWatch::log() = KeyRepeatLog();
}

}  // namespace
