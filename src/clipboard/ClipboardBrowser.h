#pragma once

#include "clipboard/ClipboardEntry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QUuid>
#include <optional>

// The quick panel's state for one opening: search text, highlighted entry, previewed entry, the
// application it pastes into, whether a choice is being made, a token naming the opening, and the
// keyboard-versus-pointer mode. The hub's key handling and the panel view share it, so the row a
// key acts on is always the row drawn highlighted. Main thread only; every change of a published
// field is followed by changed().
class ClipboardBrowser : public QObject {
    Q_OBJECT
public:
    // pointer: where the mouse is now (the view layer knows; this file does not see the GUI).
    explicit ClipboardBrowser(QPointF pointer = {}, QObject* parent = nullptr);

    // Published.
    std::optional<QString> targetName() const { return m_targetName; }
    void setTargetName(std::optional<QString> name);
    bool isSelecting() const { return m_isSelecting; }
    void setSelecting(bool selecting);
    // A choice waits for a copy the clipboard announced and the history is still reading.
    bool isReadingCopy() const { return m_isReadingCopy; }
    void setReadingCopy(bool reading);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    // The user moved the highlight (a key or the pointer) since the opening or the last query:
    // until then it stands on the first entry shown, also when a newer copy arrives above it.
    bool highlightMoved() const { return m_highlightMoved; }
    void moveHighlight(const QUuid& id);
    std::optional<ClipboardEntry> preview() const { return m_preview; }
    void setPreview(std::optional<ClipboardEntry> entry);
    QUuid presentationID() const { return m_presentationID; }
    // A page of the history's answer to a search for `query` (ClipboardManager::searchHistory):
    // `first` opens a search, `complete` ends it. A page for a query no longer typed is dropped.
    // Until the first page for the current query comes, the previous answer stands (none: every
    // entry); a search of the same query again (the history changed) adds its pages to the
    // answer shown until it completes, and its complete answer then stands alone.
    void addMatches(const QString& query, const QList<QUuid>& ids, bool first, bool complete);
    // The entries shown answer the query typed now (none typed: every entry).
    bool isAnswered() const { return m_query.isEmpty() || (m_matches && m_matchesQuery == m_query); }
    // The entries the panel shows now: the answered matches of the query, pinned first; only the
    // first window() of them (a history may hold 100,000). `more`: whether others follow.
    QList<ClipboardEntry> shown(const QList<ClipboardEntry>& entries, bool* more = nullptr) const;
    // How many of the shown entries the panel holds: a screenful's worth at an opening, more as
    // the list is scrolled to its end or the keyboard moves past its last row.
    static constexpr int kWindowStep = 200;
    int window() const { return m_window; }
    void growWindow();

    // Not published: nobody redraws for them.
    bool actionMode = false;
    QPointF pointerPosition;

    // A new opening: empty query, nothing highlighted, pointer mode, no preview, a new token, the
    // first window.
    void reset(QPointF pointer);
    // The pointer is over the entry's row. Only a pointer that really moved takes the highlight,
    // so a row that scrolls under a resting pointer leaves the keyboard's choice alone.
    void selectFromPointer(const QUuid& id, QPointF pointer);

    // The entry counted as highlighted: the one named by `selected`, else the first; none when
    // nothing is shown.
    static int currentIndex(const QList<ClipboardEntry>& shown, const std::optional<QUuid>& selected);
    // The same for this opening: the first until the user moved the highlight.
    int currentIndex(const QList<ClipboardEntry>& shown) const;

signals:
    void changed();
    // reset() ran: a new opening.
    void presentationChanged();

private:
    std::optional<QString> m_targetName;
    bool m_isSelecting = false;
    bool m_isReadingCopy = false;
    QString m_query;
    std::optional<QUuid> m_selectedID;
    bool m_highlightMoved = false;
    std::optional<ClipboardEntry> m_preview;
    QUuid m_presentationID = QUuid::createUuid();
    std::optional<QSet<QUuid>> m_matches;  // the answer shown; none: no query
    QString m_matchesQuery;                // the query it answers
    QSet<QUuid> m_searching;               // the pages of the running search so far
    int m_window = kWindowStep;
};
