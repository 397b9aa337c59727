#include "core/DesktopEntryId.h"

#include <QFileInfo>
#include <QList>

std::optional<QString> desktopEntryId(const QString& path, const QByteArray& contents) {
    if (!path.endsWith(QLatin1String(".desktop"))) return std::nullopt;
    bool inEntry = false, application = false;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.startsWith("Type") && line.mid(4).trimmed().startsWith('=') &&
            line.mid(line.indexOf('=') + 1).trimmed() == "Application")
            application = true;
    }
    if (!application) return std::nullopt;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const int at = absolute.lastIndexOf(QLatin1String("/applications/"));
    QString id = at >= 0 ? absolute.mid(at + int(qstrlen("/applications/"))) : QFileInfo(path).fileName();
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    id.chop(int(qstrlen(".desktop")));
    if (id.isEmpty()) return std::nullopt;
    return id;
}
