#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

// The controls a screen reader would announce without a name.
namespace UnnamedControls {

// The shown controls under `root` that Tab stops at and whose accessible name is empty, each as
// its class, object name and parent's class.
inline QStringList find(QWidget* root) {
    QStringList faults;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A widget whose focus goes to another (a scroll area's viewport) is read as that one.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(root->window())) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (face && !face->text(QAccessible::Name).trimmed().isEmpty()) continue;
        faults << QStringLiteral("%1 %2 (in %3)")
                      .arg(w->metaObject()->className(), w->objectName(),
                           w->parentWidget() ? w->parentWidget()->metaObject()->className() : "");
    }
    return faults;
}

}  // namespace UnnamedControls
