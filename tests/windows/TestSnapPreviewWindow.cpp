// The snap preview follows the compositor: a translucent card while one blends it, an outline
// ring (the window masked to it) while none does, so it never covers a half screen opaquely.
#include "support/FakeDisplayScreens.h"
#include "windows/layouts/views/SnapPreviewWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(SnapPreview, IsARingWithoutACompositorAndACardWithOne) {
    FakeDisplayScreens displays;
    displays.blends = false;
    SnapPreviewWindow preview(&displays);
    preview.showAt(QRect(0, 0, 400, 300));
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    settle();
    const QPoint middle(200, 150);
    const QPoint ring(8, 150);
    const struct {
        bool blends;
        bool middleShown;
    } steps[] = {{false, false}, {true, true}, {false, false}};
    for (const auto& step : steps) {
        if (displays.blends != step.blends) displays.setBlends(step.blends);
        settle();
        EXPECT_EQ(preview.blends(), step.blends);
        const QRegion shown = preview.mask().isEmpty() ? QRegion(preview.rect()) : preview.mask();
        EXPECT_EQ(shown.contains(middle), step.middleShown) << step.blends;
        EXPECT_TRUE(shown.contains(ring)) << step.blends;
        // What is shown of the middle is the light wash, never a solid block.
        if (step.middleShown) {
            EXPECT_LT(preview.grab().toImage().pixelColor(middle).alpha(), 128);
        }
    }
    // A move to another size keeps the ring.
    displays.setBlends(false);
    settle();
    preview.showAt(QRect(0, 0, 800, 600));
    settle();
    EXPECT_FALSE(preview.mask().contains(QPoint(400, 300)));
    EXPECT_TRUE(preview.mask().contains(QPoint(8, 300)));
}

}  // namespace
