#pragma once

#include <QColor>
#include <QRectF>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

// The named symbols the program draws ("chevron.left", "terminal", ...), as icons: the desktop's
// icon theme where a freedesktop icon fits, otherwise the SVG shipped in the resources
// (":/symbols/<name>.svg"). Symbols are monochrome and take the colour they are drawn in.
namespace SymbolIcons {

// Every symbol name the program carries, in the table's order.
QStringList names();
bool isKnown(const QString& symbol);
// The freedesktop icon name looked up in the theme first; empty where none fits.
QString themeName(const QString& symbol);
// The bundled drawing's resource path.
QString bundledPath(const QString& symbol);

// The symbol drawn in the colour, `size` logical pixels square at the device pixel ratio; null
// for a name the table does not hold.
QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The same as an icon for buttons and list rows.
QIcon icon(const QString& symbol, const QColor& color, int size = 16);
// Paints the symbol `size` logical pixels square, centred in the rectangle.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color, qreal size);

}  // namespace SymbolIcons
