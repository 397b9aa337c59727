/*
 * Shows the usage details of one page of accounts between a fixed header and footer. The
 * constructor builds the widgets without texts, and applyGlass(), retranslate() and refresh() then
 * fill in look, wording and data; each runs again when its own source changes. m_page holds the
 * page that was asked for, while AgentUsageLayout::menuPage() turns it into the page that can be
 * shown for the current number of accounts. The arrow buttons change m_page and call refresh(),
 * which updates the details and the pager together.
 */
#include "agents/views/AIAgentsMenuPage.h"

#include "agents/AIAgentMonitor.h"
#include "agents/views/AgentQuotaDetail.h"
#include "agents/AgentQuotaStyle.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/SystemMenuSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using PanelWidgets::Tone;

AIAgentsMenuPage::AIAgentsMenuPage(AIAgentMonitor& monitor, bool compact, std::function<void()> onBack,
                                   std::function<void()> onSettings, std::shared_ptr<Clock> clock,
                                   QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_compact(compact), m_onBack(std::move(onBack)),
      m_onSettings(std::move(onSettings)), m_clock(std::move(clock)) {
    setFixedWidth(260);
    setObjectName("agentsPage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Both surfaces start without glass; applyGlass() at the end of the constructor sets the real
    // state from the settings.
    m_top = new SystemMenuSurface(false, 22, this);
    m_topLayout = new QVBoxLayout(m_top);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(0);
    auto* header = new QWidget(m_top);
    header->setFixedHeight(compact ? 39 : 43);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->setSpacing(9);
    m_back = PanelWidgets::symbolButton(QStringLiteral("chevron.left"), QString(), 24, 28, header);
    m_title = PanelWidgets::label(QString(), 13, QFont::DemiBold, Tone::primary, header);
    m_refresh = PanelWidgets::symbolButton(QStringLiteral("arrow.clockwise"), QString(), 26, 28, header);
    headerRow->addWidget(m_back);
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    headerRow->addWidget(m_refresh);
    m_topLayout->addWidget(header);
    m_topLayout->addWidget(PanelWidgets::divider(m_top));
    m_empty = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, m_top);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 18, 0, 18);
    // The detail widget is appended below this label once there are accounts, and refresh() makes
    // sure that only one of the two is in view.
    m_topLayout->addWidget(m_empty);
    column->addWidget(m_top);

    m_footer = new SystemMenuSurface(false, 22, this);
    m_footer->setFixedHeight(compact ? 36 : 40);
    auto* footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    m_settings = PanelWidgets::textButton(QString(), 12, m_footer);
    footerRow->addWidget(m_settings);
    footerRow->addStretch(1);
    m_pager = new QWidget(m_footer);
    auto* pagerRow = new QHBoxLayout(m_pager);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    pagerRow->setSpacing(6);
    m_previous = PanelWidgets::symbolButton(QStringLiteral("chevron.left"), QString(), 20, 24, m_pager);
    m_indicator = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::secondary, m_pager);
    m_next = PanelWidgets::symbolButton(QStringLiteral("chevron.right"), QString(), 20, 24, m_pager);
    pagerRow->addWidget(m_previous);
    pagerRow->addWidget(m_indicator);
    pagerRow->addWidget(m_next);
    footerRow->addWidget(m_pager);
    m_local = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::tertiary, m_footer);
    QFont mono = m_local->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_local->setFont(mono);
    footerRow->addWidget(m_local);
    column->addWidget(m_footer);

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_onBack) m_onBack();
    });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_onSettings) m_onSettings();
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_monitor.refreshNow(); });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        // Steps back from the clamped page, not from m_page. If m_page is 4 but only pages 0 and 1
        // remain, the page shown is 1 and one press leads to 0; counting from 4 would give 3 and
        // seem to do nothing.
        m_page = qMax(0, currentPage() - 1);
        refresh();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        const AgentUsageLayout::Paging p = AgentUsageLayout::menuPage(int(m_monitor.menuAccounts().size()), m_page);
        // Stops at the last page: with 3 pages and current 2, the smaller of 3 and 2 keeps it at
        // 2.
        m_page = qMin(p.current + 1, p.pageCount - 1);
        refresh();
    });
    connect(&m_monitor, &AIAgentMonitor::changed, this, &AIAgentsMenuPage::refresh);
    // A language change needs both calls: retranslate() covers the fixed texts, and refresh()
    // passes the usage to the detail widget again.
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] {
        retranslate();
        refresh();
    });
    connect(&LiquidGlassSettings::shared(), &LiquidGlassSettings::changed, this, &AIAgentsMenuPage::applyGlass);
    applyGlass();
    retranslate();
    refresh();
}

