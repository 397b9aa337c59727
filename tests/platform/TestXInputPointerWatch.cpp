// tolvane-test: display
// The drag watch reads a release late when the machine is busy: what it reports of the modifiers
// is what was held when the button went up, not what is held when it gets to the event.
#include "platform/linux/XInputPointerWatch.h"
#include "support/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Played {
    const char* name;
    QStringList steps;  // xdotool's, played while this process reads nothing
    bool shiftAtRelease;
};

TEST(PointerWatchOnDisplay, AReleaseReadLateCarriesTheModifiersHeldWhenItHappened) {
    const Played cases[] = {
        {"Shift let go right after the button", {"keydown", "shift", "mousedown", "1", "mousemove", "430", "310",
                                                 "mouseup", "1", "keyup", "shift"}, true},
        {"Shift pressed right after the button", {"mousedown", "1", "mousemove", "430", "310", "mouseup", "1",
                                                  "keydown", "shift"}, false},
    };
    for (const Played& c : cases) {
        XInputPointerWatch watch;
        ASSERT_TRUE(watch.start()) << c.name;
        QList<PointerEvent> events;
        QObject::connect(&watch, &PointerWatch::event, [&](const PointerEvent& e) { events << e; });
        // Blocking, with no event loop: every event waits on the watch's socket until the end.
        ASSERT_EQ(QProcess::execute("xdotool", QStringList{"mousemove", "400", "300"} + c.steps), 0) << c.name;
        const auto release = [&]() -> std::optional<PointerEvent> {
            for (const PointerEvent& e : events)
                if (e.kind == PointerEvent::Kind::Release) return e;
            return std::nullopt;
        };
        EXPECT_TRUE(waitUntil([&] { return release().has_value(); }, 10000)) << c.name;
        if (release()) {
            EXPECT_EQ(release()->shift, c.shiftAtRelease) << c.name;
        }
        watch.stop();
        QProcess::execute("xdotool", {"keyup", "shift"});
    }
}

}  // namespace
