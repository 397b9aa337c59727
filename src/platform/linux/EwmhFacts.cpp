#include "platform/linux/EwmhFacts.h"

#include <limits>

#include <QSize>
#include <QStringDecoder>

#include <algorithm>

namespace EwmhFacts {

WindowKind kindOf(const QStringList& windowTypes, bool transient) {
    for (const QString& type : windowTypes) {
        if (type == u"_NET_WM_WINDOW_TYPE_NORMAL") return WindowKind::Standard;
        if (type == u"_NET_WM_WINDOW_TYPE_DIALOG") return WindowKind::Dialog;
        if (type == u"_NET_WM_WINDOW_TYPE_UTILITY" || type == u"_NET_WM_WINDOW_TYPE_TOOLBAR" ||
            type == u"_NET_WM_WINDOW_TYPE_MENU" || type == u"_NET_WM_WINDOW_TYPE_SPLASH")
            return WindowKind::Floating;
        if (type == u"_NET_WM_WINDOW_TYPE_DESKTOP" || type == u"_NET_WM_WINDOW_TYPE_DOCK" ||
            type == u"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU" || type == u"_NET_WM_WINDOW_TYPE_POPUP_MENU" ||
            type == u"_NET_WM_WINDOW_TYPE_TOOLTIP" || type == u"_NET_WM_WINDOW_TYPE_NOTIFICATION" ||
            type == u"_NET_WM_WINDOW_TYPE_COMBO" || type == u"_NET_WM_WINDOW_TYPE_DND")
            return WindowKind::Other;
    }
    // Without a type the hints say: a transient window is a dialog, anything else is normal.
    return transient ? WindowKind::Dialog : WindowKind::Standard;
}

int sane(qint64 value) { return int(std::clamp<qint64>(value, 0, kMaxExtent)); }

int sanePosition(qint64 value) { return int(std::clamp<qint64>(value, -kMaxExtent, kMaxExtent)); }

QRect outerFrame(int clientX, int clientY, int width, int height, const QList<quint32>& extents) {
    // Any client may set the extents: every figure is bounded before it is added.
    const int x = sanePosition(clientX), y = sanePosition(clientY), w = sane(width), h = sane(height);
    if (extents.size() != 4) return QRect(x, y, w, h);
    const int left = sane(extents[0]), right = sane(extents[1]), top = sane(extents[2]), bottom = sane(extents[3]);
    return QRect(x - left, y - top, w + left + right, h + top + bottom);
}

QSize clientSize(const QRect& outer, const QList<quint32>& extents) {
    qint64 width = outer.width(), height = outer.height();
    if (extents.size() == 4) {
        width -= sane(extents[0]) + sane(extents[1]);
        height -= sane(extents[2]) + sane(extents[3]);
    }
    // An X window is at most 65535 wide.
    return QSize(qMax(1, sane(width)), qMax(1, sane(height)));
}

bool frameReached(const QRect& frame, const QRect& target, const QList<quint32>& normalHints) {
    constexpr quint32 kResizeIncrements = 64;  // PResizeInc
    int widthStep = 1, heightStep = 1;
    if (normalHints.size() >= 11 && (normalHints[0] & kResizeIncrements)) {
        widthStep = int(qBound<quint32>(1, normalHints[9], 4096));
        heightStep = int(qBound<quint32>(1, normalHints[10], 4096));
    }
    const auto within = [](int reached, int asked, int step) { return qAbs(reached - asked) < qMax(step, 2); };
    return within(frame.x(), target.x(), 1) && within(frame.y(), target.y(), 1) &&
           within(frame.width(), target.width(), widthStep) && within(frame.height(), target.height(), heightStep);
}

namespace {
QByteArray untilNul(const QByteArray& value) {
    const qsizetype nul = value.indexOf('\0');
    return nul < 0 ? value : value.left(nul);
}
}  // namespace

QString title(const QByteArray& netWmName, const QByteArray& wmName, LegacyEncoding wmNameEncoding) {
    const QByteArray net = untilNul(netWmName);
    if (!net.isEmpty()) return QString::fromUtf8(net);
    const QByteArray legacy = untilNul(wmName);
    switch (wmNameEncoding) {
    case LegacyEncoding::Latin1: return QString::fromLatin1(legacy);
    case LegacyEncoding::CompoundText: return decodeCompoundText(legacy);
    case LegacyEncoding::Utf8: break;
    }
    return QString::fromUtf8(legacy);
}

namespace {
constexpr char kEscape = 0x1b;
constexpr QChar kUnreadable = QChar(0xfffd);

// The ISO 8859 part whose right half the final byte of ESC - F names; 0 for none known.
int isoPartOf(char final) {
    switch (final) {
    case 'A': return 1;
    case 'B': return 2;
    case 'C': return 3;
    case 'D': return 4;
    case 'L': return 5;
    case 'G': return 6;
    case 'F': return 7;
    case 'H': return 8;
    case 'M': return 9;
    case 'b': return 15;
    default: return 0;
    }
}

// Decodes the bytes of a run in one right-half set.
QString rightHalf(const QByteArray& run, int part) {
    if (part == 1) return QString::fromLatin1(run);
    if (part > 1) {
        QStringDecoder decoder(QStringLiteral("ISO-8859-%1").arg(part).toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(run);
            if (!decoder.hasError()) return text;
        }
    }
    return QString(run.size(), kUnreadable);
}
}  // namespace

QString decodeCompoundText(const QByteArray& text) {
    QString out;
    int part = 1;             // the set in the right half (GR); 0 for one that cannot be read
    int multiByte = 0;        // bytes per character of a multi-byte set in use, 0 for none
    bool leftIsAscii = true;  // GL holds ASCII rather than a set that cannot be read
    QByteArray run;           // right-half bytes waiting for their set's decoder
    const auto flush = [&] {
        if (!run.isEmpty()) out += rightHalf(run, part);
        run.clear();
    };
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const auto byte = quint8(text[i]);
        if (byte == quint8(kEscape)) {
            flush();
            // ESC % G: UTF-8 up to ESC % @ (or the end).
            if (i + 2 < size && text[i + 1] == '%' && text[i + 2] == 'G') {
                const qsizetype end = text.indexOf(QByteArray("\x1b%@", 3), i + 3);
                const qsizetype stop = end < 0 ? size : end;
                out += QString::fromUtf8(text.constData() + i + 3, stop - i - 3);
                i = end < 0 ? size : end + 3;
                continue;
            }
            // Other sequences: intermediate bytes 0x20-0x2f, then one final byte 0x30-0x7e.
            qsizetype j = i + 1;
            while (j < size && quint8(text[j]) >= 0x20 && quint8(text[j]) <= 0x2f) ++j;
            if (j >= size) break;
            const QByteArray intermediates = text.mid(i + 1, j - i - 1);
            const char final = text[j];
            if (intermediates == "-") {
                part = isoPartOf(final);
                multiByte = 0;
            } else if (intermediates == "(") {
                leftIsAscii = final == 'B' || final == 'J';
                multiByte = 0;
            } else if (intermediates.startsWith('$')) {
                multiByte = 2;
            }
            i = j + 1;
            continue;
        }
        if (multiByte > 0 && (byte & 0x7f) >= 0x21 && (byte & 0x7f) <= 0x7e) {
            // A character of a two-byte set (Japanese, Chinese, Korean) this decoder cannot read.
            out += kUnreadable;
            i += multiByte;
            continue;
        }
        if (byte == 0x9b) {
            // A direction sequence (CSI … ]): skipped.
            flush();
            qsizetype j = i + 1;
            while (j < size && text[j] != ']') ++j;
            i = j + 1;
            continue;
        }
        if (byte >= 0xa0) {
            run.append(char(byte));
        } else if (byte >= 0x20 && byte < 0x7f) {
            flush();
            out += leftIsAscii ? QChar(byte) : kUnreadable;
        } else if (byte == '\t' || byte == '\n') {
            flush();
            out += QChar(byte);
        }
        ++i;
    }
    flush();
    return out;
}

