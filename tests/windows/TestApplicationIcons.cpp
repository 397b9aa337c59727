// Application icons: the themed tile's rules and hash, the store's cache (keys, no caching of
// failures, pruning), the choice among a window's icon sizes, and what the icon view draws.
#include "platform/WindowIconData.h"
#include "platform/WindowServer.h"
#include "windows/views/ApplicationIconStore.h"
#include "windows/ApplicationIconTheme.h"
#include "windows/views/ApplicationSwitcherIcon.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One row of the rule table: an empty `bundle` stands for an application without a desktop id, and
// `hue` is a fraction of the colour circle, not degrees.
struct ThemeCase {
    const char* name;
    const char* appName;
    std::optional<QString> bundle;
    const char* symbol;
    double hue;
};

class ThemeRules : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(ThemeRules, Resolves) {
    const ThemeCase& c = GetParam();
    const ApplicationIconTheme theme = ApplicationIconTheme::resolve(QString::fromUtf8(c.appName), c.bundle);
    EXPECT_EQ(theme.symbol, QLatin1String(c.symbol));
    EXPECT_DOUBLE_EQ(theme.hue, c.hue);
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ThemeRules,
    ::testing::Values(
        // The name is searched before the desktop id.
        ThemeCase{"NameBeforeBundle", "Terminal", QString("com.googlecode.iterm2"), "terminal.fill", 0.40},
        ThemeCase{"BundleWhenNameSaysNothing", "Builder", QString("com.apple.dt.Xcode"), "hammer.fill", 0.57},
        // Row order decides: "vscode" comes before "code", and "code" matches inside words.
        ThemeCase{"EarlierRowWins", "VSCode", std::nullopt, "chevron.left.forwardslash.chevron.right", 0.57},
        ThemeCase{"SubstringInsideWord", "Barcode Reader", std::nullopt, "rainbow", 0.76},
        ThemeCase{"CaseIgnored", "FIREFOX", std::nullopt, "flame.fill", 0.04},
        ThemeCase{"OwnName", "Tolvane", std::nullopt, "rectangle.on.rectangle", 0.58},
        ThemeCase{"LastRow", "Preview", std::nullopt, "photo.fill", 0.53},
        // "gimp" matches nothing: FNV-1a of "gimp" modulo 360.
        ThemeCase{"NoRuleHashesName", "GIMP", std::nullopt, "app.fill",
                  double(ApplicationIconTheme::fnv1a64("gimp") % 360) / 360.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeHash, MatchesPublishedVectors) {
    // FNV-1a 64-bit test vectors (Fowler, Noll, Vo).
    EXPECT_EQ(ApplicationIconTheme::fnv1a64(""), 0xcbf29ce484222325ULL);
    // FNV-1a mixes a byte in before it multiplies; doing the two steps in the other order gives
    // different values for these inputs.
    EXPECT_EQ(ApplicationIconTheme::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(ApplicationIconTheme::fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

// With no matching rule, a desktop id is hashed in place of the name. The id holds non-ASCII
// capitals, so lower-casing limited to ASCII, or hashing in another encoding than UTF-8, would
// change the hue.
TEST(ThemeHash, FallbackHueUsesLowerCasedBundleAndUtf8) {
    const ApplicationIconTheme theme = ApplicationIconTheme::resolve("Zed", QString("Org.Gnome.Żółw"));
    EXPECT_EQ(theme.symbol, "app.fill");
    const quint64 hash = ApplicationIconTheme::fnv1a64(QString("org.gnome.żółw").toUtf8());
    EXPECT_DOUBLE_EQ(theme.hue, double(hash % 360) / 360.0);
    // The remainder is at most 359, so the hue stays below a full turn.
    EXPECT_LT(theme.hue, 1.0);
    // Another name with the id already in lower case must land on exactly the same hue, which
    // shows that the name does not enter the hash.
    EXPECT_EQ(ApplicationIconTheme::resolve("Other name", QString("org.gnome.żółw")).hue, theme.hue);
}

QImage solid(QColor color, int edge = 8) {
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Stands in for both icon sources of the store. An empty answer plays a failed look-up, and the
// counters reveal whether the store asked a source or served the icon from its cache.
struct StoreFixture : ::testing::Test {
    int windowCalls = 0;
    int desktopCalls = 0;
    std::optional<QImage> windowAnswer;
    std::optional<QImage> desktopAnswer;
    // The lambdas hold `this` and read the answer at the moment of the call, so a test can change
    // it between look-ups. The members they use are declared above the store and therefore outlive
    // it.
    ApplicationIconStore store{ApplicationIconStore::Sources{
        [this](quint64) {
            ++windowCalls;
            return windowAnswer;
        },
        [this](const QString&) {
            ++desktopCalls;
            return desktopAnswer;
        }}};
};

TEST_F(StoreFixture, KeysByPidAndDesktopIdAndServesFromMemory) {
    desktopAnswer = solid(Qt::red);
    windowAnswer = solid(Qt::blue);
    ASSERT_TRUE(store.icon(ApplicationKey::ofProcess(812), std::nullopt, 5));
    // Without a desktop id the key still ends in the colon.
    EXPECT_EQ(store.keys(), QList<QString>{"812:"});
    // The same key again: no new look-up, even with another window.
    EXPECT_EQ(store.icon(ApplicationKey::ofProcess(812), std::nullopt, 6)->pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(windowCalls, 1);
    // With a desktop id it is another key.
    windowAnswer.reset();
    // A hit on the earlier "812:" entry would give blue; red proves that the desktop source was
    // asked for a separate key.
    EXPECT_EQ(store.icon(ApplicationKey::ofProcess(812), QString("org.gnome.Terminal"))->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(store.keys().contains("812:org.gnome.Terminal"));
}

TEST_F(StoreFixture, WindowIconFirstThenDesktopEntryThenNothing) {
    windowAnswer = solid(Qt::blue);
    desktopAnswer = solid(Qt::red);
    EXPECT_EQ(store.icon(ApplicationKey::ofProcess(1), QString("a"), 7)->pixelColor(0, 0), QColor(Qt::blue));
    // The window's icon was found, so the desktop source must not be asked at all.
    EXPECT_EQ(desktopCalls, 0);
    // A process gone (no window): the desktop entry's icon.
    EXPECT_EQ(store.icon(ApplicationKey::ofProcess(2), QString("a"))->pixelColor(0, 0), QColor(Qt::red));
    // Still the one call from the first look-up: without a window id the window source is skipped.
    EXPECT_EQ(windowCalls, 1);
    // Neither a window nor a desktop id: nothing to ask.
    EXPECT_FALSE(store.icon(ApplicationKey::ofProcess(3), std::nullopt));
    EXPECT_EQ(desktopCalls, 1);
}

TEST_F(StoreFixture, FailureIsNotCached) {
    EXPECT_FALSE(store.icon(ApplicationKey::ofProcess(4), QString("late.app"), 9));
    EXPECT_FALSE(store.icon(ApplicationKey::ofProcess(4), QString("late.app"), 9));
    // Each failed look-up goes through both sources again, so two attempts make two calls to each.
    EXPECT_EQ(windowCalls, 2);
    EXPECT_EQ(desktopCalls, 2);
    desktopAnswer = solid(Qt::green);
    EXPECT_TRUE(store.icon(ApplicationKey::ofProcess(4), QString("late.app"), 9));
    EXPECT_TRUE(store.icon(ApplicationKey::ofProcess(4), QString("late.app"), 9));
    // The third look-up asks the desktop source once more and succeeds; the fourth is served from
    // the cache, so the count stops at 3.
    EXPECT_EQ(desktopCalls, 3);
}

// xlogo and xeyes name no process: each is drawn with its own window's icon, kept apart by
// their X clients, and both survive pruning to the listed applications.
TEST_F(StoreFixture, ProgramsWithoutAProcessKeepTheirOwnIcons) {
    // Only the window and client ids are filled in, so the client is what can tell these two
    // applications apart.
    WindowFacts logo, eyes;
    logo.window = 0x400001;
    logo.client = 0x400000;
    eyes.window = 0x600001;
    eyes.client = 0x600000;
    // A store of its own is needed because the fixture's window source ignores the window id,
    // while here the colour depends on it. The lambda refers to the facts above, which must
    // outlive the store.
    ApplicationIconStore perWindow{ApplicationIconStore::Sources{
        [&](quint64 window) { return solid(window == logo.window ? Qt::blue : Qt::green); },
        [](const QString&) { return std::optional<QImage>(); }}};
    EXPECT_EQ(perWindow.icon(applicationKey(logo), std::nullopt, logo.window)->pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(perWindow.icon(applicationKey(eyes), std::nullopt, eyes.window)->pixelColor(0, 0), QColor(Qt::green));
    perWindow.retainApplications({applicationKey(logo), applicationKey(eyes)});
    EXPECT_EQ(perWindow.keys().size(), 2);
}

// The part before the colon must match as a whole number: "812x" would slip through a prefix
// comparison, and "x" and the empty part are no process at all. Entries under -1 stay although
// they are not in the list, while 77 goes because it is not listed.
TEST_F(StoreFixture, RetainKeepsListedProcessesAndMinusOne) {
    for (const char* key : {"812:", "812:org.a", "-1:org.b", "77:org.c", "x:org.d", ":org.e", "812x:org.f"})
        store.insert(key, solid(Qt::red));
    store.retainApplications({ApplicationKey::ofProcess(812)});
    QList<QString> kept = store.keys();
    // Sorted so that the check does not depend on the order in which the store returns its keys;
    // '-' sorts before the digits.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QString>{"-1:org.b", "812:", "812:org.a"}));
}

// width, height, pixels... repeated
QList<quint32> iconData(const QList<std::pair<quint32, quint32>>& sizes) {
    QList<quint32> data;
    for (const auto& [w, h] : sizes) {
        data << w << h;
        for (quint32 i = 0; i < w * h; ++i) data << (0xff000000u | w);
    }
    return data;
}

// An empty `width` means that pick() must return nothing for this data.
struct PickCase {
    const char* name;
    QList<quint32> data;
    int preferred;
    std::optional<int> width;
};

class IconPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(IconPick, ChoosesSize) {
    const PickCase& c = GetParam();
    const auto picked = WindowIconData::pick(c.data.constData(), c.data.size(), c.preferred);
    ASSERT_EQ(picked.has_value(), c.width.has_value());
    // Both sides are empty here, as the assertion above has established, so there is no image to
    // examine.
    if (!picked) return;
    EXPECT_EQ(picked->width, *c.width);
    // One factor is widened before multiplying, so the product is not computed in a narrower type.
    EXPECT_EQ(picked->argb.size(), qsizetype(picked->width) * picked->height);
    // Reading from a wrong offset would yield a size header or a pixel marked with another width.
    EXPECT_EQ(picked->argb.first(), 0xff000000u | quint32(*c.width));
}

// The full list has 2 + 256 + 2 + 1024 = 1284 entries. Dropping one leaves the 32 × 32 image with
// 1023 of its 1024 pixels, so only the 16 × 16 image before it is usable.
QList<quint32> truncated() {
    QList<quint32> data = iconData({{16, 16}, {32, 32}});
    data.resize(data.size() - 1);
    return data;
}

// For a preferred 24, the sizes 48, 16 and 32 give 32, the smallest that is large enough; for 64,
// the sizes 16, 48 and 32 give 48, the largest there is. In the overflow row 0x10000 × 0x10000 is
// 2^32, which wraps to 0 in 32 bits and would then seem to fit the data.
INSTANTIATE_TEST_SUITE_P(
    Table, IconPick,
    ::testing::Values(PickCase{"SmallestLargeEnough", iconData({{48, 48}, {16, 16}, {32, 32}}), 24, 32},
                      PickCase{"ExactSize", iconData({{16, 16}, {64, 64}, {128, 128}}), 64, 64},
                      PickCase{"LargestWhenAllSmaller", iconData({{16, 16}, {48, 48}, {32, 32}}), 64, 48},
                      PickCase{"CutShortKeepsEarlier", truncated(), 64, 16},
                      PickCase{"ZeroSizeEnds", QList<quint32>{0, 0, 1, 2}, 16, std::nullopt},
                      PickCase{"HugeSizeRefused", QList<quint32>{100000, 100000, 1}, 16, std::nullopt},
                      PickCase{"OverflowingProductRefused", QList<quint32>{0x10000, 0x10000}, 16, std::nullopt},
                      PickCase{"Empty", QList<quint32>{}, 16, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// `edge` is the size of the canvas and may exceed the icon size in `look`, which leaves room
// around the icon. The image is cleared first because a new QImage holds undefined pixels.
QImage render(const ApplicationSwitcherIcon::Look& look, int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ApplicationSwitcherIcon::paint(painter, QRectF(0, 0, edge, edge), look);
    return image;
}

TEST(SwitcherIcon, OriginalStyleWithoutImageDrawsTile) {
    ApplicationSwitcherIcon::Look look{"GIMP", std::nullopt, SwitcherIconStyle::original, std::nullopt, 46, false};
    EXPECT_FALSE(ApplicationSwitcherIcon::drawsOriginal(look));
    // Taken from the resolver rather than written as a number, so this test checks the drawing and
    // not the hash.
    const double hue = ApplicationIconTheme::resolve("GIMP", std::nullopt).hue;
    // Near the top-leading corner (inside the rounded shape) the gradient starts at its top colour.
    const QColor corner = render(look, 46).pixelColor(12, 12);
    EXPECT_NEAR(corner.hsvHueF(), hue, 0.02);

    // The same look is changed step by step from here on. The tiny 4 × 4 image has a single
    // colour, so the centre pixel stays exactly green when it is scaled up.
    look.original = solid(Qt::green, 4);
    EXPECT_TRUE(ApplicationSwitcherIcon::drawsOriginal(look));
    EXPECT_EQ(render(look, 46).pixelColor(23, 23), QColor(Qt::green));
    // Themed style ignores the image.
    look.style = SwitcherIconStyle::themed;
    EXPECT_NE(render(look, 46).pixelColor(12, 12), QColor(Qt::green));
}

TEST(SwitcherIcon, MeasuresFollowSizeWithBadgeMinimum) {
    struct Case {
        qreal size, corner, symbol, badge;
    };
    // The measures are 0.23, 0.48 and 0.18 of the size, with the badge never below 8. At 30 the
    // badge would be 5.4 and is raised to 8; at 46 it is 8.28 and the minimum no longer applies.
    for (const Case& c : {Case{12, 2.76, 5.76, 8}, Case{46, 10.58, 22.08, 8.28}, Case{54, 12.42, 25.92, 9.72},
                          Case{30, 6.9, 14.4, 8}}) {
        SCOPED_TRACE(c.size);
        EXPECT_NEAR(ApplicationSwitcherIcon::cornerRadius(c.size), c.corner, 1e-9);
        EXPECT_NEAR(ApplicationSwitcherIcon::symbolSize(c.size), c.symbol, 1e-9);
        EXPECT_NEAR(ApplicationSwitcherIcon::badgeSymbolSize(c.size), c.badge, 1e-9);
    }
}

TEST(SwitcherIcon, TabBadgeSitsAtBottomTrailingCorner) {
    const ApplicationSwitcherIcon::Look plain{"Files", std::nullopt, SwitcherIconStyle::themed, std::nullopt, 46, false};
    ApplicationSwitcherIcon::Look tab = plain;
    tab.isTab = true;
    // 4 px of room around the 46 px square so the badge's 2 px offset stays inside the image.
    const QImage without = render(plain, 54), with = render(tab, 54);
    // The 46 px square is centred in the 54 px canvas, so it starts at (54 − 46) / 2 = 4. Its
    // right edge is at 50, and the offset of 2 puts the badge's right edge at 52.
    const QRectF badge = ApplicationSwitcherIcon::badgeRect(QRectF(4, 4, 46, 46), 46);
    EXPECT_NEAR(badge.right(), 52, 1e-9);
    EXPECT_NE(with.pixelColor(badge.center().toPoint()), without.pixelColor(badge.center().toPoint()));
    // A point near the left edge, away from the badge, must be the same in both images: the badge
    // may not alter the rest of the tile.
    EXPECT_EQ(with.pixelColor(8, 20), without.pixelColor(8, 20));
}

}  // namespace
