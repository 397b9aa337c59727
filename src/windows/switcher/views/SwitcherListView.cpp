/*
 * Shows the session's results as plain text rows, with the search line and the notice above them.
 * Each presentationChanged signal runs refresh(), which reads the whole state from the session
 * again, so nothing here has to be kept in step by hand. The panel calls entryAt() to learn which
 * entry lies under a click. Row numbers tie the two together: row i of the list stands for result
 * i.
 */
#include "windows/switcher/views/SwitcherListView.h"

#include "core/Localization.h"
#include "ui/PlainText.h"
#include "windows/switcher/SwitcherSession.h"
#include "windows/switcher/SwitcherViewRules.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

SwitcherListView::SwitcherListView(SwitcherSession& switcher, QWidget* parent)
    : SwitcherContent(parent), m_switcher(switcher) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_search = PlainText::label(QString(), this);
    m_search->setObjectName(QStringLiteral("switcherSearch"));
    m_notice = PlainText::label(QString(), this);
    m_notice->setObjectName(QStringLiteral("switcherNotice"));
    m_notice->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("switcherList"));
    // The panel holds the keyboard; the list only shows.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    layout->addWidget(m_search);
    layout->addWidget(m_notice);
    layout->addWidget(m_list, 1);
    connect(&m_switcher, &SwitcherSession::presentationChanged, this, &SwitcherListView::refresh);
    refresh();
}

QString SwitcherListView::rowText(const SwitchableWindow& entry) {
    // With title and application both "Files", the row is shownName() alone and not the same word
    // twice around a dash.
    if (entry.title.isEmpty() || entry.title == entry.appName) return SwitcherViewRules::shownName(entry);
    return entry.title + QStringLiteral(" — ") + SwitcherViewRules::shownName(entry);
}

void SwitcherListView::refresh() {
    const QList<SwitchableWindow> shown = m_switcher.results();
    const bool search = m_switcher.stickySearch();
    m_search->setVisible(search);
    m_search->setText(locDirect("Szukaj: ", "Search: ") + m_switcher.query());
    const std::optional<QString> notice = m_switcher.tabNotice();
    m_notice->setVisible(notice.has_value());
    m_notice->setText(notice.value_or(QString()));

    m_list->setUpdatesEnabled(false);
    // Items are made anew only when their number changes; otherwise the old ones get new texts.
    // The loop below needs equal counts, since item(i) is null past the last row.
    if (m_list->count() != shown.size()) {
        m_list->clear();
        for (int i = 0; i < shown.size(); ++i) m_list->addItem(QString());
    }
    for (int i = 0; i < shown.size(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setText(rowText(shown[i]));
        item->setData(Qt::UserRole, shown[i].id);
    }
    const int selected = m_switcher.selectedIndex();
    // An index outside the results, which includes any index into an empty list, clears the
    // highlight.
    if (selected >= 0 && selected < shown.size()) {
        m_list->setCurrentRow(selected);
        m_list->scrollToItem(m_list->item(selected));
    } else {
        m_list->clearSelection();
    }
    m_list->setUpdatesEnabled(true);
}

std::optional<SwitchableWindow> SwitcherListView::entryAt(const QPoint& globalPos) const {
    const QModelIndex index = m_list->indexAt(m_list->viewport()->mapFromGlobal(globalPos));
    if (!index.isValid()) return std::nullopt;
    const QList<SwitchableWindow> shown = m_switcher.results();
    // The results are read afresh and may be fewer than the rows last filled in.
    if (index.row() >= shown.size()) return std::nullopt;
    return shown[index.row()];
}
