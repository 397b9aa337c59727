#include "ui/AppIcon.h"

#include <QFile>
#include <QGuiApplication>

// Outside any namespace, as the resource macro needs. The resources live in a static library:
// referencing them keeps them in every binary that shows an icon.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {
void ensureResources() {
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
}
}  // namespace

namespace AppIcon {

std::optional<QIcon> loadIconImage(const QString& name) {
    ensureResources();
    for (const char* extension : {".png", ".svg"}) {
        const QString path = ":/icons/" + name + extension;
        if (!QFile::exists(path)) continue;
        QIcon icon(path);
        if (!icon.isNull()) return icon;
    }
    return std::nullopt;
}

std::optional<QIcon> iconImage(AppIconChoice choice) {
    switch (choice) {
    case AppIconChoice::light: return loadIconImage("AppIcon-light");
    case AppIconChoice::dark: return loadIconImage("AppIcon-dark");
    case AppIconChoice::dynamic:
        if (auto icon = loadIconImage("AppIcon-dynamic")) return icon;
        if (auto icon = loadIconImage("AppIcon-light")) return icon;
        return QGuiApplication::windowIcon();
    }
    return std::nullopt;
}

QString variantName(AppIconChoice choice, bool systemIsDark) {
    const bool dark = choice == AppIconChoice::dark || (choice == AppIconChoice::dynamic && systemIsDark);
    return dark ? QStringLiteral("AppIcon-dark") : QStringLiteral("AppIcon-light");
}

}  // namespace AppIcon