QPair<QString, QString> wmClass(const QByteArray& value) {
    const QList<QByteArray> parts = value.split('\0');
    const QString instance = parts.size() > 0 ? QString::fromLocal8Bit(parts[0]) : QString();
    const QString className = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
    return {instance, className};
}

QString applicationId(const QByteArray& gtkApplicationId, const QByteArray& kdeDesktopFile) {
    QByteArray id = gtkApplicationId.isEmpty() ? kdeDesktopFile : gtkApplicationId;
    if (const qsizetype nul = id.indexOf('\0'); nul >= 0) id.truncate(nul);
    return QString::fromUtf8(id);
}

}  // namespace EwmhFacts

bool EwmhFacts::namesThisHost(const QByteArray& clientMachine, const QString& hostName) {
    const qsizetype end = clientMachine.indexOf('\0');
    const QString machine = QString::fromLatin1(end < 0 ? clientMachine : clientMachine.left(end)).trimmed();
    if (machine.isEmpty() || hostName.isEmpty()) return false;
    const QString shortMachine = machine.section(u'.', 0, 0), shortHost = hostName.section(u'.', 0, 0);
    return shortMachine.compare(shortHost, Qt::CaseInsensitive) == 0 &&
           (machine.compare(hostName, Qt::CaseInsensitive) == 0 || !machine.contains(u'.') || !hostName.contains(u'.'));
}

qint32 EwmhFacts::processOf(quint32 serverPid, quint32 netWmPid, const QByteArray& clientMachine,
                            const QString& hostName) {
    const bool named = !clientMachine.isEmpty() && clientMachine.at(0) != '\0';
    if (named && !namesThisHost(clientMachine, hostName)) return 0;
    if (serverPid > 0 && serverPid <= quint32(std::numeric_limits<qint32>::max())) return qint32(serverPid);
    if (!named || netWmPid == 0 || netWmPid > quint32(std::numeric_limits<qint32>::max())) return 0;
    return qint32(netWmPid);
}
