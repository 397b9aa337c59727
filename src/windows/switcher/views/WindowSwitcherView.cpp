/*
 * Builds and updates the window switcher's content from a SwitcherSession, as a vertical list, a
 * horizontal strip or a search panel. The session's presentationChanged leads to refresh(), which
 * either updates the parts in place through fillRows() and updateSelection() or calls rebuild()
 * for a new widget tree under m_body. Input goes back the other way: buttons call the session's
 * setters and the view redraws from what the session then reports. Member pointers to labels,
 * field, list and track are null when the current structure lacks that part, and the update code
 * relies on this. fillRows() must run before updateSelection(), which needs the rows and
 * overwrites the presentation id that fillRows() compares.
 */
#include "windows/switcher/views/WindowSwitcherView.h"

#include "core/ApplicationName.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "ui/FadedText.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "windows/switcher/SwitcherSession.h"
#include "windows/switcher/SwitcherViewRules.h"
#include "windows/views/ApplicationSwitcherIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The secondary colour is written into the label's own palette when the label is made, so a later
// change of the application palette reaches such text through a rebuild, not by itself.
QLabel* switcherLabel(const QString& text, qreal points, bool secondary, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(text, parent);  // window titles and application names
    label->setFont(VaneStyle::sized(label->font(), points, weight));
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, VaneStyle::secondary(palette));
        label->setPalette(palette);
    }
    return label;
}

// The pixmap is tinted and rendered once, for the pixel ratio the label reports at that moment.
// The fixed size is in logical pixels, so on a display with ratio 2 a size of 15 still takes 15 ×
// 15 in the layout.
QLabel* symbolLabel(const QString& symbol, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, VaneStyle::secondary(label->palette()), label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The glass setting is read once, as the surface is constructed. A later change of that setting
// needs new surfaces, so the constructor connects the settings signal to rebuild() and not to
// refresh().
VaneGlassSurface* switcherSurface(qreal radius, QWidget* parent) {
    return new VaneGlassSurface(WindowSwitcherView::glassEnabled(), radius, false, false, 0.32, parent);
}

// A layout on a glass surface, with its margins.
QHBoxLayout* rowOn(QWidget* switcherSurface, QMargins margins, int spacing) {
    auto* layout = new QHBoxLayout(switcherSurface);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Paints the list's rows; the rows lie in a plain column.
class RowHost : public QWidget {
public:
    using QWidget::QWidget;
};

}  // namespace

// The outer layout must exist before refresh(), because the rebuild it leads to adds m_body
// through layout(). That layout has no margins of its own; each build function sets the margins
// its presentation needs on m_body.
WindowSwitcherView::WindowSwitcherView(SwitcherSession& switcher, QWidget* parent)
    : SwitcherContent(parent), m_switcher(switcher) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_switcher, &SwitcherSession::presentationChanged, this, &WindowSwitcherView::refresh);
    connect(&LiquidGlassSettings::shared(), &LiquidGlassSettings::changed, this, &WindowSwitcherView::rebuild);
    refresh();
}

// Reads the shared configuration on each call and keeps no copy, so surfaces made during a rebuild
// see the current value.
bool WindowSwitcherView::glassEnabled() {
    return LiquidGlassSettings::shared().configuration().isEnabled(GlassComponent::windowSwitcher);
}

// Both conditions must hold: the system's reduced motion wins even when the switcher's own
// animation setting is on. It gates the track's slide in the strip and the edge phases of the
// vertical rows.
bool WindowSwitcherView::motionAllowed() {
    return !VaneStyle::accessibility().reduceMotion && LiquidGlassSettings::shared().configuration().animateSwitcher;
}

bool WindowSwitcherView::showsTitle() const { return true; }

// Chooses between the cheap path and a full rebuild. The vertical layout takes precedence over
// sticky search, so a search begun there stays in the vertical presentation with its own search
// bar, while the other layout changes from strip to search panel.
void WindowSwitcherView::refresh() {
    Presentation wanted = Presentation::strip;
    if (m_switcher.settings().layout == WindowSwitcherLayout::vertical) wanted = Presentation::vertical;
    else if (m_switcher.stickySearch()) wanted = Presentation::search;
    const bool empty = m_switcher.results().isEmpty();
    // A new structure when the presentation, the emptiness or (for the empty state's texts and
    // the clear button) the query's emptiness changes; otherwise the parts are updated in place.
    if (!m_built || wanted != m_presentation || empty != m_shownEmpty ||
        m_shownQuery.isEmpty() != m_switcher.query().isEmpty() || bool(m_clear) != !m_switcher.query().isEmpty()) {
        m_presentation = wanted;
        rebuild();
        return;
    }
    // On this path the field, the scroll area and the existing rows survive, so typing another
    // letter into a query that already has one does not replace the line edit or lose its cursor.
    fillRows();
    updateSelection();
}

