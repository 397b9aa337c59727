#pragma once

#include "ssh/ServerHealthStatus.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QSpacerItem;

// A server's row on the SSH page. It draws the server's status itself: the dot before the text
// column and the reading under the address, each in a place its layout keeps free. A new status
// repaints those two places and changes no child widget (no palette, font, text or visibility),
// so a check of many servers costs little per answer. It also draws the line that parts it from
// the row above: two widgets fewer per row for every layout and paint of the list to go over.
class ServerStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit ServerStatusRow(QWidget* parent = nullptr);

    // The free places for the dot and the reading, to be put in the row's layouts.
    QSpacerItem* dotPlace() const { return m_dotPlace; }
    QSpacerItem* textPlace() const { return m_textPlace; }
    // Room for the longest reading in the boldest weight, in the row's font.
    static QSize textRoom(const QFont& rowFont);
    // The parting line along the row's top edge, between its layout's side margins; it widens the
    // layout's top margin by its pixel, so call it once the row has its layout.
    void setDividerAbove(bool shown);
    bool hasDividerAbove() const { return m_dividerAbove; }
    static constexpr int kDividerHeight = 1;

    void setStatus(const ServerHealthStatus& status);
    const ServerHealthStatus& status() const { return m_status; }
    // What is drawn: the reading (empty for a server never checked), in its colour and font, and
    // the dot's colour. The reading is the row's accessible description too, read from the row
    // when a screen reader asks.
    const QString& statusText() const { return m_text; }
    QColor statusColor() const { return m_textColor; }
    QFont statusFont() const;
    QColor dotColor() const { return m_dotColor; }
    // Where they are drawn, in the row.
    QRect dotRect() const;
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void describe();
    // The part of the row that lies inside every widget above it, up to the window, in the row's
    // coordinates; empty when the row is out of sight.
    QRect shownPart() const;
    void fitTextPlace();

    QSpacerItem* m_dotPlace;
    QSpacerItem* m_textPlace;
    ServerHealthStatus m_status;
    bool m_shown = false;
    bool m_polish = false;
    bool m_dividerAbove = false;
    QString m_text;
    QColor m_textColor;
    QColor m_dotColor;
    QFont::Weight m_weight = QFont::Normal;
};
