// The entry menu of ClipboardPanelView: what a right click on an entry, the Menu key and
// Shift+F10 open.
#include "clipboard/ClipboardCardContent.h"
#include "clipboard/ClipboardHistoryListModel.h"
#include "clipboard/views/ClipboardHistoryCard.h"
#include "clipboard/views/ClipboardPanelView.h"
#include "core/Localization.h"

#include <QListView>
#include <QMenu>

// Returns whether a menu was opened: false while the browser is selecting, with no highlighted
// entry, or when its row is already leaving the list.
bool ClipboardPanelView::openHighlightedMenu() {
    if (m_browser.isSelecting()) return false;
    const int row = m_model->rowOf(highlightedIn(m_model->entries()).value_or(QUuid()));
    const ClipboardEntry* entry = row >= 0 && !m_model->isLeaving(row) ? m_model->entryAt(row) : nullptr;
    if (!entry) return false;
    const QModelIndex index = m_model->index(row);
    // Scrolling comes first, so that visualRect below gives the place where the card ends up on
    // screen.
    m_list->scrollTo(index);
    const QRect card = ClipboardHistoryCard::cardRect(m_list->visualRect(index));
    QMenu* menu = makeContextMenu(*entry, this);
    // popup returns at once, so the menu has to outlive this call; closing it deletes it, and each
    // opening builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened from the keyboard: its first item is ready for the arrows and Return, as a menu
    // opened with the Menu key is elsewhere.
    menu->popup(m_list->viewport()->mapToGlobal(card.bottomLeft() + QPoint(16, -card.height() / 2)),
                menu->actions().value(0));
    menu->setActiveAction(menu->actions().value(0));
    return true;
}

// Each action holds its own copy of the entry, so it stays usable if the history changes while the
// menu is open. The selecting check runs again on every trigger, because a selection can begin
// after the menu was built.
QMenu* ClipboardPanelView::makeContextMenu(const ClipboardEntry& entry, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(ClipboardCardContent::menuName(entry));
    const bool paste = m_manager.pasteAfterSelection();
    menu->addAction(paste ? locDirect("Wklej oryginał", "Paste original") : locDirect("Kopiuj oryginał", "Copy original"),
                    this, [this, entry] { if (m_callbacks.onSelect && !m_browser.isSelecting()) m_callbacks.onSelect(entry, false); });
    QAction* asText = menu->addAction(
        paste ? locDirect("Wklej jako tekst", "Paste as text") : locDirect("Kopiuj jako tekst", "Copy as text"), this,
        [this, entry] { if (m_callbacks.onSelect && !m_browser.isSelecting()) m_callbacks.onSelect(entry, true); });
    // An image entry has no text to offer, so the action stays visible but disabled.
    asText->setEnabled(!entry.isImage);
    menu->addAction(locDirect("Tylko kopiuj", "Copy only"), this,
                    [this, entry] { if (m_callbacks.onCopy && !m_browser.isSelecting()) m_callbacks.onCopy(entry, false); });
    menu->addAction(entry.isPinned ? locDirect("Odepnij", "Unpin") : locDirect("Przypnij", "Pin"), this,
                    [this, entry] { if (!m_browser.isSelecting()) m_manager.togglePin(entry.id); });
    menu->addAction(locDirect("Podgląd", "Preview"), this,
                    [this, entry] { if (!m_browser.isSelecting()) m_browser.setPreview(entry); });
    menu->addSeparator();
    QAction* remove = menu->addAction(locDirect("Usuń", "Delete"), this, [this, entry] {
        if (!m_browser.isSelecting()) m_manager.removeEntry(entry.id);
    });
    remove->setToolTip(ClipboardCardContent::deleteToolTip());
    // QMenu does not show its actions' tooltips unless this is turned on.
    menu->setToolTipsVisible(true);
    return menu;
}
