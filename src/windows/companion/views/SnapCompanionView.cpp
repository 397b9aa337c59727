/*
 * Builds the card once in the constructor and from then on mirrors the controller's state into it.
 * The controller's changed signal runs refresh(), which rewrites the texts, has rebuildRows()
 * replace the row widgets if the results differ, marks the selected row, scrolls to it and ends in
 * applyLayout() for the sizes. Clicks and typing go the other way, as calls on the controller. The
 * query, selection and results last shown are remembered just to tell what has changed since the
 * previous refresh.
 */
#include "windows/companion/views/SnapCompanionView.h"

#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "windows/views/ApplicationIconStore.h"
#include "windows/views/ApplicationSwitcherIcon.h"
#include "windows/companion/SnapCompanionPicker.h"
#include "windows/companion/SnapCompanionLayout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal kDimming = 0.32;

// Read afresh at each call: for a surface as it is built, and again when the glass settings
// change.
bool glassOn() { return LiquidGlassSettings::shared().configuration().isEnabled(GlassComponent::windowSwitcher); }

// The button shows no text, so the one label serves both as its tooltip and as its accessible
// name.
QToolButton* symbolButton(const QString& symbol, int size, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, VaneStyle::secondary(parent->palette()), size));
    button->setIconSize(QSize(size, size));
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* companionSymbol(const QString& symbol, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Rendered for the parent's pixel ratio, so the symbol stays sharp on a scaled screen.
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color, parent->devicePixelRatioF()));
    return label;
}

// One candidate: icon, application and title, the Return badge while selected.
class CandidateRow : public QAbstractButton {
public:
    CandidateRow(const SwitchableWindow& window, QPixmap icon, QWidget* parent)
        : QAbstractButton(parent), m_window(window), m_icon(std::move(icon)) {
        setFixedHeight(SnapCompanionLayout::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        // A click on a row must not take the focus from the search field, or typing would stop
        // there.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(window.appName + QStringLiteral(", ") + window.title);
        // The checked state is the selection. Assistive technology's toggle action changes it
        // without a click: it is taken as the click, which chooses the window.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // setSelected() updates m_selected before the checked state, so its own change ends
            // here. A toggle from outside differs from m_selected: setChecked() puts the old state
            // back, which enters this handler once more and returns at this test, and then click()
            // runs.
            if (on == m_selected) return;
            setChecked(m_selected);
            click();
        });
    }
    void setSelected(bool selected) {
        if (selected == m_selected) return;
        // Has to come before setChecked(), whose toggled signal compares the new state with this
        // field and would otherwise take the change for a click.
        m_selected = selected;
        // setChecked() has no effect on a button that isn't checkable.
        setCheckable(true);
        setChecked(selected);  // the selected state for accessibility
        update();
    }
    bool selected() const { return m_selected; }
    const SwitchableWindow& window() const { return m_window; }

