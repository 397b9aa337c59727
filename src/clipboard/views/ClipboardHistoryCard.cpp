/*
 * Measures and paints the cards of the clipboard history list. The view asks sizeHint for a row's
 * height and then paint for its picture; both go through headerHeight, so the space reserved and
 * the space drawn come from the same fonts and wrapping. A change to a header's layout in drawCard
 * therefore has to be made in headerHeight too, or the footer moves against the text. Selection,
 * motion and image data are fetched through a callback at each paint, and the button rectangles
 * are derived from the row alone. Icons are kept in static caches without a lock, so all of this
 * belongs on the GUI thread.
 */
#include "clipboard/views/ClipboardHistoryCard.h"

#include "clipboard/ClipboardCardContent.h"
#include "clipboard/ClipboardHistoryListModel.h"
#include "clipboard/views/ClipboardImagePreview.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace ClipboardCardContent;

namespace ClipboardFileIcons {
namespace {
// A static inside the function is made on first use, which avoids depending on the order in which
// globals are set up.
QHash<QString, QIcon>& cache() {
    static QHash<QString, QIcon> icons;
    return icons;
}
}  // namespace

// Looks an icon up by its full path, so repeated paints do not ask the file system again. The size
// is tested before inserting: the cache grows to 201 entries, and the next unknown path empties it
// and starts again at one. Until then a path keeps the icon it was first given.
QIcon icon(const QString& path) {
    auto& icons = cache();
    if (const auto it = icons.constFind(path); it != icons.constEnd()) return *it;
    static QFileIconProvider provider;
    const QIcon found = provider.icon(QFileInfo(path));
    if (icons.size() > 200) icons.clear();
    icons.insert(path, found);
    return found;
}

}  // namespace ClipboardFileIcons

