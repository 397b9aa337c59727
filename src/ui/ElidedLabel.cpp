#include "ui/ElidedLabel.h"

#include <QFontMetrics>

#include <algorithm>

namespace {
// Line breaks of the text count as spaces: the lines are the label's, not the text's.
QString oneParagraph(const QString& text) {
    QString flat = text;
    for (QChar& c : flat)
        if (c == '\n' || c == '\r' || c == '\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = ' ';
    return flat;
}
}  // namespace

ElidedLabel::ElidedLabel(const QString& text, int maxLines, Qt::TextElideMode mode, QWidget* parent)
    : FittingLabel(parent), m_maxLines(std::max(1, maxLines)), m_mode(mode) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    refit();
}

void ElidedLabel::setWholeWords(bool whole) {
    m_wholeWords = whole;
    refit();
}

QStringList ElidedLabel::fitLines(const QString& text, const QFontMetrics& metrics, int width, int maxLines,
                                  Qt::TextElideMode mode, bool wholeWords) {
    const QString flat = oneParagraph(text);
    if (width <= 0) return {flat};
    if (maxLines <= 1) return {metrics.elidedText(flat, mode, width)};
    QStringList lines;
    int start = 0;
    while (start < flat.size() && lines.size() < maxLines - 1) {
        // The longest run of whole words from `start` that fits the width.
        int end = start;
        int lastBreak = -1;
        while (end < flat.size() && metrics.horizontalAdvance(flat.mid(start, end - start + 1)) <= width) {
            if (flat.at(end) == ' ') lastBreak = end;
            ++end;
        }
        if (end >= flat.size()) {
            lines << flat.mid(start);
            return lines;
        }
        if (lastBreak <= start && wholeWords) {
            lines << metrics.elidedText(flat.mid(start), Qt::ElideRight, width);
            return lines;
        }
        const int cut = lastBreak > start ? lastBreak : std::max(end, start + 1);
        lines << flat.mid(start, cut - start).trimmed();
        start = cut;
        while (start < flat.size() && flat.at(start) == ' ') ++start;
    }
    // Cut in the middle, the last line still ends as the text does (a path's file name stays).
    if (start < flat.size())
        lines << metrics.elidedText(flat.mid(start), mode == Qt::ElideMiddle ? Qt::ElideMiddle : Qt::ElideRight, width);
    return lines;
}

QStringList ElidedLabel::linesFor(int width) const {
    return fitLines(m_fullText, fontMetrics(), width, m_maxLines, m_mode, m_wholeWords);
}

QSize ElidedLabel::sizeHint() const {
    // The height of the lines now shown, at most maxLines; the width follows the layout.
    const int lines = std::min(shownLineCount(), m_maxLines);
    const QMargins m = contentsMargins();
    return {fontMetrics().averageCharWidth() * 12 + m.left() + m.right(),
            fontMetrics().lineSpacing() * lines + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }
