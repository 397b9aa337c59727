/*
 * Turns symbol names into pixmaps tinted in one colour. A request is looked up in a fixed table,
 * then in QPixmapCache; on a miss the shape comes from the theme's symbolic icon or else the
 * bundled SVG, and its pixels are then recoloured. paint() and icon() both go through pixmap(), so
 * they share its cache and its null result for unknown names. The drawing functions need a running
 * GUI application and belong on its main thread, as QPixmap does.
 */
#include "ui/SymbolIcons.h"
#include "platform/LogCategories.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

// The drawings live in this library's resources; whoever draws a symbol first makes them known.
static void initSymbolResources() { Q_INIT_RESOURCE(resources); }

namespace SymbolIcons {

namespace {

// The comma expression registers the resources and yields true, and a static is initialised once,
// so later calls skip the registration. The registering function sits outside the namespace
// because Q_INIT_RESOURCE cannot be used inside one.
void ensureResources() {
    static const bool ready = (initSymbolResources(), true);
    Q_UNUSED(ready);
}

// Both pointers refer to string literals, so an entry stays valid for the whole run. A missing
// theme icon is an empty string rather than null, because themeIcon() reads its first character.
struct Entry {
    const char* name;
    const char* theme;  // freedesktop icon name, "" where none fits
};

// The one table: every symbol name the code carries, with the theme icon that means the same.
constexpr Entry kSymbols[] = {
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"chevron.up", "go-up"},
    {"chevron.down", "go-down"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.clockwise.circle", ""},
    {"magnifyingglass", "edit-find"},
    {"xmark.circle", ""},
    {"xmark.circle.fill", "edit-clear"},
    {"terminal", "utilities-terminal"},
    {"network", "network-wired"},
    {"exclamationmark.circle", "dialog-error"},
    {"exclamationmark.circle.fill", "dialog-error"},
    {"info.circle", "dialog-information"},
    {"questionmark.circle", "help-contents"},
    {"stop.fill", "media-playback-stop"},
    {"stop.circle", ""},
    {"play.fill", "media-playback-start"},
    {"progress", ""},
    {"ellipsis", ""},
    {"plus", "list-add"},
    {"minus.circle", "list-remove"},
    {"moon", "weather-clear-night"},
    {"sun.max", "weather-clear"},
    {"cpu", ""},
    {"memorychip", ""},
    {"server.rack", ""},
    {"rectangle.on.rectangle", ""},
    {"menubar.rectangle", ""},
    {"macwindow.on.rectangle", ""},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"square.stack.3d.up", ""},
    {"accessibility", "preferences-desktop-accessibility"},
    {"pin.fill", ""},
    {"key.fill", "dialog-password"},
    {"key.horizontal.fill", "dialog-password"},
    {"arrow.triangle.2.circlepath", ""},
    {"arrow.triangle.pull", ""},
    {"checkmark.circle", ""},
    {"checkmark.circle.fill", ""},
    {"checkmark.seal", ""},
    {"checklist", ""},
    {"hammer", ""},
    {"hourglass", ""},
    {"trash", "user-trash"},
    {"folder", "folder"},
    {"lock.shield", ""},
    {"bolt.shield", ""},
    {"xmark.shield", ""},
    {"hand.raised", ""},
    {"hand.wave", ""},
    {"person.crop.circle", ""},
    {"gauge.with.needle", ""},
    {"gearshape", "preferences-system"},
    {"display", "video-display"},
    {"internaldrive", "drive-harddisk"},
    {"keyboard", "input-keyboard"},
    {"paintbrush", ""},
    {"sparkles", ""},
    {"flame", ""},
    {"bolt.trianglebadge.exclamationmark", ""},
    {"internaldrive.trianglebadge.exclamationmark", ""},
    {"app", ""},
    {"app.fill", ""},
    {"app.badge.checkmark", ""},
    {"arrow.turn.down.right", ""},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen"},
    {"bell.badge", ""},
    {"chevron.left.forwardslash.chevron.right", ""},
    {"circle", ""},
    {"largecircle.fill.circle", ""},
    {"diamond", ""},
    {"doc", "text-x-generic"},
    {"gauge.with.dots.needle.33percent", ""},
    {"icloud.slash", ""},
    {"link", "insert-link"},
    {"moon.stars.fill", "weather-clear-night"},
    {"moon.zzz", ""},
    {"photo", "image-x-generic"},
    {"pin", ""},
    {"sun.max.fill", "weather-clear"},
    {"text.alignleft", "format-justify-left"},
    {"text.insert", ""},
    {"xmark", "window-close"},
    {"rectangle.leadinghalf.filled", ""},
    {"rectangle.trailinghalf.filled", ""},
    {"pause.circle", "media-playback-pause"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"cup.and.saucer.fill", ""},
    {"globe", ""},
    {"arrow.up.right", ""},
    {"laptopcomputer", ""},
    {"macmini", ""},
    {"clock", ""},
    {"checkmark", ""},
    {"heart.fill", ""},
    {"folder.badge.plus", ""},
    {"bell", ""},
    {"pencil", "document-edit"},
    {"rectangle.ratio.16.to.9", ""},
    {"folder.fill", ""},
    {"safari", ""},
    {"circle.hexagongrid.fill", ""},
    {"flame.fill", ""},
    {"rainbow", ""},
    {"hammer.fill", ""},
    {"cursorarrow", ""},
    {"terminal.fill", ""},
    {"diamond.fill", ""},
    {"note.text", ""},
    {"waveform", ""},
    {"music.note", ""},
    {"gamecontroller.fill", ""},
    {"number", ""},
    {"bubble.left.and.bubble.right.fill", ""},
    {"bubble.left.and.text.bubble.right", ""},
    {"bolt.shield.fill", ""},
    {"envelope.fill", ""},
    {"plus.forwardslash.minus", ""},
    {"gearshape.fill", ""},
    {"photo.fill", ""},
    {"minus.rectangle", ""},
    {"macwindow", ""},
    {"arrow.left.arrow.right", ""},
    {"return", ""},
    {"lock.circle", ""},
    {"display.2", ""},
    {"keyboard.badge.ellipsis", ""},
    {"lock.open.fill", ""},
    {"rectangle.split.2x1", ""},
    {"cup.and.saucer", ""},
    {"message", ""},
    {"moon.zzz.fill", ""},
    {"powerplug", ""},
    {"eye", ""},
};

// Exact, case-sensitive scan from the top; the first match wins, so a second row with the same
// name would never be reached.
const Entry* find(const QString& symbol) {
    for (const Entry& e : kSymbols)
        if (symbol == QLatin1String(e.name)) return &e;
    return nullptr;
}

// Only the theme's symbolic (monochrome) variant: a full-colour icon tinted in one colour would
// lose its drawing.
QIcon themeIcon(const Entry& e) {
    // An empty theme name gives a null icon, which sends pixmap() to the bundled SVG.
    if (!*e.theme) return {};
    const QString name = QString::fromLatin1(e.theme) + QStringLiteral("-symbolic");
    // For "chevron.left" this asks for "go-previous-symbolic"; a theme without it gives a null
    // icon, even if it has a plain "go-previous".
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

}  // namespace

QStringList names() {
    QStringList result;
    for (const Entry& e : kSymbols) result << QString::fromLatin1(e.name);
    return result;
}

bool isKnown(const QString& symbol) { return find(symbol) != nullptr; }

// An empty result means either an unknown symbol or one without a theme icon; isKnown() tells them
// apart. The name comes without the "-symbolic" suffix that drawing adds.
QString themeName(const QString& symbol) {
    const Entry* e = find(symbol);
    return e ? QString::fromLatin1(e->theme) : QString();
}

// The name is not checked against the table, so an unknown one still yields a path. Registering
// the resources first lets the caller open the path at once.
QString bundledPath(const QString& symbol) {
    ensureResources();
    return QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
}

QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio) {
    const Entry* e = find(symbol);
    if (!e) {
        // Kept for the whole run so that a view repainting with a wrong name logs it once, not at
        // every paint. An empty name is taken as "no symbol" and stays silent.
        static QSet<QString> reported;
        if (!symbol.isEmpty() && !reported.contains(symbol)) {
            reported.insert(symbol);
            qCWarning(lcUi, "No symbol named \"%s\" in the symbol table", qPrintable(symbol));
        }
        return {};
    }
    if (size <= 0) return {};
    // The key holds each argument that shapes the result. Size and ratio are both needed: 16 at
    // ratio 2 and 32 at ratio 1 both give 32 device pixels, but the pixmaps carry different
    // ratios.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4").arg(symbol).arg(size).arg(color.rgba()).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;

    // Device pixels: 16 at ratio 1.5 gives 24, and 15 at 1.5 gives 22.5, rounded to 23. The
    // minimum of 1 avoids a null image at very small ratios.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the tint below relies on alpha being zero
    // wherever nothing was drawn.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // conversion to a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect target(0, 0, side, side);
        const QIcon themed = themeIcon(*e);
        if (!themed.isNull()) {
            themed.paint(&painter, target);
        } else {
            QSvgRenderer renderer(bundledPath(symbol));
            // If the SVG cannot be loaded, the image stays transparent; the result is then a blank
            // pixmap, not a null one, and it is cached like the others.
            if (renderer.isValid()) renderer.render(&painter, QRectF(target));
        }
        // Monochrome: the drawing's coverage in the wanted colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn scales the fill by the alpha already there: an edge pixel at half coverage
        // becomes the colour at half its opacity, and empty pixels stay empty. The drawing's own
        // colours are lost.
        painter.fillRect(target, color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Makes 32 device pixels at ratio 2 measure 16 logical pixels when drawn.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color, qreal size) {
    const int side = qMax(1, qRound(size));
    // An inactive painter has no device, so the ratio falls back to 1.
    const QPixmap drawn = pixmap(symbol, side, color, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (drawn.isNull()) return;
    QRectF target(0, 0, side, side);
    // Only the centre of the rectangle counts: a symbol larger than it spills over evenly on
    // opposite sides, without scaling or clipping.
    target.moveCenter(rect.center());
    painter.drawPixmap(target.topLeft(), drawn);
}

QIcon icon(const QString& symbol, const QColor& color, int size) {
    QIcon result;
    // Two renderings let QIcon pick a sharp one on normal and double-density screens. An unknown
    // name adds neither and leaves the icon null.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap p = pixmap(symbol, size, color, ratio);
        if (!p.isNull()) result.addPixmap(p);
    }
    return result;
}

}  // namespace SymbolIcons
