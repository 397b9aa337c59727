// The frame a window's own size hints allow in a zone: the largest inside it, centred, or none.
#include "windows/layouts/FrameFit.h"

#include <gtest/gtest.h>

namespace {

using Ratio = WindowSizeHints::Ratio;

WindowSizeHints hintsWith(const std::function<void(WindowSizeHints&)>& set) {
    WindowSizeHints hints;
    set(hints);
    return hints;
}

TEST(FrameFit, LargestFrameTheHintsAllowCentredInTheZone) {
    const QRect zone(0, 0, 1000, 600);
    const QMargins decorated(4, 30, 4, 4);
    const struct {
        const char* name;
        QRect zone;
        WindowSizeHints hints;
        std::optional<QRect> expected;
    } cases[] = {
        {"no hints: the zone", zone, hintsWith([&](auto& h) { h.frame = decorated; }), zone},
        // A video player: 16:9 as GTK writes it; the client area 992 × 558 under a 34 px tall frame.
        {"fixed aspect, width bound", zone, hintsWith([&](auto& h) {
             h.minAspect = h.maxAspect = Ratio{65536, 36864};
             h.frame = decorated;
         }),
         QRect(0, 4, 1000, 592)},
        {"aspect range, tall zone", QRect(0, 0, 400, 1000), hintsWith([](auto& h) {
             h.minAspect = Ratio{1, 1};
             h.maxAspect = Ratio{2, 1};
         }),
         QRect(0, 300, 400, 400)},
        {"aspect range, wide zone", QRect(0, 0, 1000, 300), hintsWith([](auto& h) {
             h.minAspect = Ratio{1, 1};
             h.maxAspect = Ratio{2, 1};
         }),
         QRect(200, 0, 600, 300)},
        // The ratio counts from the base size: a control bar under the picture.
        {"aspect from the base size", zone, hintsWith([](auto& h) {
             h.minAspect = h.maxAspect = Ratio{16, 9};
             h.aspectBase = QSize(0, 50);
         }),
         QRect(11, 0, 978, 600)},
        // An xterm: 4 + n × 6 wide, 4 + n × 13 tall, under a 1 px border and a 20 px title.
        {"resize steps from the base size", QRect(0, 25, 723, 875), hintsWith([](auto& h) {
             h.base = QSize(4, 4);
             h.increment = QSize(6, 13);
             h.minimum = QSize(10, 17);
             h.frame = QMargins(1, 21, 1, 1);
         }),
         QRect(1, 27, 720, 871)},
        {"largest size", zone, hintsWith([](auto& h) { h.maximum = QSize(500, 400); }), QRect(250, 100, 500, 400)},
        // A client-drawn shadow outside the visible frame: the client area is larger than the frame.
        {"shadow left out of the frame", zone, hintsWith([](auto& h) {
             h.minAspect = h.maxAspect = Ratio{4, 3};
             h.frame = QMargins(-20, -20, -20, -20);
         }),
         QRect(93, 0, 813, 600)},
        {"least size wider than the zone", zone, hintsWith([](auto& h) { h.minimum = QSize(1200, 300); }),
         std::nullopt},
        {"least size taller than the zone", zone, hintsWith([&](auto& h) {
             h.minimum = QSize(300, 580);
             h.frame = decorated;
         }),
         std::nullopt},
        // Square, and at least 700 wide: nothing 600 tall or less.
        {"aspect and least size", zone, hintsWith([](auto& h) {
             h.minAspect = h.maxAspect = Ratio{1, 1};
             h.minimum = QSize(700, 100);
         }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> frame = FrameFit::fit(c.zone, c.hints);
        EXPECT_EQ(frame, c.expected);
        if (frame) {
            EXPECT_TRUE(c.zone.contains(*frame));
        }
    }
}

}  // namespace
