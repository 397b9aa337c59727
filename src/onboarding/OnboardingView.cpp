/*
 * Builds the window of the onboarding wizard and keeps it in step with the model. Buttons, sidebar
 * rows and shortcuts change nothing themselves; they call the model, whose stepChanged signal
 * leads to showPage and whose changed signal leads to refreshFrame. showPage replaces the sidebar
 * rows or the page only when they no longer fit the model, then ends in refreshFrame, which
 * rewrites the texts and states around the page. A page that replaces another fades in through an
 * opacity effect driven by the frame loop.
 */
#include "onboarding/OnboardingView.h"

#include "core/Localization.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingRows.h"
#include "ui/PlainText.h"
#include "ui/VaneSurface.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

OnboardingView::OnboardingView(OnboardingModel& model, OnboardingPages::Actions actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(std::move(actions)) {
    // The fade reads its time from the clock handed in with the actions, or from the system clock
    // when that pointer is null.
    m_fadeLoop = new DemoLoop(0, {}, m_actions.demoClock ? *m_actions.demoClock : *Clock::system(), this);
    connect(m_fadeLoop, &DemoLoop::frame, this, &OnboardingView::fadeFrame);
    setMinimumSize(760, 620);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(10, 10, 0, 0);
    root->setSpacing(0);

    auto* sidebarSurface = new VaneSurface(22, this);
    sidebarSurface->setFixedWidth(236);
    auto* sideBox = new QVBoxLayout(sidebarSurface);
    sideBox->setContentsMargins(8, 0, 8, 0);
    sideBox->setSpacing(2);
    QLabel* brand = OnboardingRows::heading(QStringLiteral("Tolvane"), 12, sidebarSurface);
    brand->setContentsMargins(10, 44, 10, 16);
    sideBox->addWidget(brand);
    // The rows get a container of their own, so rebuildSidebar can replace them while the brand
    // above and the stretch and footnote below keep their places.
    m_sidebar = new QWidget(sidebarSurface);
    auto* rows = new QVBoxLayout(m_sidebar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    sideBox->addWidget(m_sidebar);
    sideBox->addStretch(1);
    m_footnote = OnboardingRows::hint(QString(), sidebarSurface);
    m_footnote->setContentsMargins(10, 0, 10, 14);
    sideBox->addWidget(m_footnote);
    root->addWidget(sidebarSurface);

    auto* content = new QVBoxLayout();
    content->setSpacing(0);
    auto* header = new QVBoxLayout();
    header->setContentsMargins(34, 40, 34, 20);
    header->setSpacing(10);
    m_chip = OnboardingRows::wrapped(QString(), 8.5, true, this);
    m_chip->setObjectName(QStringLiteral("stepChip"));
    m_headline = OnboardingRows::heading(QString(), 24, this);
    m_subtitle = OnboardingRows::wrapped(QString(), 11, true, this);
    header->addWidget(m_chip);
    header->addWidget(m_headline);
    header->addWidget(m_subtitle);
    content->addLayout(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->addWidget(m_scroll, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(34, 8, 34, 22);
    footer->setSpacing(10);
    m_back = OnboardingRows::button(QString(), false, this);
    m_skip = OnboardingRows::button(QString(), false, this);
    m_skip->setFlat(true);
    m_primary = OnboardingRows::button(QString(), true, this);
    m_progress = PlainText::label(QString(), this);
    m_progress->setObjectName(QStringLiteral("progress"));
    footer->addWidget(m_back);
    footer->addStretch(1);
    footer->addWidget(m_progress);
    footer->addStretch(1);
    footer->addWidget(m_skip);
    footer->addWidget(m_primary);
    content->addLayout(footer);
    root->addLayout(content, 1);

    connect(m_back, &QPushButton::clicked, this, [this] { m_model.back(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { m_model.skipToPermissions(); });
    connect(m_primary, &QPushButton::clicked, this, [this] { m_model.primary(); });
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto* keypadEnter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(enter, &QShortcut::activated, this, [this] { m_model.primary(); });
    connect(keypadEnter, &QShortcut::activated, this, [this] { m_model.primary(); });
    connect(escape, &QShortcut::activated, this, [this] {
        // On the first step Escape does nothing, matching the Back button, which is hidden there.
        if (m_model.step() >= 1) m_model.back();
    });

    connect(&m_model, &OnboardingModel::stepChanged, this, &OnboardingView::showPage);
    connect(&m_model, &OnboardingModel::changed, this, &OnboardingView::refreshFrame);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] {
        m_shownStep = -1;  // every text of the page is produced again
        // The sidebar buttons can stay, since refreshFrame at the end of showPage sets their texts
        // again.
        showPage();
    });
    // Nothing has been built yet, so this first call creates the page and shows it without a fade.
    showPage();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model.refreshPermissions();
}

bool OnboardingView::event(QEvent* event) {
    // Coming back from the system's settings: what was granted there shows at once.
    if (event->type() == QEvent::WindowActivate && isVisible()) m_model.refreshPermissions();
    return QWidget::event(event);
}

void OnboardingView::rebuildSidebar() {
    // The buttons are deleted at once and drop out of the layout by themselves; the list must be
    // cleared too, or it would keep dangling pointers.
    qDeleteAll(m_sidebarRows);
    m_sidebarRows.clear();
    const QList<SetupStep> steps = m_model.steps();
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new QPushButton(m_sidebar);
        row->setFlat(true);
        // Inside a dialog an auto-default button would claim Enter while focused, and Enter here
        // belongs to the primary action.
        row->setAutoDefault(false);
        row->setFocusPolicy(Qt::TabFocus);
        row->setCheckable(true);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 8px; }"));
        row->setObjectName(QStringLiteral("sidebar-") + SetupSteps::rawValue(steps[i]));
        // The row keeps its index, not its step, so it is valid only for the step list it was
        // built from.
        connect(row, &QPushButton::clicked, this, [this, i] { m_model.go(i); });
        m_sidebar->layout()->addWidget(row);
        m_sidebarRows.append(row);
    }
}

void OnboardingView::showPage() {
    const int profile = int(m_model.choices().profile);
    // The count alone is not enough: two profiles could have equally many steps but different
    // ones.
    if (profile != m_shownProfile || m_sidebarRows.size() != m_model.count()) {
        m_shownProfile = profile;
        rebuildSidebar();
    }
    // The page's object name is compared as well, because the same index can stand for another
    // step after a profile change. A page whose name isn't "page-" plus the step's raw value would
    // be rebuilt on every call.
    if (m_shownStep != m_model.step() || !m_page || m_page->objectName() !=
        QStringLiteral("page-") + SetupSteps::rawValue(m_model.currentStep())) {
        m_shownStep = m_model.step();
        // The old page goes with everything it connected or started.
        // It stays a hidden child until then: taken out of the scroll area it would have no
        // owner, and a queued rebuild could reach it after the model is gone.
        if (QWidget* old = m_scroll->takeWidget()) {
            old->hide();
            old->setParent(this);
            // Deferred deletion lets a handler of a widget on the old page finish, should the step
            // change have started there.
            old->deleteLater();
        }
        // This has to be read before m_page is overwritten below.
        const bool replacing = bool(m_page);
        auto* holder = new QWidget();
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(34, 2, 34, 28);
        box->setSpacing(18);
        m_page = OnboardingPages::make(m_model.currentStep(), m_model, m_actions, holder);
        box->addWidget(m_page);
        box->addStretch(1);
        // The scroll area takes ownership of the holder, which was created without a parent.
        m_scroll->setWidget(holder);
        if (replacing) fadeIn(holder);
    }
    refreshFrame();
}

// Without an effect no fade is running, and the page counts as fully opaque.
qreal OnboardingView::pageOpacity() const { return m_fadeEffect ? m_fadeEffect->opacity() : 1.0; }

void OnboardingView::fadeIn(QWidget* holder) {
    // A plain fade, also under reduced motion: nothing moves, the new page only appears.
    m_fadeEffect = new QGraphicsOpacityEffect(holder);
    // Starting at zero keeps the new page from flashing at full strength before the first frame
    // arrives.
    m_fadeEffect->setOpacity(0);
    holder->setGraphicsEffect(m_fadeEffect);
    const qint64 now = m_fadeLoop->now();
    m_fade = DemoValue(0);
    // The constant is in milliseconds and the curve gets seconds: 200 would become 0.2.
    m_fade.set(1, now, DemoCurve::easeOut(kPageFadeMs / 1000.0));
    m_fadeLoop->animateUntil(m_fade.restsAt());
}

void OnboardingView::fadeFrame() {
    if (!m_fadeEffect) return;
    const qint64 now = m_fadeLoop->now();
    if (now >= m_fade.restsAt()) {
        // At rest the effect goes: it would render the page off screen on every repaint.
        if (QWidget* holder = m_scroll->widget()) holder->setGraphicsEffect(nullptr);
        return;
    }
    // Opacity must stay between 0 and 1, whatever the curve returns.
    m_fadeEffect->setOpacity(std::clamp(m_fade.at(now), 0.0, 1.0));
}

void OnboardingView::refreshFrame() {
    const QList<SetupStep> steps = m_model.steps();
    if (m_sidebarRows.size() != steps.size()) return;  // a profile change is on its way
    const int step = m_model.step();
    const SetupStep current = m_model.currentStep();
    // The wizard's own cards follow the glass choice before it is stored.
    if (property(VaneSurface::kGlassEnabledProperty).toBool() != m_model.choices().glass) {
        // An unset property reads as false, so with glass off nothing is written until the choice
        // has once been on.
        setProperty(VaneSurface::kGlassEnabledProperty, m_model.choices().glass);
        update();
    }
    for (int i = 0; i < steps.size(); ++i) {
        QPushButton* row = m_sidebarRows[i];
        const QString mark = i < step ? QStringLiteral("  ✓") : QString();
        // Title and mark go in through one arg call, so a "%3" inside a title is not taken for a
        // placeholder. With step 1, row 0 reads "1", its title and the tick.
        row->setText(QStringLiteral("%1  %2%3").arg(i + 1).arg(PlainText::buttonText(SetupSteps::title(steps[i])), mark));
        // Screen readers get the bare title, without number or tick.
        row->setAccessibleName(SetupSteps::title(steps[i]));
        // Only steps already reached can be chosen.
        row->setEnabled(i <= m_model.furthest());
        // setChecked emits toggled; blocking the row's signals keeps this update from passing for
        // user input.
        const QSignalBlocker block(row);
        row->setChecked(i == step);
    }
    // Steps count from zero in the model, so step 0 of 6 is shown as 1/6.
    m_chip->setText(QStringLiteral("%1   %2/%3").arg(SetupSteps::title(current).toUpper()).arg(step + 1).arg(steps.size()));
    m_headline->setText(SetupSteps::headline(current));
    m_subtitle->setText(SetupSteps::subtitle(current));
    m_footnote->setText(locDirect("Wszystko działa lokalnie na tym komputerze.", "Everything runs locally on this computer."));
    m_progress->setText(locDirect(QStringLiteral("Krok %1 z %2"), QStringLiteral("Step %1 of %2")).arg(step + 1).arg(steps.size()));
    m_progress->setAccessibleName(m_progress->text());

    m_back->setVisible(step >= 1);
    m_back->setText(QStringLiteral("‹ ") + locDirect("Wstecz", "Back"));
    // Skipping is offered neither on the first step nor on the permissions step it leads to, nor
    // on the ready step.
    m_skip->setVisible(step > 0 && current != SetupStep::permissions && current != SetupStep::ready);
    m_skip->setText(locDirect("Przejdź do uprawnień", "Skip to permissions"));
    if (current == SetupStep::ready) m_primary->setText(locDirect("Rozpocznij", "Get Started") + QStringLiteral("  ✓"));
    else if (step == 0) m_primary->setText(locDirect("Zaczynamy", "Let's go") + QStringLiteral("  →"));
    else m_primary->setText(locDirect("Dalej", "Next") + QStringLiteral("  →"));
}
