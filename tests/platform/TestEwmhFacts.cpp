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

// A header-bar window under a compositing manager: the X window holds the shadow GTK draws
// around the visible window, and the manager adds no frame. What is placed and counted is the
// visible window.
TEST(EwmhFacts, AClientDrawnShadowIsLeftOutOfTheVisibleFrame) {
    const QRect window(-26, -23, 772, 952);
    const QList<quint32> shadow{26, 26, 23, 29};  // left, right, top, bottom
    constexpr quint32 kHuge = 0xffffffffu;
    const struct {
        const char* name;
        QList<quint32> netExtents, gtkExtents;
        QRect visible;
    } cases[] = {
        {"no frame of the manager's", {}, shadow, QRect(0, 0, 720, 900)},
        {"a frame of zeros", {0, 0, 0, 0}, shadow, QRect(0, 0, 720, 900)},
        {"the manager's own frame wins", {1, 1, 20, 1}, shadow, window},
        {"no shadow", {}, {}, window},
        {"three figures are none", {}, {26, 26, 23}, window},
        {"a shadow as wide as the window", {}, {386, 386, 0, 0}, window},
        {"a hostile shadow", {}, {kHuge, 0, 0, 0}, window},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EwmhFacts::visibleFrame(window, c.netExtents, c.gtkExtents), c.visible) << c.name;
        if (c.visible != window) {
            EXPECT_EQ(EwmhFacts::outerForVisible(c.visible, c.netExtents, c.gtkExtents), window) << c.name;
        }
    }
    // Asked for a zone: the window is placed so its visible part fills it.
    EXPECT_EQ(EwmhFacts::outerForVisible(QRect(720, 0, 720, 900), {}, shadow), QRect(694, -23, 772, 952));
    EXPECT_EQ(EwmhFacts::outerForVisible(QRect(720, 0, 720, 900), {2, 2, 20, 2}, shadow), QRect(720, 0, 720, 900));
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

// A client may set a title of megabytes; the switcher searches and elides every title it lists.
TEST(EwmhFacts, LongTitlesAreCutWithoutSplittingACharacter) {
    using enum EwmhFacts::LegacyEncoding;
    constexpr qsizetype cap = EwmhFacts::kMaxTitleBytes;
    const QByteArray megabyte(1 << 20, 'a');
    const QByteArray polish = QByteArray("a") + QString(1 << 19, QChar(0x017c)).toUtf8();  // "ż" is two bytes
    const struct {
        const char* name;
        QByteArray net, legacy;
        EwmhFacts::LegacyEncoding encoding;
        QString expected;
    } cases[] = {
        {"utf8 name", megabyte, {}, Latin1, QString(cap, 'a')},
        {"utf8 name cut inside a character", polish, {}, Latin1, "a" + QString(cap / 2 - 1, QChar(0x017c))},
        {"latin1", {}, megabyte, Latin1, QString(cap, 'a')},
        {"legacy utf8", {}, polish, Utf8, "a" + QString(cap / 2 - 1, QChar(0x017c))},
        {"compound text", {}, "\x1b-B" + QByteArray(1 << 20, '\xb1'), CompoundText, QString(cap - 3, QChar(0x0105))},
    };
    for (const auto& c : cases) EXPECT_EQ(EwmhFacts::title(c.net, c.legacy, c.encoding), c.expected) << c.name;
}

TEST(EwmhFacts, LegacyNameEncodingFollowsThePropertyType) {
    using enum EwmhFacts::LegacyEncoding;
    constexpr quint32 compound = 400, utf8 = 401;
    EXPECT_EQ(EwmhFacts::legacyEncoding(31, compound), Latin1);  // STRING
    EXPECT_EQ(EwmhFacts::legacyEncoding(compound, compound), CompoundText);
    EXPECT_EQ(EwmhFacts::legacyEncoding(utf8, compound), Utf8);
    EXPECT_EQ(EwmhFacts::legacyEncoding(0, 0), Utf8);  // no property, or no COMPOUND_TEXT atom
}

