// tolvane-test: display
// tolvane-test: managers xfwm4 mutter kwin_x11
// A window made for a large screen on a small one: its content shrinks and it is centred so that
// the manager's frame, title bar and bottom row stay on the work area.
#include "support/TestEnv.h"
#include "support/TestWindowManager.h"
#include "support/WindowClients.h"
#include "ui/ScreenFit.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Rectangles are x, y, width, height, and margins are left, top, right, bottom. The expected
// rectangle is the content alone, without its frame.
struct FitCase {
    const char* name;
    QSize wanted, minimum;
    QMargins frame;
    QRect available, expected;
};

// The expected values centre content plus frame, then step in by the left and top margins. Too
// tall: the height is 741 - 30 - 1 = 710, the left (1366 - 982) / 2 + 1 = 193 and the top 27 + 30
// = 57. With a minimum height of 800 the bottom runs over the area, but the top stays at 57.
TEST(ScreenFit, TheFrameLiesInTheWorkAreaAndTheContentNeverBelowItsMinimum) {
    const QRect laptop(0, 27, 1366, 741);  // 1366×768 under a 27 px panel
    const FitCase cases[] = {
        {"fits: centred as it is", {780, 620}, {740, 560}, {1, 30, 1, 1}, laptop, {293, 102, 780, 620}},
        {"too tall: shrunk by the frame", {980, 760}, {760, 620}, {1, 30, 1, 1}, laptop, {193, 57, 980, 710}},
        {"frame still unknown", {980, 760}, {760, 620}, {}, laptop, {193, 27, 980, 741}},
        {"too wide and tall", {1600, 1000}, {760, 620}, {4, 24, 4, 4}, laptop, {4, 51, 1358, 713}},
        {"minimum too tall: top-left kept", {980, 900}, {760, 800}, {1, 30, 1, 1}, laptop, {193, 57, 980, 800}},
        {"second screen", {980, 760}, {760, 620}, {2, 20, 2, 2}, {1366, 0, 1920, 1080}, {1836, 169, 980, 760}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(ScreenFit::fittedContent(c.wanted, c.minimum, c.frame, c.available), c.expected) << c.name;
    }
}

TEST(ScreenFit, AFrameIsBroughtOntoTheWorkAreaByTheLeastMove) {
    const QRect laptop(0, 27, 1366, 741);
    const struct {
        const char* name;
        QRect frame, expected;
    } cases[] = {
        {"inside: untouched", {40, 67, 290, 700}, {40, 67, 290, 700}},
        {"title bar above the screen", {40, -20, 290, 700}, {40, 27, 290, 700}},
        {"bottom below the screen", {40, 200, 290, 700}, {40, 68, 290, 700}},
        {"past the right and left edges", {1300, 100, 290, 300}, {1076, 100, 290, 300}},
        {"left of the screen", {-50, 100, 290, 300}, {0, 100, 290, 300}},
        {"taller than the area: the title bar stays", {40, 300, 290, 800}, {40, 27, 290, 800}},
    };
    // Only the position may change, not the size. The area ends at 27 + 741 = 768, so a frame 700
    // high moves up to 768 - 700 = 68, while one 800 high cannot fit and takes the area's top, 27.
    for (const auto& c : cases) EXPECT_EQ(ScreenFit::keptInside(c.frame, laptop), c.expected) << c.name;
}

TEST(ScreenFitOnDisplay, AWindowAsTallAsTheWorkAreaShowsItsWholeFrame) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setWindowTitle("Screen fit");
    window.setMinimumSize(400, 300);
    window.resize(available.width() - 200, available.height());
    // Called before show(), when no window manager has framed the window yet; content as tall as
    // the work area leaves no room for a title bar.
    ScreenFit::placeOnScreen(&window);
    window.show();

    QRect frame;
    // The manager adds its frame in its own time, hence the wait. A frame no taller than the
    // content has no title bar yet and does not count.
    const bool inside = waitUntil(
        [&] {
            frame = frameOnServer(window.winId());
            return !frame.isEmpty() && frame.height() > window.height() && available.contains(frame);
        },
        60000);
    EXPECT_TRUE(inside) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height()
                        << " on the work area " << available.x() << "," << available.y() << " " << available.width()
                        << "×" << available.height() << " under " << testWindowManager().toStdString();
    EXPECT_GE(window.width(), available.width() - 200 - 40) << "only the height had to give";
}
}  // namespace
