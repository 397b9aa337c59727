/*
 * Shows a short message in a floating pill, with a bar that fills until a deadline when one is
 * given. QuitProtectionHUD creates the window on the first show and reuses it, choosing its size
 * and place each time; CapsuleContentView keeps the texts and paints them. A show first hands over
 * the new texts, which stops any earlier bar, then sizes, places and shows the window, and only
 * then starts the bar. The animation does nothing but ask for repaints; paintEvent reads how far
 * it has come.
 */
#include "ui/QuitProtectionHUD.h"

#include "ui/CompositorShape.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>
#include <cmath>

namespace {
// Painting and widthFor both get their fonts through this, so the width measured is the width
// drawn.
QFont capsuleFont(qreal pointSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}
}  // namespace

CapsuleContentView::CapsuleContentView(const DisplayScreens* displays, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    // Showing the window does not activate it, and mouse events pass through to whatever lies
    // beneath.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The corner radius is half the height, as in paintEvent, so the cut outline and the painted
    // pill agree.
    m_shape = new CompositorShape(this, displays,
                                  [](const QSize& size) { return CompositorShape::roundedRect(size, size.height() / 2.0); });
    setFocusPolicy(Qt::NoFocus);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    // The class's own update with three arguments hides the base one, so the plain repaint request
    // has to be qualified.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });
}

bool CapsuleContentView::blends() const { return m_shape->blends(); }

QFont CapsuleContentView::titleFont() { return capsuleFont(14.5, QFont::DemiBold); }
QFont CapsuleContentView::detailFont() { return capsuleFont(11, QFont::Normal); }

// Stopping comes first so that a bar from an earlier deadline does not run on under the new texts.
// Until animateProgress is called, a shown bar is full.
void CapsuleContentView::update(const QString& title, const QString& detail, bool showsProgress) {
    stopProgress();
    m_showsProgress = showsProgress;
    m_title = title;
    m_detail = detail;
    QWidget::update();
}

void CapsuleContentView::stopProgress() { m_animation->stop(); }

// Without a deadline, or with one that has passed, the animation stays stopped and progress()
// gives 1, a full bar. With 1500 ms left it runs for 1500 ms and stands at a third after 500.
void CapsuleContentView::animateProgress(const std::optional<QDateTime>& deadline, const QDateTime& now) {
    if (!deadline) return;
    const qint64 remaining = now.msecsTo(*deadline);
    if (remaining <= 0) return;
    // A duration is an int of milliseconds, so a deadline further off than that can hold is capped
    // instead of overflowing.
    m_animation->setDuration(int(std::min<qint64>(remaining, INT_MAX)));
    m_animation->start();
}

// A finished animation is no longer running, so the bar stays full after the deadline.
double CapsuleContentView::progress() const {
    if (m_animation->state() == QAbstractAnimation::Running) return m_animation->currentValue().toDouble();
    return 1.0;
}

void CapsuleContentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the border, one pixel wide, lies wholly inside the window.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16), 1));
    p.setBrush(QColor::fromRgbF(0.118, 0.118, 0.118, blends() ? 0.94 : 1.0));
    p.drawRoundedRect(capsule, radius, radius);

    const qreal w = width();
    // Qt's y grows downwards: the drawing offsets are measured from the bottom edge.
    auto fromBottom = [&](qreal y, qreal h) { return height() - y - h; };
    // Each line is centred where its slot of 18 (title) or 15 (detail) is, in a box as tall as its
    // font: a point here is larger than a pixel, and a box of the slot's height cut the descenders.
    auto line = [&](qreal y, qreal slot, const QFont& font) {
        const qreal h = std::ceil(QFontMetricsF(font).height());
        // With the bar the window is 58 high, so the title's slot starts at 58 - 35 - 18 = 5 from
        // the top. A font 22 high then gets a box from 3 to 25, centred on the same slot.
        return QRectF(16, fromBottom(y, slot) + (slot - h) / 2, w - 32, h);
    };
    const qreal titleY = m_showsProgress ? 35 : 26;
    const qreal detailY = m_showsProgress ? 20 : 10;
    p.setFont(titleFont());
    p.setPen(Qt::white);
    p.drawText(line(titleY, 18, titleFont()), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    p.setFont(detailFont());
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.65));
    p.drawText(line(detailY, 15, detailFont()), Qt::AlignCenter | Qt::TextSingleLine, m_detail);

    if (m_showsProgress) {
        const QRectF track(32, fromBottom(11, 3), w - 64, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.18));
        p.drawRoundedRect(track, 1.5, 1.5);
        QRectF fill = track;
        // At the minimum width of 310 the track is 246 wide, so half way through the fill is 123.
        fill.setWidth(track.width() * progress());
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.92));
        p.setClipRect(track);
        p.drawRoundedRect(fill, 1.5, 1.5);
    }
}

QuitProtectionHUD::QuitProtectionHUD(const DisplayScreens* displays) : m_displays(displays) {}
QuitProtectionHUD::~QuitProtectionHUD() = default;

// Rounds up so a fraction of a pixel is not lost: a widest text of 250.3 gives 351, while one of
// 200 would give 300 and is raised to 310. Painting uses 32 of the added 100 as side margins.
int QuitProtectionHUD::widthFor(const QString& title, const QString& detail) {
    const qreal fitting = std::max(QFontMetricsF(CapsuleContentView::titleFont()).horizontalAdvance(title),
                                   QFontMetricsF(CapsuleContentView::detailFont()).horizontalAdvance(detail));
    return std::max(kMinimumWidth, int(std::ceil(fitting)) + 100);
}

// Centres on the available area, wherever it starts: an area from 0, 1920 wide, puts a pill of 310
// at x = 805.
QPoint QuitProtectionHUD::origin(const QRect& available, const QSize& size) {
    const double midX = available.x() + available.width() / 2.0;
    return {int(std::round(midX - size.width() / 2.0)), available.y() + kTopMargin};
}

bool QuitProtectionHUD::isVisible() const { return m_panel && m_panel->isVisible(); }

void QuitProtectionHUD::show(const QString& title, const QString& detail, QScreen* screen,
                             const std::optional<QDateTime>& holdDeadline) {
    if (!m_panel) {
        m_panel = std::make_unique<CapsuleContentView>(m_displays);
        m_panel->resize(m_size);
    }
    m_panel->update(title, detail, holdDeadline.has_value());
    // Must be set before positionPanel, which centres the window by m_size.
    m_size = QSize(widthFor(title, detail), holdDeadline ? kHeightWithBar : kHeightWithoutBar);
    m_panel->setFixedSize(m_size);
    positionPanel(screen);
    m_panel->setWindowOpacity(1.0);
    m_panel->show();
    m_panel->raise();
    m_panel->animateProgress(holdDeadline, now());
    // Paints at once rather than when the event loop next gets to it, so the message appears even
    // if the caller keeps the thread busy.
    m_panel->repaint();
}

// Stops the bar as well, so the animation does not go on ticking for a hidden window. Before the
// first show there is nothing to hide.
void QuitProtectionHUD::hide() {
    if (!m_panel) return;
    m_panel->stopProgress();
    m_panel->hide();
}

void QuitProtectionHUD::positionPanel(QScreen* screen) {
    if (!m_panel) return;
    // A screen given by the caller wins, then the one under the pointer, the primary one and the
    // first listed. With none at all the window stays where it is.
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
    if (!screen) return;
    m_panel->move(origin(screen->availableGeometry(), m_size));
}
