#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// Text drawn under a painter opacity below 1: Qt 6.4's raster engine then draws it glyph by glyph
// through its thread pool on a high-density screen (some 10 ms a line at a pixel ratio of 2, a
// frame's whole budget). Folded into the pen's colour, the same text takes the direct path and
// looks the same.
namespace FadedText {
void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text);
}
