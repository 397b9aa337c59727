#pragma once

#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardListMotion.h"
#include "clipboard/ClipboardManager.h"
#include "clipboard/ClipboardQuickPanel.h"
#include "core/Clock.h"
#include "core/DemoLoop.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class ClipboardHistoryCard;
class ClipboardHistoryListModel;
class LiquidGlassSettings;
class MotionEffect;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QToolButton;
class VaneGlassSurface;

// The content of the clipboard quick panel: the search capsule with its clear, mode and close
// buttons, a hint when pasting cannot work in this session, the list of history cards (or an
// empty state), notes while a choice is prepared or the history has a notice, and a footer of key
// hints naming the application that receives the paste. Keys are handled by the controller; this
// view keeps the highlight valid, follows the pointer and offers the cards' actions. Every opening
// after the first grows the content from 0.97; the highlight moves between cards, keyboard moves
// scroll smoothly, new cards fade in and cards that go fade out while the cards below move up. Under reduced motion all of it changes at once. Motion
// runs on frames of its clock only while something moves.
class ClipboardPanelView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const ClipboardEntry&, bool plainText)> onSelect;
        std::function<void(const ClipboardEntry&, bool plainText)> onCopy;
        std::function<void()> onClose;
    };

    ClipboardPanelView(ClipboardManager& manager, ClipboardBrowser& browser, LiquidGlassSettings& glass,
                          Callbacks callbacks, std::function<bool()> pasteAvailable, QWidget* parent = nullptr);
    ~ClipboardPanelView() override;

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    ClipboardHistoryCard* cards() const { return m_cards; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* permissionHint() const { return m_hint; }
    QDialog* previewSheet() const { return m_sheet; }
    QToolButton* modeButton() const { return m_modeButton; }
    QToolButton* clearButton() const { return m_clearButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    // The highlighted card's pin and preview buttons as the keyboard reaches them; hidden without
    // a highlighted card in sight.
    QToolButton* pinButton() const { return m_pinButton; }
    QToolButton* previewButton() const { return m_previewButton; }
    QWidget* footer() const { return m_footer; }
    // The context menu of an entry's row, as it would open.
    QMenu* makeContextMenu(const ClipboardEntry& entry, QWidget* parent);
    // The highlighted entry's menu, as its right click opens it (the Menu key and Shift+F10);
    // false when no entry is highlighted.
    bool openHighlightedMenu();
    bool glassEnabled() const;

    // A new opening: the search takes the keyboard and the first entry the highlight.
    void opened();
    // Before the first opening, hidden: the cards' fonts and glyphs are made ready.
    void prepare();

    // The clock the motion runs on (the system's by default).
    void setMotionClock(std::shared_ptr<Clock> clock);
    // How a card is drawn now.
    ClipboardListMotion::Look cardLook(const QUuid& id) const;
    // The content's scale: below 1 while an opening grows it.
    qreal entranceScale() const;
    bool moving() const { return m_loop->animating(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Hidden, the panel only notes that it is out of date; it catches up when opened or shown.
    void refresh();
    void catchUp();
    // Hands the list the shown entries and the cards still leaving, in the motion's order.
    void showRows(const QList<ClipboardEntry>& shown);
    void selectFirstShown();
    // Asks the history for the entries matching the query; the answer goes to the browser.
    void searchHistory();
    void rebuildTexts();
    void showHighlightToReaders(bool moved);
    void syncPreviewSheet();
    const ClipboardEntry* entryAt(const QPoint& viewportPos, QRect* rowRect = nullptr) const;

    ClipboardManager& m_manager;
    ClipboardBrowser& m_browser;
    LiquidGlassSettings& m_glass;
    Callbacks m_callbacks;
    std::function<bool()> m_pasteAvailable;

    ClipboardHistoryListModel* m_model = nullptr;
    ClipboardHistoryCard* m_cards = nullptr;
    VaneGlassSurface* m_capsule = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_modeButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_noticeDismiss = nullptr;
    QToolButton* m_pinButton = nullptr;
    QToolButton* m_previewButton = nullptr;
    QWidget* m_hint = nullptr;
    QLabel* m_hintText = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QWidget* m_preparingNote = nullptr;
    QLabel* m_preparingText = nullptr;
    QWidget* m_noticeNote = nullptr;
    QLabel* m_noticeText = nullptr;
    QWidget* m_footer = nullptr;
    QList<QPair<QLabel*, QLabel*>> m_hints;
    QLabel* m_target = nullptr;
    QPointer<QDialog> m_sheet;
    QList<QUuid> m_shownIds;
    std::optional<QUuid> m_lastSelection;
    bool m_refreshing = false;
    bool m_refreshAgain = false;  // asked for again while refreshing
    bool m_stale = false;     // the history or the state changed while hidden
    bool m_settling = false;  // catching up: at rest, no motion
    bool m_more = false;      // shown entries follow the ones the list holds
    QString m_selectFirstFor;  // typed query whose answer moves the highlight to its first match

    void motionFrame();
    void placeRowButtons();
    void placeRowButtonsNow();
    bool m_placingButtons = false;
    void startMotion(qint64 untilMs);
    std::optional<QUuid> highlightedIn(const QList<ClipboardEntry>& shown) const;
    std::shared_ptr<Clock> m_clock;
    DemoLoop* m_loop = nullptr;
    ClipboardListMotion m_motion;
    DemoValue m_scrollValue;
    bool m_scrolling = false;
    DemoValue m_entrance{1};
    QPointer<MotionEffect> m_entranceEffect;
    bool m_everClosed = false;
};
