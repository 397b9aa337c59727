/*
 * Loads provider logos by kind and draws them, with a symbol standing in when none loads. The
 * widget's paintEvent goes through the static paint, which other painters can call directly: it
 * asks the given store for the image, scales it to the device's pixels and tints it when the kind
 * is a template. Loaded images stay in the store, while scaling and tinting happen on each paint.
 */
#include "agents/views/AgentProviderIcon.h"

#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtMath>

// Outside any namespace, as the resource macro needs: the logos live in a static library.
static void initLogoResources() { Q_INIT_RESOURCE(resources); }

AgentProviderLogoStore::AgentProviderLogoStore(QStringList folders) : m_folders(std::move(folders)) {}

AgentProviderLogoStore& AgentProviderLogoStore::shared() {
    // A function-local static runs once, and its place before the store means the resources are
    // registered before the first lookup.
    static const bool loaded = (initLogoResources(), true);
    Q_UNUSED(loaded);
    static AgentProviderLogoStore store({QStringLiteral(":/agents")});
    return store;
}

std::optional<QImage> AgentProviderLogoStore::image(AIAgentKind kind) {
    const auto it = m_images.constFind(kind);
    if (it != m_images.constEnd()) return *it;
    const QString name = QStringLiteral("provider-") + AIAgentKinds::rawValue(kind) + QStringLiteral(".png");
    for (const QString& folder : m_folders) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile()) continue;
        QImage loaded(path);
        if (loaded.isNull()) return std::nullopt;  // the first file found decides, as a lookup does
        m_images.insert(kind, loaded);
        return loaded;
    }
    return std::nullopt;
}

bool AgentProviderLogoStore::isTemplate(AIAgentKind kind) { return kind == AIAgentKind::Codex; }

// Gemini leaves the switch for the final return, which also covers a value outside the
// enumerators.
QString AgentProviderLogoStore::fallbackSymbol(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude: return QStringLiteral("sparkles");
    case AIAgentKind::Codex: return QStringLiteral("terminal");
    case AIAgentKind::Gemini: break;
    }
    return QStringLiteral("diamond");
}

AgentProviderIcon::AgentProviderIcon(AIAgentKind kind, qreal size, QWidget* parent, AgentProviderLogoStore* store)
    : QWidget(parent), m_kind(kind), m_size(size), m_store(store) {
    const int side = qCeil(size);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A store passed to the constructor is borrowed, not owned, and is used at each paint, so it must
// outlive the widget.
AgentProviderLogoStore& AgentProviderIcon::store() const { return m_store ? *m_store : AgentProviderLogoStore::shared(); }

QSize AgentProviderIcon::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

void AgentProviderIcon::paint(QPainter& painter, const QRectF& rect, AIAgentKind kind, const QPalette& palette,
                              AgentProviderLogoStore& store) {
    const std::optional<QImage> logo = store.image(kind);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (logo) {
        QSizeF fitted = QSizeF(logo->size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Scaled to device pixels so the logo stays sharp: a 16 px square logo at ratio 2 becomes
        // 32 x 32 pixels, drawn into a 16 px target. The 1 x 1 minimum avoids an empty image, and
        // the premultiplied format is one QPainter can paint on.
        QImage scaled = logo->scaled((fitted * scale).toSize().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (AgentProviderLogoStore::isTemplate(kind)) {
            // A template is its alpha mask filled with the text colour, so it follows the appearance.
            QPainter mask(&scaled);
            // SourceIn keeps the logo's own alpha and replaces its colour, so clear pixels stay
            // clear under the fill.
            mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
            mask.fillRect(scaled.rect(), palette.color(QPalette::WindowText));
        }
        painter.drawImage(target, scaled);
    } else {
        SymbolIcons::paint(painter, rect, AgentProviderLogoStore::fallbackSymbol(kind), VaneStyle::secondary(palette),
                           rect.height() * 0.7);
    }
    painter.restore();
}

void AgentProviderIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget's side is rounded up, so the square is centred: a size of 15.5 gives a side of 16
    // and a 0.25 px margin.
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, square, m_kind, palette(), store());
}
