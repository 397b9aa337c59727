/*
 * Works out what docks leave free on each screen. Struts are measured from the edges of the united
 * frames, so each is first placed as a band on the whole desktop and then trims the screens that
 * band overlaps. The result has one rectangle per frame, in the same order.
 */
#include "platform/Screens.h"

#include <algorithm>

QList<QRect> Screens::workAreas(const QList<QRect>& frames, const QList<ScreenStrut>& struts,
                                const std::optional<QRect>& desktopWorkArea) {
    QRect desktop;
    for (const QRect& frame : frames) desktop |= frame;
    QList<QRect> result;
    for (const QRect& frame : frames) {
        int left = frame.left();
        int top = frame.top();
        int right = frame.x() + frame.width();  // exclusive edges
        int bottom = frame.y() + frame.height();
        for (const ScreenStrut& s : struts) {
            const int desktopRight = desktop.x() + desktop.width();
            const int desktopBottom = desktop.y() + desktop.height();
            // A band whose end lies before its start has no size and reserves nothing.
            const auto reserves = [&frame](const QRect& band) { return band.isValid() && band.intersects(frame); };
            // Start and end are both inside the band, hence the + 1. Clamping to the opposite edge
            // keeps the width from going negative.
            if (s.left > 0 && reserves(QRect(desktop.x(), s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1)))
                left = std::max(left, std::min(desktop.x() + s.left, right));
            if (s.right > 0 && reserves(QRect(desktopRight - s.right, s.rightStartY, s.right,
                                              s.rightEndY - s.rightStartY + 1)))
                right = std::min(right, std::max(desktopRight - s.right, left));
            if (s.top > 0 && reserves(QRect(s.topStartX, desktop.y(), s.topEndX - s.topStartX + 1, s.top)))
                top = std::max(top, std::min(desktop.y() + s.top, bottom));
            // With two 1920x1080 screens side by side, bottom 40 over x 1920 to 3839 ends the
            // second screen at 1040; the first keeps 1080.
            if (s.bottom > 0 && reserves(QRect(s.bottomStartX, desktopBottom - s.bottom,
                                               s.bottomEndX - s.bottomStartX + 1, s.bottom)))
                bottom = std::min(bottom, std::max(desktopBottom - s.bottom, top));
        }
        QRect visible(left, top, right - left, bottom - top);
        // One work area cannot describe several screens, so it counts for a single one.
        if (struts.isEmpty() && frames.size() == 1 && desktopWorkArea && desktopWorkArea->intersects(frame))
            visible = desktopWorkArea->intersected(frame);
        result.append(visible);
    }
    return result;
}
