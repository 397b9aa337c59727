#pragma once

#include <QScrollArea>

// A frameless, see-through vertical scroll area for a floating panel's column of cards. It asks for
// the whole height of its content, so a panel that has the room shows everything and no scroll bar,
// and settles for a little, so a panel held inside its screen scrolls instead of growing past it.
class PanelScrollArea : public QScrollArea {
public:
    explicit PanelScrollArea(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
