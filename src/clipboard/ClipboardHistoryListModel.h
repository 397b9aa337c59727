#pragma once

#include "core/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QSet>

// The entries the quick panel shows, one row each, for the virtualised list, plus the rows of
// entries still leaving it (drawn while they fade, never chosen). setRows() only tells the view
// what changed: rows whose entry is unchanged are not redrawn, and rows that went are removed
// without resetting the list.
class ClipboardHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    // The shown entries, in order, without the leaving ones.
    const QList<ClipboardEntry>& entries() const { return m_shown; }
    // The entry of any row, leaving or not.
    const ClipboardEntry* entryAt(int row) const;
    bool isLeaving(int row) const;
    int rowOf(const QUuid& id) const;
    void setEntries(const QList<ClipboardEntry>& entries) { setRows(entries, {}); }
    // `rows` in display order; those named in `leaving` are on their way out.
    void setRows(const QList<ClipboardEntry>& rows, const QSet<QUuid>& leaving);

private:
    QList<ClipboardEntry> m_rows;
    QList<ClipboardEntry> m_shown;
    QSet<QUuid> m_leaving;
};

Q_DECLARE_METATYPE(ClipboardEntry)
