// What raw window-manager hints mean: kinds, outer frames, titles and WM_CLASS.
#include "platform/linux/EwmhFacts.h"

#include <QSize>
#include <gtest/gtest.h>

namespace {

TEST(EwmhFacts, KindFromTypeListAndTransience) {
    struct Case {
        QStringList types;
        bool transient;
        WindowKind expected;
    };
    const Case cases[] = {
        {{}, false, WindowKind::Standard},
        {{}, true, WindowKind::Dialog},
        {{"_NET_WM_WINDOW_TYPE_NORMAL"}, true, WindowKind::Standard},
        {{"_NET_WM_WINDOW_TYPE_DIALOG"}, false, WindowKind::Dialog},
        {{"_NET_WM_WINDOW_TYPE_UTILITY"}, false, WindowKind::Floating},
        {{"_NET_WM_WINDOW_TYPE_TOOLBAR"}, false, WindowKind::Floating},
        {{"_NET_WM_WINDOW_TYPE_MENU"}, false, WindowKind::Floating},
        {{"_NET_WM_WINDOW_TYPE_SPLASH"}, false, WindowKind::Floating},
        {{"_NET_WM_WINDOW_TYPE_DOCK"}, false, WindowKind::Other},
        {{"_NET_WM_WINDOW_TYPE_DESKTOP"}, false, WindowKind::Other},
        {{"_NET_WM_WINDOW_TYPE_NOTIFICATION"}, false, WindowKind::Other},
        // Unknown types are passed over; the first known one decides.
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, false, WindowKind::Standard},
        {{"", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL"}, false, WindowKind::Dialog},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"}, true, WindowKind::Dialog},
    };
    for (const Case& c : cases) EXPECT_EQ(EwmhFacts::kindOf(c.types, c.transient), c.expected) << c.types.join(',').toStdString();
}

TEST(EwmhFacts, OuterFrameWidensTheClientByTheExtentsAndBack) {
    const QList<quint32> extents{2, 3, 24, 4};  // left, right, top, bottom
    const QRect outer = EwmhFacts::outerFrame(102, 124, 600, 400, extents);
    EXPECT_EQ(outer, QRect(100, 100, 605, 428));
    EXPECT_EQ(EwmhFacts::clientSize(outer, extents), QSize(600, 400));
    // No or malformed extents: the client area is the frame.
    EXPECT_EQ(EwmhFacts::outerFrame(10, 20, 30, 40, {}), QRect(10, 20, 30, 40));
    EXPECT_EQ(EwmhFacts::outerFrame(10, 20, 30, 40, {1, 2, 3}), QRect(10, 20, 30, 40));
    // Extents larger than the frame leave a 1 x 1 client rather than a negative size.
    EXPECT_EQ(EwmhFacts::clientSize(QRect(0, 0, 10, 10), {20, 20, 20, 20}), QSize(1, 1));
}

TEST(EwmhFacts, TitlePrefersTheUtf8NameAndReadsLegacyNamesByType) {
    EXPECT_EQ(EwmhFacts::title("Zażółć — edytor", "old", true), QString("Zażółć — edytor"));
    EXPECT_EQ(EwmhFacts::title("", QByteArray("caf\xe9", 4), true), QString("café"));
    EXPECT_EQ(EwmhFacts::title("", "caf\xc3\xa9", false), QString("café"));
    EXPECT_EQ(EwmhFacts::title(QByteArray("one\0two", 7), "", false), QString("one"));
    EXPECT_EQ(EwmhFacts::title("", "", true), QString());
}

TEST(EwmhFacts, WmClassHalves) {
    EXPECT_EQ(EwmhFacts::wmClass(QByteArray("gnome-terminal-server\0Gnome-terminal\0", 37)),
              qMakePair(QString("gnome-terminal-server"), QString("Gnome-terminal")));
    EXPECT_EQ(EwmhFacts::wmClass(QByteArray("solo")), qMakePair(QString("solo"), QString()));
    EXPECT_EQ(EwmhFacts::wmClass(QByteArray()), qMakePair(QString(), QString()));
}

TEST(EwmhFacts, ReachedFramesAllowTheWindowsOwnStepOnly) {
    const QRect target(0, 0, 720, 900);
    const QList<quint32> cells{64, 0, 0, 0, 0, 0, 0, 0, 0, 7, 13, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        QRect reached;
        QList<quint32> hints;
        bool expected;
    } cases[] = {
        {target, {}, true},
        {QRect(1, 0, 721, 899), {}, true},  // rounding
        {QRect(0, 0, 718, 900), {}, false},
        {QRect(0, 0, 714, 888), cells, true},
        {QRect(0, 0, 713, 900), cells, false},
        {QRect(0, 0, 714, 887), cells, false},
        {QRect(5, 0, 720, 900), cells, false},
        {QRect(0, 0, 710, 900), {64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},  // no step is a step of one
    };
    for (const auto& c : cases)
        EXPECT_EQ(EwmhFacts::frameReached(c.reached, target, c.hints), c.expected) << c.reached.x() << "," << c.reached.y() << " " << c.reached.width() << "x" << c.reached.height();
}

}  // namespace
