#include "ssh/views/ServerAddressLabel.h"

#include "ui/PanelWidgets.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

namespace {

// The address in the parts a line may end between: after "@", "." and "-", before ":"; inside
// an IPv6 literal's brackets after each ":", and never between "]" and the port, so a line that
// ends inside the address says so and the port never stands alone as if it were a group of it.
QStringList parts(const QString& address) {
    QStringList found;
    QString part;
    bool inBrackets = false;
    for (const QChar c : address) {
        if (c == QLatin1Char(':') && !inBrackets && !part.isEmpty() && !part.endsWith(QLatin1Char(']'))) {
            found << part;
            part.clear();
        }
        part += c;
        if (c == QLatin1Char('[')) inBrackets = true;
        else if (c == QLatin1Char(']')) inBrackets = false;
        if (c == QLatin1Char('@') || c == QLatin1Char('.') || c == QLatin1Char('-') ||
            (inBrackets && c == QLatin1Char(':'))) {
            found << part;
            part.clear();
        }
    }
    if (!part.isEmpty()) found << part;
    return found;
}

}  // namespace

ServerAddressLabel::ServerAddressLabel(const QString& address, QWidget* parent)
    : FittingLabel(parent), m_address(address) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(kPointSize);
    setFont(mono);
    PanelWidgets::setTone(this, PanelWidgets::Tone::secondary);
    PanelWidgets::setPlainToolTip(this, address);
    setAccessibleName(address);  // read whole, however it is broken on the screen
    refit();
}

QStringList ServerAddressLabel::fitLines(const QString& address, const QFontMetrics& metrics, int width) {
    if (width <= 0 || metrics.horizontalAdvance(address) <= width) return {address};
    QStringList lines;
    QString line;
    // Broken at all, the user goes on a line of their own: the host starts the next one.
    const qsizetype hostStart = address.lastIndexOf(QLatin1Char('@')) + 1;
    qsizetype consumed = 0;
    for (QString part : parts(address)) {
        const bool hostBegins = hostStart > 0 && consumed == hostStart;
        consumed += part.size();
        if (!line.isEmpty() && (hostBegins || metrics.horizontalAdvance(line + part) > width)) {
            lines << line;
            line.clear();
        }
        // A part wider than a whole line goes on where the line ends; a character at least fits.
        while (line.isEmpty() && part.size() > 1 && metrics.horizontalAdvance(part) > width) {
            qsizetype fits = 1;
            while (fits < part.size() && metrics.horizontalAdvance(part.left(fits + 1)) <= width) ++fits;
            lines << part.left(fits);
            part.remove(0, fits);
        }
        line += part;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

QStringList ServerAddressLabel::linesFor(int width) const { return fitLines(m_address, fontMetrics(), width); }

QSize ServerAddressLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_address) + m.left() + m.right() + 1,
            fontMetrics().lineSpacing() * shownLineCount() + m.top() + m.bottom()};
}

QSize ServerAddressLabel::minimumSizeHint() const {
    int widest = 0;
    for (const QString& part : parts(m_address)) widest = std::max(widest, fontMetrics().horizontalAdvance(part));
    const QMargins m = contentsMargins();
    return {std::min(widest, kNarrowestWidth) + m.left() + m.right() + 1, sizeHint().height()};
}
