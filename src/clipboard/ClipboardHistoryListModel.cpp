/*
 * Answers the view from m_rows and, on each setRows(), compares the new list with it by id to
 * choose between removals, an append and a reset. Rows that stay are then compared by content. A
 * request for more rows goes out through `fetch`; the answer returns as another setRows() call,
 * whose `more` decides whether the view may ask again.
 */
#include "clipboard/ClipboardHistoryListModel.h"

#include "clipboard/ClipboardCardContent.h"

QVariant ClipboardHistoryListModel::data(const QModelIndex& index, int role) const {
    const ClipboardEntry* entry = entryAt(index.row());
    if (!entry || index.parent().isValid()) return {};
    switch (role) {
    case EntryRole: return QVariant::fromValue(*entry);
    case IdRole: return entry->id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return ClipboardCardContent::accessibilityLabel(*entry);
    default: return {};
    }
}

// The pointer leads into m_rows, so it must not be kept across a setRows().
const ClipboardEntry* ClipboardHistoryListModel::entryAt(int row) const {
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

bool ClipboardHistoryListModel::isLeaving(int row) const {
    const ClipboardEntry* entry = entryAt(row);
    return entry && m_leaving.contains(entry->id);
}

int ClipboardHistoryListModel::rowOf(const QUuid& id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id) return i;
    return -1;
}

void ClipboardHistoryListModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) fetch();
}

void ClipboardHistoryListModel::setRows(const QList<ClipboardEntry>& rows, const QSet<QUuid>& leaving, bool more) {
    m_more = more;
    m_leaving = leaving;
    m_shown.clear();
    for (const ClipboardEntry& e : rows)
        if (!leaving.contains(e.id)) m_shown << e;

    // Rows that only went (the others kept in order) are removed a run at a time, from the end.
    QList<int> gone;
    // Both a count and the cursor into `rows`: old A B C D against new A C ends with kept 2 and
    // gone 1, 3.
    int kept = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (kept < rows.size() && m_rows[i].id == rows[kept].id) ++kept;
        else gone << i;
    }
    if (kept == rows.size()) {
        // Going from the end keeps the indexes still in `gone` right: 1, 2, 5 removes row 5, then
        // rows 1 to 2.
        for (qsizetype k = gone.size(); k > 0;) {
            const int last = gone[--k];
            int first = last;
            while (k > 0 && gone[k - 1] == first - 1) first = gone[--k];
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
        }
    }
    // Taken before the append, so the last loop skips rows just inserted, which are already
    // current.
    const qsizetype held = m_rows.size();
    bool samePrefix = rows.size() >= held;
    for (int i = 0; samePrefix && i < m_rows.size(); ++i) samePrefix = rows[i].id == m_rows[i].id;
    if (samePrefix && rows.size() > m_rows.size()) {
        // More rows at the end (the window grew): the list keeps its place.
        beginInsertRows({}, int(m_rows.size()), int(rows.size()) - 1);
        m_rows.append(rows.sliced(m_rows.size()));
        endInsertRows();
    }
    // For instance, a new entry above existing rows shifts every id, so nothing lines up from row
    // 0.
    if (!samePrefix) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < held; ++i) {
        if (rows[i] == m_rows[i]) continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
}
