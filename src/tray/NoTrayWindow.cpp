#include "tray/NoTrayWindow.h"

#include "core/Localization.h"
#include "tray/MenuPresentation.h"
#include "tray/StatusMenuContent.h"
#include "tray/StatusPanelGeometry.h"
#include "ui/PanelWidgets.h"
#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
// Until the manager has framed the window: room for a usual title bar and borders, so that the
// first size asked for already fits.
const QMargins kUsualFrame(4, 32, 4, 4);
// The content never gets less: the footer and a few rows of the cards.
constexpr int kShortestContent = 160;
// The panel's content reports its column; the content's own margins come on top, as in the panel.
constexpr int kContentMargins = 8;
}  // namespace

NoTrayWindow::NoTrayWindow(StatusPanelModel* state, ProjectActions* actions, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("noTrayWindow");
    setWindowTitle(QStringLiteral("Tolvane"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    m_notice = PanelWidgets::symbolLabel(QStringLiteral("info.circle"), QString(), 11, QFont::Normal,
                                         PanelWidgets::Tone::secondary, this);
    m_notice->setObjectName("noTrayNotice");
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] { applyLanguage(); });
    applyLanguage();

    m_presentation = new MenuPresentation(this);
    QPointer<NoTrayWindow> self(this);
    const QRect available = workArea();
    const int room = available.isEmpty() ? StatusPanelGeometry::kFallbackHeight : contentRoom(available);
    m_content = new StatusMenuContent(
        state, std::max(room, StatusPanelGeometry::kMinimumHeight),
        [self](QSize size) {
            if (self) self->fit(size);
        },
        m_presentation, [] {}, actions, this);
    m_content->setFixedWidth(StatusPanelGeometry::kWidth);
    layout->addWidget(m_content, 1);

    // The native window, to learn its frame once the manager has put one around it.
    winId();
    if (QWindow* handle = windowHandle()) {
        handle->installEventFilter(this);
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
            followScreen(screen);
            fitToScreen();
        });
        followScreen(handle->screen());
    }
}

void NoTrayWindow::applyLanguage() {
    m_notice->setText(locDirect(QString::fromUtf8("Nie znaleziono zasobnika systemowego: Tolvane działa w tym oknie."),
                                QStringLiteral("No system tray was found: Tolvane runs in this window.")));
}

void NoTrayWindow::followScreen(QScreen* screen) {
    if (m_screen) disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    // A panel or dock added, removed or resized changes the room.
    if (screen) connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(); });
}

QRect NoTrayWindow::workArea() const {
    const QScreen* screen = m_screen ? m_screen.data() : QGuiApplication::primaryScreen();
    // Kept off the top and bottom edges by the panel's margin: a window exactly as tall as the
    // work area is taken for a maximised one by some managers, which then change its frame.
    const int margin = StatusPanelGeometry::kMargin;
    return screen ? screen->availableGeometry().marginsRemoved(QMargins(0, margin, 0, margin)) : QRect();
}

QMargins NoTrayWindow::frame() const {
    if (!m_frameKnown || !windowHandle()) return kUsualFrame;
    // Each side at the most the manager has said: a framed window keeps its frame, though a manager
    // may report it in parts or for a moment not at all (kwin), which would let the window grow
    // past the screen.
    const QMargins now = windowHandle()->frameMargins();
    m_seenFrame = QMargins(std::max(m_seenFrame.left(), now.left()), std::max(m_seenFrame.top(), now.top()),
                           std::max(m_seenFrame.right(), now.right()), std::max(m_seenFrame.bottom(), now.bottom()));
    return m_seenFrame;
}

int NoTrayWindow::contentRoom(const QRect& available) const {
    const QMargins margins = layout()->contentsMargins();
    const int around =
        margins.top() + margins.bottom() + layout()->spacing() + m_notice->heightForWidth(StatusPanelGeometry::kWidth);
    const QMargins outside = frame();
    return available.height() - outside.top() - outside.bottom() - around;
}

void NoTrayWindow::fit(QSize contentSize) {
    if (contentSize.height() <= 0) return;
    m_wantedHeight = contentSize.height() + kContentMargins;
    fitToScreen();
}

void NoTrayWindow::fitToScreen() {
    if (m_wantedHeight <= 0) return;
    const QRect available = workArea();
    const int room = available.isEmpty() ? m_wantedHeight : contentRoom(available);
    const int height = std::max(std::min(m_wantedHeight, room), kShortestContent);
    if (m_content->minimumHeight() != height) {
        m_content->setFixedHeight(height);
        // The notice wraps: the window's height is the layout's for its width, more than the
        // minimum the layout sets by itself.
        const int width = layout()->totalMinimumSize().width();
        const int windowHeight = layout()->totalHeightForWidth(width);
        setMinimumHeight(windowHeight);
        resize(width, windowHeight);
    }
    const QMargins outside = frame();
    m_fittedFrame = outside;
    if (available.isEmpty()) return;
    const QRect framed = geometry().marginsAdded(outside);
    const QRect kept = ScreenFit::keptInside(framed, available);
    if (kept.topLeft() == framed.topLeft()) return;
    // move() places the frame as the toolkit knows it, which may be less than the one counted here.
    const QPoint client = kept.topLeft() + QPoint(outside.left(), outside.top());
    const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    move(client - QPoint(known.left(), known.top()));
}

bool NoTrayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // From the first exposure on the manager's frame counts. Some managers frame a window shown
    // again only after exposing it (kwin): a frame other than the one fitted with fits again.
    if (!m_frameKnown && type == QEvent::Expose && windowHandle()->isExposed()) {
        m_frameKnown = true;
        fitToScreen();
    } else if (m_frameKnown && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) &&
               frame() != m_fittedFrame) {
        fitToScreen();
    }
    return QWidget::eventFilter(watched, event);
}
