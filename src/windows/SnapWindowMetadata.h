#pragma once

#include <QRect>
#include <QString>
#include <optional>

// The facts of one window read in a single request. Frames are in screen coordinates with the
// origin at the top-left corner of the primary screen.
struct SnapWindowMetadata {
    QString title;
    QString subrole;
    bool standard = false;
    bool minimized = false;
    bool fullscreen = false;
    std::optional<QRect> frame;

    bool operator==(const SnapWindowMetadata&) const = default;
};
