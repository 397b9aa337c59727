#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// The applications' own icons, cached by "<pid>:<desktop id>". A failed look-up is not cached,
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

    // For users without a switcher of their own (they pass pid -1 and look up by desktop id).
    static ApplicationIconStore& shared();

    // The window's icon when a window is given, else the desktop entry's.
    std::optional<QImage> icon(qint32 pid, const std::optional<QString>& desktopId,
                               std::optional<quint64> window = std::nullopt);
    // Keeps the entries of these processes and of -1; drops the others.
    void retainApplications(const QSet<qint32>& pids);
    void clear() { m_images.clear(); }

    static QString cacheKey(qint32 pid, const std::optional<QString>& desktopId);
    QList<QString> keys() const { return m_images.keys(); }
    // Test hook: put an image under a key.
    void insert(const QString& key, const QImage& image) { m_images.insert(key, image); }

    static Sources platformSources();

private:
    Sources m_sources;
    QHash<QString, QImage> m_images;
};
