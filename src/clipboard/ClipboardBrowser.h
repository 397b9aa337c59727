#pragma once

#include "core/ClipboardEntry.h"

#include <QList>
#include <QObject>
#include <QPointF>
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
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    std::optional<ClipboardEntry> preview() const { return m_preview; }
    void setPreview(std::optional<ClipboardEntry> entry);
    QUuid presentationID() const { return m_presentationID; }

    // Not published: nobody redraws for them.
    bool actionMode = false;
    QPointF pointerPosition;

    // A new opening: empty query, nothing highlighted, pointer mode, no preview, a new token.
    void reset(QPointF pointer);
    // The pointer is over the entry's row. Only a pointer that really moved takes the highlight,
    // so a row that scrolls under a resting pointer leaves the keyboard's choice alone.
    void selectFromPointer(const QUuid& id, QPointF pointer);

    // The entries the panel shows: those matching the query, pinned first, each group in its
    // given (newest first) order.
    static QList<ClipboardEntry> ordered(const QList<ClipboardEntry>& entries, const QString& query);
    // The entry counted as highlighted: the one named by `selected`, else the first; none when
    // nothing is shown.
    static int currentIndex(const QList<ClipboardEntry>& shown, const std::optional<QUuid>& selected);

signals:
    void changed();
    // reset() ran: a new opening.
    void presentationChanged();

private:
    std::optional<QString> m_targetName;
    bool m_isSelecting = false;
    QString m_query;
    std::optional<QUuid> m_selectedID;
    std::optional<ClipboardEntry> m_preview;
    QUuid m_presentationID = QUuid::createUuid();
};
