/*
 * Holds one page at a time in a fixed-width column and swaps it when the presentation's localhost
 * flag changes. The same change signal drives the column's opacity, so page choice and fade both
 * follow the shared MenuPresentation. An event filter on the current page turns layout changes
 * into size reports, which StatusMenuController uses to fit the panel. The compact choice is made
 * once, at construction, and handed to whichever page is built.
 */
#include "tray/StatusMenuContent.h"

#include "core/Localization.h"
#include "tray/StatusPanelModel.h"
#include "tray/MenuPresentation.h"
#include "ui/PanelWidgets.h"
#include "tray/SimpleStatusMenu.h"
#include "ui/VaneStyle.h"
#include "projects/views/ProcessManagerPanel.h"
#include "ssh/SSHManager.h"
#include "system/dimming/DisplayDimmer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

StatusMenuContent::StatusMenuContent(StatusPanelModel* state, int availableHeight, std::function<void(QSize)> onSize,
                                     MenuPresentation* presentation, std::function<void()> onReduceMotion,
                                     ProjectActions* actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_onSize(std::move(onSize)), m_presentation(presentation),
      m_onReduceMotion(std::move(onReduceMotion)), m_actions(actions),
      m_compact(MiniMenuRules::useCompactLayout(availableHeight, heightInputs(*state))) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setFixedWidth(260);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_column, 0, Qt::AlignTop | Qt::AlignHCenter);
    outer->addStretch();
    m_opacity = new QGraphicsOpacityEffect(m_column);
    m_opacity->setOpacity(0);
    m_column->setGraphicsEffect(m_opacity);
    // Without a presentation (a content shown on its own) there is nothing to follow.
    if (presentation)
        connect(presentation, &MenuPresentation::changed, this, [this] {
            // Comparing with the page on show keeps other presentation changes, such as expanding
            // or closing, from rebuilding it.
            if (m_presentation && m_presentation->showingLocalhost() != m_showingLocalhost) showPage();
            applyPresentation();
        });
    // The localhost page words its header once; a content that stays open (the window shown without
    // a tray) builds it again in the new language.
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, [this] {
        if (m_showingLocalhost) showPage();
    });
    showPage();
}

// Static because the constructor calls it while m_compact is still being initialised; the state
// must not be null.
MiniMenuRules::HeightInputs StatusMenuContent::heightInputs(const StatusPanelModel& state) {
    MiniMenuRules::HeightInputs in;
    in.miniMenu = state.settings().miniMenu;
    in.showSystemStats = state.settings().showSystemStats;
    in.dimmingAvailable = state.displayDimmer()->hasExternalDisplay() || state.displayDimmer()->allowsBuiltInDimming();
    in.sshServerCount = int(state.sshManager()->servers().size());
    in.pinnedSshServerCount = int(state.sshManager()->pinnedServers().size());
    return in;
}

// Replaces the page even when the kind stays the same, which the language change relies on. With
// no presentation it picks the mini menu.
void StatusMenuContent::showPage() {
    m_showingLocalhost = m_presentation && m_presentation->showingLocalhost();
    if (m_page) {
        m_page->removeEventFilter(this);
        m_columnLayout->removeWidget(m_page);
        PanelWidgets::retire(m_page);
    }
    if (m_showingLocalhost) {
        // The callback holds a QPointer because the controller deletes the presentation when the
        // panel hides, and a late call must then do nothing.
        QPointer<MenuPresentation> presentation = m_presentation;
        m_page = new ProcessManagerPanel(m_state->projectBoard(), m_compact, [presentation] {
            if (presentation) presentation->setShowingLocalhost(false);
        }, m_actions, m_column);
    } else {
        m_page = new SimpleStatusMenu(m_state, m_compact, m_presentation, m_actions, m_column);
    }
    m_page->installEventFilter(this);
    m_columnLayout->addWidget(m_page);
    m_page->show();
    reportSize();
}

void StatusMenuContent::applyPresentation() {
    if (!m_presentation) return;
    const bool reduceMotion = VaneStyle::accessibility().reduceMotion;
    const qreal target = m_presentation->expanded() ? 1.0 : 0.0;
    // Set both ways, so a panel reopened in the middle of its fade takes the mouse again.
    m_column->setAttribute(Qt::WA_TransparentForMouseEvents, m_presentation->closing());
    if (reduceMotion) {
        m_opacity->setOpacity(target);
        return;
    }
    // No start value is given, so the fade begins at the current opacity: reopened at 0.4, it runs
    // from 0.4 to 1.
    auto* animation = new QPropertyAnimation(m_opacity, "opacity", this);
    animation->setDuration(m_presentation->closing() ? 160 : 200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A close in progress ends at once through the callback, which hides the panel; otherwise the
// content is revealed without motion.
void StatusMenuContent::reduceMotionChanged(bool reduceMotion) {
    if (!reduceMotion || !m_presentation) return;
    if (m_presentation->closing()) {
        if (m_onReduceMotion) m_onReduceMotion();
        return;
    }
    m_presentation->reveal(true);
}

void StatusMenuContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Being shown again while expanded or closing must not restart the reveal.
    if (m_presentation && !m_presentation->expanded() && !m_presentation->closing())
        m_presentation->reveal(VaneStyle::accessibility().reduceMotion);
}

bool StatusMenuContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) reportSize();
    return QWidget::eventFilter(watched, event);
}

// Several layout events before the event loop runs again give one report. The delay also lets the
// constructor's first report arrive after the controller has shown the panel, as it drops sizes
// for a hidden one.
void StatusMenuContent::reportSize() {
    if (m_sizeReportQueued) return;
    m_sizeReportQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_sizeReportQueued = false;
        if (!m_page) return;
        // The height leaves out the outer 4 px margins; the controller adds 8 for them, so a hint
        // of 300 asks for a panel of 308, capped by the room on screen.
        const QSize size(260, m_page->sizeHint().height());
        if (size.height() > 0 && m_onSize) m_onSize(size);
    });
}
