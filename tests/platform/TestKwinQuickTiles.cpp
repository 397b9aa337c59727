// Which of kwin's quick tiles a window's frame fills, by the name of the shortcut that toggles it.
#include "platform/linux/KwinQuickTiles.h"

#include <gtest/gtest.h>

namespace {

TEST(KwinQuickTiles, TheTileAFrameFillsInTheWorkArea) {
    const QRect area(0, 0, 1440, 900);
    QList<quint32> xterm(18, 0);  // resize steps of 6 × 13 (PResizeInc)
    xterm[0] = 64;
    xterm[9] = 6;
    xterm[10] = 13;
    const struct {
        QRect frame;
        QRect area;
        QList<quint32> hints;
        std::optional<QString> tile;
    } cases[] = {
        {QRect(0, 0, 720, 900), area, {}, "Window Quick Tile Left"},
        {QRect(720, 0, 720, 900), area, {}, "Window Quick Tile Right"},
        {QRect(0, 0, 1440, 450), area, {}, "Window Quick Tile Top"},
        {QRect(0, 450, 1440, 450), area, {}, "Window Quick Tile Bottom"},
        {QRect(720, 0, 720, 450), area, {}, "Window Quick Tile Top Right"},
        {QRect(0, 450, 720, 450), area, {}, "Window Quick Tile Bottom Left"},
        {QRect(720, 450, 720, 450), area, {}, "Window Quick Tile Bottom Right"},
        {QRect(0, 0, 720, 450), area, {}, "Window Quick Tile Top Left"},
        // A terminal falls short of the tile by less than a cell.
        {QRect(0, 0, 718, 890), area, xterm, "Window Quick Tile Left"},
        {QRect(0, 0, 718, 890), area, {}, std::nullopt},
        // Below a top panel, by the work area.
        {QRect(0, 30, 720, 870), QRect(0, 30, 1440, 870), {}, "Window Quick Tile Left"},
        {QRect(0, 0, 720, 900), QRect(0, 30, 1440, 870), {}, std::nullopt},
        // Anything else: no tile, and nothing to toggle.
        {QRect(100, 100, 720, 900), area, {}, std::nullopt},
        {QRect(0, 0, 1440, 900), area, {}, std::nullopt},
        {QRect(0, 0, 720, 900), QRect(), {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KwinQuickTiles::tileOf(c.frame, c.area, c.hints), c.tile)
            << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
}

}  // namespace
