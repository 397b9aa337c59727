#pragma once

#include <QScrollArea>

// A frameless, see-through vertical scroll area for a floating panel's column of cards. It asks for
// the whole height of its content, so a panel that has the room shows everything and no scroll bar,
// and settles for a little, so a panel held inside its screen scrolls instead of growing past it.
// Where it scrolls, its view ends above the first control the bottom edge would cut at the top of
// the content, so the panel opens on whole rows.
class PanelScrollArea : public QScrollArea {
public:
    explicit PanelScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void endOnWholeRows();
    void queueEndOnWholeRows();

    bool m_endQueued = false;
};
