/*
 * Draws a provider logo inside one or two quota rings, with a dot while the agent works. Drawing
 * goes into a cached pixmap that paintEvent copies to the screen. New usage and palette or style
 * changes drop the cache, so anything else that alters the look must clear m_picture too. The
 * accessible name is kept apart from the picture, by describe.
 */
#include "agents/views/AgentQuotaRing.h"

#include "agents/views/AgentProviderIcon.h"
#include "core/Localization.h"
#include "ui/VaneStyle.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>
#include <QPainterPath>

namespace {
// Room for the working dot, which sits 1 px beyond the ring's top-right corner.
constexpr qreal kDotOverhang = 1;
}  // namespace

AgentQuotaRing::AgentQuotaRing(AIAgentKind kind, QList<AgentRateLimit> limits, bool working, qreal diameter,
                               QWidget* parent)
    : QWidget(parent), m_kind(kind), m_limits(std::move(limits)), m_working(working), m_diameter(diameter) {
    const int side = qCeil(diameter + 2 * kDotOverhang);
    setFixedSize(side, side);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, &AgentQuotaRing::describe);
    describe();
}

void AgentQuotaRing::setUsage(QList<AgentRateLimit> limits, bool working) {
    if (limits == m_limits && working == m_working) return;
    m_limits = std::move(limits);
    m_working = working;
    m_picture = {};
    describe();
    update();
}

// Only the accessible name depends on the sample flag, so the picture is kept and no repaint is
// asked for.
void AgentQuotaRing::setSample(bool sample) {
    m_sample = sample;
    describe();
}

void AgentQuotaRing::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) m_picture = {};
    QWidget::changeEvent(event);
}

void AgentQuotaRing::describe() {
    const QString text = AgentQuotaStyle::ringAccessibleText(m_kind, m_limits, m_working);
    setAccessibleName(m_sample ? locDirect(QStringLiteral("Przykład: "), QStringLiteral("Sample: ")) + text : text);
}

// With d = 34 the line is 2.89. One ring leaves an inner width of 28.22 and a logo of about 18.6;
// two rings, with a 2 px gap beside each, leave 18.44 and about 13.6. The line stays at 2.2 for
// diameters below about 25.9.
AgentQuotaRing::Geometry AgentQuotaRing::geometry(qreal d, int n) {
    Geometry g;
    g.line = qMax(d * 0.085, 2.2);
    if (n < 2) {
        g.inner = d - 2 * g.line;
        g.logo = 0.66 * qMax(g.inner, 12.0);
    } else {
        g.inner = d - 2 * (2 * g.line + 2);
        g.logo = 0.74 * qMax(g.inner, 10.0);
    }
    return g;
}

QColor AgentQuotaRing::color(QuotaTone tone) {
    switch (tone) {
    case QuotaTone::red: return VaneStyle::red();
    case QuotaTone::orange: return QColor(255, 149, 0);
    case QuotaTone::green: break;
    }
    return VaneStyle::green();
}

void AgentQuotaRing::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The ratio is compared because moving to another screen can change it; the size is fixed, so
    // it needs no check.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
        m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter cache(&m_picture);
        draw(cache);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void AgentQuotaRing::draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(kDotOverhang, kDotOverhang, m_diameter, m_diameter);
    const Geometry g = geometry(m_diameter, int(m_limits.size()));

    auto ring = [&](const AgentRateLimit* limit, qreal inset) {
        // A pen is centred on its path, so half the line is added to keep the stroke's outer edge
        // at the inset.
        const qreal edge = inset + g.line / 2;
        const QRectF circle = frame.adjusted(edge, edge, -edge, -edge);
        QPen track(VaneStyle::primary(palette(), 0.13), g.line, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(track);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        if (!limit) return;
        const double r = AgentQuotaStyle::remainingFraction(*limit);
        // Returns before drawing because a round cap would leave a coloured spot even for an empty
        // arc.
        if (r <= 0) return;
        QPen arc(color(AgentQuotaStyle::tone(*limit)), g.line, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        // From twelve o'clock, clockwise.
        painter.drawArc(circle, 90 * 16, -qRound(r * 360 * 16));
    };
    // Only the first two limits get rings, the first outside; describe still passes the whole list
    // to the accessible text.
    ring(m_limits.isEmpty() ? nullptr : &m_limits[0], 0);
    if (m_limits.size() >= 2) ring(&m_limits[1], g.line + 2);

    const QRectF logo(frame.center() - QPointF(g.logo / 2, g.logo / 2), QSizeF(g.logo, g.logo));
    AgentProviderIcon::paint(painter, logo, m_kind, palette(), AgentProviderLogoStore::shared());

    if (m_working) {
        // At diameter 34 the dot spans x 28 to 36 and y 0 to 8, just inside the 36 px widget. The
        // window-coloured disc leaves a 1.5 px rim around the green, separating it from the ring.
        const QRectF dot(frame.right() - 8 + kDotOverhang, frame.top() - kDotOverhang, 8, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawEllipse(dot);
        painter.setBrush(VaneStyle::green());
        painter.drawEllipse(dot.adjusted(1.5, 1.5, -1.5, -1.5));
    }
}
