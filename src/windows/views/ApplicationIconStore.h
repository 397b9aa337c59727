#pragma once

#include "platform/ApplicationKey.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The applications' own icons, cached by "<application key>:<desktop id>". A failed look-up is not cached,
// so an icon that turns up later is found then. Main thread.
class ApplicationIconStore {
public:
    struct Sources {
        // The window's own icon (_NET_WM_ICON).
        std::function<std::optional<QImage>(quint64 window)> windowIcon;
        // The icon named by the application's desktop entry, through the icon theme.
        std::function<std::optional<QImage>(const QString& desktopId)> desktopIcon;
    };

    // Pixels asked for: enough for the largest icon drawn (54 points) at a scale of one.
    static constexpr int kPreferredSize = 64;

    ApplicationIconStore();  // the platform's window server and desktop entries
    explicit ApplicationIconStore(Sources sources);

    // For users without a switcher of their own (they pass byDesktopId() and look up by desktop id).
    static ApplicationIconStore& shared();
    // The key of look-ups by desktop id alone: -1, which is the key of no X client (a client's
    // id base has its low bits clear) and of no process.
    static ApplicationKey byDesktopId() { return ApplicationKey::fromNumber(-1); }

    // The window's icon when a window is given, else the desktop entry's.
    std::optional<QImage> icon(ApplicationKey application, const std::optional<QString>& desktopId,
                               std::optional<quint64> window = std::nullopt);
    // Keeps the entries of these applications and of byDesktopId(); drops the others.
    void retainApplications(const QSet<ApplicationKey>& applications);
    void clear() { m_images.clear(); }

    static QString cacheKey(ApplicationKey application, const std::optional<QString>& desktopId);
    QList<QString> keys() const { return m_images.keys(); }
    // Test hook: put an image under a key.
    void insert(const QString& key, const QImage& image) { m_images.insert(key, image); }

    static Sources platformSources();

private:
    Sources m_sources;
    QHash<QString, QImage> m_images;
};