protected:
    void nextCheckState() override {}  // a click chooses; the selection moves with the keys
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps a thin border inside the widget, where a stroke centred on
        // the very edge would lose its outer half.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, 22, 22);
        const VaneGlassSurface::MatteLook look =
            VaneGlassSurface::matteLook(palette(), r, false, VaneStyle::accessibility().reduceTransparency,
                                        VaneStyle::accessibility().increasedContrast, false);
        p.fillPath(shape, look.backdrop);
        const QColor accent = VaneStyle::accent(palette());
        const QColor highlight = VaneStyle::accentHighlight(palette());
        if (m_selected) {
            QColor wash = accent;
            wash.setAlphaF(0.09);
            p.fillPath(shape, wash);
            QColor ring = highlight;
            ring.setAlphaF(0.9);
            QPainterPath inner;
            // The ring is 1.5 wide and drawn centred on its path. Moving the path in by half of
            // that, 0.75, and reducing the radius from 22 to 21.25 makes the ring's outer edge
            // meet the edge of the filled shape.
            inner.addRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 21.25, 21.25);
            p.strokePath(inner, QPen(ring, 1.5));
            p.setPen(Qt::NoPen);
            p.setBrush(highlight);
            p.drawRoundedRect(QRectF(8, (height() - 28) / 2.0, 3, 28), 1.5, 1.5);
        } else {
            p.strokePath(shape, QPen(look.stroke, look.strokeWidth));
        }
        const int iconTop = (height() - 46) / 2;
        p.drawPixmap(QRect(20, iconTop, 46, 46), m_icon);
        const int textLeft = 20 + 46 + 14;
        // Room for the Return badge, 26 wide with a gap of 14. In a row 400 wide the text starts
        // at 80 and stops 20 short of the right edge, which leaves 300, or 260 when the row is
        // selected.
        const int badge = m_selected ? 26 + 14 : 0;
        // A very narrow row gives a text width of 0 rather than a negative one.
        const int textWidth = std::max(0, width() - textLeft - 20 - badge);
        QFont name = VaneStyle::sized(font(), 15, QFont::Bold);
        QFont title = VaneStyle::sized(font(), 12);
        const QFontMetrics nameMetrics(name), titleMetrics(title);
        // Both lines are centred as one block: heights of 18 and 14 with the gap of 5 make 37, and
        // half of what the row has left goes above it.
        const int block = nameMetrics.height() + 5 + titleMetrics.height();
        const int top = (height() - block) / 2;
        p.setFont(name);
        p.setPen(m_selected ? highlight : VaneStyle::primary(palette(), 1.0));
        p.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_window.appName, Qt::ElideRight, textWidth));
        p.setFont(title);
        p.setPen(VaneStyle::secondary(palette()));
        p.drawText(QRect(textLeft, top + nameMetrics.height() + 5, textWidth, titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(m_window.title, Qt::ElideRight, textWidth));
        if (m_selected) {
            const QRectF box(width() - 20 - 26, (height() - 26) / 2.0, 26, 26);
            QColor fill = accent;
            fill.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 7, 7);
            SymbolIcons::paint(p, box.adjusted(7, 7, -7, -7), QStringLiteral("return"), highlight, 11);
        }
    }

private:
    SwitchableWindow m_window;
    QPixmap m_icon;
    // The selection as refresh() last set it. The button's checked state follows this field, not
    // the other way round.
    bool m_selected = false;
};

// The glass state is fixed here for the moment of building; the settings handler at the end of the
// view's constructor updates the surfaces later.
VaneGlassSurface* companionSurface(qreal radius, bool prefersClear, QWidget* parent) {
    return new VaneGlassSurface(glassOn(), radius, false, prefersClear, kDimming, parent);
}

}  // namespace

QPixmap SnapCompanionView::defaultIcon(const SwitchableWindow& window, SwitcherIconStyle style, int size) {
    // The companion's own cache, kept for the application it was last opened for.
    static ApplicationIconStore icons;
    ApplicationSwitcherIcon::Look look;
    look.name = window.appName;
    look.desktopId = window.desktopId;
    look.style = style;
    look.size = size;
    // In the other styles, or when no image is found, look.original stays unset and the icon is
    // painted from the name, desktop id and style.
    if (style == SwitcherIconStyle::original) {
        icons.retainApplications({window.application});
        // The window's own icon where it has one: the candidates rarely carry a desktop id.
        if (std::optional<QImage> image = icons.icon(window.application, window.desktopId, window.window)) look.original = image;
    }
    // The pixmap is allocated in device pixels but painted in logical ones: size 46 at a ratio of
    // 1.5 gives 69 × 69 pixels, and the painter still works in a 46 × 46 square. Without an
    // application object the ratio is 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, which would show around and through the icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    ApplicationSwitcherIcon::paint(p, QRectF(0, 0, size, size), look);
    return pixmap;
}

