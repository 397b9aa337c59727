/*
 * Recognises a window that sits in one of kwin's quick tiles and runs a kwin shortcut over the
 * session bus. The name `tileOf` returns is the one `invoke` takes, so the two chain directly.
 */
#include "platform/linux/KwinQuickTiles.h"

#include "platform/linux/EwmhFacts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QPair>

namespace KwinQuickTiles {

std::optional<QString> tileOf(const QRect& frame, const QRect& workArea, const QList<quint32>& normalHints) {
    const int x = workArea.x(), y = workArea.y(), w = workArea.width(), h = workArea.height();
    // The right and bottom parts take the odd pixel: a width of 1921 gives a left half of 960 and
    // a right one of 961, with no gap between.
    const int halfW = w / 2, halfH = h / 2;
    const QList<QPair<QString, QRect>> tiles{
        {QStringLiteral("Window Quick Tile Left"), QRect(x, y, halfW, h)},
        {QStringLiteral("Window Quick Tile Right"), QRect(x + halfW, y, w - halfW, h)},
        {QStringLiteral("Window Quick Tile Top"), QRect(x, y, w, halfH)},
        {QStringLiteral("Window Quick Tile Bottom"), QRect(x, y + halfH, w, h - halfH)},
        {QStringLiteral("Window Quick Tile Top Left"), QRect(x, y, halfW, halfH)},
        {QStringLiteral("Window Quick Tile Top Right"), QRect(x + halfW, y, w - halfW, halfH)},
        {QStringLiteral("Window Quick Tile Bottom Left"), QRect(x, y + halfH, halfW, h - halfH)},
        {QStringLiteral("Window Quick Tile Bottom Right"), QRect(x + halfW, y + halfH, w - halfW, h - halfH)},
    };
    // The first match wins, and halves are tried before quarters.
    for (const auto& [name, tile] : tiles)
        if (EwmhFacts::frameReached(frame, tile, normalHints)) return name;
    return std::nullopt;
}

bool invoke(const QString& shortcut, int limitMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"),
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("invokeShortcut"));
    call << shortcut;
    const QDBusMessage reply = bus.call(call, QDBus::Block, limitMs);
    // A timeout or a missing service comes back as an error message. A true result means the call
    // was answered, not that a window changed.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace KwinQuickTiles
