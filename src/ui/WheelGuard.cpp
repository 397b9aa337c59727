#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// The viewport of the nearest scroll area that holds `widget`, if any.
QWidget* scrollingViewport(QWidget* widget) {
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w) return w;
    }
    return nullptr;
}

class WheelScrollsPages : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            // Qt gives the keyboard focus to a combo box or spin box the wheel turns over; a click
            // or Tab still does.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && WheelGuard::isValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel) return false;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control || !WheelGuard::isValueControl(control) || control->hasFocus()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (QWidget* viewport = scrollingViewport(control)) {
            QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            scroll.setTimestamp(wheel->timestamp());
            QCoreApplication::sendEvent(viewport, &scroll);
        }
        // Handled here: Qt would otherwise hand it on to the control's parents as well.
        wheel->accept();
        return true;
    }
};

}  // namespace

namespace WheelGuard {

bool isValueControl(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QAbstractSlider*>(widget)) return !qobject_cast<const QScrollBar*>(widget);
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QTabBar*>(widget);
}

void install() {
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    installed = new WheelScrollsPages(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace WheelGuard
