#pragma once

#include <QString>
#include <optional>

// How the switcher and the companion draw an application: the themed tile, or its own image.
enum class SwitcherIconStyle { themed, original };

// The themed tile of an application: a symbol and a hue (0 up to but excluding 1) chosen from
// its name, else its desktop id, else a stable hash.
struct ApplicationIconTheme {
    QString symbol;
    double hue = 0;

    bool operator==(const ApplicationIconTheme&) const = default;

    static ApplicationIconTheme resolve(const QString& name, const std::optional<QString>& desktopId);
    // 64-bit FNV-1a of the bytes.
    static quint64 fnv1a64(const QByteArray& bytes);
};
