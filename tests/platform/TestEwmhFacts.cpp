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

TEST(EwmhFacts, HostileExtentsAreBoundedBeforeAnyArithmetic) {
    // Any client may write these; values of 2^31 and more once overflowed the sums.
    constexpr quint32 kHuge = 0xffffffffu, kHalf = 0x80000000u, kMax = 65535;
    struct Case {
        int x, y, width, height;
        QList<quint32> extents;
        QRect outer;
        QSize client;  // from the outer frame with the same extents
    };
    const Case cases[] = {
        {0, 0, 100, 100, {kHuge, 0, 0, 0}, QRect(-kMax, 0, 100 + kMax, 100), QSize(100, 100)},
        {10, 10, 100, 50, {kHalf, kHalf, kHalf, kHalf}, QRect(10 - kMax, 10 - kMax, 100 + 2 * kMax, 50 + 2 * kMax),
         QSize(100, 50)},
        {0, 0, 100, 100, {0, kHuge, 0, kHalf}, QRect(0, 0, 100 + kMax, 100 + kMax), QSize(100, 100)},
        {0, 0, 70000, 70000, {70000, 0, 0, 0}, QRect(-kMax, 0, 2 * kMax, kMax), QSize(kMax, kMax)},
        {-2147483647, 2147483647, 20, 20, {1, 1, 1, 1}, QRect(-kMax - 1, kMax - 1, 22, 22), QSize(20, 20)},
    };
    for (const Case& c : cases) {
        const QRect outer = EwmhFacts::outerFrame(c.x, c.y, c.width, c.height, c.extents);
        EXPECT_EQ(outer, c.outer) << c.extents[0];
        EXPECT_EQ(EwmhFacts::clientSize(outer, c.extents), c.client) << c.extents[0];
    }
    // A target smaller than hostile extents still gives a client of at least 1 x 1.
    EXPECT_EQ(EwmhFacts::clientSize(QRect(0, 0, 10, 10), {kHalf, kHalf, kHuge, kHuge}), QSize(1, 1));
}

TEST(EwmhFacts, TitlePrefersTheUtf8NameAndReadsLegacyNamesByType) {
    using enum EwmhFacts::LegacyEncoding;
    EXPECT_EQ(EwmhFacts::title("Zażółć — edytor", "old", Latin1), QString("Zażółć — edytor"));
    EXPECT_EQ(EwmhFacts::title("Zażółć — edytor", "\x1b%Gold\x1b%@", CompoundText), QString("Zażółć — edytor"));
    EXPECT_EQ(EwmhFacts::title("", QByteArray("caf\xe9", 4), Latin1), QString("café"));
    EXPECT_EQ(EwmhFacts::title("", "caf\xc3\xa9", Utf8), QString("café"));
    EXPECT_EQ(EwmhFacts::title(QByteArray("one\0two", 7), "", Utf8), QString("one"));
    EXPECT_EQ(EwmhFacts::title("", "", Latin1), QString());
    EXPECT_EQ(EwmhFacts::title("", "\x1b%G\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\x1b%@", CompoundText), QString("שלום"));
}

// What xterm and other Xt programs write into WM_NAME when the title is not plain Latin-1.
TEST(EwmhFacts, CompoundTextDecodesItsEscapesAndNeverReadsPastTheEnd) {
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
    };
    const QChar bad(0xfffd);
    const Case cases[] = {
        {"latin1 by default", QByteArray("caf\xe9 ok"), QString("café ok")},
        {"utf8 segment", QByteArray("a \x1b%G\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\x1b%@ b"), QString("a שלום b")},
        {"utf8 to the end", QByteArray("\x1b%G\xc5\xbc\xc3\xb3\xc5\x82w"), QString("żółw")},
        {"two utf8 segments", QByteArray("\x1b%Gż\x1b%@-\x1b%Gź\x1b%@"), QString("ż-ź")},
        {"latin2 right half", QByteArray("\x1b-B\xb1\xe6"), QString("ąć")},
        {"back to latin1", QByteArray("\x1b-B\xb1\x1b-A\xb1"), QString("ą±")},
        {"cyrillic", QByteArray("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2"), QString("Привет")},
        {"unknown set", QByteArray("\x1b-Z\xe0\xe1"), QString(2, bad)},
        {"two-byte set", QByteArray("x\x1b$(B\x30\x21\x30\x22\x1b(By"), QString("x") + bad + bad + "y"},
        {"controls dropped", QByteArray("a\x01\tb\x7f\n"), QString("a\tb\n")},
        {"cut escape", QByteArray("ab\x1b"), QString("ab")},
        {"cut intermediates", QByteArray("ab\x1b-"), QString("ab")},
        {"cut utf8 opener", QByteArray("ab\x1b%"), QString("ab")},
        {"cut direction", QByteArray("ab\x9b" "1"), QString("ab")},
        {"cut two-byte", QByteArray("\x1b$(B\x30"), QString(1, bad)},
        {"empty", QByteArray(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(EwmhFacts::decodeCompoundText(c.text), c.expected) << c.name;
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

// Which process a window is: the server's answer, else _NET_WM_PID, only for a client of this
// host; a window over ssh -X names the remote process (and the server would tell the local ssh).
TEST(EwmhFacts, AWindowsProcessIsTrustedOnlyOnThisHost) {
    struct Case {
        const char* name;
        quint32 serverPid, netWmPid;
        QByteArray machine;
        qint32 process;
    };
    const QString host = QStringLiteral("devbox.lan");
    const Case cases[] = {
        {"this host, pid", 0, 4242, "devbox.lan", 4242},
        {"short name, any case", 0, 4242, "DEVBOX", 4242},
        {"server's pid over the window's", 900, 4242, "devbox.lan", 900},
        {"no machine: the server's pid only", 900, 4242, "", 900},
        {"no machine, no server answer", 0, 4242, "", 0},
        {"another host", 0, 4242, "buildhost.lan", 0},
        {"another host, forwarded by a local ssh", 900, 4242, "buildhost", 0},
        {"another host sharing the short name's start", 0, 4242, "devbox2", 0},
        {"same short name in another domain", 0, 4242, "devbox.other", 0},
        {"pid out of range", 0, 0x80000000u, "devbox.lan", 0},
        {"no pid at all (an Xt program)", 0, 0, "devbox.lan", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EwmhFacts::processOf(c.serverPid, c.netWmPid, c.machine, host), c.process) << c.name;
}

}  // namespace
