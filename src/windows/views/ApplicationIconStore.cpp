/*
 * Finds application icons through two replaceable callbacks, one copying a window's pixels from
 * the window server, the other resolving a desktop entry's icon name, and keeps what they find in
 * a hash. A look-up goes from the cache to the window and then to the desktop entry. The text form
 * of the key is written in one place and parsed back when entries are pruned, so both must change
 * together.
 */
#include "windows/views/ApplicationIconStore.h"

#include "platform/ApplicationIdentity.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"

#include <QFileInfo>
#include <QIcon>

ApplicationIconStore::ApplicationIconStore() : ApplicationIconStore(platformSources()) {}

ApplicationIconStore::ApplicationIconStore(Sources sources) : m_sources(std::move(sources)) {}

ApplicationIconStore& ApplicationIconStore::shared() {
    static ApplicationIconStore store;
    return store;
}

QString ApplicationIconStore::cacheKey(ApplicationKey application, const std::optional<QString>& desktopId) {
    // A missing desktop id and an empty one share a key: application 42 gives "42:" for both.
    return QString::number(application.number()) + QLatin1Char(':') + desktopId.value_or(QString());
}

std::optional<QImage> ApplicationIconStore::icon(ApplicationKey application, const std::optional<QString>& desktopId,
                                                 std::optional<quint64> window) {
    const QString key = cacheKey(application, desktopId);
    // The window is not part of the key, so the first icon found answers for every window with the
    // same application and desktop id until the entry is dropped.
    if (const auto it = m_images.constFind(key); it != m_images.constEnd()) return *it;
    std::optional<QImage> image;
    if (window && m_sources.windowIcon) image = m_sources.windowIcon(*window);
    if ((!image || image->isNull()) && desktopId && !desktopId->isEmpty() && m_sources.desktopIcon)
        image = m_sources.desktopIcon(*desktopId);
    if (!image || image->isNull()) return std::nullopt;
    m_images.insert(key, *image);
    return image;
}

void ApplicationIconStore::retainApplications(const QSet<ApplicationKey>& applications) {
    for (auto it = m_images.begin(); it != m_images.end();) {
        const QString& key = it.key();
        // Cuts at the first colon, so a desktop id may contain colons itself: "42:a:b" still
        // yields 42.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        bool ok = false;
        const ApplicationKey application = ApplicationKey::fromNumber((colon < 0 ? key : key.left(colon)).toInt(&ok));
        // Erasing returns the next iterator, so only a kept entry advances here. A key whose
        // number does not parse is dropped.
        if (ok && (application == byDesktopId() || applications.contains(application))) ++it;
        else it = m_images.erase(it);
    }
}

ApplicationIconStore::Sources ApplicationIconStore::platformSources() {
    Sources sources;
    sources.windowIcon = [](quint64 window) -> std::optional<QImage> {
        WindowServer* server = Platform::current().windows;
        if (!server) return std::nullopt;
        const std::optional<WindowIconImage> data = server->windowIcon(window, kPreferredSize);
        // Widening before multiplying keeps the product from overflowing int; a shorter buffer
        // would be read past its end below.
        if (!data || data->argb.size() < qsizetype(data->width) * data->height) return std::nullopt;
        QImage image(data->width, data->height, QImage::Format_ARGB32);
        for (int y = 0; y < data->height; ++y)
            std::copy_n(data->argb.constData() + qsizetype(y) * data->width, data->width,
                        reinterpret_cast<quint32*>(image.scanLine(y)));
        return image;
    };
    sources.desktopIcon = [](const QString& desktopId) -> std::optional<QImage> {
        ApplicationDirectory* directory = Platform::current().applications;
        if (!directory) return std::nullopt;
        ApplicationHints hints;
        hints.applicationId = desktopId;
        hints.executable = QStringLiteral("/");  // look by id only, never at a process
        const std::optional<ApplicationIdentity> identity = directory->identify(hints);
        if (!identity || !identity->fromDesktopEntry || identity->iconName.isEmpty()) return std::nullopt;
        QIcon icon;
        if (QFileInfo(identity->iconName).isAbsolute()) icon = QIcon(identity->iconName);
        else icon = QIcon::fromTheme(identity->iconName);
        if (icon.isNull()) return std::nullopt;
        // The pixmap can come out smaller than asked for, as QIcon does not scale bitmaps up.
        const QImage image = icon.pixmap(kPreferredSize, kPreferredSize).toImage();
        if (image.isNull()) return std::nullopt;
        return image;
    };
    return sources;
}
