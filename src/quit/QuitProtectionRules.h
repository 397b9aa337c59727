#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// In which applications the quit shortcut is guarded.
enum class QuitProtectionScope { all, selectedOnly, allExceptSelected };
// How a guarded quit is confirmed.
enum class QuitProtectionMode { hold, doublePress };

namespace QuitProtectionTexts {
QList<QuitProtectionScope> scopes();
QList<QuitProtectionMode> modes();
QString raw(QuitProtectionScope scope);
QString raw(QuitProtectionMode mode);
// Exact, case-sensitive matches of the stored strings.
std::optional<QuitProtectionScope> parseScope(const QString& raw);
std::optional<QuitProtectionMode> parseMode(const QString& raw);
QString title(QuitProtectionScope scope);
QString description(QuitProtectionScope scope);
QString title(QuitProtectionMode mode);
QString description(QuitProtectionMode mode);
// The capsule's title and hint: English when asked for, otherwise in the interface language.
QString capsuleTitle(QuitProtectionMode mode, bool english);
QString capsuleDetail(bool english);
}  // namespace QuitProtectionTexts

// A copy of the choices the key interceptor decides by; plain data, so it can cross threads.
struct QuitProtectionRules {
    bool enabled = true;
    QuitProtectionScope scope = QuitProtectionScope::selectedOnly;
    QuitProtectionMode mode = QuitProtectionMode::hold;
    double holdDurationMs = 800;
    double doublePressIntervalMs = 600;
    QStringList targetIds;
    bool showFeedbackHUD = true;
    bool useEnglishHUDText = false;

    // Whether the quit shortcut is guarded while the application with this desktop-file id is in
    // front. Ids are compared without regard to case; an unknown application only under `all`.
    bool shouldProtect(const QString& desktopId) const;
    // The engine's lower bounds: at least 250 ms of holding, at least 200 ms between presses.
    qint64 holdMs() const;
    qint64 doublePressMs() const;
};
