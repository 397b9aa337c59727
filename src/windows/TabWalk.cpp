/*
 * Searches an accessibility tree for the tabs of a window, and picks the accessible node that
 * corresponds to a window known by title and frame. tabs() walks breadth first under limits on
 * time, nodes, depth and children, because the tree belongs to another application and may be huge
 * or slow. matchWindow() goes by name first and falls back to how well the frames overlap.
 */
#include "windows/TabWalk.h"

#include <QQueue>

namespace TabWalk {

namespace {

struct Pending {
    AccessibleNode node = 0;
    int depth = 0;
    bool insideTabList = false;
};

// Containers the walk does not enter: their content can be very large.
bool closed(AccessibleRole role) {
    return role == AccessibleRole::Document || role == AccessibleRole::TextArea || role == AccessibleRole::Table ||
           role == AccessibleRole::Terminal;
}

// Intersection over union of two frames, 0 when either is empty.
double overlap(const QRect& a, const QRect& b) {
    if (a.isEmpty() || b.isEmpty()) return 0.0;
    const QRect both = a.intersected(b);
    if (both.isEmpty()) return 0.0;
    const double shared = double(both.width()) * both.height();
    // The shared area is subtracted because both areas include it. A 100 x 80 frame inside a 100 x
    // 100 one gives 8000 / 10000 = 0.8, enough for kSameFrame.
    const double total = double(a.width()) * a.height() + double(b.width()) * b.height() - shared;
    return shared / total;
}

// A window's published frame may leave out the decorations its outer frame includes.
constexpr double kSameFrame = 0.6;

}  // namespace

QList<FoundTab> tabs(AccessibleTree& tree, AccessibleNode window, const Clock& clock, const Cancelled& cancelled,
                     const Bounds& bounds) {
    QList<FoundTab> found;
    if (window == 0) return found;
    const qint64 deadline = clock.nowMs() + bounds.budgetMs;
    QQueue<Pending> queue;
    queue.enqueue({window, 0, false});
    int visited = 0;
    while (!queue.isEmpty()) {
        // Reaching a limit is not an error: the loop ends and the tabs found so far are returned.
        if (visited >= bounds.maxNodes) break;
        if (clock.nowMs() >= deadline) break;
        if (cancelled && cancelled()) break;
        const Pending current = queue.dequeue();
        ++visited;
        // A node whose role cannot be read is still walked, so the tabs below it are not lost.
        const AccessibleRole role = tree.role(current.node).value_or(AccessibleRole::Other);
        const bool childrenInside = current.insideTabList || role == AccessibleRole::TabList;
        // Radio buttons count as tabs just below a tab list, at any depth; elsewhere they are
        // ordinary controls.
        const bool isTab =
            role == AccessibleRole::Tab || (role == AccessibleRole::RadioButton && current.insideTabList);
        if (isTab) {
            std::optional<QString> text = tree.name(current.node);
            // The description stands in for a missing name, not for an empty one; a tab whose name
            // is empty is left out.
            if (!text) text = tree.description(current.node);
            if (text && !text->isEmpty()) found.append({current.node, *text});
            continue;
        }
        // Nodes at maxDepth are still expanded, so with a limit of 2 the walk visits nodes at
        // depth 3 but not their children.
        if (current.depth > bounds.maxDepth || closed(role)) continue;
        for (AccessibleNode child : tree.children(current.node, bounds.maxChildren).mid(0, bounds.maxChildren))
            queue.enqueue({child, current.depth + 1, childrenInside});
    }
    return found;
}

std::optional<AccessibleNode> matchWindow(AccessibleTree& tree, const QList<AccessibleNode>& candidates,
                                          const QString& title, const std::optional<QRect>& frame) {
    struct Candidate {
        AccessibleNode node;
        bool sameName;
        double overlap;
    };
    QList<Candidate> read;
    bool anyNamed = false;
    for (AccessibleNode node : candidates) {
        const std::optional<AccessibleRole> role = tree.role(node);
        // Rejects nodes known to be something else; one with an unreadable role stays a candidate.
        if (role && *role != AccessibleRole::Window) continue;
        const bool sameName = !title.isEmpty() && tree.name(node) == title;
        std::optional<QRect> extents;
        if (frame) extents = tree.extents(node);
        read.append({node, sameName, frame && extents ? overlap(*frame, *extents) : 0.0});
        anyNamed = anyNamed || sameName;
    }
    std::optional<Candidate> best;
    for (const Candidate& c : read) {
        // Once any candidate has the title, the others are out and overlap merely ranks those of
        // the same name, even at 0. With no name match, a candidate needs an overlap of at least
        // 0.6, so without a frame nothing matches.
        if (anyNamed ? !c.sameName : c.overlap < kSameFrame) continue;
        // Strictly greater, so the earlier candidate wins a tie.
        if (!best || c.overlap > best->overlap) best = c;
    }
    if (!best) return std::nullopt;
    return best->node;
}

}  // namespace TabWalk