int AIAgentsMenuPage::currentPage() const {
    // Computed on each call, so it follows the account count even when m_page has not been
    // touched.
    return AgentUsageLayout::menuPage(int(m_monitor.menuAccounts().size()), m_page).current;
}

void AIAgentsMenuPage::applyGlass() {
    const bool glass = LiquidGlassSettings::shared().configuration().isEnabled(GlassComponent::menuPanel);
    m_top->setGlassEnabled(glass);
    m_footer->setGlassEnabled(glass);
}

void AIAgentsMenuPage::retranslate() {
    m_back->setAccessibleName(locDirect(QStringLiteral("Wróć do menu"), QStringLiteral("Back to menu")));
    m_title->setText(locDirect(QStringLiteral("Limity AI"), QStringLiteral("AI Usage")));
    const QString refresh = locDirect(QStringLiteral("Odśwież limity"), QStringLiteral("Refresh usage"));
    m_refresh->setAccessibleName(refresh);
    PanelWidgets::setPlainToolTip(m_refresh, refresh);
    m_empty->setText(locDirect(QStringLiteral("Brak wybranych agentów."), QStringLiteral("No agents selected.")));
    m_settings->setText(locDirect(QStringLiteral("Ustawienia"), QStringLiteral("Settings")));
    m_previous->setAccessibleName(locDirect(QStringLiteral("Poprzednie konta"), QStringLiteral("Previous accounts")));
    m_next->setAccessibleName(locDirect(QStringLiteral("Następne konta"), QStringLiteral("Next accounts")));
    m_local->setText(locDirect(QStringLiteral("lokalnie"), QStringLiteral("local")));
}

void AIAgentsMenuPage::refresh() {
    const QList<AgentAccountUsage> accounts = m_monitor.menuAccounts();
    // The clamped result is not written back to m_page, so a page that vanishes for a while is
    // shown again when its accounts return.
    const AgentUsageLayout::Paging p = AgentUsageLayout::menuPage(int(accounts.size()), m_page);
    if (accounts.isEmpty()) {
        if (m_detail) {
            PanelWidgets::retire(m_detail);
            // Cleared so that the next refresh with accounts builds a new widget instead of
            // updating the retired one.
            m_detail = nullptr;
        }
        m_empty->show();
    } else {
        const QList<AgentAccountUsage> shown = accounts.mid(p.first, p.shown);
        if (m_detail) {
            // An existing detail widget is updated in place; it is created only for the first
            // accounts, or after an empty spell.
            m_detail->setUsage(shown, m_monitor.snapshot());
        } else {
            m_detail = new AgentQuotaDetail(shown, m_monitor.snapshot(), false, m_clock, m_top);
            m_topLayout->addWidget(m_detail);
        }
        m_empty->hide();
    }
    // The pager and the "local" label share the right end of the footer, and exactly one of them
    // is visible.
    const bool paged = accounts.size() > AgentUsageLayout::kAccountsPerPage;
    m_pager->setVisible(paged);
    m_local->setVisible(!paged);
    m_previous->setEnabled(p.current > 0);
    m_next->setEnabled(p.current < p.pageCount - 1);
    // Pages count from 0 inside and from 1 on screen, so current 1 of 3 pages reads "2/3".
    m_indicator->setText(QString::number(p.current + 1) + "/" + QString::number(p.pageCount));
}

void AIAgentsMenuPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on each show, so opening the page can bring in newer quotas without a press on the
    // refresh button.
    m_monitor.refreshQuotasIfNeeded();
}