// Replaces the whole structure. The presentation is worked out again here, with the same
// precedence as in refresh(), because the glass settings signal calls this directly and
// m_presentation may be behind the session by then.
void WindowSwitcherView::rebuild() {
    const Presentation wanted = m_switcher.settings().layout == WindowSwitcherLayout::vertical ? Presentation::vertical
                                : m_switcher.stickySearch()                                     ? Presentation::search
                                                                                                 : Presentation::strip;
    m_presentation = wanted;
    // A button of the old structure may be the one being clicked: let it finish first.
    if (m_body) {
        // Deletion waits for the event loop, so the old body is hidden at once; a hidden widget
        // takes no space in the layout and the new body is not squeezed beside it.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    // The old widgets stay alive until the deferred deletion, but nothing may reach them through
    // the members any more. The build functions set just the pointers their presentation uses; the
    // rest stay null, which makes fillRows() and updateSelection() skip those parts.
    m_scroll = nullptr;
    m_rowHost = nullptr;
    m_rowLayout = nullptr;
    // The rows belong to the old row host and are deleted with it, so the list is emptied without
    // deleting them here.
    m_rows.clear();
    m_shownIds.clear();
    m_empty = m_field = nullptr;
    m_field = nullptr;
    m_clear = nullptr;
    m_reading = m_counter = m_captionTitle = m_captionMinimized = m_captionDetail = m_status = m_footerTitle = nullptr;
    m_access = nullptr;
    m_track = nullptr;
    // An empty index compares unequal to a real one, so the first moveTrack() after a rebuild
    // cannot return early and does place the new track.
    m_trackIndex.reset();
    // Recorded before building, so the next refresh() compares against what this structure was
    // made for. Because the query is stored here too, the updateSelection() below does not mistake
    // it for a query change.
    m_shownEmpty = m_switcher.results().isEmpty();
    m_shownQuery = m_switcher.query();
    switch (m_presentation) {
    case Presentation::vertical: buildVertical(); break;
    case Presentation::strip: buildStrip(); break;
    case Presentation::search: buildSearch(); break;
    }
    m_built = true;
    fillRows();
    updateSelection();
    scrollToSelection(false);
}

// The layout must already be installed on a widget, since that widget becomes the button's parent.
// Symbol and text may each be empty: without a symbol the button shows text only, and without an
// accessible name the text is used, so a button with a symbol alone needs a name from the caller.
QAbstractButton* WindowSwitcherView::addButton(QBoxLayout* layout, const QString& symbol, const QString& text,
                                               const QString& accessibleName, std::function<void()> action) {
    auto* button = new QToolButton(layout->parentWidget());
    button->setAutoRaise(true);
    // A click must not take the keyboard focus, or typing would stop reaching the search field.
    button->setFocusPolicy(Qt::NoFocus);
    if (!symbol.isEmpty()) button->setIcon(SymbolIcons::icon(symbol, VaneStyle::secondary(button->palette()), 13));
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(symbol.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    }
    button->setAccessibleName(accessibleName.isEmpty() ? text : accessibleName);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addWidget(button);
    return button;
}

// The query is emptied first, then the selection goes to the first entry and the tab notice is
// dropped. The setters may cause a rebuild, so m_field is read after them: the focus then goes to
// the field that exists now, and is skipped where the presentation has none.
void WindowSwitcherView::clearSearch() {
    m_switcher.setQuery(QString());
    m_switcher.setSelectedIndex(0);
    m_switcher.setTabNotice(std::nullopt);
    if (m_field) m_field->setFocus();
}

// Serves two cases, told apart by the query: with a query nothing matched, and a button to clear
// it is added; without one there are no windows to list. The texts are fixed when the box is made,
// so the box cannot be carried over from one case to the other.
QWidget* WindowSwitcherView::makeEmptyState(QWidget* parent) {
    const bool searching = !m_switcher.query().isEmpty();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("switcherEmptyState"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    row->setAlignment(Qt::AlignTop);
    auto* tile = new QLabel(box);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(SymbolIcons::pixmap(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("macwindow"), 22,
                                        VaneStyle::secondary(tile->palette()), tile->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                            .arg(VaneStyle::primary(tile->palette(), 0.05).name(QColor::HexArgb)));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    QLabel* title = switcherLabel(searching ? locDirect("Nie znaleziono dopasowań", "No matches found")
                                        : locDirect("Brak otwartych okien", "No open windows"),
                              13, false, box, QFont::DemiBold);
    title->setObjectName(QStringLiteral("emptyTitle"));
    QLabel* detail = switcherLabel(searching ? locDirect("Zmień nazwę lub wyczyść wyszukiwanie.", "Try a different name or clear search.")
                                         : locDirect("Otwarte aplikacje pojawią się tutaj.", "Open applications will appear here."),
                               11, true, box);
    detail->setObjectName(QStringLiteral("emptyDetail"));
    detail->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(detail);
    if (searching) {
        column->addSpacing(2);
        auto* clear = new QPushButton(locDirect("Wyczyść wyszukiwanie", "Clear search"), box);
        clear->setObjectName(QStringLiteral("emptyClear"));
        clear->setFocusPolicy(Qt::NoFocus);
        connect(clear, &QPushButton::clicked, this, &WindowSwitcherView::clearSearch);
        column->addWidget(clear, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    m_empty = box;
    return box;
}

// Creates the scroll area and its empty row column or row, and leaves m_scroll, m_rowHost and
// m_rowLayout set for fillRows(), which creates the rows later. m_presentation must be current, as
// it decides the vertical scroll bar and the scroll connection below.
QWidget* WindowSwitcherView::makeRowList(QWidget* parent, bool horizontal, int spacing, QMargins padding) {
    m_scroll = new QScrollArea(parent);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The host grows to fill the viewport when the rows are shorter than it; the stretch at the
    // end then takes the spare room, so the rows keep their size and stay packed at the leading
    // edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(horizontal || m_presentation == Presentation::vertical ? Qt::ScrollBarAlwaysOff
                                                                                                : Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowHost = new RowHost;
    m_rowHost->setAutoFillBackground(false);
    if (horizontal) m_rowLayout = new QHBoxLayout(m_rowHost);
    else m_rowLayout = new QVBoxLayout(m_rowHost);
    m_rowLayout->setContentsMargins(padding);
    m_rowLayout->setSpacing(spacing);
    // This stretch must remain the last item: fillRows() inserts new rows just before it.
    m_rowLayout->addStretch(1);
    // The scroll area takes ownership of the host here, which is why the host was made without a
    // parent. Its layout has to be in place before this call.
    m_scroll->setWidget(m_rowHost);
    // The rows' edge phases depend on the scroll position, so in the vertical presentation a
    // scroll has to run updateSelection() again even though the selection itself has not changed.
    if (m_presentation == Presentation::vertical)
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateSelection(); });
    return m_scroll;
}

// The vertical presentation's search bar. During a sticky search it holds a real line edit;
// otherwise it holds a flat button that begins the search, and m_field stays null, so
// updateSelection() neither copies the query nor sets the focus.
QWidget* WindowSwitcherView::makeSearchBar(QWidget* parent) {
    // The radius is half the fixed height, 23 of 46, which gives the bar fully rounded ends.
    VaneGlassSurface* bar = switcherSurface(23, parent);
    bar->setFixedHeight(46);
    QHBoxLayout* row = rowOn(bar, QMargins(18, 0, 18, 0), 10);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 15, bar));
    if (m_switcher.stickySearch()) {
        m_field = new QLineEdit(bar);
        m_field->setObjectName(QStringLiteral("switcherSearchField"));
        m_field->setFrame(false);
        m_field->setFont(VaneStyle::sized(m_field->font(), 14));
        m_field->setPlaceholderText(locDirect("Szukaj okna lub karty", "Search window or tab"));
        m_field->setAccessibleName(m_field->placeholderText());
        m_field->setText(m_switcher.query());
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_field->setStyleSheet(QStringLiteral("background: transparent;"));
        row->addWidget(m_field, 1);
        // The label is created whether or not tabs are being read; updateSelection() shows it just
        // while isReadingTabs() holds.
        m_reading = switcherLabel(QStringLiteral("…"), 11, true, bar);
        row->addWidget(m_reading);
        if (!m_switcher.query().isEmpty())
            m_clear = addButton(row, QStringLiteral("xmark.circle.fill"), QString(),
                                locDirect("Wyczyść wyszukiwanie", "Clear search"), [this] {
                                    m_switcher.setQuery(QString());
                                    m_switcher.setSelectedIndex(0);
                                });
    } else {
        auto* idle = new QPushButton(SwitcherViewRules::idleSearchText(m_switcher.titleOverride(), m_switcher.settings().typeToSearch,
                                                                       m_switcher.settings().searchShortcut),
                                     bar);
        idle->setObjectName(QStringLiteral("switcherIdleSearch"));
        idle->setFlat(true);
        idle->setFocusPolicy(Qt::NoFocus);
        idle->setFont(VaneStyle::sized(idle->font(), 13));
        idle->setStyleSheet(QStringLiteral("text-align: left; border: none; color: %1;")
                                .arg(VaneStyle::secondary(idle->palette()).name()));
        idle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(idle, &QPushButton::clicked, this, [this] { m_switcher.beginSearch(); });
        row->addWidget(idle, 1);
    }
    return bar;
}

// Stacks search bar, list and footer. Without results an empty state on its own glass surface
// takes the list's place, and the counter and the next button are left out, so m_counter and
// m_rowLayout stay null.
void WindowSwitcherView::buildVertical() {
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(makeSearchBar(m_body));
    if (m_switcher.results().isEmpty()) {
        VaneGlassSurface* box = switcherSurface(22, m_body);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(makeEmptyState(box));
        column->addWidget(box, 1);
    } else {
        column->addWidget(makeRowList(m_body, false, 8, QMargins(9, 6, 9, 6)), 1);
    }
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(2, 0, 2, 0);
    if (!m_switcher.results().isEmpty()) {
        VaneGlassSurface* counterBox = switcherSurface(14, m_body);
        QHBoxLayout* counterRow = rowOn(counterBox, QMargins(10, 7, 10, 7), 0);
        m_counter = switcherLabel(QString(), 10, true, counterBox);
        m_counter->setObjectName(QStringLiteral("switcherCounter"));
        counterRow->addWidget(m_counter);
        footer->addWidget(counterBox);
        footer->addStretch(1);
        // A 36 × 36 box with radius 18 is a circle.
        VaneGlassSurface* nextBox = switcherSurface(18, m_body);
        nextBox->setFixedSize(36, 36);
        QHBoxLayout* nextRow = rowOn(nextBox, QMargins(0, 0, 0, 0), 0);
        addButton(nextRow, QStringLiteral("chevron.down"), QString(), locDirect("Następne okno", "Next window"),
                  [this] { m_switcher.move(1); });
        footer->addWidget(nextBox);
    }
    // With results this is the second of two equal stretches, so the free width is split on both
    // sides of the next button. Without results it is the sole stretch and pushes Esc to the
    // trailing edge.
    footer->addStretch(1);
    VaneGlassSurface* escBox = switcherSurface(14, m_body);
    QHBoxLayout* escRow = rowOn(escBox, QMargins(6, 2, 6, 2), 0);
    QAbstractButton* esc = addButton(escRow, QString(), QStringLiteral("Esc"), locDirect("Zamknij przełącznik", "Close switcher"),
                                     [this] { m_switcher.hide(); });
    esc->setFont(VaneStyle::sized(esc->font(), 10));
    footer->addWidget(escBox);
    column->addLayout(footer);
}

// Stacks the item row, a caption for the selected window and a footer. The items have no text
// field here; the search button in the footer asks the session to begin a search, and the view
// changes presentation when the session reports it.
void WindowSwitcherView::buildStrip() {
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<SwitchableWindow> results = m_switcher.results();
    if (results.isEmpty()) {
        column->addWidget(makeEmptyState(m_body), 1);
    } else {
        // The margins of 14 at the left and top are repeated in moveTrack(), which computes the
        // track's position itself. Changing them here alone would shift the track away from the
        // items.
        QWidget* list = makeRowList(m_body, true, 4, QMargins(14, 14, 14, 0));
        // 104 for the items plus the top margin of 14, so 118 in total; the bottom margin is 0.
        list->setFixedHeight(104 + 14);
        // The track lies behind the items, from the row's top-leading corner.
        m_track = new QWidget(m_rowHost);
        m_track->setObjectName(QStringLiteral("switcherSelectionTrack"));
        // The track shares its place with the selected item, so mouse events have to pass through
        // it.
        m_track->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_track->setFixedSize(SwitcherRow::kStripItem);
        m_track->setAccessibleName(QString());
        m_track->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                                   .arg([&] { QColor c = VaneStyle::accent(palette()); c.setAlphaF(0.14f); return c.name(QColor::HexArgb); }(),
                                        [&] { QColor c = VaneStyle::accent(palette()); c.setAlphaF(0.55f); return c.name(QColor::HexArgb); }()));
        // The track is a child of the row host but not in its layout, so it can be moved freely.
        // Rows are created later by fillRows(), and newer siblings are stacked above older ones,
        // so they stay in front of it.
        m_track->lower();
        column->addWidget(list);
        auto* caption = new QWidget(m_body);
        caption->setFixedHeight(40);
        auto* captionColumn = new QVBoxLayout(caption);
        captionColumn->setContentsMargins(20, 0, 20, 0);
        captionColumn->setSpacing(4);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(5);
        titleRow->addStretch(1);
        m_captionMinimized = symbolLabel(QStringLiteral("minus.rectangle"), 12, caption);
        titleRow->addWidget(m_captionMinimized);
        m_captionTitle = switcherLabel(QString(), 12, false, caption, QFont::Medium);
        m_captionTitle->setObjectName(QStringLiteral("switcherCaptionTitle"));
        titleRow->addWidget(m_captionTitle);
        titleRow->addStretch(1);
        captionColumn->addLayout(titleRow);
        m_captionDetail = switcherLabel(QString(), 10, true, caption);
        m_captionDetail->setObjectName(QStringLiteral("switcherCaptionDetail"));
        m_captionDetail->setAlignment(Qt::AlignHCenter);
        captionColumn->addWidget(m_captionDetail);
        column->addWidget(caption);
    }
    // The footer is built with or without results, so the title, which also carries notices, and
    // the search button remain available when the list is empty.
    auto* footerBox = new QWidget(m_body);
    auto* footer = new QHBoxLayout(footerBox);
    footer->setContentsMargins(14, 5, 14, 12);
    footer->setSpacing(6);
    m_footerTitle = switcherLabel(SwitcherViewRules::stripTitle(m_switcher.titleOverride(), m_switcher.isTrusted()), 10,
                                  true, footerBox);
    m_footerTitle->setObjectName(QStringLiteral("switcherFooterTitle"));
    footer->addWidget(m_footerTitle);
    if (!results.isEmpty()) {
        m_counter = switcherLabel(QString(), 10, true, footerBox);
        m_counter->setObjectName(QStringLiteral("switcherCounter"));
        footer->addWidget(m_counter);
    }
    footer->addStretch(1);
    if (m_switcher.settings().typeToSearch) footer->addWidget(switcherLabel(locDirect("Pisz, aby szukać", "Type to search"), 10, true, footerBox));
    QLabel* arrows = symbolLabel(QStringLiteral("arrow.left.arrow.right"), 11, footerBox);
    arrows->setAccessibleName(locDirect("Strzałki zmieniają wybór", "Arrow keys change selection"));
    footer->addWidget(arrows);
    footer->addSpacing(6);
    footer->addWidget(switcherLabel(QStringLiteral("Esc"), 10, true, footerBox));
    footer->addSpacing(8);
    QAbstractButton* search = addButton(footer, QStringLiteral("magnifyingglass"), QString(),
                                        locDirect("Wyszukaj okno lub kartę", "Search window or tab"), [this] { m_switcher.beginSearch(); });
    search->setToolTip(locDirect("Wyszukaj okno lub kartę", "Search window or tab"));
    // The empty state already has a stretch of 1 and takes the spare height itself; with results
    // the row and the caption have fixed heights, so the spare height goes here and the footer
    // stays at the bottom.
    column->addStretch(results.isEmpty() ? 0 : 1);
    column->addWidget(footerBox);
}

