#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QWidget;

// Tells a page that builds its rows as they are needed when to look again: when it is shown,
// resized (its rows laid out) or scrolled in the scroll area that holds it, once a turn of the
// event loop however many of those come together.
class RowsInView : public QObject {
public:
    RowsInView(QWidget* page, std::function<void()> look);

    // Looks again on the next turn of the event loop.
    void schedule();
    // Whether the widget's bottom is less than a viewport's height below the visible part.
    bool isNear(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* m_page;
    std::function<void()> m_look;
    bool m_queued = false;
    QPointer<QAbstractScrollArea> m_area;
};