// Lays the card out from top to bottom with its fixed texts, and leaves the parts that depend on
// the controller to refresh(). An empty provider is replaced by defaultIcon(), so rebuildRows()
// can call m_icons without a check.
SnapCompanionView::SnapCompanionView(SnapCompanionPicker& controller, IconProvider icons, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_icons(icons ? std::move(icons) : IconProvider(defaultIcon)),
      m_polish(LocalizationManager::shared().isPolish()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Holds the card so that one taller than the view can still be scrolled with the wheel,
    // although no scroll bar is shown.
    m_outer = new QScrollArea(this);
    m_outer->setFrameShape(QFrame::NoFrame);
    m_outer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_outer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is stretched to the viewport, which gives its layout the full width to centre the
    // card in.
    m_outer->setWidgetResizable(true);
    m_outer->viewport()->setAutoFillBackground(false);
    m_outer->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 14, 0, 14);
    m_card = new QWidget(column);
    columnLayout->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);
    columnLayout->addStretch(1);
    // The scroll area takes ownership of the column, which was created without a parent.
    m_outer->setWidget(column);

    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(10);

    // Header.
    VaneGlassSurface* header = companionSurface(22, true, m_card);
    header->setFixedHeight(88);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 0, 20, 0);
    headerLayout->setSpacing(12);
    m_sideSymbol = new QLabel(header);
    headerLayout->addWidget(m_sideSymbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = PlainText::label(text("Dopełnij układ", "Fill Layout"), header);
    title->setFont(VaneStyle::sized(font(), 20, QFont::Bold));
    m_subtitle = PlainText::label(QString(), header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(VaneStyle::sized(font(), 11));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1").arg(VaneStyle::secondary(palette()).name(QColor::HexArgb)));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    QToolButton* close = symbolButton(QStringLiteral("xmark"), 11, text("Pomiń propozycję", "Dismiss suggestion"), header);
    close->setFixedSize(28, 28);
    // Queued because dismissing destroys this view, and with it the button that is still sending
    // its signal.
    connect(close, &QToolButton::clicked, &m_controller, &SnapCompanionPicker::dismiss, Qt::QueuedConnection);
    headerLayout->addWidget(close);
    m_cardLayout->addWidget(header);

    // Search bar.
    VaneGlassSurface* searchBar = companionSurface(22, true, m_card);
    searchBar->setFixedHeight(44);
    auto* searchLayout = new QHBoxLayout(searchBar);
    searchLayout->setContentsMargins(18, 0, 18, 0);
    searchLayout->setSpacing(10);
    searchLayout->addWidget(companionSymbol(QStringLiteral("magnifyingglass"), 14, VaneStyle::secondary(palette()), searchBar));
    m_search = new QLineEdit(searchBar);
    m_search->setFrame(false);
    m_search->setFont(VaneStyle::sized(font(), 13));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textEdited is sent for the user's edits but not for setText(), so refresh() can write the
    // query into the field without it coming back as a new one.
    connect(m_search, &QLineEdit::textEdited, &m_controller, &SnapCompanionPicker::setQuery);
    connect(m_search, &QLineEdit::returnPressed, &m_controller, &SnapCompanionPicker::chooseSelected);
    searchLayout->addWidget(m_search, 1);
    m_clear = symbolButton(QStringLiteral("xmark.circle.fill"), 14, text("Wyczyść wyszukiwanie", "Clear search"), searchBar);
    // Shared by the clear button in the search bar and the one in the empty state. It clears the
    // controller's query and leaves the field's text to refresh(), which copies the query there.
    // The focus returns to the field so that typing can go on.
    auto clearSearch = [this] {
        m_controller.setQuery(QString());
        m_search->setFocus();
    };
    connect(m_clear, &QToolButton::clicked, this, clearSearch);
    searchLayout->addWidget(m_clear);
    m_cardLayout->addWidget(searchBar);

    // Candidates, or the empty state.
    m_list = new QScrollArea(m_card);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidgetResizable(true);
    m_list->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_listBody = new QWidget;
    m_listBody->setAttribute(Qt::WA_TranslucentBackground);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(2, 2, 2, 2);
    m_listLayout->setSpacing(SnapCompanionLayout::kRowGap);
    // The stretch stays last and keeps a short list at the top. rebuildRows() inserts the rows by
    // index, which puts them before it.
    m_listLayout->addStretch(1);
    m_list->setWidget(m_listBody);
    m_cardLayout->addWidget(m_list);

    // Takes the list's place when there are no results. applyLayout() gives both the same height,
    // and refresh() shows one or the other.
    m_empty = companionSurface(22, true, m_card);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(20, 20, 20, 20);
    emptyLayout->setSpacing(8);
    auto* emptyTitle = new QHBoxLayout;
    emptyTitle->addWidget(companionSymbol(QStringLiteral("magnifyingglass"), 13, VaneStyle::primary(palette(), 1.0), m_empty));
    auto* noMatches = PlainText::label(text("Brak dopasowań", "No matches"), m_empty);
    noMatches->setFont(VaneStyle::sized(font(), 13, QFont::Medium));
    emptyTitle->addWidget(noMatches);
    emptyTitle->addStretch(1);
    emptyLayout->addStretch(1);
    emptyLayout->addLayout(emptyTitle);
    auto* hint = PlainText::label(text("Zmień tytuł lub wyczyść wyszukiwanie.", "Change title or clear search."), m_empty);
    hint->setFont(VaneStyle::sized(font(), 11));
    emptyLayout->addWidget(hint);
    auto* emptyClear = new QToolButton(m_empty);
    emptyClear->setText(text("Wyczyść wyszukiwanie", "Clear search"));
    connect(emptyClear, &QToolButton::clicked, this, clearSearch);
    emptyLayout->addWidget(emptyClear, 0, Qt::AlignLeft);
    emptyLayout->addStretch(1);
    m_cardLayout->addWidget(m_empty);

    // Error line.
    m_errorBox = companionSurface(16, false, m_card);
    auto* errorLayout = new QHBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(14, 14, 14, 14);
    errorLayout->addWidget(companionSymbol(QStringLiteral("exclamationmark.circle"), 11, VaneStyle::secondary(palette()), m_errorBox),
                           0, Qt::AlignTop);
    m_error = PlainText::label(QString(), m_errorBox);
    m_error->setTextFormat(Qt::PlainText);
    // The message comes from the controller and can be longer than the card is wide.
    m_error->setWordWrap(true);
    m_error->setFont(VaneStyle::sized(font(), 11));
    errorLayout->addWidget(m_error, 1);
    m_cardLayout->addWidget(m_errorBox);

    // Footer.
    auto* footer = new QWidget(m_card);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(2, 0, 2, 0);
    m_counter = PlainText::label(QString(), footer);
    QFont counterFont = VaneStyle::sized(font(), 10);
    // Digits of equal width keep the counter from shifting sideways while the selection moves.
    counterFont.setStyleHint(QFont::Monospace);
    counterFont.setFamily(QStringLiteral("monospace"));
    m_counter->setFont(counterFont);
    footerLayout->addWidget(m_counter);
    m_placing = PlainText::label(text("Układam okno…", "Positioning window…"), footer);
    m_placing->setFont(VaneStyle::sized(font(), 10));
    footerLayout->addWidget(m_placing);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), 11, text("Odśwież okna", "Refresh windows"), footer);
    connect(m_refresh, &QToolButton::clicked, &m_controller, &SnapCompanionPicker::refreshCandidates);
    footerLayout->addWidget(m_refresh);
    footerLayout->addStretch(1);
    m_next = symbolButton(QStringLiteral("chevron.down"), 13, text("Następne okno", "Next window"), footer);
    m_next->setFixedSize(36, 36);
    connect(m_next, &QToolButton::clicked, this, [this] { m_controller.moveSelection(1); });
    footerLayout->addWidget(m_next);
    // A widget rather than a stretch item, since refresh() has to hide it together with the next
    // button.
    m_nextSpacer = new QWidget(footer);
    m_nextSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    footerLayout->addWidget(m_nextSpacer);
    auto* esc = new QToolButton(footer);
    esc->setText(QStringLiteral("Esc"));
    esc->setFont(VaneStyle::sized(font(), 10));
    esc->setAccessibleName(text("Pomiń propozycję", "Dismiss suggestion"));
    // Queued for the same reason as the close button in the header.
    connect(esc, &QToolButton::clicked, &m_controller, &SnapCompanionPicker::dismiss, Qt::QueuedConnection);
    footerLayout->addWidget(esc);
    m_cardLayout->addWidget(footer);

    connect(&m_controller, &SnapCompanionController::changed, this, &SnapCompanionView::refresh);
    // The settings object is shared and not owned by the view; with this view as the context, the
    // connection ends when the view does.
    connect(&LiquidGlassSettings::shared(), &LiquidGlassSettings::changed, this, [this] {
        const bool on = glassOn();
        // findChildren() searches the whole tree below the view, so the surfaces nested in the
        // card are reached without a list of them.
        for (VaneGlassSurface* s : findChildren<VaneGlassSurface*>()) s->setGlassEnabled(on);
        update();
    });
    // Fills the card from the controller's present state, before the first changed signal arrives.
    refresh();
}