// Stacks a header with the search field, the list or empty state, and a status footer, with thin
// lines between them. The middle part has the stretch; the header and footer have fixed heights of
// 62 and 34.
void WindowSwitcherView::buildSearch() {
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(m_body);
    header->setFixedHeight(62);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(10);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 17, header));
    m_field = new QLineEdit(header);
    m_field->setObjectName(QStringLiteral("switcherSearchField"));
    m_field->setFrame(false);
    m_field->setFont(VaneStyle::sized(m_field->font(), 19));
    m_field->setPlaceholderText(m_switcher.titleOverride().value_or(locDirect("Szukaj okien i kart", "Search windows and tabs")));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->setText(m_switcher.query());
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(m_field, 1);
    if (!m_switcher.query().isEmpty())
        m_clear = addButton(row, QStringLiteral("xmark.circle.fill"), QString(), locDirect("Wyczyść wyszukiwanie", "Clear search"), [this] {
            // Clearing the query can replace the structure, including this button and the field,
            // so m_field is looked up after the setters and not captured when the button is made.
            m_switcher.setQuery(QString());
            m_switcher.setSelectedIndex(0);
            if (m_field) m_field->setFocus();
        });
    m_reading = switcherLabel(QStringLiteral("…"), 11, true, header);
    m_reading->setToolTip(locDirect("Odczytywanie dostępnych kart", "Reading available tabs"));
    row->addWidget(m_reading);
    column->addWidget(header);
    auto divider = [this] {
        auto* line = new QFrame(m_body);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(VaneStyle::primary(palette(), 0.12 * 0.6).name(QColor::HexArgb)));
        return line;
    };
    column->addWidget(divider());
    if (m_switcher.results().isEmpty()) column->addWidget(makeEmptyState(m_body), 1);
    else column->addWidget(makeRowList(m_body, false, 2, QMargins(8, 8, 8, 8)), 1);
    column->addWidget(divider());
    auto* footerBox = new QWidget(m_body);
    footerBox->setFixedHeight(34);
    auto* footer = new QHBoxLayout(footerBox);
    footer->setContentsMargins(14, 0, 14, 0);
    footer->setSpacing(8);
    m_status = switcherLabel(QString(), 10, true, footerBox);
    m_status->setObjectName(QStringLiteral("switcherStatus"));
    footer->addWidget(m_status);
    // Shares its place with m_status: updateSelection() shows one and hides the other, so both
    // must be created together. The switcher is hidden before the preferences are opened.
    m_access = addButton(footer, QString(), locDirect("Dostęp do okien", "Window Access"), QString(), [this] {
        m_switcher.hide();
        m_switcher.openPreferences();
    });
    footer->addStretch(1);
    footer->addSpacing(4);
    footer->addWidget(switcherLabel(locDirect(QStringLiteral("↑↓ Wybierz   → Karty   ↵ Otwórz   Esc"),
                                          QStringLiteral("↑↓ Select   → Tabs   ↵ Open   Esc")),
                                10, true, footerBox));
    column->addWidget(footerBox);
}

