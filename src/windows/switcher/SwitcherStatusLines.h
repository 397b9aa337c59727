#pragma once

#include "core/VaneShortcut.h"

#include <QList>
#include <QString>
#include <optional>

// The shortcut status block of the switcher's settings page: which shortcut is in force, the
// test hint or the last press received, and the error texts (the last choice that did not come
// forward among them), line by line.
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
        std::optional<QString> activationError;
    };
    struct Line {
        QString symbol;  // empty for a plain line
        QString text;
        bool operator==(const Line&) const = default;
    };

    static QList<Line> compose(const Input& input);
};
