#include "cleanup/CleanupCandidate.h"

#include <QFileInfo>

QString CleanupCandidate::displayPath(const QString& home) const {
    const QString prefix = home + QLatin1Char('/');
    if (path.startsWith(prefix)) return QStringLiteral("~/") + path.mid(prefix.size());
    return QFileInfo(path).fileName();
}
