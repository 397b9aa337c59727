#pragma once

#include "core/VaneShortcut.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Which copies the automatic clearing applies to.
enum class ClipboardAutoClearScope { all, sensitive };

namespace ClipboardAutoClearScopes {
QString rawValue(ClipboardAutoClearScope scope);  // "all", "sensitive"
std::optional<ClipboardAutoClearScope> fromRawValue(const QString& raw);
QList<ClipboardAutoClearScope> allCases();
}  // namespace ClipboardAutoClearScopes

// The settings of the clipboard extras, stored as JSON under "Clipboard.extras".
struct ClipboardExtrasConfiguration {
    bool cleanLinks = false;
    bool cleanLinksInClipboard = false;
    bool autoClear = false;
    qint64 autoClearSeconds = 60;
    ClipboardAutoClearScope autoClearScope = ClipboardAutoClearScope::all;
    bool clearOnLock = false;
    bool plainTextShortcutEnabled = false;
    VaneShortcut plainTextShortcut{9, 0xB00};  // ⌥⇧⌘V
    bool plainTextPastes = true;

    // All nine keys.
    QJsonObject toJson() const;
    // Missing keys take their defaults; a present key of the wrong type fails the whole record,
    // except the scope, whose every failure reads as `all`.
    static std::optional<ClipboardExtrasConfiguration> fromJson(const QJsonObject& object);
    static std::optional<ClipboardExtrasConfiguration> fromJsonData(const QByteArray& data);

    bool operator==(const ClipboardExtrasConfiguration&) const = default;
};
