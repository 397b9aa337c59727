#pragma once

#include <QString>
#include <QtGlobal>

// One item found by a scan; identified by its path.
struct CleanupCandidate {
    QString path;
    qint64 bytes = 0;          // allocated size, always above 0
    bool isEstimate = false;   // the size walk stopped early: the size is a lower bound

    bool operator==(const CleanupCandidate&) const = default;

    // "~/" and the rest for a path in the home folder, otherwise the last component.
    QString displayPath(const QString& home) const;
};
