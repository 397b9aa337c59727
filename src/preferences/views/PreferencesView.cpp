#include "preferences/views/PreferencesView.h"

#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "ui/ShellPageParts.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using PanelWidgets::Tone;

namespace {

constexpr int kTabRole = Qt::UserRole + 1;
// The sidebar column's widths.
constexpr int kSidebarMinimum = 190;
constexpr int kSidebarIdeal = 205;
constexpr int kSidebarMaximum = 240;

QWidget* sidebarRowWidget(PreferencesTab tab, bool isPolish) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);
    QLabel* icon = PanelWidgets::symbol(preferencesTabSymbol(tab), 12, Tone::primary, row);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = PanelWidgets::label(preferencesTabTitle(tab, isPolish), 12, QFont::Normal, Tone::primary, row);
    title->setObjectName("sidebarRowTitle");
    layout->addWidget(title);
    if (tab == PreferencesTab::developer) {
        auto* badge = new ShellPageParts::AccentBadge(
            isPolish ? QStringLiteral("Dla programistów") : QStringLiteral("Developer"), 9, row);
        badge->setObjectName("developerBadge");
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

PreferencesView::PreferencesView(PreferencesModel* state, bool showsDevelopmentControls, QWidget* parent)
    : QWidget(parent), m_state(state), m_showsDevelopmentControls(showsDevelopmentControls) {
    setMinimumSize(740, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showsDevelopmentControls) layout->addWidget(buildDevelopmentBar());
    auto* split = m_split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);  // the sidebar can never be hidden
    split->addWidget(buildSidebar());
    split->addWidget(buildDetail());
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    m_isPolish = LocalizationManager::shared().isPolish();
    applyLanguage(m_isPolish);
    split->setSizes({m_sidebarWidth, 10000});
    if (!state) return;  // nothing to select without a hub
    connect(state, &PreferencesModel::changed, this, &PreferencesView::showSelectedTab);
    connect(state, &PreferencesModel::isPolishChanged, this, &PreferencesView::applyLanguage);
    // The selection, not the current item: the list makes its first row current by itself when it
    // gets the keyboard focus without one, which must not choose a tab (a tab without a row has none).
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        // A reader's toggle on a row clears the selection and adds the row, so the row of the
        // shown tab, chosen again on the clearing, stands beside it: the other row is the choice.
        const QList<QListWidgetItem*> chosen = m_sidebar->selectedItems();
        QListWidgetItem* shown = sidebarRow(m_state->selectedPreferencesTab());
        QListWidgetItem* row = chosen.isEmpty() ? nullptr : chosen.first();
        for (QListWidgetItem* item : chosen)
            if (item != shown) row = item;
        rowChosen(row);
        if (m_sidebar->selectedItems().size() > 1) showSelectedTab();  // one row stays selected
    });
    showSelectedTab();
}

QWidget* PreferencesView::buildDevelopmentBar() {
    m_developmentBar = new QWidget;
    auto* bar = new QHBoxLayout(m_developmentBar);
    bar->setContentsMargins(12, 6, 12, 6);
    bar->addStretch(1);
    m_developmentStatus = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, m_developmentBar);
    m_developmentStatus->setObjectName("developmentStatus");
    bar->addWidget(m_developmentStatus);
    bar->addStretch(1);
    auto* preview = new QToolButton(m_developmentBar);
    preview->setObjectName("panelPreviewButton");
    preview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PanelWidgets::setButtonSymbol(preview, "menubar.rectangle");
    connect(preview, &QToolButton::clicked, this, [this] {
        if (m_state) m_state->showDevelopmentPanel();
    });
    bar->addWidget(preview);
    return m_developmentBar;
}

QWidget* PreferencesView::buildSidebar() {
    auto* column = new QWidget;
    column->setMinimumWidth(kSidebarMinimum);
    column->setMaximumWidth(kSidebarMaximum);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(6);
    m_sidebarTitle = PanelWidgets::label(QString(), 13, QFont::DemiBold, Tone::primary, column);
    m_sidebarTitle->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(m_sidebarTitle);
    m_sidebar = new QListWidget(column);
    m_sidebar->setObjectName("preferencesSidebar");
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setAutoFillBackground(false);
    // A matte accent tint for the chosen row, so its text and the badge stay readable on it.
    QPalette tint = m_sidebar->palette();
    QColor highlight = VaneStyle::accent(tint);
    highlight.setAlphaF(0.22);
    tint.setColor(QPalette::Highlight, highlight);
    tint.setColor(QPalette::HighlightedText, tint.color(QPalette::Text));
    m_sidebar->setPalette(tint);
    m_sidebar->installEventFilter(this);  // Home and End
    layout->addWidget(m_sidebar, 1);
    return column;
}

