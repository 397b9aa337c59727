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
        // Cells of 9 × 5 from a 4 × 4 base and an exact 16:9: no cell lands on the ratio exactly, one
        // within a pixel of it does (373 × 209 rather than 292 × 164).
        {"resize steps and an exact aspect", QRect(0, 0, 720, 870), hintsWith([](auto& h) {
             h.minAspect = h.maxAspect = Ratio{16, 9};
             h.base = QSize(4, 4);
             h.increment = QSize(9, 5);
         }),
         QRect(173, 330, 373, 209)},
        // A largest size inside the client's own shadow would leave a frame of no size at all.
        {"largest size inside the shadow", QRect(0, 0, 30, 30), hintsWith([](auto& h) {
             h.maximum = QSize(30, 30);
             h.frame = QMargins(-20, -20, -20, -20);
         }),
         std::nullopt},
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

// Hints and zones of every kind, small ones among them (a zone below a client's shadow): a frame
// given is never empty, lies in the zone and leaves a client area the hints allow.
TEST(FrameFit, AnyFrameGivenIsInsideTheZoneAndNeverEmpty) {
    quint32 seed = 12345;
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    for (int i = 0; i < 20000; ++i) {
        WindowSizeHints hints;
        hints.frame = QMargins(next(61) - 30, next(61) - 30, next(61) - 30, next(61) - 30);
        hints.minimum = QSize(1 + next(60), 1 + next(60));
        if (next(2)) hints.maximum = QSize(hints.minimum.width() + next(200), hints.minimum.height() + next(200));
        if (next(2)) {
            hints.base = QSize(next(10), next(10));
            hints.increment = QSize(1 + next(12), 1 + next(12));
        }
        if (next(2)) {
            hints.minAspect = Ratio{quint32(1 + next(16)), quint32(1 + next(9))};
            hints.maxAspect = next(2) ? *hints.minAspect : Ratio{hints.minAspect->width * 2, hints.minAspect->height};
        }
        const QRect zone(next(100), next(100), next(300), next(300));
        const std::optional<QRect> frame = FrameFit::fit(zone, hints);
        if (!frame) continue;
        SCOPED_TRACE(i);
        ASSERT_GE(frame->width(), 1);
        ASSERT_GE(frame->height(), 1);
        ASSERT_TRUE(zone.contains(*frame));
        const QSize client = frame->marginsRemoved(hints.frame).size();
        ASSERT_GE(client.width(), hints.minimum.width());
        ASSERT_LE(client.height(), hints.maximum.height());
    }
}

}  // namespace