// Brings the rows in line with the results without rebuilding. With 5 rows and 3 results the last
// 2 rows are deleted; with 3 rows and 5 results 2 are appended; the rest are refilled where they
// stand. There is nothing to do when the empty state is shown, as no row layout exists then.
void WindowSwitcherView::fillRows() {
    if (!m_rowLayout) return;
    const QList<SwitchableWindow> results = m_switcher.results();
    // Icons of applications that have gone are dropped on each pass, except in the strip, where
    // this happens once per presentation. The set comes from items(), not from results(), so an
    // application that merely has no matching result keeps its icon.
    if (m_presentation != Presentation::strip || m_shownPresentation != m_switcher.presentationID()) {
        QSet<ApplicationKey> applications;
        for (const SwitchableWindow& entry : m_switcher.items()) applications.insert(entry.application);
        m_icons.retainApplications(applications);
    }
    const SwitcherIconStyle style = m_switcher.settings().iconStyle;
    const SwitcherRow::Kind kind = m_presentation == Presentation::vertical ? SwitcherRow::Kind::vertical
                                   : m_presentation == Presentation::strip  ? SwitcherRow::Kind::strip
                                                                            : SwitcherRow::Kind::search;
    // Rows are kept by position; a row shows whatever entry now stands there.
    while (m_rows.size() > results.size()) delete m_rows.takeLast();
    for (int i = 0; i < results.size(); ++i) {
        const SwitchableWindow& entry = results[i];
        std::optional<QImage> icon;
        // An icon is looked up just for the original style; with other styles the row is given no
        // image along with the style.
        if (style == SwitcherIconStyle::original) icon = m_icons.icon(entry.application, entry.desktopId, entry.window);
        if (i >= m_rows.size()) {
            auto* row = new SwitcherRow(kind, entry, m_rowHost);
            // The stretch is the last item, so count() - 1 is the place right after the existing
            // rows: with 2 rows the count is 3 and the new row goes in at 2.
            m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
            m_rows.append(row);
            // A new row has no geometry until the layout runs. The flag makes scrollToSelection()
            // repeat its work once after that.
            m_rowsUnplaced = true;
        }
        m_rows[i]->setEntry(entry, icon, style);
    }
    QList<QString> ids;
    for (const SwitchableWindow& entry : results) ids.append(entry.id);
    m_shownIds = ids;
}

