#include "ui/PanelScrollArea.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>

namespace {
constexpr int kShortestHeight = 48;

// The area whose content holds `widget`, if any.
PanelScrollArea* areaHolding(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto* area = dynamic_cast<PanelScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
        if (area && area->widget() == w) return area;
    }
    return nullptr;
}

// Qt's own interface of a widget inside the area, with one change: a widget scrolled wholly out
// of the area is not showing (Qt reads every shown widget as showing, so a reader announced rows
// no one can see). Qt's interface stays in Qt's cache under an id of its own and goes with this one.
class ScrolledContentAccessible : public QAccessibleInterface {
public:
    explicit ScrolledContentAccessible(QAccessibleInterface* inner)
        : m_inner(inner), m_innerId(QAccessible::uniqueId(inner)), m_object(inner->object()) {}
    ~ScrolledContentAccessible() override {
        // At the end Qt's cache deletes every interface itself, in no order.
        if (QCoreApplication::closingDown()) return;
        // Not now: this one is being taken out of the cache, which must not change under it.
        QMetaObject::invokeMethod(
            qApp,
            [id = m_innerId, inner = m_inner] {
                if (QAccessible::accessibleInterface(id) == inner) QAccessible::deleteAccessibleInterface(id);
            },
            Qt::QueuedConnection);
    }

    bool isValid() const override { return m_inner->isValid(); }
    // Its own: at the end Qt's cache may have deleted the inner one first.
    QObject* object() const override { return m_object; }
    QWindow* window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return m_inner->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return m_inner->childAt(x, y); }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override { return m_inner->child(index); }
    int childCount() const override { return m_inner->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_inner->indexOfChild(child); }
    QString text(QAccessible::Text t) const override { return m_inner->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override {
        QAccessible::State state = m_inner->state();
        if (scrolledOut()) state.offscreen = true;
        return state;
    }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }

private:
    bool scrolledOut() const {
        auto* widget = qobject_cast<QWidget*>(object());
        PanelScrollArea* area = widget ? areaHolding(widget) : nullptr;
        if (!area) return false;
        const QRect inView(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return !area->viewport()->rect().intersects(inView);
    }

    QAccessibleInterface* m_inner;
    QAccessible::Id m_innerId;
    QPointer<QObject> m_object;
};

bool g_askingQt = false;

QAccessibleInterface* scrolledContentFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (g_askingQt || !widget || !areaHolding(widget)) return nullptr;
    g_askingQt = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    g_askingQt = false;
    return inner ? new ScrolledContentAccessible(inner) : nullptr;
}
}  // namespace

PanelScrollArea::PanelScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tab goes to the controls inside, and the area follows the focus; the area itself is no stop.
    setFocusPolicy(Qt::NoFocus);
    setWidget(content);
    // The scroll area paints the content's background by default; the cards draw their own.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The content's own size changes (a card appearing) reach the page's layout through this.
    content->installEventFilter(this);
    // Asked before any other factory (the last installed is asked first). Interfaces made before
    // the content came here (Qt makes one for every widget named while it is built) go, so the
    // next question makes the area's.
    QAccessible::removeFactory(scrolledContentFactory);
    QAccessible::installFactory(scrolledContentFactory);
    QList<QWidget*> made = content->findChildren<QWidget*>();
    made << content;
    for (QWidget* w : made)
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            face && !dynamic_cast<ScrolledContentAccessible*>(face))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

QSize PanelScrollArea::sizeHint() const {
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    return {content.width(), std::max(content.height(), 0)};
}

QSize PanelScrollArea::minimumSizeHint() const {
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    return {content.width(), std::min(sizeHint().height(), kShortestHeight)};
}

bool PanelScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        queueEndOnWholeRows();
    }
    return QScrollArea::eventFilter(watched, event);
}

void PanelScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    queueEndOnWholeRows();
}

void PanelScrollArea::queueEndOnWholeRows() {
    // Once the layouts have placed the rows.
    if (m_endQueued) return;
    m_endQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_endQueued = false;
            endOnWholeRows();
        },
        Qt::QueuedConnection);
}

void PanelScrollArea::endOnWholeRows() {
    QWidget* content = widget();
    if (!content) return;
    // The room without the strip left below the view, and whether the content needs more.
    const int room = contentsRect().height();
    int strip = 0;
    if (content->sizeHint().height() > room) {
        int cutTop = room;
        for (QWidget* control : content->findChildren<QWidget*>()) {
            if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(content)) continue;
            const int top = control->mapTo(content, QPoint(0, 0)).y();
            if (top < room && top + control->height() > room) cutTop = std::min(cutTop, top);
        }
        // A row taller than half the view is shown cut rather than left out.
        if (cutTop > room / 2) strip = room - cutTop;
    }
    if (viewportMargins().bottom() != strip) setViewportMargins(0, 0, 0, strip);
}