// Both strings are decoded as UTF-8, which the Polish letters need. The language is the one read
// in the constructor, so the fixed labels and those refresh() rewrites stay in the same one.
QString SnapCompanionView::text(const char* pl, const char* en) const {
    return m_polish ? QString::fromUtf8(pl) : QString::fromUtf8(en);
}

// The controller's index counts from 0 and the text from 1: index 2 of 7 results reads "3 / 7",
// and "3 / 7+" while more windows are still being discovered. An index of -1 reads as 0.
QString SnapCompanionView::counterText() const {
    return QStringLiteral("%1 / %2%3")
        .arg(m_controller.selectedIndex() + 1)
        .arg(m_controller.results().size())
        .arg(m_controller.isDiscovering() ? QStringLiteral("+") : QString());
}

// Safe to repeat with nothing changed: the rows, the field's text and the scroll position are
// touched only when they differ from what is shown. The order matters, as the rows must match the
// results before the selection is marked and the list scrolled.
void SnapCompanionView::refresh() {
    const bool left = m_controller.destinationOnLeft();
    m_sideSymbol->setPixmap(SymbolIcons::pixmap(left ? QStringLiteral("rectangle.leadinghalf.filled")
                                                     : QStringLiteral("rectangle.trailinghalf.filled"),
                                                25, VaneStyle::accentHighlight(palette()), devicePixelRatioF()));
    const QString& app = m_controller.applicationName();
    m_subtitle->setText(app + QStringLiteral(" · ") + (left ? text("lewa", "left") : text("prawa", "right")) +
                        QStringLiteral(" ") + text("połowa", "half"));
    m_search->setPlaceholderText(m_polish ? QStringLiteral("Szukaj okna ") + app
                                          : QStringLiteral("Search ") + app + QStringLiteral(" window"));
    // setText() moves the cursor to the end, so it is skipped when the field already holds the
    // query, as it does when the change came from typing in the middle of the text.
    if (m_search->text() != m_controller.query()) m_search->setText(m_controller.query());
    m_search->setEnabled(!m_controller.isPlacing());
    m_clear->setVisible(!m_controller.query().isEmpty());

    // The query last shown is kept as a property of the list and has to be compared before the
    // next line overwrites it.
    const bool queryChanged = m_list->property("query").toString() != m_controller.query();
    m_list->setProperty("query", m_controller.query());
    rebuildRows();

    const QList<SwitchableWindow>& results = m_controller.results();
    const bool any = !results.isEmpty();
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    m_errorBox->setVisible(m_controller.error().has_value());
    m_error->setText(m_controller.error().value_or(QString()));
    m_counter->setVisible(any);
    m_counter->setText(counterText());
    m_placing->setVisible(m_controller.isPlacing());
    m_refresh->setVisible(!m_controller.isPlacing());
    // The button is hidden while a window is being placed and greyed out while a search for
    // windows is already running.
    m_refresh->setEnabled(!m_controller.isDiscovering());
    m_next->setVisible(any);
    m_nextSpacer->setVisible(any);

    const int selected = m_controller.selectedIndex();
    // The cast holds because rebuildRows() puts nothing but CandidateRow widgets into m_rows. Rows
    // whose state stays the same return early and aren't repainted.
    for (qsizetype i = 0; i < m_rows.size(); ++i) static_cast<CandidateRow*>(m_rows[i])->setSelected(i == selected);
    // A new query starts the list at its top. Otherwise the list scrolls only if the selection has
    // moved since the last refresh, so a change of another kind leaves it where the user scrolled
    // it.
    if (queryChanged && !m_rows.isEmpty()) m_list->verticalScrollBar()->setValue(0);
    else if (selected != m_shownSelection && selected >= 0 && selected < m_rows.size())
        m_list->ensureWidgetVisible(m_rows[selected], 0, 2);
    m_shownSelection = selected;
    // The number of results may have changed, and the list's height depends on it.
    applyLayout();
}

