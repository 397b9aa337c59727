#include "platform/linux/EwmhFacts.h"

#include <QSize>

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

QRect outerFrame(int clientX, int clientY, int width, int height, const QList<quint32>& extents) {
    if (extents.size() != 4) return QRect(clientX, clientY, width, height);
    const int left = int(extents[0]), right = int(extents[1]), top = int(extents[2]), bottom = int(extents[3]);
    return QRect(clientX - left, clientY - top, width + left + right, height + top + bottom);
}

QSize clientSize(const QRect& outer, const QList<quint32>& extents) {
    int width = outer.width(), height = outer.height();
    if (extents.size() == 4) {
        width -= int(extents[0]) + int(extents[1]);
        height -= int(extents[2]) + int(extents[3]);
    }
    return QSize(qMax(1, width), qMax(1, height));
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

QString title(const QByteArray& netWmName, const QByteArray& wmName, bool wmNameIsLatin1) {
    const QByteArray net = untilNul(netWmName);
    if (!net.isEmpty()) return QString::fromUtf8(net);
    const QByteArray legacy = untilNul(wmName);
    return wmNameIsLatin1 ? QString::fromLatin1(legacy) : QString::fromUtf8(legacy);
}

QPair<QString, QString> wmClass(const QByteArray& value) {
    const QList<QByteArray> parts = value.split('\0');
    const QString instance = parts.size() > 0 ? QString::fromLocal8Bit(parts[0]) : QString();
    const QString className = parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
    return {instance, className};
}

}  // namespace EwmhFacts
