/*
 * Counts who needs the gauge figures and calls figuresWantedChanged() when that count leaves zero
 * or returns to it. A hold is a shared pointer whose deleter lowers the count, so letting go of it
 * is enough. The view filter takes one on Show and drops it on Hide.
 */
#include "system/power/BatteryVane.h"

#include <QEvent>
#include <QPointer>

namespace {

// Follows one view's Show and Hide events; a child of the view, so it goes with it.
class ShownFiguresHold : public QObject {
public:
    ShownFiguresHold(BatteryVane* vane, QObject* view) : QObject(view), m_vane(vane) {
        view->installEventFilter(this);
        if (view->property("visible").toBool()) m_hold = vane->holdFigures();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !m_hold && m_vane) m_hold = m_vane->holdFigures();
        else if (event->type() == QEvent::Hide) m_hold.reset();
        return false;
    }

private:
    QPointer<BatteryVane> m_vane;
    BatteryVane::FiguresHold m_hold;
};

}  // namespace

BatteryVane::FiguresHold BatteryVane::holdFigures() {
    if (++m_figureHolds == 1) figuresWantedChanged();
    QPointer<BatteryVane> self(this);
    // The stored pointer is null, yet the deleter still runs once, when the last copy goes.
    return FiguresHold(nullptr, [self](void*) {
        if (self) self->releaseFigures();
    });
}

void BatteryVane::releaseFigures() {
    if (--m_figureHolds == 0) figuresWantedChanged();
}

void BatteryVane::holdFiguresWhileShown(QObject* view) {
    if (view) new ShownFiguresHold(this, view);
}
