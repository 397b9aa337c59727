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

void ClipboardHistoryListModel::setRows(const QList<ClipboardEntry>& rows, const QSet<QUuid>& leaving) {
    m_leaving = leaving;
    m_shown.clear();
    for (const ClipboardEntry& e : rows)
        if (!leaving.contains(e.id)) m_shown << e;

    // Rows that only went (the others kept in order) are removed one by one, from the end.
    QList<int> gone;
    int kept = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (kept < rows.size() && m_rows[i].id == rows[kept].id) ++kept;
        else gone << i;
    }
    if (kept == rows.size() && !gone.isEmpty()) {
        for (auto it = gone.crbegin(); it != gone.crend(); ++it) {
            beginRemoveRows({}, *it, *it);
            m_rows.removeAt(*it);
            endRemoveRows();
        }
    }
    bool sameIds = rows.size() == m_rows.size();
    for (int i = 0; sameIds && i < rows.size(); ++i) sameIds = rows[i].id == m_rows[i].id;
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i]) continue;
        m_rows[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
}