namespace {

// Distance from the card's edge to its content on all four sides.
constexpr int kPadding = 16;
// Vertical gap between header and footer, and between an image preview and the details under it.
constexpr int kSpacing = 12;
constexpr int kFooterHeight = 20;
constexpr qreal kRadius = 22;
// What the highlighted card's pin and preview buttons (26 wide, 6 apart, 10 from the card's edge)
// take of the header's width past the padding: every header leaves it free, so the buttons never
// cover the text and a card keeps its height whether highlighted or not.
constexpr int kActionsRoom = 26 + 6 + 26 + 10 - kPadding + 6;
// Where the buttons end below the card's top edge.
constexpr int kButtonsBottom = 10 + 26;

// Works on a copy, so the view's font stays as it is. Measuring and painting both get their fonts
// here; a size changed in one place only would make heights and drawing disagree.
QFont sized(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    f.setPointSizeF(points);
    f.setWeight(weight);
    return f;
}

// The style hint makes Qt look for another fixed-width font where no family called "monospace"
// exists, so indentation still lines up.
QFont codeFont(const QFont& base) {
    QFont f = sized(base, 12.5);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Lays out text wrapped to `width`, at most `maxLines` lines, the last one elided; `continues`: the
// text is the beginning of a longer one, so its last line ends with an ellipsis. Lines that start
// within `room.band` pixels of the top are `room.width` wide instead. A line keeps its leading white
// space (a snippet's indentation).
struct Wrapped {
    QStringList lines;
    // Number of lines times the font's line spacing, which is also the step the painting code
    // moves down by for each line.
    int height = 0;
};
// Cuts the end only; QString::trimmed() would take the indentation at the start as well.
QString withoutTrailingSpace(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}
// The defaults switch the narrowing off: with a band of 0, not even the first line, at offset 0,
// starts inside it.
struct TopRoom {
    int band = 0;
    int width = 0;
};
// Each paragraph is laid out on its own, as QTextLayout does not break at a newline character. An
// empty paragraph still yields one line, so blank lines inside a text count towards maxLines.
// maxLines has to be at least 1: with 0 the test for the last line would not match and nothing
// would limit the result.
Wrapped wrap(const QString& text, const QFont& font, int width, int maxLines, bool continues = false, TopRoom room = {}) {
    Wrapped out;
    const QFontMetrics fm(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width is chosen by where the line starts. With a band of 20 and a line spacing
            // of 17, the lines at 0 and 17 are narrow and the one at 34 gets the full width.
            const int lineWidth = int(out.lines.size()) * fm.lineSpacing() < room.band ? room.width : width;
            line.setLineWidth(lineWidth);
            // The last allowed line takes the whole rest of the paragraph, not just what the
            // layout would fit, so that elidedText has something to cut and puts the ellipsis
            // where the room ends. A rest that fits stays as it is.
            if (out.lines.size() == maxLines - 1) {
                const QString rest = paragraph.mid(line.textStart());
                // Compared by address, not by content, since an earlier paragraph can read the
                // same as the last one, as in "a", "b", "a". If more follows, an ellipsis is added
                // even to a short rest; otherwise the cut would not be visible.
                const bool more = &paragraph != &paragraphs.last() || continues;
                out.lines << fm.elidedText(withoutTrailingSpace(rest) + (more ? QStringLiteral(" …") : QString()),
                                           Qt::ElideRight, lineWidth);
                layout.endLayout();
                out.height = int(out.lines.size()) * fm.lineSpacing();
                return out;
            }
            out.lines << withoutTrailingSpace(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    // Reached when the text ran out before maxLines. An abridged text still needs its ellipsis
    // here, cut to the width that applied to its last line, hence the offset of size minus one.
    if (continues && !out.lines.isEmpty())
        out.lines.last() = fm.elidedText(out.lines.last() + QStringLiteral(" …"), Qt::ElideRight,
                                         int(out.lines.size() - 1) * fm.lineSpacing() < room.band ? room.width : width);
    out.height = int(out.lines.size()) * fm.lineSpacing();
    return out;
}

// A snippet without the blank lines around it; its indentation stays (a Python `return` is not
// shown flush left). Other text is trimmed whole.
QString shownText(const ClipboardEntry& entry) {
    // For code, whole blank lines go from both ends and the rest is left untouched: a blank line
    // followed by "    return x" becomes "    return x" with its four spaces. Code made up of
    // blank lines alone ends as an empty string.
    if (kind(entry) != Kind::code) return entry.text.trimmed();
    QStringList lines = entry.text.toString().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// Text and code keep clear of the buttons only beside them: the lines below take the whole width, so
// a text does not wrap early for buttons that stand above it.
TopRoom besideButtons(int width) { return {kButtonsBottom - kPadding, width - kActionsRoom}; }

// Height of the part above the footer, for the width inside the padding. kActionsRoom works out at
// 58, so a full width of 400 leaves 342 beside the buttons. Text and code get the full width
// instead and are narrowed line by line, within the first 20 pixels.
int headerHeight(const ClipboardEntry& entry, int fullWidth, const QFont& base) {
    const int width = fullWidth - kActionsRoom;
    switch (kind(entry)) {
    case Kind::image: {
        const int rows = int(imageDetails(entry).size());
        // Gaps stand between rows only. Three rows of height 18 make 54 + 2 * 6 = 66, and with the
        // preview and its gap the header is 76 + 12 + 66 = 154 tall. Without details the gap is
        // left out too.
        const int details = rows == 0 ? 0 : rows * QFontMetrics(sized(base, 13)).height() + (rows - 1) * 6;
        return 76 + (rows ? kSpacing + details : 0);
    }
    // The icon's height, whatever number of files the entry holds, as only the first one's icon is
    // drawn.
    case Kind::file: return 44;
    case Kind::link: {
        const int title = QFontMetrics(sized(base, 15, QFont::DemiBold)).height();
        // The 54 taken off are the 40 wide tile and the 14 beside it. The address may take two
        // lines; the tile sets the least height of the header.
        const int detail = wrap(entry.text.trimmed(), sized(base, 12), width - 54, 2, entry.isAbridged).height;
        return std::max(40, title + 3 + detail);
    }
    case Kind::code:
    case Kind::text: {
        const QFont font = kind(entry) == Kind::code ? codeFont(base) : sized(base, 14);
        return std::max(1, wrap(shownText(entry), font, fullWidth, 4, entry.isAbridged, besideButtons(fullWidth)).height);
    }
    }
    return 0;
}

// A theme without this icon gives a null QIcon, which is cached as well, so the theme is not
// searched again at each paint. Callers have to test for null.
QIcon appIcon(const QString& desktopId) {
    static QHash<QString, QIcon> icons;
    if (const auto it = icons.constFind(desktopId); it != icons.constEnd()) return *it;
    const QIcon icon = QIcon::fromTheme(desktopId);
    icons.insert(desktopId, icon);
    return icon;
}

// Saving and restoring keeps pen and brush changes away from the caller, while an opacity set
// beforehand still applies, which is how the buttons fade.
void drawSymbolButton(QPainter& p, const QRect& r, const QString& symbol, const QColor& tint, const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VaneStyle::primary(palette, 0.10));
    p.drawEllipse(r);
    SymbolIcons::paint(p, r, symbol, tint, 14);
    p.restore();
}

}  // namespace

// The state is kept as a function, not as a copy, so a repaint is enough to show a new selection.
ClipboardHistoryCard::ClipboardHistoryCard(std::function<State()> state, QObject* parent)
    : QStyledItemDelegate(parent), m_state(std::move(state)) {}

// Half the spacing goes above the card and half below, so two neighbouring cards stand a full
// kRowSpacing apart. drawCard reverses this sum to find the row again; the two must match.
QRect ClipboardHistoryCard::cardRect(const QRect& row) {
    return row.adjusted(kSideMargin, kRowSpacing / 2, -kSideMargin, -kRowSpacing / 2);
}

// QRect::right() is the last column inside the rectangle, hence the + 1. On a card covering
// columns 0 to 399 the button starts at 399 - 10 - 26 + 1 = 364 and ends at 389, which leaves 10
// columns free.
QRect ClipboardHistoryCard::previewButtonRect(const QRect& row) {
    const QRect card = cardRect(row);
    return {card.right() - 10 - 26 + 1, card.top() + 10, 26, 26};
}

QRect ClipboardHistoryCard::pinButtonRect(const QRect& row) {
    return previewButtonRect(row).translated(-26 - 6, 0);
}

// Takes the width of the card, not of the row. The fixed parts add up to 16 + 12 + 20 + 16 = 64,
// so a file card with its 44 high header is 108 tall.
int ClipboardHistoryCard::cardHeight(const ClipboardEntry& entry, int width, const QFont& base) {
    return kPadding + headerHeight(entry, width - 2 * kPadding, base) + kSpacing + kFooterHeight + kPadding;
}

// The view may ask before it has a width; 440 then stands in, and 100 is the least used for
// wrapping. heightShare, if set, shrinks a row that is opening or closing: a share of 0.25 turns
// 120 into 30. The row spacing is part of the scaled height, so a row can close down to nothing.
QSize ClipboardHistoryCard::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto entry = index.data(ClipboardHistoryListModel::EntryRole).value<ClipboardEntry>();
    const int width = std::max(100, option.rect.width() > 0 ? option.rect.width() : 440) - 2 * kSideMargin;
    const int full = cardHeight(entry, width, option.font) + kRowSpacing;
    const qreal share = heightShare ? std::clamp(heightShare(entry.id), 0.0, 1.0) : 1.0;
    return {option.rect.width(), share < 1 ? int(std::lround(full * share)) : full};
}

// Selection comes from the state's highlighted id, not from the view's own selection flag in the
// option. Without a look callback the card is drawn at rest.
void ClipboardHistoryCard::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto entry = index.data(ClipboardHistoryListModel::EntryRole).value<ClipboardEntry>();
    const State state = m_state ? m_state() : State();
    const bool selected = state.highlighted && *state.highlighted == entry.id;
    const ClipboardListMotion::Look look = state.look ? state.look(entry.id) : restingLook(selected, state.reduceMotion);
    QRect row = option.rect;
    if (look.height < 1) {
        // A leaving card keeps its size where it stood while its row closes under it.
        const int width = std::max(100, row.width()) - 2 * kSideMargin;
        // Repeats the width and height sums of sizeHint without the share, so the card keeps the
        // height it had before its row began to shrink. The two have to change together.
        row.setHeight(cardHeight(entry, width, option.font) + kRowSpacing);
    }
    drawCard(*painter, cardRect(row), entry, state, selected, option.palette, option.font, now(), look);
}

// Reduced motion takes away the enlargement only; the other values that follow the selection stay.
// The values are given by position and depend on the field order of Look.
ClipboardListMotion::Look ClipboardHistoryCard::restingLook(bool selected, bool reduceMotion) {
    return {selected ? 1.0 : 0.0, selected && !reduceMotion ? ClipboardListMotion::kRaisedScale : 1.0,
            selected ? 1.0 : 0.0, 1.0};
}

// Paints from back to front: shadow, surface, highlight, header, footer, buttons. It is given the
// card's rectangle, not the row's.
void ClipboardHistoryCard::drawCard(QPainter& p, const QRect& card, const ClipboardEntry& entry, const State& state,
                                    bool selected, const QPalette& palette, const QFont& base, const QDateTime& now,
                                    const ClipboardListMotion::Look& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An invisible card needs no drawing, but the painter saved above has to be restored on this
    // way out too.
    if (look.opacity <= 0) {
        p.restore();
        return;
    }
    // setOpacity replaces the value, so the painter's own opacity is multiplied in to keep any
    // fading set by the caller.
    p.setOpacity(p.opacity() * look.opacity);
    if (look.scale != 1) {
        // Raised: slightly larger about its centre.
        const QPointF c = QRectF(card).center();
        // Moving the centre to the origin before scaling and back afterwards keeps it in place.
        // With the centre at 200 and a scale of 1.1, the edge at 0 goes to -20 and the one at 400
        // to 420.
        p.translate(c);
        p.scale(look.scale, look.scale);
        p.translate(-c);
    }
    // A stroke lies centred on its path; the half pixel puts a one pixel line on whole pixels and
    // inside the card.
    const QRectF shape = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    // Shadow: black at 0.16, 3 down, softened by a few widening rings.
    for (int i = 0; i < 4; ++i) {
        // Each ring has an alpha of 10 (255 * 0.16 / 4, cut to an integer). Where all four overlap
        // they come close to the full 0.16, and outwards there are fewer of them, which gives the
        // soft edge.
        QColor shadow(0, 0, 0, int(255 * 0.16 / 4));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(shape.translated(0, 3).adjusted(-i, -i + 1, i, i), kRadius + i, kRadius + i);
    }
    // The surface.
    const auto matte = VaneGlassSurface::matteLook(palette, shape, false, VaneStyle::accessibility().reduceTransparency,
                                                  VaneStyle::accessibility().increasedContrast, false);
    QPainterPath path;
    path.addRoundedRect(shape, kRadius, kRadius);
    p.fillPath(path, matte.backdrop);
    p.strokePath(path, QPen(matte.stroke, matte.strokeWidth));
    const QColor accent = VaneStyle::accent(palette);
    // The highlight runs from 0 to 1 and scales both tints: halfway, the fill is at 0.09 and the
    // frame at 0.45.
    if (look.highlight > 0) {
        QColor fill = accent;
        fill.setAlphaF(0.18 * look.highlight);
        p.fillPath(path, fill);
        QColor frame = accent;
        frame.setAlphaF(0.9 * look.highlight);
        QPainterPath inner;
        // 0.65 is half the pen's width of 1.3, so the outer edge of the frame meets the edge of
        // the card. The radius shrinks by the same amount to keep the corners parallel.
        inner.addRoundedRect(shape.adjusted(0.65, 0.65, -0.65, -0.65), kRadius - 0.65, kRadius - 0.65);
        p.strokePath(inner, QPen(frame, 1.3));
    }

    const QRect content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QColor primary = palette.color(QPalette::WindowText);
    const QColor secondary = VaneStyle::secondary(palette);
    const QColor tertiary = VaneStyle::primary(palette, 0.42);
    int y = content.top();
    // Same function and same content width as in cardHeight, so the footer placed below it lands
    // in the space the row reserved.
    const int headerTall = headerHeight(entry, content.width(), base);
    const QRect header = content.adjusted(0, 0, -kActionsRoom, 0);  // clear of the buttons

    // Centres a title of up to two lines and an optional one-line subtitle in the given height.
    // For 76, with a title of 20 and a subtitle of 3 + 16, it starts (76 - 39) / 2 = 18 down. The
    // subtitle is cut in the middle, so both its ends stay readable.
    auto titleBlock = [&](int x, int top, int height, const QString& title, const QString& subtitle) {
        const QFont titleFont = sized(base, 15, QFont::DemiBold);
        const QFont subFont = sized(base, 12);
        const int w = header.right() - x;
        const Wrapped t = wrap(title, titleFont, w, 2);
        const int subH = subtitle.isEmpty() ? 0 : 3 + QFontMetrics(subFont).height();
        int ty = top + (height - t.height - subH) / 2;
        p.setFont(titleFont);
        p.setPen(primary);
        for (const QString& line : t.lines) {
            p.drawText(QRect(x, ty, w, QFontMetrics(titleFont).lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            ty += QFontMetrics(titleFont).lineSpacing();
        }
        if (!subtitle.isEmpty()) {
            p.setFont(subFont);
            p.setPen(secondary);
            p.drawText(QRect(x, ty + 3, w, QFontMetrics(subFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(subFont).elidedText(subtitle, Qt::ElideMiddle, w));
        }
    };

    switch (kind(entry)) {
    case Kind::image: {
        const QRect previewRect(content.left(), y, 116, 76);
        const QImage image = ClipboardPreviewCache::shared().preview(entry, state.imagesDirectory, 360, state.history);
        ClipboardImagePreview::paint(p, previewRect, image, palette);
        const Header h = imageHeader(entry);
        titleBlock(previewRect.right() + 1 + 14, y, 76, h.title, h.subtitle);
        // The details start under the preview and move by the same steps headerHeight counted.
        // They lie well below the buttons and so may use the full content width.
        int dy = y + 76 + kSpacing;
        const QFont labelFont = sized(base, 13, QFont::Medium);
        QFont valueFont = sized(base, 13);
        for (const auto& [label, value] : imageDetails(entry)) {
            const int h13 = QFontMetrics(valueFont).height();
            p.setFont(labelFont);
            p.setPen(primary);
            // Label and value share one rectangle, aligned to opposite sides.
            p.drawText(QRect(content.left(), dy, content.width(), h13), Qt::AlignLeft | Qt::AlignVCenter, label);
            p.setFont(valueFont);
            p.setPen(secondary);
            p.drawText(QRect(content.left(), dy, content.width(), h13), Qt::AlignRight | Qt::AlignVCenter, value);
            dy += h13 + 6;
        }
        break;
    }
    case Kind::file: {
        const QStringList paths = filePaths(entry);
        int x = content.left();
        // Without a path there is no icon, and the title moves to the left edge.
        if (!paths.isEmpty()) {
            ClipboardFileIcons::icon(paths.first()).paint(&p, QRect(x, y, 44, 44));
            x += 44 + 14;
        }
        const Header h = fileHeader(entry);
        titleBlock(x, y, 44, h.title, h.subtitle);
        break;
    }
    case Kind::link: {
        // headerHeight returns at least 40 for a link, so the tile's offset is not negative and it
        // stays inside the header.
        const QRect tile(content.left(), y + (headerTall - 40) / 2, 40, 40);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 10, 10);
        p.fillPath(tilePath, VaneStyle::primary(palette, 0.07));
        SymbolIcons::paint(p, tile, QStringLiteral("link"), secondary, 20);
        const int x = tile.right() + 1 + 14;
        const int w = header.right() - x;
        const QFont titleFont = sized(base, 15, QFont::DemiBold);
        const QFont detailFont = sized(base, 12);
        const Wrapped detail = wrap(entry.text.trimmed(), detailFont, w, 2, entry.isAbridged);
        const int th = QFontMetrics(titleFont).height();
        int ty = y + (headerTall - th - 3 - detail.height) / 2;
        p.setFont(titleFont);
        p.setPen(primary);
        // The host serves as the title; where none is found the word "Link" stands in, so the line
        // is not empty.
        p.drawText(QRect(x, ty, w, th), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(linkHost(entry).value_or("Link"), Qt::ElideRight, w));
        ty += th + 3;
        p.setFont(detailFont);
        p.setPen(secondary);
        for (const QString& line : detail.lines) {
            p.drawText(QRect(x, ty, w, QFontMetrics(detailFont).lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            ty += QFontMetrics(detailFont).lineSpacing();
        }
        break;
    }
    case Kind::code:
    case Kind::text: {
        const QFont font = kind(entry) == Kind::code ? codeFont(base) : sized(base, 14);
        // The arguments have to be those of headerHeight, down to the four lines and the narrowed
        // top, or the number of lines drawn would differ from the number measured.
        const Wrapped text = wrap(shownText(entry), font, content.width(), 4, entry.isAbridged, besideButtons(content.width()));
        p.setFont(font);
        p.setPen(primary);
        int ty = y;
        for (const QString& line : text.lines) {
            // The rectangle is the full width for every line, as wrap has already broken or cut
            // those beside the buttons. Expanding tabs keeps tab-indented code indented.
            p.drawText(QRect(content.left(), ty, content.width(), QFontMetrics(font).lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, line);
            ty += QFontMetrics(font).lineSpacing();
        }
        break;
    }
    }

    // Footer.
    const QRect footer(content.left(), y + headerTall + kSpacing, content.width(), kFooterHeight);
    int x = footer.left();
    const QRect iconRect(x, footer.top(), 20, 20);
    // An entry without a source application and one whose icon the theme lacks end the same way,
    // with the generic symbol.
    const QIcon icon = entry.sourceDesktopId ? appIcon(*entry.sourceDesktopId) : QIcon();
    if (!icon.isNull()) {
        icon.paint(&p, iconRect);
    } else {
        SymbolIcons::paint(p, iconRect, QStringLiteral("app"), secondary, 16);
    }
    x += 20 + 8;
    const QFont ageFont = sized(base, 11);
    // The age is measured first because it is shown in full; the name, and then the window title,
    // share what it leaves.
    const QString age = relativeAge(entry.timestamp, now);
    const int ageWidth = QFontMetrics(ageFont).horizontalAdvance(age);
    const int room = footer.right() - ageWidth - 6 - x;
    const QFont nameFont = sized(base, 13, QFont::Medium);
    // On a narrow card the room can fall below zero, so it is held at 0 for the cut.
    const QString name = QFontMetrics(nameFont).elidedText(sourceName(entry), Qt::ElideRight, std::max(0, room));
    p.setFont(nameFont);
    p.setPen(primary);
    p.drawText(QRect(x, footer.top(), room, kFooterHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Moves on by the width of the name as cut, so the window title follows a short name closely.
    x += QFontMetrics(nameFont).horizontalAdvance(name) + 8;
    if (entry.sourceWindowTitle && !entry.sourceWindowTitle->isEmpty()) {
        const QFont titleFont = sized(base, 12);
        const int w = footer.right() - ageWidth - 6 - x;
        // With 20 pixels or less the window title is left out, as little but brackets and an
        // ellipsis would fit.
        if (w > 20) {
            p.setFont(titleFont);
            p.setPen(secondary);
            // The title is cut before the brackets go round it, with their width set aside. With
            // 120 pixels and brackets of 8, the title gets 112 and the closing bracket stays
            // visible.
            const QString inner = QFontMetrics(titleFont).elidedText(
                *entry.sourceWindowTitle, Qt::ElideMiddle,
                w - QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("()")));
            p.drawText(QRect(x, footer.top(), w, kFooterHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("(") + inner + QStringLiteral(")"));
        }
    }
    p.setFont(ageFont);
    p.setPen(tertiary);
    p.drawText(QRect(footer.right() - ageWidth, footer.top(), ageWidth + 1, kFooterHeight),
               Qt::AlignRight | Qt::AlignVCenter, age);

    // Row actions, or the pin mark of a pinned card.
    const QRect row = card.adjusted(-kSideMargin, -kRowSpacing / 2, kSideMargin, kRowSpacing / 2);
    // The buttons fade in and out with the highlight; the pin mark stands where they are not.
    const qreal cardOpacity = p.opacity();
    // Each opacity is worked out from the card's own, not from the painter's current one, since
    // the first setOpacity has already changed that.
    if (look.actions > 0) {
        p.setOpacity(cardOpacity * look.actions);
        drawSymbolButton(p, pinButtonRect(row), entry.isPinned ? "pin.fill" : "pin",
                         entry.isPinned ? accent : secondary, palette);
        drawSymbolButton(p, previewButtonRect(row), "arrow.up.left.and.arrow.down.right", secondary, palette);
    }
    // The mark uses the preview button's place, so it is left out on the selected card. On a card
    // losing its highlight the two cross-fade: with the buttons at 0.25, the mark is at 0.75.
    if (entry.isPinned && !selected && look.actions < 1) {
        p.setOpacity(cardOpacity * (1 - look.actions));
        SymbolIcons::paint(p, previewButtonRect(row), QStringLiteral("pin.fill"), accent, 12);
    }
    p.restore();
}