// Answers from the rows and not from the session, so it tells what is displayed; -1 when no row is
// marked.
int WindowSwitcherView::selectedRow() const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->isSelected()) return i;
    return -1;
}

// isVisible() is also false while a parent or the window is hidden, so the text is empty until the
// counter is really on screen.
QString WindowSwitcherView::counterText() const { return m_counter && m_counter->isVisible() ? m_counter->text() : QString(); }

// Brings everything that depends on the selection, the query or the notices up to date, then
// decides how to scroll. It creates no widgets, so it can run on every session change and on
// scrolling; the rows must already match the results.
void WindowSwitcherView::updateSelection() {
    const QList<SwitchableWindow> results = m_switcher.results();
    const int selected = m_switcher.selectedIndex();
    for (int i = 0; i < m_rows.size(); ++i) m_rows[i]->setSelected(i == selected);
    if (m_counter) m_counter->setText(SwitcherViewRules::counter(selected, int(results.size())));
    const std::optional<SwitchableWindow> current = m_switcher.selected();
    if (m_captionTitle) {
        // Elided in the middle to 420 pixels, so both the start and the end of a long title stay
        // readable.
        m_captionTitle->setText(current ? QFontMetrics(m_captionTitle->font()).elidedText(current->title, Qt::ElideMiddle, 420)
                                        : QString());
        m_captionMinimized->setVisible(current && current->minimized);
        m_captionDetail->setText(current ? SwitcherViewRules::windowDetail(*current) : ApplicationName::unnamed());
    }
    // setText() moves the cursor to the end, so it is called just when the texts differ. Text the
    // user typed that the session already holds is left alone, and the cursor keeps its place
    // inside it.
    if (m_field && m_field->text() != m_switcher.query()) m_field->setText(m_switcher.query());
    if (m_reading) m_reading->setVisible(m_switcher.isReadingTabs());
    if (m_footerTitle) {
        // The strip tells a choice that did not come forward where its title stands.
        const std::optional<QString> notice =
            m_switcher.tabNotice() ? m_switcher.tabNotice() : m_switcher.activationError();
        const QString title = SwitcherViewRules::stripTitle(m_switcher.titleOverride(), m_switcher.isTrusted());
        m_footerTitle->setText(
            notice ? QFontMetrics(m_footerTitle->font()).elidedText(*notice, Qt::ElideRight, kStripNoticeWidth) : title);
        // The label may show a shortened notice, so the tooltip and the accessible name carry it
        // in full. Without a notice the tooltip is emptied, which removes the one from before.
        m_footerTitle->setToolTip(notice.value_or(QString()));
        m_footerTitle->setAccessibleName(notice.value_or(title));
    }
    if (m_status) {
        // A window chosen last time that did not come forward is told until a choice does.
        const std::optional<QString> notice =
            m_switcher.tabNotice() ? m_switcher.tabNotice() : m_switcher.activationError();
        // Exactly one of status and access button is shown. A notice shows the status, trusted or
        // not; without a notice, a trusted switcher shows the result count and an untrusted one
        // shows the button.
        m_status->setVisible(notice || m_switcher.isTrusted());
        m_status->setText(notice ? *notice : SwitcherViewRules::resultCount(int(results.size())));
        m_access->setVisible(!notice && !m_switcher.isTrusted());
    }
    if (m_presentation == Presentation::vertical && m_scroll && motionAllowed()) {
        // The scroll value and a row's y are both measured in the row host, so they compare
        // directly: a row at y 300 with the list scrolled to 250 begins 50 pixels below the
        // viewport's top edge.
        const int top = m_scroll->verticalScrollBar()->value(), height = m_scroll->viewport()->height();
        for (SwitcherRow* row : std::as_const(m_rows))
            row->setEdgePhase(SwitcherViewRules::edgePhase(row->y(), row->height(), top, height));
    }
    if (m_track) moveTrack();
    // Scrolling follows the selection and the query; a new presentation jumps.
    const bool newPresentation = m_shownPresentation != m_switcher.presentationID();
    m_shownPresentation = m_switcher.presentationID();
    // A changed query is tested first, so it decides the scroll even when the presentation is new
    // as well. After a rebuild the query is already recorded, and this branch is passed over.
    if (m_shownQuery != m_switcher.query()) {
        m_shownQuery = m_switcher.query();
        scrollToSelection(true);
    } else if (newPresentation) {
        m_lastVerticalIndex = selected;
        scrollToSelection(false);
    } else if (m_presentation == Presentation::vertical && m_scroll && selected != m_lastVerticalIndex) {
        // The direction comes from comparing the indexes alone, so going from row 5 around to row
        // 0 counts as backwards, -1. The index is remembered before the target is known, so a move
        // without a target is not tried again on the next update.
        const int direction = selected < m_lastVerticalIndex ? -1 : 1;
        m_lastVerticalIndex = selected;
        if (const auto target = SwitcherViewRules::revealTarget(selected, direction, int(m_rows.size())))
            m_scroll->ensureWidgetVisible(m_rows[*target], 0, 0);
    } else {
        scrollToSelection(true);
    }
    // The focus is set once per request, so ordinary updates do not pull it back to the field. A
    // request that arrives while there is no field is not marked as handled, and takes effect when
    // a presentation with a field is shown.
    if (m_field && m_shownFocusRequest != m_switcher.searchFocusRequest()) {
        m_shownFocusRequest = m_switcher.searchFocusRequest();
        m_field->setFocus();
    }
}

