#include "ui/KeptFocus.h"

#include "ui/TabChain.h"

#include <QBoxLayout>
#include <QWidget>

namespace KeptFocus {

QString nameOf(const QWidget* widget) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
    return QLatin1String(widget->metaObject()->className()) + QLatin1Char('|') + widget->accessibleName();
}

Place find(QWidget* content) {
    Place place;
    // The window's own focus widget: it keeps it also while another window is active.
    QWidget* focused = content ? content->window()->focusWidget() : nullptr;
    if (!focused || !content->isAncestorOf(focused)) return place;
    const QList<QWidget*> stops = TabChain::stops(content);
    place.stop = int(stops.indexOf(focused));
    if (place.stop < 0) return place;
    place.name = nameOf(focused);
    place.namesake = 0;
    for (int i = 0; i < place.stop; ++i) place.namesake += nameOf(stops[i]) == place.name;
    return place;
}

void restore(const Place& place, QWidget* content, QWidget* fallback) {
    if (!place.inside()) return;
    const QList<QWidget*> stops = TabChain::stops(content);
    const auto usable = [content](QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(content->window()); };
    QWidget* again = nullptr;
    int namesake = 0;
    for (QWidget* stop : stops)
        if (nameOf(stop) == place.name && namesake++ == place.namesake) again = stop;
    for (int i = place.stop; i < stops.size() && !usable(again); ++i) again = stops[i];
    if (usable(again)) again->setFocus(Qt::OtherFocusReason);
    else if (fallback) fallback->setFocus(Qt::OtherFocusReason);
}

void replace(QBoxLayout* column, QWidget* old, QWidget* fresh, QWidget* fallback) {
    const Place place = find(old);
    const int at = old ? column->indexOf(old) : -1;
    column->insertWidget(at < 0 ? column->count() : at, fresh);
    fresh->show();  // now, not at the next turn of the event loop: the focus comes to it
    restore(place, fresh, fallback);
    if (!old) return;
    // Hidden only now, with the focus already out of it: hiding the focused control would pass the
    // focus on. Deleted later: one of its controls may be the one whose signal led here.
    column->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

}  // namespace KeptFocus
