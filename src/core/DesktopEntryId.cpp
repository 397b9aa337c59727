/*
 * Tests the file suffix first, then the parsed contents, and only then builds the id, from the
 * path alone.
 */
#include "core/DesktopEntryId.h"

#include "platform/DesktopEntry.h"

#include <QFileInfo>

std::optional<QString> desktopEntryId(const QString& path, const QByteArray& contents) {
    if (!path.endsWith(QLatin1String(".desktop"))) return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(contents);
    if (!entry || !entry->isApplication()) return std::nullopt;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The last such folder counts; a file outside one gives just its file name, without its
    // folders.
    const int at = absolute.lastIndexOf(QLatin1String("/applications/"));
    QString id = at >= 0 ? absolute.mid(at + int(qstrlen("/applications/"))) : QFileInfo(path).fileName();
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    id.chop(int(qstrlen(".desktop")));
    if (id.isEmpty()) return std::nullopt;
    return id;
}