// Replaces the whole set of rows when the results differ in content or order. Equal results keep
// their widgets, which saves fetching the icons again on each refresh.
void SnapCompanionView::rebuildRows() {
    const QList<SwitchableWindow>& results = m_controller.results();
    if (results == m_shown) return;
    m_shown = results;
    qDeleteAll(m_rows);
    m_rows.clear();
    for (qsizetype i = 0; i < results.size(); ++i) {
        // A copy, which the click handler below captures by value, so a row chooses the window it
        // shows whatever becomes of the controller's list.
        const SwitchableWindow window = results[i];
        // 46 is the size at which the row's paintEvent() draws the icon, so the pixmap isn't
        // rescaled in logical size.
        auto* row = new CandidateRow(window, m_icons(window, m_controller.iconStyle(), 46), m_listBody);
        connect(row, &QAbstractButton::clicked, this, [this, window] { m_controller.choose(window); });
        m_listLayout->insertWidget(int(i), row);
        m_rows.append(row);
    }
    // The new rows have not been scrolled to yet. With -1 here refresh() sees any valid selection
    // as moved and brings it into view, unless the query changed too.
    m_shownSelection = -1;
}

// Sizes the card from the view's size and the number of results, so it runs after a resize as well
// as after a refresh. In a panel that can't blend, the card's move and resize events from here
// lead to a new window mask.
void SnapCompanionView::applyLayout() {
    const SnapCompanionLayout layout = SnapCompanionLayout::compute(width(), height(), int(m_controller.results().size()),
                                                                    m_controller.layoutSlotCount());
    m_card->setFixedWidth(layout.cardWidth);
    m_list->setFixedHeight(layout.listHeight);
    m_empty->setFixedHeight(layout.listHeight);
    // Just the top inset varies with the layout; the bottom margin keeps the 14 set in the
    // constructor.
    if (auto* columnLayout = qobject_cast<QVBoxLayout*>(m_outer->widget()->layout()))
        columnLayout->setContentsMargins(0, layout.topInset, 0, 14);
}

void SnapCompanionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view has no layout of its own, so the scroll area is fitted by hand, before the card
    // inside it is sized.
    m_outer->setGeometry(rect());
    applyLayout();
}

void SnapCompanionView::setBackdrop(bool shown) {
    m_backdrop = shown;
    update();
}

void SnapCompanionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_backdrop) {
        const int width = kOutlineWidth;
        p.setPen(QPen(VaneStyle::accent(palette()), width));
        // The pen is centred on the rectangle's line, so an inset of half its width, 1.5 for an
        // outline of 3, makes it cover the outermost 3 pixels. That is the ring the panel's mask
        // leaves visible.
        p.drawRect(QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, VaneStyle::backdrop(palette(), VaneStyle::accessibility().reduceTransparency, false));
}

void SnapCompanionView::mousePressEvent(QMouseEvent* event) {
    // The backdrop around the card dismisses; the card's own parts take their clicks.
    const QRect card(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
    if (!card.contains(event->position().toPoint())) {
        // Dismissing destroys this view: after the click is over.
        QMetaObject::invokeMethod(&m_controller, &SnapCompanionPicker::dismiss, Qt::QueuedConnection);
        return;
    }
    QWidget::mousePressEvent(event);
}
