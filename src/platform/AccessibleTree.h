#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <optional>

// Handle of one user-interface object of another application, as its accessibility interface
// publishes it. The same object gives the same handle from one read to the next; 0 is none.
using AccessibleNode = quint64;

// The kinds of objects the window layer tells apart; everything else is Other.
enum class AccessibleRole {
    Other,
    Window,       // a top-level frame, window or dialog
    TabList,      // a row of page tabs
    Tab,          // one page tab
    RadioButton,
    Document,     // web content and other document frames
    TextArea,
    Table,
    Terminal,
};

// Reads the accessibility trees of other applications. Every call asks the application itself,
// with a short time limit of its own, so a hung application costs at most that limit per call;
// none may run on the main thread. Safe to call from several threads.
class AccessibleTree {
public:
    enum class Action {
        Done,
        Unsupported,  // the object offers no press-like action
        Failed,       // it refused, did not answer in time, or is gone
    };

    virtual ~AccessibleTree() = default;

    // The top-level objects (its windows) of the application run by this process; none when the
    // accessibility bus is off or the application does not publish itself there.
    virtual QList<AccessibleNode> applicationWindows(qint32 pid) = 0;
    // None when the object cannot be read.
    virtual std::optional<AccessibleRole> role(AccessibleNode node) = 0;
    virtual std::optional<QString> name(AccessibleNode node) = 0;
    virtual std::optional<QString> description(AccessibleNode node) = 0;
    // The object's frame in screen coordinates.
    virtual std::optional<QRect> extents(AccessibleNode node) = 0;
    // At most `limit` children, in order.
    virtual QList<AccessibleNode> children(AccessibleNode node, int limit) = 0;
    // Performs the object's press (click, switch) action.
    virtual Action press(AccessibleNode node) = 0;
    // Selects the object inside its parent (a tab in its tab row); true when accepted.
    virtual bool select(AccessibleNode node) = 0;
};
