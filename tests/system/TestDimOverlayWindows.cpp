// tolvane-test: display
// The dimming overlays as real X11 windows: what a compositor and the window manager see.
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"
#include "system/dimming/views/DimOverlayWindow.h"
#include "system/dimming/views/DimOverlayWindows.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QString windowId(DimOverlayWindow* window) { return QString::number(window->winId()); }

TEST(DimOverlayWindows, AnOverlayIsAnInputTransparentUnmanagedWindowAtItsLevelsOpacity) {
    DimOverlayWindows overlays;
    const QRect frame(100, 50, 640, 480);
    overlays.create(7, frame);
    overlays.show(7, 0.5);
    DimOverlayWindow* window = overlays.window(7);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    QCoreApplication::processEvents();
    const QString id = windowId(window);

    // The level as compositors read it, a fraction of 0xffffffff (Qt keeps 8 bits of it).
    const auto opacity = [&] {
        const QString line = runTool("/usr/bin/xprop", {"-id", id, "_NET_WM_WINDOW_OPACITY"});
        bool ok = false;
        const double value = line.section('=', 1).trimmed().toDouble(&ok);
        return ok ? value / 4294967295.0 : -1.0;
    };
    EXPECT_TRUE(waitUntil([&] { return std::abs(opacity() - 0.5) < 1.0 / 255; })) << opacity();
    const QString info = runTool("/usr/bin/xwininfo", {"-id", id});
    EXPECT_TRUE(info.contains("Override Redirect State: yes")) << info.toStdString();
    EXPECT_TRUE(info.contains("Absolute upper-left X:  100")) << info.toStdString();
    EXPECT_TRUE(info.contains("Width: 640")) << info.toStdString();
    // Clicks go through: with the pointer over the overlay, X reports the window below.
    runTool("/usr/bin/xdotool", {"mousemove", "300", "300"});
    const QString pointer = runTool("/usr/bin/xdotool", {"getmouselocation", "--shell"});
    ASSERT_TRUE(pointer.contains("X=300")) << pointer.toStdString();
    EXPECT_FALSE(pointer.contains("WINDOW=" + id + "\n") || pointer.endsWith("WINDOW=" + id)) << pointer.toStdString();

    overlays.show(7, 0.25);
    EXPECT_NEAR(window->windowOpacity(), 0.25, 1.0 / 255);
    overlays.setFrame(7, QRect(0, 0, 320, 200));
    EXPECT_EQ(window->geometry(), QRect(0, 0, 320, 200));
    overlays.hide(7);
    EXPECT_FALSE(window->isVisible());

    QPointer<DimOverlayWindow> gone(window);
    overlays.destroy(7);
    EXPECT_EQ(overlays.window(7), nullptr);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
}

}  // namespace
