#pragma once

#include "core/Clock.h"
#include "platform/AccessibleTree.h"

#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

// Finds the tabs inside one window of another application by a bounded breadth-first walk of its
// accessibility tree, and finds which of the application's published windows is the one on screen.
namespace TabWalk {

using Cancelled = std::function<bool()>;

struct Bounds {
    int maxNodes = 160;      // nodes visited
    qint64 budgetMs = 200;   // tested before each node, not during its reads
    int maxDepth = 5;        // children are read down to this depth (nodes one deeper are visited)
    int maxChildren = 50;    // children taken from each node
};

struct FoundTab {
    AccessibleNode node = 0;
    QString title;
    bool operator==(const FoundTab&) const = default;
};

// The tabs below `window`, in the order found. A tab is a page tab anywhere, or a radio button
// somewhere below a tab row; its text is its name, or its description when the name cannot be
// read, and a tab without text is left out. Tabs are not entered, nor are documents, text areas,
// tables and terminals. A cancelled walk returns what it found.
QList<FoundTab> tabs(AccessibleTree& tree, AccessibleNode window, const Clock& clock, const Cancelled& cancelled = {},
                     const Bounds& bounds = {});

// Which of the application's published windows shows as the window of this title and frame: the
// one of that exact name (the best overlapping one when several share it), else the one whose
// frame overlaps the window's most, when it covers most of it. None when nothing fits: tabs of a
// neighbouring window must never be offered as this one's.
std::optional<AccessibleNode> matchWindow(AccessibleTree& tree, const QList<AccessibleNode>& candidates,
                                          const QString& title, const std::optional<QRect>& frame);

}  // namespace TabWalk
