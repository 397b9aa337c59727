/*
 * Decides which history entries the panel lists and which row counts as highlighted. setQuery
 * starts a question, addMatches gathers its pages in m_searching and publishes them in m_matches,
 * and shown filters the caller's entries through that set. currentIndex then finds the highlighted
 * row in the list that shown returned, so both must be given the same state of the history.
 */
#include "clipboard/ClipboardBrowser.h"

ClipboardBrowser::ClipboardBrowser(QPointF pointer, QObject* parent) : QObject(parent), pointerPosition(pointer) {}

void ClipboardBrowser::setTargetName(std::optional<QString> name) {
    m_targetName = std::move(name);
    emit changed();
}

void ClipboardBrowser::setSelecting(bool selecting) {
    m_isSelecting = selecting;
    emit changed();
}

void ClipboardBrowser::setReadingCopy(bool reading) {
    if (m_isReadingCopy == reading) return;
    m_isReadingCopy = reading;
    emit changed();
}

void ClipboardBrowser::setQuery(const QString& query) {
    m_query = query;
    // The old m_selectedID stays, but currentIndex ignores it while this flag is false, so a new
    // query starts on its first row.
    m_highlightMoved = false;
    if (query.isEmpty()) {
        m_matches.reset();
        m_searching.clear();
    }
    emit changed();
}

void ClipboardBrowser::addMatches(const QString& query, const QList<QUuid>& ids, bool first, bool complete) {
    // The empty check matters on its own: a late page for an empty query would equal m_query and
    // put a filter on the full list.
    if (query != m_query || query.isEmpty()) return;
    if (first) m_searching.clear();
    m_searching.unite(QSet<QUuid>(ids.cbegin(), ids.cend()));
    // With {A, B} shown, a repeated search bringing {B} and then a final {C} shows {A, B} first
    // and {B, C} at the end, so A leaves only once the search is complete.
    if (complete || !m_matches || m_matchesQuery != query) m_matches = m_searching;
    else m_matches->unite(m_searching);
    m_matchesQuery = query;
    emit changed();
}

QList<ClipboardEntry> ClipboardBrowser::shown(const QList<ClipboardEntry>& entries, bool* more) const {
    // Pinned entries first, then the others, each in the history's order; only the window is copied.
    QList<ClipboardEntry> out;
    bool beyond = false;
    for (const bool pinned : {true, false}) {
        for (const ClipboardEntry& entry : entries) {
            if (entry.isPinned != pinned || (m_matches && !m_matches->contains(entry.id))) continue;
            // Tested after the filter, so exactly m_window matches leave beyond false; only one
            // more match sets it.
            if (out.size() == m_window) {
                beyond = true;
                break;
            }
            out.append(entry);
        }
        if (beyond) break;
    }
    if (more) *more = beyond;
    return out;
}

void ClipboardBrowser::growWindow() {
    m_window += kWindowStep;
    emit changed();
}

void ClipboardBrowser::setSelectedID(std::optional<QUuid> id) {
    m_selectedID = id;
    emit changed();
}

void ClipboardBrowser::moveHighlight(const QUuid& id) {
    // Set before setSelectedID, whose changed() may lead a listener straight to currentIndex.
    m_highlightMoved = true;
    setSelectedID(id);
}

void ClipboardBrowser::setPreview(std::optional<ClipboardEntry> entry) {
    m_preview = std::move(entry);
    emit changed();
}

void ClipboardBrowser::reset(QPointF pointer) {
    m_query.clear();
    m_matches.reset();
    m_searching.clear();
    m_window = kWindowStep;
    m_selectedID.reset();
    m_highlightMoved = false;
    actionMode = false;
    m_preview.reset();
    pointerPosition = pointer;
    m_presentationID = QUuid::createUuid();
    emit changed();
    emit presentationChanged();
}

void ClipboardBrowser::selectFromPointer(const QUuid& id, QPointF pointer) {
    if (pointer == pointerPosition) return;
    pointerPosition = pointer;
    actionMode = false;
    moveHighlight(id);
}

int ClipboardBrowser::currentIndex(const QList<ClipboardEntry>& shown) const {
    return currentIndex(shown, m_highlightMoved ? m_selectedID : std::nullopt);
}

int ClipboardBrowser::currentIndex(const QList<ClipboardEntry>& shown, const std::optional<QUuid>& selected) {
    if (shown.isEmpty()) return -1;
    if (selected)
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].id == *selected) return i;
    // A selected entry that was filtered out, deleted or left past the window falls back to the
    // first row.
    return 0;
}
