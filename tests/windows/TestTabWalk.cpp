// The bounded walk that finds the tabs of a window in its accessibility tree, and the choice of
// which published window is the one on screen, on trees held in memory.
#include "support/FakeAccessibleTree.h"
#include "support/FakeClock.h"
#include "windows/TabWalk.h"

#include <gtest/gtest.h>

namespace {

using Shape = FakeAccessibleTree::Shape;
using R = AccessibleRole;

Shape tab(const QString& title) { return {.role = R::Tab, .name = title}; }
Shape panel(std::vector<Shape> children) { return {.role = R::Other, .children = std::move(children)}; }

// `count` page tabs named prefix1, prefix2, ...
std::vector<Shape> tabRow(int count, const QString& prefix) {
    std::vector<Shape> out;
    for (int i = 1; i <= count; ++i) out.push_back(tab(prefix + QString::number(i)));
    return out;
}

// A chain of panels `depth` deep whose innermost panel holds one tab.
Shape tabAtDepth(int depth, const QString& title) {
    Shape node = tab(title);
    for (int i = 0; i < depth; ++i) node = panel({node});
    return node;
}

QStringList titles(const QList<TabWalk::FoundTab>& found) {
    QStringList out;
    for (const TabWalk::FoundTab& f : found) out << f.title;
    return out;
}

struct WalkCase {
    const char* what;
    std::vector<Shape> content;  // the window's children
    QStringList expected;
};

TEST(TabWalk, FindsTabsWithinItsBounds) {
    std::vector<Shape> manyPanels;
    for (int i = 0; i < 50; ++i) manyPanels.push_back(panel(tabRow(3, QStringLiteral("p%1.").arg(i))));
    QStringList firstVisited;
    for (int i = 0; i < 50; ++i)
        for (int j = 1; j <= 3; ++j)
            if (firstVisited.size() < 109) firstVisited << QStringLiteral("p%1.%2").arg(i).arg(j);

    const std::vector<WalkCase> cases{
        {"page tabs in a tab row, breadth first",
         {panel({{.role = R::TabList, .children = tabRow(2, "Row ")}}), tab("Loose")},
         {"Loose", "Row 1", "Row 2"}},
        {"a radio button is a tab only below a tab row",
         {{.role = R::RadioButton, .name = "Outside"},
          {.role = R::TabList, .children = {panel({{.role = R::RadioButton, .name = "Inside"}})}}},
         {"Inside"}},
        {"the description stands in only for a name that cannot be read",
         {{.role = R::Tab, .name = std::nullopt, .description = "Described"},
          {.role = R::Tab, .name = "", .description = "Hidden"},
          {.role = R::Tab, .name = std::nullopt}},
         {"Described"}},
        {"a tab is not entered",
         {{.role = R::Tab, .name = "Outer", .children = {tab("Nested")}}},
         {"Outer"}},
        {"documents, text areas, tables and terminals are not entered",
         {{.role = R::Document, .children = {tab("Web")}},
          {.role = R::TextArea, .children = {tab("Text")}},
          {.role = R::Table, .children = {tab("Cell")}},
          {.role = R::Terminal, .children = {tab("Shell")}},
          tab("Kept")},
         {"Kept"}},
        {"an object whose role cannot be read is entered",
         {{.role = std::nullopt, .children = {tab("Below unknown")}}},
         {"Below unknown"}},
        {"children after the fiftieth are ignored", tabRow(60, "t"), [] {
             QStringList l;
             for (int i = 1; i <= 50; ++i) l << QStringLiteral("t%1").arg(i);
             return l;
         }()},
        // The window is depth 0: a node at depth 5 still has its children read, one at depth 6 not.
        {"children are read down to depth five",
         {tabAtDepth(5, "Deep"), tabAtDepth(6, "Too deep")},
         {"Deep"}},
        // 1 window + 50 panels leave 109 of the 150 tabs inside the 160 visited nodes.
        {"at most 160 nodes are visited", manyPanels, firstVisited},
    };
    for (const WalkCase& c : cases) {
        FakeAccessibleTree tree;
        const AccessibleNode window = tree.add({.role = R::Window, .name = "W", .children = c.content});
        EXPECT_EQ(titles(TabWalk::tabs(tree, window, FakeClock())), c.expected) << c.what;
    }
}

TEST(TabWalk, StopsAtTheDeadlineAndOnCancellation) {
    FakeAccessibleTree tree;
    const AccessibleNode window = tree.add({.role = R::Window, .children = tabRow(20, "t")});
    // Every node read takes 30 ms: nodes start at 0, 30, ... 180 ms; the one at 210 ms is past
    // the 200 ms deadline. That is the window and six tabs.
    FakeClock clock;
    tree.onRoleRead = [&] { clock.advance(30); };
    const QList<TabWalk::FoundTab> timed = TabWalk::tabs(tree, window, clock);
    tree.onRoleRead = {};
    EXPECT_EQ(titles(timed), (QStringList{"t1", "t2", "t3", "t4", "t5", "t6"}));

    int asked = 0;
    const QList<TabWalk::FoundTab> cancelled =
        TabWalk::tabs(tree, window, clock, [&] { return ++asked > 4; });
    EXPECT_EQ(titles(cancelled), (QStringList{"t1", "t2", "t3"}));
    EXPECT_TRUE(TabWalk::tabs(tree, 0, clock).isEmpty());
}

TEST(TabWalk, MatchesTheWindowByNameThenByFrame) {
    const QRect onScreen(100, 100, 800, 600);
    // The published frame leaves out the decorations of the outer one.
    const QRect inner(104, 128, 792, 568);
    struct Case {
        const char* what;
        std::vector<Shape> windows;
        QString title;
        std::optional<QRect> frame;
        std::optional<int> expected;  // index into windows
    };
    const std::vector<Case> cases{
        {"the one of that name",
         {{.role = R::Window, .name = "Other", .extents = inner}, {.role = R::Window, .name = "Notes"}},
         "Notes", onScreen, 1},
        {"of two of that name, the one over the window",
         {{.role = R::Window, .name = "Notes", .extents = QRect(900, 700, 300, 200)},
          {.role = R::Window, .name = "Notes", .extents = inner}},
         "Notes", onScreen, 1},
        {"no name fits: the one covering the window",
         {{.role = R::Window, .name = "A", .extents = QRect(0, 0, 300, 200)},
          {.role = R::Window, .name = "B", .extents = inner}},
         "Renamed", onScreen, 1},
        {"no name fits and nothing covers it: none",
         {{.role = R::Window, .name = "A", .extents = QRect(0, 0, 300, 200)},
          {.role = R::Window, .name = "B", .extents = QRect(500, 400, 400, 300)}},
         "Renamed", onScreen, std::nullopt},
        {"no name fits and no frame known: none, even with one window",
         {{.role = R::Window, .name = "A", .extents = inner}}, "Renamed", std::nullopt, std::nullopt},
        {"what is not a window is passed over",
         {{.role = R::Other, .name = "Notes", .extents = inner}, {.role = R::Window, .name = "Notes"}},
         "Notes", onScreen, 1},
        {"an empty title matches no empty name",
         {{.role = R::Window, .name = "", .extents = QRect(0, 0, 10, 10)}}, "", onScreen, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeAccessibleTree tree;
        QList<AccessibleNode> published;
        for (const Shape& w : c.windows) published << tree.addWindow(7, w);
        const std::optional<AccessibleNode> expected =
            c.expected ? std::optional<AccessibleNode>(published.at(*c.expected)) : std::nullopt;
        EXPECT_EQ(TabWalk::matchWindow(tree, published, c.title, c.frame), expected) << c.what;
    }
}

}  // namespace
