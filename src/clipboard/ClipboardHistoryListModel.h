#pragma once

#include "core/ClipboardEntry.h"

#include <QAbstractListModel>

// The entries the quick panel shows, one row each, for the virtualised list. setEntries() only
// tells the view what changed: rows whose entry is unchanged are not redrawn.
class ClipboardHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<ClipboardEntry>& entries() const { return m_entries; }
    const ClipboardEntry* entryAt(int row) const;
    int rowOf(const QUuid& id) const;
    void setEntries(const QList<ClipboardEntry>& entries);

private:
    QList<ClipboardEntry> m_entries;
};

Q_DECLARE_METATYPE(ClipboardEntry)
