#pragma once

#include <QString>

// An application found removed from the application folders or moved to the Trash.
struct TrashedApplication {
    QString name;
    // Its desktop-file id.
    QString desktopId;

    bool operator==(const TrashedApplication&) const = default;
};
