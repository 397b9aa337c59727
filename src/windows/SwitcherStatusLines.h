#pragma once

#include "core/VaneShortcut.h"

#include <QList>
#include <QString>
#include <optional>

// The shortcut status block of the switcher's settings page: which shortcut is in force, the
// test hint or the last press received, and the error texts, line by line.
struct SwitcherStatusLines {
    struct Input {
        bool enabled = true;
        bool preferSystemShortcut = false;
        bool systemShortcutActive = false;
        bool trusted = false;
        VaneShortcut shortcut;
        std::optional<VaneShortcut> activeShortcut;
        std::optional<VaneShortcut> lastReceivedShortcut;
        std::optional<QString> registrationError;
        std::optional<QString> systemShortcutError;
    };
    struct Line {
        QString symbol;  // empty for a plain line
        QString text;
        bool operator==(const Line&) const = default;
    };

    static QList<Line> compose(const Input& input);
};
