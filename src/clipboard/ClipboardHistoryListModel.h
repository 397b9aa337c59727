#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QSet>
#include <functional>

// The entries the quick panel shows, one row each, for the virtualised list, plus the rows of
// entries still leaving it (drawn while they fade, never chosen). setRows() only tells the view
// what changed: rows whose entry is unchanged are not redrawn, and rows that went are removed
// without resetting the list, rows added at its end are inserted. The list holds a window of the
// shown entries; scrolled to its end, it asks for more through `fetch`.
class ClipboardHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && m_more && fetch; }
    void fetchMore(const QModelIndex& parent) override;

    // Asked for the next rows; they come through setRows().
    std::function<void()> fetch;

    // The shown entries, in order, without the leaving ones.
    const QList<ClipboardEntry>& entries() const { return m_shown; }
    // The entry of any row, leaving or not.
    const ClipboardEntry* entryAt(int row) const;
    bool isLeaving(int row) const;
    int rowOf(const QUuid& id) const;
    // `rows` in display order; those named in `leaving` are on their way out. `more`: shown
    // entries follow that the rows do not hold yet.
    void setRows(const QList<ClipboardEntry>& rows, const QSet<QUuid>& leaving, bool more = false);

private:
    QList<ClipboardEntry> m_rows;
    QList<ClipboardEntry> m_shown;
    QSet<QUuid> m_leaving;
    bool m_more = false;
};

Q_DECLARE_METATYPE(ClipboardEntry)