QWidget* PreferencesView::buildDetail() {
    auto* scroll = m_scroll = new QScrollArea;
    scroll->setObjectName("preferencesDetail");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the sidebar to the page's first control, and the area follows the focus; the
    // area itself is no stop (a reader announced it as a "filler" before every page).
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(14, 24, 14, 28);
    outer->setSpacing(0);
    // At most 700 wide, at the left; wider windows leave the space to its right empty.
    auto* column = new QWidget(content);
    column->setMaximumWidth(700);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(24);
    auto* header = new QVBoxLayout;
    header->setSpacing(7);
    m_title = PanelWidgets::label(QString(), 23, QFont::DemiBold, Tone::primary, column);
    m_title->setObjectName("preferencesTitle");
    m_subtitle = PanelWidgets::label(QString(), 12, QFont::Normal, Tone::secondary, column);
    m_subtitle->setObjectName("preferencesSubtitle");
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    columnLayout->addLayout(header);
    m_stack = new QStackedWidget(column);
    columnLayout->addWidget(m_stack, 1);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    scroll->setWidget(content);
    return scroll;
}

void PreferencesView::showPage(PreferencesTab tab) {
    if (m_page && m_pageTab == tab) return;
    if (m_page) {
        // The old page may be the sender of the click that changed the tab: delete it later.
        m_stack->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = m_state->makePage(tab);
    if (!m_page) m_page = new QWidget;  // pages still to come
    m_page->setObjectName(preferencesTabRawValue(tab));
    m_pageTab = tab;
    m_stack->addWidget(m_page);
    m_stack->setCurrentWidget(m_page);
    m_scroll->verticalScrollBar()->setValue(0);
}

QListWidgetItem* PreferencesView::sidebarRow(PreferencesTab tab) const {
    const QString raw = preferencesTabRawValue(tab);
    for (int i = 0; i < m_sidebar->count(); ++i)
        if (m_sidebar->item(i)->data(kTabRole).toString() == raw) return m_sidebar->item(i);
    return nullptr;
}

void PreferencesView::rebuildSidebar() {
    m_syncingSidebar = true;
    m_sidebar->clear();
    bool first = true;
    int widest = 0;
    for (const PreferencesSidebarSection& section : preferencesSidebarSections()) {
        auto* header = new QListWidgetItem;
        header->setFlags(Qt::NoItemFlags);  // a header, never a selection
        header->setData(Qt::AccessibleTextRole, section.title(m_isPolish));
        QLabel* title = PanelWidgets::label(section.title(m_isPolish), 11, QFont::DemiBold, Tone::secondary);
        title->setObjectName("sidebarSectionTitle");
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::Text, secondary.color(QPalette::WindowText));
        title->setPalette(secondary);
        title->setContentsMargins(10, first ? 2 : 10, 10, 2);
        first = false;
        header->setSizeHint(title->sizeHint());
        m_sidebar->addItem(header);
        m_sidebar->setItemWidget(header, title);
        for (PreferencesTab tab : section.tabs) {
            auto* item = new QListWidgetItem;
            item->setData(kTabRole, preferencesTabRawValue(tab));
            item->setData(Qt::AccessibleTextRole, preferencesTabTitle(tab, m_isPolish));
            item->setData(Qt::UserRole, preferencesTabSymbol(tab));
            QWidget* row = sidebarRowWidget(tab, m_isPolish);
            item->setSizeHint(row->sizeHint());
            widest = std::max(widest, row->sizeHint().width());
            m_sidebar->addItem(item);
            m_sidebar->setItemWidget(item, row);
        }
    }
    m_syncingSidebar = false;
    // A row wider than the ideal width (the Polish badge beside "Localhost") widens the column, past
    // its usual maximum when it must: the desktop's fonts are larger than the widths were made for.
    m_sidebarWidth = std::max(widest + 2 * m_sidebar->frameWidth(), kSidebarIdeal);
    m_sidebar->parentWidget()->setMaximumWidth(std::max(kSidebarMaximum, m_sidebarWidth));
    const QList<int> sizes = m_split ? m_split->sizes() : QList<int>{};
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[0] < m_sidebarWidth)
        m_split->setSizes({m_sidebarWidth, sizes[1] - (m_sidebarWidth - sizes[0])});
}