// What xterm and other Xt programs write into WM_NAME when the title is not plain Latin-1. The
// expected texts are what Xlib's own conversion (XmbTextPropertyToTextList in a UTF-8 locale)
// gives for the same bytes, except where noted: this decoder drops control characters and shows
// a set it cannot read as U+FFFD.
TEST(EwmhFacts, CompoundTextDecodesItsEscapesAndNeverReadsPastTheEnd) {
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
    };
    const QChar bad(0xfffd);
    QByteArray latin10("\x1b-f");
    for (int byte = 0xa0; byte <= 0xff; ++byte) latin10 += char(byte);
    const Case cases[] = {
        // As Xlib writes these titles: Xutf8TextListToTextProperty in a UTF-8 locale.
        {"iso 8859-13 curly quotes", QByteArray("\x1b-Y\xb4quoted\xa1"), QString("“quoted”")},
        {"iso 8859-14 welsh", QByteArray("\x1b-_\xf0\xfe \xa8"), QString("ŵŷ Ẁ")},
        {"half-width kana", QByteArray("\x1b)I\xb1\xb2\xb3 x"), QString("ｱｲｳ x")},
        {"japanese on the left", QByteArray("\x1b$(B$\"$$\x1b(Ba"), QString("あいa")},
        {"kanji on the left", QByteArray("\x1b$(BCfJ8\x1b(Ba"), QString("中文a")},
        {"korean on the left", QByteArray("\x1b$(CGQ19\x1b(Ba"), QString("한국a")},
        // As other locales' Xlib writes them.
        {"iso 8859-10", QByteArray("\x1b-V\xbd\xbf\xa2"), QString("―ŋĒ")},
        {"iso 8859-11", QByteArray("\x1b-T\xa1\xa2\xa3"), QString("กขฃ")},
        {"iso 8859-16 whole right half", latin10,
         QString::fromUtf8("\xc2\xa0\xc4\x84\xc4\x85\xc5\x81\xe2\x82\xac\xe2\x80\x9e\xc5\xa0\xc2\xa7\xc5\xa1"
                           "\xc2\xa9\xc8\x98\xc2\xab\xc5\xb9\xc2\xad\xc5\xba\xc5\xbb\xc2\xb0\xc2\xb1\xc4\x8c"
                           "\xc5\x82\xc5\xbd\xe2\x80\x9d\xc2\xb6\xc2\xb7\xc5\xbe\xc4\x8d\xc8\x99\xc2\xbb\xc5\x92"
                           "\xc5\x93\xc5\xb8\xc5\xbc\xc3\x80\xc3\x81\xc3\x82\xc4\x82\xc3\x84\xc4\x86\xc3\x86"
                           "\xc3\x87\xc3\x88\xc3\x89\xc3\x8a\xc3\x8b\xc3\x8c\xc3\x8d\xc3\x8e\xc3\x8f\xc4\x90"
                           "\xc5\x83\xc3\x92\xc3\x93\xc3\x94\xc5\x90\xc3\x96\xc5\x9a\xc5\xb0\xc3\x99\xc3\x9a"
                           "\xc3\x9b\xc3\x9c\xc4\x98\xc8\x9a\xc3\x9f\xc3\xa0\xc3\xa1\xc3\xa2\xc4\x83\xc3\xa4"
                           "\xc4\x87\xc3\xa6\xc3\xa7\xc3\xa8\xc3\xa9\xc3\xaa\xc3\xab\xc3\xac\xc3\xad\xc3\xae"
                           "\xc3\xaf\xc4\x91\xc5\x84\xc3\xb2\xc3\xb3\xc3\xb4\xc5\x91\xc3\xb6\xc5\x9b\xc5\xb1"
                           "\xc3\xb9\xc3\xba\xc3\xbb\xc3\xbc\xc4\x99\xc8\x9b\xc3\xbf")},
        {"two-byte set on the right, then ascii", QByteArray("\x1b$)A\xd6\xd0\xce\xc4" "ab"), QString("中文ab")},
        {"right half back to latin1", QByteArray("\x1b$)A\xd6\xd0\x1b-A\xe9" "a"), QString("中éa")},
        {"jis x 0212", QByteArray("\x1b$(D\x30\x21\x1b(Bq"), QString("丂q")},
        {"jis roman", QByteArray("x\x1b(Ja\\~\x1b(B\\"), QString("xa¥‾\\")},
        {"extended iso 8859-14", QByteArray("a\x1b%/1\x80\x8diso8859-14\x02q\xf0" "b"), QString("aqŵb")},
        {"extended big5", QByteArray("a\x1b%/2\x80\x89" "big5-0\x02\xa4\xa4" "b"), QString("a中b")},
        {"extended gbk", QByteArray("a\x1b%/2\x80\x88gbk-0\x02\xd6\xd0" "b"), QString("a中b")},
        // Xlib drops a segment it cannot read.
        {"extended unknown", QByteArray("a\x1b%/1\x80\x8bunknown-x\x02\xa4" "b"), QString("a") + bad + "b"},
        {"cut extended segment", QByteArray("a\x1b%/1\x80\x8ciso"), QString("a")},
        {"cut extended length", QByteArray("a\x1b%/1\x80"), QString("a")},
        // Xlib passes the controls.
        {"controls inside utf8", QByteArray("\x1b%Ga\x01\x7f\x1b\x0a\x09" "b\xc2\x85" "c\x1b%@"), QString("a\n\tbc")},
        {"latin1 by default", QByteArray("caf\xe9 ok"), QString("café ok")},
        {"utf8 segment", QByteArray("a \x1b%G\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\x1b%@ b"), QString("a שלום b")},
        {"utf8 to the end", QByteArray("\x1b%G\xc5\xbc\xc3\xb3\xc5\x82w"), QString("żółw")},
        {"two utf8 segments", QByteArray("\x1b%Gż\x1b%@-\x1b%Gź\x1b%@"), QString("ż-ź")},
        {"latin2 right half", QByteArray("\x1b-B\xb1\xe6"), QString("ąć")},
        {"back to latin1", QByteArray("\x1b-B\xb1\x1b-A\xb1"), QString("ą±")},
        {"cyrillic", QByteArray("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2"), QString("Привет")},
        {"unknown set", QByteArray("\x1b-Z\xe0\xe1"), QString(2, bad)},
        {"two-byte set", QByteArray("x\x1b$(B\x30\x21\x30\x22\x1b(By"), QString("x亜唖y")},
        {"unknown two-byte set", QByteArray("x\x1b$(Z\x30\x21\x30\x22\x1b(By"), QString("x") + bad + bad + "y"},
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

// A tile is what the manager says: a maximised state anywhere, or a frame that is one of its tiles
// of the work area (a terminal short of one by less than its cell too). A window the manager put
// anywhere else, or one that shrank itself to a part of what it asked for, is in no tile.
TEST(EwmhFacts, ATileIsAStateOrOneOfTheManagersTilesNeverAnotherFrame) {
    const QRect area(0, 30, 1440, 870);
    const QList<quint32> cells{64, 0, 0, 0, 0, 0, 0, 0, 0, 7, 13, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* title;
        bool maximised;
        QRect frame;
        QList<quint32> hints;
        bool tile;
    } cases[] = {
        {"maximised vertically, anywhere", true, QRect(300, 30, 500, 870), {}, true},
        {"the left half", false, QRect(0, 30, 720, 870), {}, true},
        {"the right half", false, QRect(720, 30, 720, 870), {}, true},
        {"the top right quarter", false, QRect(720, 30, 720, 435), {}, true},
        {"the whole work area", false, area, {}, true},
        {"a terminal short of the half by part of a cell", false, QRect(0, 30, 714, 866), cells, true},
        {"placed on the other monitor's side of the zone", false, QRect(960, 30, 720, 870), {}, false},
        {"shrunk to a quarter of the half it asked for", false, QRect(180, 247, 360, 435), {}, false},
        {"a pixel-wide step off the half without a cell", false, QRect(0, 30, 710, 870), {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(EwmhFacts::inManagerTile(c.maximised, c.frame, area, c.hints), c.tile) << c.title;
    // Without a work area only the state can tell.
    EXPECT_FALSE(EwmhFacts::inManagerTile(false, QRect(0, 30, 720, 870), QRect(), {}));
    EXPECT_TRUE(EwmhFacts::inManagerTile(true, QRect(0, 30, 720, 870), QRect(), {}));
}

// WM_NORMAL_HINTS as the window managers read it, and which client sizes it lets a window take:
// the frame counts as a tile of the manager's only for a size the window itself allows.
TEST(EwmhFacts, SizeHintsReadAsTheWindowManagersReadThem) {
    using Ratio = WindowSizeHints::Ratio;
    const auto hints = [](quint32 flags, const QList<std::pair<int, quint32>>& values) {
        QList<quint32> out(18, 0);
        out[0] = flags;
        for (const auto& [at, value] : values) out[at] = value;
        return out;
    };
    constexpr quint32 kMin = 16, kMax = 32, kSteps = 64, kAspect = 128, kBase = 256;
    const QList<quint32> xterm = hints(kMin | kSteps | kBase, {{5, 10}, {6, 17}, {9, 6}, {10, 13}, {15, 4}, {16, 4}});
    // GTK writes 16:9 as 65536:36864.
    const QList<quint32> player =
        hints(kMin | kAspect, {{5, 160}, {6, 90}, {11, 65536}, {12, 36864}, {13, 65536}, {14, 36864}});
    const struct {
        const char* name;
        QList<quint32> raw;
        QSize minimum, maximum, base, increment;
        std::optional<Ratio> minAspect, maxAspect;
    } cases[] = {
        {"none", {}, {1, 1}, {65535, 65535}, {0, 0}, {1, 1}, {}, {}},
        {"too short", {kMin, 0, 0, 0, 0, 50}, {1, 1}, {65535, 65535}, {0, 0}, {1, 1}, {}, {}},
        {"terminal", xterm, {10, 17}, {65535, 65535}, {4, 4}, {6, 13}, {}, {}},
        {"fixed aspect",
         player,
         {160, 90},
         {65535, 65535},
         {160, 90},
         {1, 1},
         Ratio{65536, 36864},
         Ratio{65536, 36864}},
        {"base size is the least",
         hints(kBase, {{15, 30}, {16, 40}}),
         {30, 40},
         {65535, 65535},
         {30, 40},
         {1, 1},
         {},
         {}},
        {"largest 0 bounds nothing", hints(kMax, {{7, 0}, {8, 300}}), {1, 1}, {65535, 300}, {0, 0}, {1, 1}, {}, {}},
        {"largest below least",
         hints(kMin | kMax, {{5, 400}, {6, 300}, {7, 200}, {8, 200}}),
         {400, 300},
         {400, 300},
         {400, 300},
         {1, 1},
         {},
         {}},
        {"ratio with a zero",
         hints(kAspect, {{11, 16}, {12, 0}, {13, 16}, {14, 9}}),
         {1, 1},
         {65535, 65535},
         {0, 0},
         {1, 1},
         {},
         {}},
        {"least ratio above most",
         hints(kAspect, {{11, 2}, {12, 1}, {13, 1}, {14, 1}}),
         {1, 1},
         {65535, 65535},
         {0, 0},
         {1, 1},
         {},
         {}},
        {"hostile figures",
         hints(kMin | kSteps, {{5, 0xFFFFFFFF}, {6, 0xFFFFFFFF}, {9, 0}, {10, 0xFFFFFFFF}}),
         {65535, 65535},
         {65535, 65535},
         {65535, 65535},
         {1, 4096},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowSizeHints read = EwmhFacts::sizeHints(c.raw);
        EXPECT_EQ(read.minimum, c.minimum);
        EXPECT_EQ(read.maximum, c.maximum);
        EXPECT_EQ(read.base, c.base);
        EXPECT_EQ(read.increment, c.increment);
        EXPECT_EQ(read.minAspect, c.minAspect);
        EXPECT_EQ(read.maxAspect, c.maxAspect);
    }
    // The ratio counts from the base size only where the window gives one.
    EXPECT_EQ(EwmhFacts::sizeHints(hints(kAspect | kBase, {{11, 16}, {12, 9}, {13, 16}, {14, 9}, {15, 0}, {16, 50}}))
                  .aspectBase,
              QSize(0, 50));
    EXPECT_EQ(EwmhFacts::sizeHints(player).aspectBase, QSize(0, 0));

    const struct {
        QSize client;
        QList<quint32> raw;
        bool takes;
    } sizes[] = {
        {{1280, 720}, player, true},  {{1281, 720}, player, true},                              // rounding
        {{1280, 800}, player, false}, {{1440, 810}, player, true}, {{100, 56}, player, false},  // below its least size
        {{715, 866}, xterm, true},  // off its steps: the manager rounds it down
        {{8, 8}, xterm, false},       {{720, 900}, {}, true},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(EwmhFacts::takesSize(c.client, c.raw), c.takes) << c.client.width() << "x" << c.client.height();
}

// A ratio given with a base size of another shape (GTK writes a least size as the base too): which
// reading the window is fitted by, and which sizes keep the ratio in each.
TEST(EwmhFacts, AnAspectRatioPastABaseIsReadAsTheManagerReadsIt) {
    using Reading = EwmhFacts::AspectReading;
    constexpr quint32 kMin = 16, kAspect = 128, kBase = 256;
    QList<quint32> gtk(18, 0);  // 16:9 with 320 × 240 as both its least and its base size
    gtk[0] = kMin | kAspect | kBase;
    gtk[5] = gtk[15] = 320;
    gtk[6] = gtk[16] = 240;
    gtk[11] = gtk[13] = 65536;
    gtk[12] = gtk[14] = 36864;
    EXPECT_EQ(EwmhFacts::sizeHints(gtk).aspectBase, QSize(320, 240));
    EXPECT_EQ(EwmhFacts::sizeHints(gtk, Reading::Whole).aspectBase, QSize(0, 0));
    const struct {
        QSize client;
        bool pastBase, whole;
    } sizes[] = {
        {{720, 465}, true, false},   // openbox and kwin_x11 hold it here
        {{720, 405}, false, true},   // mutter and metacity here
        {{721, 406}, false, true},   // a pixel off: rounding
        {{700, 800}, false, false},  // neither: a manager's tile, or no manager holding it
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(QString::asprintf("%dx%d", c.client.width(), c.client.height()).toStdString());
        EXPECT_EQ(EwmhFacts::keepsAspect(c.client, gtk, Reading::PastBase), c.pastBase);
        EXPECT_EQ(EwmhFacts::keepsAspect(c.client, gtk, Reading::Whole), c.whole);
        EXPECT_TRUE(EwmhFacts::takesSize(c.client, gtk) == (c.pastBase || c.whole));
    }
    // The size its manager gave it decides; a size keeping neither leaves it to what the manager
    // of that name is known to do, ICCCM's reading for any other.
    const struct {
        QSize client;
        QString manager;
        Reading reading;
    } readings[] = {
        {{480, 330}, "Mutter", Reading::PastBase},   {{480, 270}, "Openbox", Reading::Whole},
        {{700, 800}, "Mutter", Reading::Whole},      {{700, 800}, "Metacity", Reading::Whole},
        {{700, 800}, "GNOME Shell", Reading::Whole}, {{700, 800}, "KWin", Reading::PastBase},
        {{700, 800}, "", Reading::PastBase},
    };
    for (const auto& c : readings)
        EXPECT_EQ(EwmhFacts::aspectReading(gtk, c.client, c.manager), c.reading) << c.manager.toStdString();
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
