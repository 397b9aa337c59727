#include "onboarding/views/OnboardingView.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingKit.h"
#include "onboarding/views/OnboardingRows.h"
#include "ui/AccessibleControls.h"
#include "ui/AppIcon.h"
#include "ui/KeyboardActivation.h"
#include "ui/MotionEffect.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using OnboardingDesign::OnboardingPageMotion;

namespace {

// The step change: a spring, the same for the page, the sidebar's highlight and the capsules.
const DemoCurve kStepSpring = DemoCurve::spring(0.42, 0.9);

MotionEffect::Look look(const OnboardingPageMotion& m) { return {m.x, 0, m.scale, m.opacity, m.blur}; }

}  // namespace

// ---- sidebar row ------------------------------------------------------------------------------------

OnboardingSidebarRow::OnboardingSidebarRow(const QString& symbol, QWidget* parent)
    : QPushButton(parent), m_symbol(symbol) {
    setFlat(true);
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    AccessibleControls::markOneOfMany(this);  // one step of several, checked while current
    setProperty("symbol", symbol);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OnboardingSidebarRow::setPhase(Phase phase) {
    if (phase == m_phase) return;
    m_phase = phase;
    update();
}

QSize OnboardingSidebarRow::sizeHint() const { return {200, 34}; }

void OnboardingSidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(8, (height() - 24) / 2.0, 24, 24);
    // A step not reached yet is told by its secondary colour alone: in the disabled colours, and
    // dimmed further, it was light grey on the light sidebar.
    QPalette pal = palette();
    pal.setCurrentColorGroup(QPalette::Active);
    if (m_phase == Phase::ahead) {
        QPainterPath frame;
        frame.addRoundedRect(badge, 6.5, 6.5);
        p.fillPath(frame, VaneStyle::primary(pal, 0.06));
        SymbolIcons::paint(p, badge, m_symbol, VaneStyle::secondary(pal), 11);
    } else {
        OnboardingKit::paintIconTile(p, badge, m_symbol, m_phase == Phase::current ? 1 : 0, pal,
                                     OnboardingKit::appearanceOf(this));
    }
    const bool current = m_phase == Phase::current;
    const QFont titleFont = OnboardingKit::font(12.5, current ? QFont::DemiBold : QFont::Medium);
    p.setFont(titleFont);
    p.setPen(m_phase == Phase::ahead ? VaneStyle::secondary(pal) : pal.color(QPalette::WindowText));
    const qreal left = badge.right() + 10;
    const qreal check = m_phase == Phase::passed ? 9 + 8 : 0;
    const QRectF titleRect(left, 0, width() - left - 8 - check, height());
    // The title is one line, in its own words: an ampersand is not a mnemonic here.
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(accessibleName(), Qt::ElideRight, int(titleRect.width())));
    if (m_phase == Phase::passed)
        SymbolIcons::paint(p, QRectF(width() - 8 - 12, (height() - 12) / 2.0, 12, 12), QStringLiteral("checkmark"),
                           VaneStyle::secondary(pal), 9);
    if (hasFocus()) {
        QPen focus(VaneStyle::accent(pal), 1.5);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

// ---- progress capsules ------------------------------------------------------------------------------

OnboardingProgress::OnboardingProgress(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingProgress::setSteps(int count, int current, double position) {
    const bool resized = count != m_count;
    m_count = count;
    m_current = current;
    m_position = position;
    if (resized) updateGeometry();
    const QString name =
        locDirect(QStringLiteral("Krok %1 z %2"), QStringLiteral("Step %1 of %2")).arg(current + 1).arg(count);
    if (name != accessibleName()) setAccessibleName(name);
    update();
}

QList<QRectF> OnboardingProgress::capsuleRects() const {
    const QList<OnboardingDesign::ProgressCapsule> capsules = OnboardingDesign::progressCapsules(m_count, m_position);
    double total = 0;
    for (const auto& c : capsules) total += c.width;
    total += OnboardingDesign::kCapsuleSpacing * std::max<qsizetype>(0, capsules.size() - 1);
    double x = (width() - total) / 2;
    const double y = (height() - OnboardingDesign::kCapsuleHeight) / 2;
    QList<QRectF> out;
    for (const auto& c : capsules) {
        out << QRectF(x, y, c.width, OnboardingDesign::kCapsuleHeight);
        x += c.width + OnboardingDesign::kCapsuleSpacing;
    }
    return out;
}

QSize OnboardingProgress::sizeHint() const {
    const int width = m_count > 0 ? 20 + (m_count - 1) * 6 + (m_count - 1) * int(OnboardingDesign::kCapsuleSpacing) : 0;
    return {width + 2, 12};
}

void OnboardingProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<OnboardingDesign::ProgressCapsule> capsules = OnboardingDesign::progressCapsules(m_count, m_position);
    const QList<QRectF> rects = capsuleRects();
    const QColor accent = VaneStyle::accent(palette());
    for (int i = 0; i < rects.size(); ++i) {
        const QColor base = VaneStyle::primary(palette(), capsules[i].baseOpacity);
        const double a = capsules[i].accent;
        const QColor fill = QColor::fromRgbF(base.redF() + (accent.redF() - base.redF()) * a,
                                             base.greenF() + (accent.greenF() - base.greenF()) * a,
                                             base.blueF() + (accent.blueF() - base.blueF()) * a,
                                             base.alphaF() + (accent.alphaF() - base.alphaF()) * a);
        p.setBrush(fill);
        p.drawRoundedRect(rects[i], OnboardingDesign::kCapsuleHeight / 2, OnboardingDesign::kCapsuleHeight / 2);
    }
}

// ---- the wizard ---------------------------------------------------------------------------------------

OnboardingView::OnboardingView(OnboardingModel& model, OnboardingPages::Actions actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(std::move(actions)) {
    KeyboardActivation::install();  // tells a held Return from a new press, wherever the wizard runs
    m_motionLoop = new DemoLoop(0, {}, m_actions.demoClock ? *m_actions.demoClock : *Clock::system(), this);
    connect(m_motionLoop, &DemoLoop::frame, this, &OnboardingView::motionFrame);
    m_cursor = DemoValue(m_model.step());
    setMinimumSize(760, 620);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(10, 10, 0, 0);
    root->setSpacing(0);

    auto* sidebarSurface = new VaneSurface(22, this);
    sidebarSurface->setFixedWidth(236);
    auto* sideBox = new QVBoxLayout(sidebarSurface);
    sideBox->setContentsMargins(8, 0, 8, 0);
    sideBox->setSpacing(2);
    auto* brandRow = new QHBoxLayout();
    brandRow->setContentsMargins(10, 44, 10, 16);
    brandRow->setSpacing(8);
    m_brandIcon = new QLabel(sidebarSurface);
    m_brandIcon->setObjectName(QStringLiteral("brandIcon"));
    m_brandIcon->setFixedSize(24, 24);
    m_brandIcon->setScaledContents(false);
    m_brandIcon->setAccessibleName(QString());
    m_brandIcon->setProperty(OnboardingStage::kAccessibilityHiddenProperty, true);
    QLabel* brand = OnboardingRows::heading(QStringLiteral("Tolvane"), 12, sidebarSurface);
    brandRow->addWidget(m_brandIcon);
    brandRow->addWidget(brand, 1);
    sideBox->addLayout(brandRow);
    m_sidebar = new QWidget(sidebarSurface);
    m_sidebar->installEventFilter(this);
    auto* rows = new QVBoxLayout(m_sidebar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    sideBox->addWidget(m_sidebar);
    sideBox->addStretch(1);
    auto* footnoteRow = new QHBoxLayout();
    footnoteRow->setContentsMargins(10, 0, 10, 14);
    footnoteRow->setSpacing(8);
    auto* shield = new QLabel(sidebarSurface);
    shield->setProperty("symbol", QStringLiteral("lock.shield"));
    shield->setPixmap(SymbolIcons::pixmap(QStringLiteral("lock.shield"), 11, VaneStyle::secondary(palette()),
                                          devicePixelRatioF()));
    shield->setAlignment(Qt::AlignTop);
    m_footnote = OnboardingRows::hint(QString(), sidebarSurface);
    m_footnote->setContentsMargins(0, 0, 0, 0);
    footnoteRow->addWidget(shield, 0, Qt::AlignTop);
    footnoteRow->addWidget(m_footnote, 1);
    sideBox->addLayout(footnoteRow);
    root->addWidget(sidebarSurface);

    auto* content = new QVBoxLayout();
    content->setSpacing(0);
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    auto* pageBox = new QVBoxLayout(m_pageArea);
    pageBox->setContentsMargins(0, 0, 0, 0);
    pageBox->setSpacing(0);
    auto* header = new QVBoxLayout();
    header->setContentsMargins(34, 40, 34, 20);
    header->setSpacing(10);
    m_chip = OnboardingRows::wrapped(QString(), 8.5, true, m_pageArea);
    m_chip->setObjectName(QStringLiteral("stepChip"));
    m_headline = OnboardingRows::heading(QString(), 24, m_pageArea);
    m_subtitle = OnboardingRows::wrapped(QString(), 11, true, m_pageArea);
    header->addWidget(m_chip);
    header->addWidget(m_headline);
    header->addWidget(m_subtitle);
    pageBox->addLayout(header);

    m_scroll = new QScrollArea(m_pageArea);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageBox->addWidget(m_scroll, 1);
    content->addWidget(m_pageArea, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(34, 8, 34, 22);
    footer->setSpacing(10);
    m_back = OnboardingRows::button(QString(), false, this);
    m_skip = OnboardingRows::button(QString(), false, this);
    m_skip->setFlat(true);
    m_primary = OnboardingRows::button(QString(), true, this);
    m_progress = new OnboardingProgress(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // The capsules sit in the middle of the footer whatever buttons stand at its ends, as long
    // as they fit between them (placeProgress).
    auto* footerHost = new QWidget(this);
    m_footerHost = footerHost;
    footerHost->installEventFilter(this);
    auto* buttons = new QHBoxLayout(footerHost);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_skip);
    buttons->addWidget(m_primary);
    m_footerGrid = new QGridLayout();
    m_footerGrid->setContentsMargins(0, 0, 0, 0);
    m_footerGrid->setVerticalSpacing(8);
    m_footerGrid->addWidget(footerHost, 1, 0);
    footer->addLayout(m_footerGrid, 1);
    content->addLayout(footer);
    root->addLayout(content, 1);

    connect(m_back, &QPushButton::clicked, this, [this] { m_model.back(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { m_model.skipToPermissions(); });
    connect(m_primary, &QPushButton::clicked, this, [this] { m_model.primary(); });
    // Return, Enter and Escape are not shortcuts: a focused control takes them first, and Qt
    // matches a shortcut before the program can tell a held key's repeats (keyPressEvent).

    connect(&m_model, &OnboardingModel::stepChanged, this, &OnboardingView::showPage);
    connect(&m_model, &OnboardingModel::changed, this, &OnboardingView::refreshFrame);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] {
        m_shownStep = -1;  // every text of the page is produced again
        showPage();
    });
    showPage();
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // A held Escape goes back one page.
        if (!KeyboardActivation::isRepeat(event) && m_model.step() >= 1) m_model.back();
        return;
    }
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !(event->modifiers() & ~Qt::KeypadModifier);
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held Return acts on the page it was pressed on: its repeats never take the next page.
    if (KeyboardActivation::isRepeat(event)) return;
    // The key comes here when the focused control leaves it: a focused button clicks (Back goes
    // back); anywhere else, a switch included, it means the primary button.
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button && isAncestorOf(button) && button->isVisible() && button->isEnabled() &&
        !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
        button->click();
    else
        m_model.primary();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model.refreshPermissions();
}

bool OnboardingView::event(QEvent* event) {
    // Coming back from the system's settings: what was granted there shows at once.
    if (event->type() == QEvent::WindowActivate && isVisible()) m_model.refreshPermissions();
    // The program's icon follows the icon chosen for its windows.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ApplicationWindowIconChange) {
        QIcon icon = QGuiApplication::windowIcon();
        if (icon.isNull()) icon = AppIcon::iconImage(AppIconChoice::light).value_or(QIcon());
        m_brandIcon->setPixmap(icon.pixmap(QSize(24, 24), devicePixelRatioF()));
    }
    return QWidget::event(event);
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_footerHost && event->type() == QEvent::Resize) placeProgress();
    if (watched == m_sidebar && event->type() == QEvent::Paint) {
        QPainter painter(m_sidebar);
        paintHighlight(painter);
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::rebuildSidebar() {
    qDeleteAll(m_sidebarRows);
    m_sidebarRows.clear();
    const QList<SetupStep> steps = m_model.steps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new OnboardingSidebarRow(SetupSteps::symbol(steps[i]), m_sidebar);
        row->setObjectName(QStringLiteral("sidebar-") + SetupSteps::rawValue(steps[i]));
        connect(row, &QPushButton::clicked, this, [this, i] { m_model.go(i); });
        m_sidebar->layout()->addWidget(row);
        row->show();  // the sidebar may be on screen already
        m_sidebarRows.append(row);
    }
}

void OnboardingView::showPage() {
    const int profile = int(m_model.choices().profile);
    if (profile != m_shownProfile || m_sidebarRows.size() != m_model.count()) {
        m_shownProfile = profile;
        rebuildSidebar();
    }
    if (m_shownStep != m_model.step() || !m_page || m_page->objectName() !=
        QStringLiteral("page-") + SetupSteps::rawValue(m_model.currentStep())) {
        const bool stepMoved = m_shownStep >= 0 && m_shownStep != m_model.step();
        m_shownStep = m_model.step();
        // The page that leaves is kept as a picture while it drifts away.
        const bool replacing = bool(m_page);
        // A change still under way ends first: the picture is taken of the page as it stands.
        if (m_pageEffect) m_pageArea->setGraphicsEffect(nullptr);
        const QPixmap leaving = replacing && isVisible() ? m_pageArea->grab() : QPixmap();
        // The old page goes with everything it connected or started.
        // It stays a hidden child until then: taken out of the scroll area it would have no
        // owner, and a queued rebuild could reach it after the model is gone.
        if (QWidget* old = m_scroll->takeWidget()) {
            old->hide();
            old->setParent(this);
            old->deleteLater();
        }
        auto* holder = new QWidget();
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(34, 2, 34, 28);
        box->setSpacing(18);
        m_page = OnboardingPages::make(m_model.currentStep(), m_model, m_actions, holder);
        box->addWidget(m_page);
        box->addStretch(1);
        m_scroll->setWidget(holder);
        if (stepMoved) m_forward = m_model.forward();
        if (replacing) startPageChange(leaving);
    }
    refreshFrame();
}

OnboardingPageMotion OnboardingView::pageMotion() const {
    if (!m_pageEffect) return {};
    const MotionEffect::Look& shown = m_pageEffect->shown();
    return {shown.dx, shown.blur, shown.opacity, shown.scale};
}

void OnboardingView::startPageChange(const QPixmap& leaving) {
    const qint64 now = m_motionLoop->now();
    m_reduced = VaneStyle::accessibility().reduceMotion;
    // Under reduced motion the page fades and nothing else moves.
    m_pageProgress = DemoValue(0);
    m_pageProgress.set(1, now, m_reduced ? DemoCurve::easeOut(kPageFadeMs / 1000.0) : kStepSpring);
    if (m_reduced) m_cursor = DemoValue(m_model.step());
    else m_cursor.set(m_model.step(), now, kStepSpring);
    m_pageEffect = new MotionEffect(m_pageArea);
    m_pageEffect->setLeaving(leaving);
    m_pageEffect->setLooks(look(OnboardingDesign::pageEntering(0, m_forward, m_reduced)),
                           look(OnboardingDesign::pageLeaving(0, m_forward, m_reduced)));
    m_pageArea->setGraphicsEffect(m_pageEffect);
    m_motionLoop->animateUntil(std::max(m_pageProgress.restsAt(), m_cursor.restsAt()));
}

void OnboardingView::motionFrame() {
    const qint64 now = m_motionLoop->now();
    if (m_pageEffect) {
        if (now >= m_pageProgress.restsAt()) {
            // At rest the effect goes: it would render the page off screen on every repaint.
            m_pageArea->setGraphicsEffect(nullptr);
        } else {
            const double t = m_pageProgress.at(now);
            m_pageEffect->setLooks(look(OnboardingDesign::pageEntering(t, m_forward, m_reduced)),
                                   look(OnboardingDesign::pageLeaving(t, m_forward, m_reduced)));
        }
    }
    m_progress->setSteps(m_model.count(), m_model.step(), m_cursor.at(now));
    m_sidebar->update();
}

QRectF OnboardingView::highlightRect() const {
    if (m_sidebarRows.isEmpty()) return {};
    const double at = std::clamp(m_cursor.at(m_motionLoop->now()), 0.0, double(m_sidebarRows.size() - 1));
    const int below = int(std::floor(at));
    const int above = std::min(below + 1, int(m_sidebarRows.size() - 1));
    const double t = at - below;
    const QRectF a = m_sidebarRows[below]->geometry();
    const QRectF b = m_sidebarRows[above]->geometry();
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

void OnboardingView::paintHighlight(QPainter& painter) {
    const QRectF r = highlightRect();
    if (r.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    const bool dark = OnboardingKit::isDark(m_sidebar->palette());
    painter.fillPath(path, VaneStyle::primary(m_sidebar->palette(), dark ? 0.1 : 0.07));
}

void OnboardingView::refreshFrame() {
    const QList<SetupStep> steps = m_model.steps();
    if (m_sidebarRows.size() != steps.size()) return;  // a profile change is on its way
    const int step = m_model.step();
    const SetupStep current = m_model.currentStep();
    // The wizard's own cards follow the glass choice before it is stored.
    if (property(VaneSurface::kGlassEnabledProperty).toBool() != m_model.choices().glass) {
        setProperty(VaneSurface::kGlassEnabledProperty, m_model.choices().glass);
        update();
    }
    // A cursor that is not moving stands on the step (a profile change keeps the step).
    if (!m_motionLoop->animating() && m_cursor.target() != step) m_cursor = DemoValue(step);
    for (int i = 0; i < steps.size(); ++i) {
        OnboardingSidebarRow* row = m_sidebarRows[i];
        row->setText(PlainText::buttonText(SetupSteps::title(steps[i])));
        row->setAccessibleName(SetupSteps::title(steps[i]));
        row->setPhase(i < step    ? OnboardingSidebarRow::Phase::passed
                      : i == step ? OnboardingSidebarRow::Phase::current
                                  : OnboardingSidebarRow::Phase::ahead);
        // Only steps already reached can be chosen.
        row->setEnabled(i <= m_model.furthest());
        const QSignalBlocker block(row);
        row->setChecked(i == step);
    }
    m_sidebar->update();
    m_chip->setText(QStringLiteral("%1   %2/%3").arg(SetupSteps::title(current).toUpper()).arg(step + 1).arg(steps.size()));
    m_headline->setText(SetupSteps::headline(current));
    m_scroll->setAccessibleName(m_headline->text());  // the scrolled page is named by its heading
    m_subtitle->setText(SetupSteps::subtitle(current));
    m_footnote->setText(locDirect("Wszystko działa lokalnie na tym komputerze.", "Everything runs locally on this computer."));
    m_progress->setSteps(int(steps.size()), step, m_cursor.at(m_motionLoop->now()));

    m_back->setVisible(step >= 1);
    // A reader says the words: the arrows and the tick are pictures.
    const QString back = locDirect("Wstecz", "Back");
    m_back->setText(QStringLiteral("‹ ") + back);
    AccessibleControls::rename(m_back, back);
    m_skip->setVisible(step > 0 && current != SetupStep::permissions && current != SetupStep::ready);
    m_skip->setText(locDirect("Przejdź do uprawnień", "Skip to permissions"));
    const QString primary = current == SetupStep::ready ? locDirect("Rozpocznij", "Get Started")
                            : step == 0                 ? locDirect("Zaczynamy", "Let's go")
                                                        : locDirect("Dalej", "Next");
    m_primary->setText(primary + (current == SetupStep::ready ? QStringLiteral("  ✓") : QStringLiteral("  →")));
    AccessibleControls::rename(m_primary, primary);
    placeProgress();
}

void OnboardingView::placeProgress() {
    // The capsules stand in the buttons' row while they fit between the buttons at either end,
    // else on a line of their own above them: at the window's narrowest, the 11 capsules of a
    // middle step and "Przejdź do uprawnień" beside "Dalej" do not fit together.
    constexpr int kSpacing = 10;
    const int left = m_back->isVisibleTo(this) ? m_back->sizeHint().width() + kSpacing : 0;
    const int right = m_primary->sizeHint().width() + kSpacing +
                      (m_skip->isVisibleTo(this) ? m_skip->sizeHint().width() + kSpacing : 0);
    const int free = (m_footerHost->width() - m_progress->sizeHint().width()) / 2;
    const int row = free >= std::max(left, right) ? 1 : 0;
    if (row == m_progressRow) return;
    m_progressRow = row;
    m_footerGrid->removeWidget(m_progress);
    m_footerGrid->addWidget(m_progress, row, 0, Qt::AlignCenter);
}
