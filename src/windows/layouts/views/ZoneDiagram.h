#pragma once

#include "windows/layouts/WindowZone.h"

#include <QWidget>

// A miniature screen outline with the zone drawn inside it at its fractional place. It keeps the
// proportions of its own size, not of any real screen, and is not announced to assistive tools.
class ZoneDiagram : public QWidget {
    Q_OBJECT
public:
    explicit ZoneDiagram(const WindowZone& zone, QWidget* parent = nullptr);
    const WindowZone& zone() const { return m_zone; }
    void setZone(const WindowZone& zone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowZone m_zone;
};
