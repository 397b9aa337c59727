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
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

int ClipboardHistoryListModel::rowOf(const QUuid& id) const {
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id) return i;
    return -1;
}

void ClipboardHistoryListModel::setEntries(const QList<ClipboardEntry>& entries) {
    bool sameIds = entries.size() == m_entries.size();
    for (int i = 0; sameIds && i < entries.size(); ++i) sameIds = entries[i].id == m_entries[i].id;
    if (!sameIds) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i] == m_entries[i]) continue;
        m_entries[i] = entries[i];
        emit dataChanged(index(i), index(i));
    }
}
