/*
 * Builds a tree from nested Shape values into one hash of nodes keyed by number, then answers the
 * reads from that hash. add() numbers and stores a whole subtree, and addWindow() also lists its
 * root under a process. Reads of a node that was never added give nullopt or an empty list, and
 * press() and select() log and return scripted results without changing the tree.
 */
#pragma once

#include "platform/AccessibleTree.h"
#include "support/CallLog.h"

#include <QHash>
#include <functional>
#include <vector>

// An accessibility tree held in memory, built from nested specs. Nodes are numbered from 1 in
// the order they are added; `roleReads` counts role() calls and `onRoleRead` runs at each (tests
// drive clocks from it).
class FakeAccessibleTree : public AccessibleTree {
public:
    struct Shape {
        std::optional<AccessibleRole> role = AccessibleRole::Other;
        std::optional<QString> name = std::nullopt;
        std::vector<Shape> children = {};
        std::optional<QString> description = std::nullopt;
        std::optional<QRect> extents = std::nullopt;
    };
    // Texts kept apart from whether they read at all.
    struct Node {
        std::optional<AccessibleRole> role;
        bool named = false;
        QString name;
        bool described = false;
        QString description;
        std::optional<QRect> extents;
        QList<AccessibleNode> children;
    };

    CallLog log{QStringLiteral("AccessibleTree")};
    QHash<AccessibleNode, Node> nodes;
    QHash<qint32, QList<AccessibleNode>> windowsOf;
    // `pressResult` and `selectResult` are keyed by the number add() returned, so they are filled
    // after the tree is built.
    QHash<AccessibleNode, Action> pressResult;  // Done when not given
    QHash<AccessibleNode, bool> selectResult;   // true when not given
    int roleReads = 0;
    std::function<void()> onRoleRead;
    QList<AccessibleNode> childrenRead;

    AccessibleNode add(const Shape& shape) {
        // The number comes from the size of the hash, so taking entries out of `nodes` could make
        // a later add() reuse a number. A root whose first child has one child and whose second
        // has none gets 1, then 2, 3 and 4.
        const AccessibleNode id = AccessibleNode(nodes.size() + 1);
        // Reserves the number before the children are added; otherwise the first child would get
        // the same one.
        nodes.insert(id, Node());
        QList<AccessibleNode> kids;
        for (const Shape& child : shape.children) kids.append(add(child));
        // Looked up only after the recursion, since the children's inserts can rehash the table
        // and invalidate an earlier reference.
        Node& node = nodes[id];
        node.role = shape.role;
        node.named = shape.name.has_value();
        node.name = shape.name.value_or(QString());
        node.described = shape.description.has_value();
        node.description = shape.description.value_or(QString());
        node.extents = shape.extents;
        node.children = kids;
        return id;
    }
    // A window of this process.
    AccessibleNode addWindow(qint32 pid, const Shape& shape) {
        const AccessibleNode id = add(shape);
        windowsOf[pid].append(id);
        return id;
    }

    QList<AccessibleNode> applicationWindows(qint32 pid) override { return windowsOf.value(pid); }
    std::optional<AccessibleRole> role(AccessibleNode node) override {
        ++roleReads;
        // Runs before the lookup, so a change the hook makes to the node shows in this very read;
        // roleReads already counts the call.
        if (onRoleRead) onRoleRead();
        // The contains() check keeps operator[] from inserting an empty node, which would shift
        // the numbers add() gives out.
        return nodes.contains(node) ? nodes[node].role : std::nullopt;
    }
    std::optional<QString> name(AccessibleNode node) override {
        const auto it = nodes.constFind(node);
        if (it == nodes.constEnd() || !it->named) return std::nullopt;
        return it->name;
    }
    std::optional<QString> description(AccessibleNode node) override {
        const auto it = nodes.constFind(node);
        if (it == nodes.constEnd() || !it->described) return std::nullopt;
        return it->description;
    }
    std::optional<QRect> extents(AccessibleNode node) override {
        return nodes.contains(node) ? nodes[node].extents : std::nullopt;
    }
    QList<AccessibleNode> children(AccessibleNode node, int limit) override {
        // Noted for unknown nodes too, and whatever the limit.
        childrenRead.append(node);
        // With five children and a limit of 2, the first two are returned.
        return nodes.value(node).children.mid(0, limit);
    }
    Action press(AccessibleNode node) override {
        log.record(QStringLiteral("press(%1)").arg(node));
        return pressResult.value(node, Action::Done);
    }
    bool select(AccessibleNode node) override {
        log.record(QStringLiteral("select(%1)").arg(node));
        return selectResult.value(node, true);
    }
};
