#pragma once

#include "clipboard/ClipboardListMotion.h"
#include "clipboard/ClipboardEntry.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>

// File icons by path; emptied when more than 200 are held. Main thread only.
namespace ClipboardFileIcons {
QIcon icon(const QString& path);
}

// One history entry drawn as a card of the quick panel's list: a header by the entry's kind
// (image with its preview and details, files with the first file's icon, a link with its host,
// or the text), and a footer with the application in front when it was saved, its window title
// and the entry's age. The highlighted card is drawn raised inside an accent frame with its pin
// and preview buttons.
class ClipboardHistoryCard : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct State {
        QString imagesDirectory;
        class ClipboardManager* history = nullptr;  // reads the thumbnails the list does not hold
        std::optional<QUuid> highlighted;
        bool reduceMotion = false;
        bool glassEnabled = false;
        // How a card stands in the list's motion; none: at rest.
        std::function<ClipboardListMotion::Look(const QUuid&)> look;
    };
    // A card at rest.
    static ClipboardListMotion::Look restingLook(bool selected, bool reduceMotion);

    static constexpr int kRowSpacing = 10;
    static constexpr int kSideMargin = 12;

    explicit ClipboardHistoryCard(std::function<State()> state, QObject* parent = nullptr);

    // Injected so ages are stable in tests and pictures.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Share of its row's height an entry's card takes (below 1 while it leaves); none: whole.
    std::function<qreal(const QUuid&)> heightShare;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's card and its buttons lie inside the row's rectangle.
    static QRect cardRect(const QRect& row);
    static QRect previewButtonRect(const QRect& row);
    static QRect pinButtonRect(const QRect& row);
    // The card's height for an entry at a width.
    static int cardHeight(const ClipboardEntry& entry, int width, const QFont& base);
    // Draws one card; `look` says how far its highlight, size and buttons have got.
    static void drawCard(QPainter& painter, const QRect& card, const ClipboardEntry& entry, const State& state,
                         bool selected, const QPalette& palette, const QFont& base, const QDateTime& now,
                         const ClipboardListMotion::Look& look);

private:
    std::function<State()> m_state;
};