// Does nothing without a list or with an index outside the rows, such as -1 for no selection. A
// row that is already in view causes no movement.
void WindowSwitcherView::scrollToSelection(bool) {
    const int selected = m_switcher.selectedIndex();
    if (!m_scroll || selected < 0 || selected >= m_rows.size()) return;
    m_scroll->ensureWidgetVisible(m_rows[selected], 0, 0);
    if (!m_rowsUnplaced) return;
    // New rows (a window's tabs opened with Right) get their places once the pending layout
    // runs: scroll again after it.
    m_rowsUnplaced = false;
    // The flag is cleared before the call is queued, so the repeated call ends after its own
    // scroll and does not queue another. The guarded pointer covers a view destroyed in the
    // meantime.
    QPointer<WindowSwitcherView> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) self->scrollToSelection(false);
    }, Qt::QueuedConnection);
}

// Places the selection track by arithmetic instead of asking the row, whose geometry may still be
// pending. followSelection() decides which index the track shows and whether it slides there or
// jumps.
void WindowSwitcherView::moveTrack() {
    const int index = m_switcher.selectedIndex();
    const SwitcherViewRules::TrackMove move = SwitcherViewRules::followSelection(m_trackIndex, index, motionAllowed());
    // An animation towards the same index is left to run. Updates can come several times for one
    // selection, and restarting would begin the 130 ms anew each time.
    if (m_trackIndex == move.displayed && m_trackAnimation) return;
    m_trackIndex = move.displayed;
    // The first item starts at the list's margins, 14 and 14, and each further one lies kItemPitch
    // to the right: index 2 gives x = 14 + 2 × kItemPitch. The pitch has to agree with the item
    // width plus the row spacing.
    const QPoint target(14 + SwitcherViewRules::kItemPitch * move.displayed, 14);
    if (m_trackAnimation) m_trackAnimation->stop();
    if (!move.animated) {
        m_track->move(target);
        return;
    }
    // The animation is owned by the track, and the track is also the connection's context, so a
    // rebuild in mid-slide ends both together. It starts from the track's present position, so a
    // slide interrupted by a new selection goes on from where it was without a jump.
    auto* animation = new QVariantAnimation(m_track);
    animation->setStartValue(m_track->pos());
    animation->setEndValue(target);
    animation->setDuration(130);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QWidget* track = m_track;
    connect(animation, &QVariantAnimation::valueChanged, track, [track](const QVariant& value) { track->move(value.toPoint()); });
    m_trackAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Finds the entry under a global position by testing the rows in order; gaps between rows, margins
// and an empty list give no entry.
std::optional<SwitchableWindow> WindowSwitcherView::entryAt(const QPoint& globalPos) const {
    for (SwitcherRow* row : m_rows) {
        if (!row->isVisible()) continue;
        const QPoint local = row->mapFromGlobal(globalPos);
        if (!row->rect().contains(local)) continue;
        // The visible part of the list only.
        if (m_scroll && !m_scroll->viewport()->rect().contains(m_scroll->viewport()->mapFromGlobal(globalPos))) return std::nullopt;
        // A row scrolled out of view still counts as visible to Qt and still has a position, so
        // without the viewport test above a point over the header or footer could hit a row hidden
        // behind it.
        return row->entry();
    }
    return std::nullopt;
}

// Presses the button under a global position and tells whether one was pressed. childAt() gives
// the innermost widget, so the search climbs through the parents until it meets a button or the
// view itself. Rows are looked up separately through entryAt().
bool WindowSwitcherView::clickAt(const QPoint& globalPos) {
    QWidget* hit = childAt(mapFromGlobal(globalPos));
    while (hit && hit != this) {
        if (auto* button = qobject_cast<QAbstractButton*>(hit)) {
            // A disabled button ends the search with false; the climb does not go on to a button
            // further out.
            if (!button->isEnabled() || !button->isVisible()) return false;
            // The click may rebuild the view, so the hit widget is not used again afterwards.
            button->click();
            return true;
        }
        hit = hit->parentWidget();
    }
    return false;
}