void PreferencesView::applyLanguage(bool isPolish) {
    m_isPolish = isPolish;
    m_sidebarTitle->setText(isPolish ? QStringLiteral("Ustawienia") : QStringLiteral("Settings"));
    m_sidebar->setAccessibleName(isPolish ? QString::fromUtf8("Sekcje ustawień") : QStringLiteral("Settings sections"));
    if (m_developmentBar) {
        m_developmentStatus->setText(isPolish ? QStringLiteral("Podgląd deweloperski")
                                              : QStringLiteral("Development Preview"));
        auto* preview = m_developmentBar->findChild<QToolButton*>("panelPreviewButton");
        preview->setText(isPolish ? QStringLiteral("Podgląd panelu") : QStringLiteral("Panel Preview"));
        PanelWidgets::setPlainToolTip(preview, isPolish ? QStringLiteral("Otwórz podgląd panelu")
                                                        : QStringLiteral("Open panel preview"));
    }
    rebuildSidebar();
    showSelectedTab();
}

PreferencesView::~PreferencesView() {
    // The children go after this body: a field that commits its text as it goes changes the
    // model, whose change must not reach this view half destroyed.
    if (m_state) disconnect(m_state, nullptr, this, nullptr);
}

void PreferencesView::showSelectedTab() {
    if (!m_state) return;
    const PreferencesTab tab = m_state->selectedPreferencesTab();
    m_title->setText(preferencesTabTitle(tab, m_isPolish));
    m_subtitle->setText(preferencesTabSubtitle(tab, m_isPolish));
    // The scrolled page is named by its title, as its heading reads.
    m_scroll->setAccessibleName(m_title->text());
    showPage(tab);
    // A tab without a row (reached from a page) highlights none.
    m_syncingSidebar = true;
    QListWidgetItem* row = sidebarRow(tab);
    m_sidebar->setCurrentItem(row);
    if (!row) m_sidebar->clearSelection();
    if (!m_sidebar->hasFocus()) followFocus(false);
    m_syncingSidebar = false;
}

void PreferencesView::keyPressEvent(QKeyEvent* event) {
    // Here when the focused control had no use for it: the window closes as a dialog would.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreferencesView::followFocus(bool focused) {
    // A reader reads the list's current row as focused: only the list with the keyboard has one.
    // The chosen tab stays selected either way.
    const QList<QListWidgetItem*> chosen = m_sidebar->selectedItems();
    const QModelIndex current =
        focused && !chosen.isEmpty() ? m_sidebar->model()->index(m_sidebar->row(chosen.first()), 0) : QModelIndex();
    m_sidebar->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

bool PreferencesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sidebar && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        followFocus(event->type() == QEvent::FocusIn);
    if (watched != m_sidebar || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) || key->modifiers() != Qt::NoModifier) return false;
    // The list's own move stops at a section header, which is no tab: the first or last row is.
    const bool home = key->key() == Qt::Key_Home;
    for (int i = 0; i < m_sidebar->count(); ++i) {
        QListWidgetItem* item = m_sidebar->item(home ? i : m_sidebar->count() - 1 - i);
        if (!(item->flags() & Qt::ItemIsSelectable)) continue;
        m_sidebar->setCurrentItem(item);
        m_sidebar->scrollToItem(item);
        break;
    }
    return true;
}

void PreferencesView::rowChosen(QListWidgetItem* item) {
    if (m_syncingSidebar) return;
    const auto tab = item ? preferencesTabFromRawValue(item->data(kTabRole).toString()) : std::nullopt;
    // Clearing the selection never clears the hub's tab.
    if (!tab) {
        showSelectedTab();
        return;
    }
    if (*tab != m_state->selectedPreferencesTab()) m_state->setSelectedPreferencesTab(*tab);
}
