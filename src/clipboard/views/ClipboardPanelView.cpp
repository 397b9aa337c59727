/*
 * Builds the clipboard panel (search capsule, card list, notes, footer, preview sheet) and keeps
 * it in step with the manager, which holds the history and settings, and the browser, which holds
 * the query, highlight and preview. Input changes one of those two; their signals then run
 * refresh(), which reads the state again and passes the rows through m_motion to the model. While
 * something moves, m_loop calls motionFrame(), and the cards ask cardLook() for their state at
 * that moment. A hidden panel only notes that it is stale; prepare(), opened() or showEvent()
 * brings it up to date through catchUp().
 */
#include "clipboard/views/ClipboardPanelView.h"

#include "clipboard/ClipboardCardContent.h"
#include "clipboard/views/ClipboardHistoryCard.h"
#include "clipboard/ClipboardHistoryListModel.h"
#include "clipboard/views/ClipboardImagePreview.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ui/MotionEffect.h"
#include "ui/SymbolIcons.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QImage>
#include <memory>
#include <utility>
#include <cmath>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using PanelWidgets::Tone;

namespace {

// An opening grows the content from 0.97; a keyboard move scrolls on a spring without overshoot.
const DemoCurve kEntrance = DemoCurve::spring(0.26, 0.82);
const DemoCurve kScroll = DemoCurve::spring(0.24, 1.0);
constexpr double kEntranceScale = 0.97;

QToolButton* capsuleButton(const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The symbol's name stays on the button, so styleCapsuleButton() can draw the icon again when
    // its colour changes. Until that first runs the button has no icon.
    button->setProperty("symbol", symbol);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);  // Tab reaches it from the search field; a click leaves the focus there
    return button;
}

// `toggle`: a switch (the paste mode), checked while active; the others are plain buttons. Named
// `name`, else by its help.
void styleCapsuleButton(QToolButton* button, bool active, const QString& help, bool toggle = false,
                        const QString& name = QString()) {
    const QColor accent = VaneStyle::accent(button->palette());
    QColor fill = accent;
    // An inactive button keeps the accent at zero alpha, so its background is transparent.
    fill.setAlphaF(active ? 0.16 : 0.0);
    const QColor text = active ? accent : VaneStyle::secondary(button->palette());
    button->setIcon(SymbolIcons::icon(button->property("symbol").toString(), text));
    // The ring shows where Tab stands: without it a focused capsule looked exactly like the others.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; font-size: 12pt;"
                                         " font-weight: 500; background: %1; color: %2; }"
                                         " QToolButton:focus { border: 2px solid palette(highlight); }")
                              .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    button->setCheckable(toggle);
    // A click on a checkable button flips its check by itself; this sets it back to what the
    // setting says. setChecked() does not emit clicked, so the setting is not switched again.
    button->setChecked(toggle && active);
    PanelWidgets::setPlainToolTip(button, help);
    AccessibleControls::rename(button, name.isEmpty() ? help : name);
}

// A surface of the given radius holding a horizontal or vertical layout.
VaneGlassSurface* surface(qreal radius, bool glass, QWidget* parent) {
    return new VaneGlassSurface(glass, radius, false, false, 0.32, parent);
}

// The margins belong to the returned host, so hiding the host takes them away as well; m_hint and
// m_footer hold hosts, not the surfaces inside.
QWidget* padded(QWidget* inner, int left, int top, int right, int bottom, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(inner);
    return host;
}

}  // namespace

// The manager, the browser and the glass settings are held by reference and used by the
// connections below, so they must outlive the panel. The widgets are made in the order they stand
// in the column.
ClipboardPanelView::ClipboardPanelView(ClipboardManager& manager, ClipboardBrowser& browser,
                                             LiquidGlassSettings& glass, Callbacks callbacks,
                                             std::function<bool()> pasteAvailable, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_browser(browser), m_glass(glass), m_callbacks(std::move(callbacks)),
      m_pasteAvailable(std::move(pasteAvailable)) {
    // Comes first because refresh(), the card delegate and the row buttons' placement all lead to
    // m_loop, which must exist by then.
    setMotionClock(nullptr);
    const bool glassOn = glassEnabled();
    setProperty("vaneGlassEnabled", glassOn);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    // Search capsule.
    m_capsule = surface(22, glassOn, this);
    m_capsule->setFixedHeight(44);
    auto* capsuleRow = new QHBoxLayout(m_capsule);
    capsuleRow->setContentsMargins(16, 0, 8, 0);
    capsuleRow->setSpacing(8);
    capsuleRow->addWidget(PanelWidgets::symbol("magnifyingglass", 15, Tone::secondary, m_capsule));
    m_search = new QLineEdit(m_capsule);
    m_search->setFrame(false);
    QFont searchFont = m_search->font();
    searchFont.setPointSizeF(14);
    m_search->setFont(searchFont);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_search->installEventFilter(this);
    capsuleRow->addWidget(m_search, 1);
    m_clearButton = capsuleButton("xmark.circle.fill", m_capsule);
    m_modeButton = capsuleButton("text.insert", m_capsule);
    m_closeButton = capsuleButton("xmark", m_capsule);
    capsuleRow->addWidget(m_clearButton);
    capsuleRow->addWidget(m_modeButton);
    capsuleRow->addWidget(m_closeButton);
    column->addWidget(padded(m_capsule, 12, 0, 12, 0, this));

    // textEdited comes from typing only, so the text refresh() puts into the field does not start
    // another search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_browser.setQuery(text);
        m_browser.actionMode = false;
        // The first match takes the highlight once the history has answered.
        m_selectFirstFor = text;
        // An empty query needs no answer from the history, so the first card can be highlighted at
        // once.
        if (text.isEmpty()) selectFirstShown();
        else searchHistory();
    });
    // Only the browser's query is emptied here. The field follows in refresh(), which copies the
    // query into it when the two differ. The pending wish to highlight a first match is dropped,
    // since no search is left to fulfil it.
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        m_browser.setQuery(QString());
        m_browser.actionMode = false;
        m_selectFirstFor.clear();
        selectFirstShown();
    });
    connect(m_modeButton, &QToolButton::clicked, this,
            [this] { m_manager.setPasteAfterSelection(!m_manager.pasteAfterSelection()); });
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onClose) m_callbacks.onClose();
    });

    // Hint where pasting cannot work.
    auto* hintSurface = surface(16, glassOn, this);
    auto* hintRow = new QHBoxLayout(hintSurface);
    hintRow->setContentsMargins(16, 8, 16, 8);
    m_hintText = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, hintSurface);
    m_hintText->setWordWrap(true);
    hintRow->addWidget(m_hintText, 1);
    m_hint = padded(hintSurface, 12, 0, 12, 0, this);
    column->addWidget(m_hint);

    // The list.
    m_model = new ClipboardHistoryListModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    // Scrolled to the end of the rows it holds, the list takes the next ones.
    m_model->fetch = [this] {
        // A layout made while the panel is hidden, as prepare() causes, takes no further rows.
        if (isVisible()) m_browser.growWindow();
    };
    // The delegate holds no copy of the panel's state: it calls this when it needs it, so a
    // repaint is enough to show a new highlight, glass setting or motion.
    m_cards = new ClipboardHistoryCard(
        [this] {
            ClipboardHistoryCard::State state;
            state.imagesDirectory = m_manager.imagesDirectory();
            state.history = &m_manager;
            state.highlighted = highlightedIn(m_model->entries());
            state.reduceMotion = VaneStyle::accessibility().reduceMotion;
            state.glassEnabled = glassEnabled();
            state.look = [this](const QUuid& id) { return cardLook(id); };
            return state;
        },
        m_list);
    // The row's height comes from the same look the card is painted with, so the gap closes in
    // step with the card that leaves.
    m_cards->heightShare = [this](const QUuid& id) { return cardLook(id).height; };
    m_list->setItemDelegate(m_cards);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The user's input selects nothing in the list itself. The browser holds the highlight, and
    // showHighlightToReaders() copies it to the selection model, which this mode does not prevent.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAutoScroll(false);  // the highlight is the list's current item; only keyboard moves scroll
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    m_list->viewport()->setMouseTracking(true);
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // On the viewport, not the list: a scroll area's mouse events arrive there.
    m_list->viewport()->installEventFilter(this);
    m_list->setContentsMargins(0, 6, 0, 6);
    column->addWidget(m_list, 1);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_browser.isSelecting()) return;
        const ClipboardEntry* entry = entryAt(pos);
        if (!entry) return;
        QMenu* menu = makeContextMenu(*entry, this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // The key is ignored and the whole viewport repainted; a card whose preview has just arrived
    // then finds it in the cache. The viewport is the connection's context, so the connection ends
    // with it although the shared cache lives on.
    connect(&ClipboardPreviewCache::shared(), &ClipboardPreviewCache::loaded, m_list->viewport(),
            [this] { m_list->viewport()->update(); });
    // The highlighted card's pin and preview buttons are drawn with the card; these stand over
    // them for the keyboard and assistive technology, adding only a focus ring.
    const auto rowButton = [this](const char* name) {
        auto* button = new QToolButton(m_list->viewport());
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(26, 26);
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                             " QToolButton:focus { border: 2px solid palette(highlight);"
                                             " border-radius: 13px; }"));
        // Hidden until placeRowButtonsNow() finds a highlighted row to put it on.
        button->hide();
        return button;
    };
    m_pinButton = rowButton("pinButton");
    m_previewButton = rowButton("previewButton");
    connect(m_pinButton, &QToolButton::clicked, this, [this] {
        // The highlight is looked up at the click, as it may have moved since the button was
        // placed, and nothing is pinned while an entry is being prepared.
        if (const auto id = highlightedIn(m_model->entries()); id && !m_browser.isSelecting()) m_manager.togglePin(*id);
    });
    connect(m_previewButton, &QToolButton::clicked, this, [this] {
        const int row = m_model->rowOf(highlightedIn(m_model->entries()).value_or(QUuid()));
        if (const ClipboardEntry* entry = row >= 0 ? m_model->entryAt(row) : nullptr) m_browser.setPreview(*entry);
    });
    // Scrolling can carry the highlighted row out of view, so the buttons' place and visibility
    // are worked out again.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ClipboardPanelView::placeRowButtons);

    // The empty state: a card at the top of the list area.
    auto* emptyHost = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->setContentsMargins(12, 0, 12, 0);
    auto* emptyCard = surface(22, glassOn, emptyHost);
    auto* emptyStack = new QVBoxLayout(emptyCard);
    // The texts wrap inside the card: the hint where to turn the history on is longer than a line.
    emptyStack->setContentsMargins(16, 28, 16, 28);
    emptyStack->setSpacing(8);
    m_emptySymbol = PanelWidgets::symbol("doc.on.clipboard", 24, Tone::secondary, emptyCard);
    m_emptyTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::secondary, emptyCard);
    m_emptySubtitle = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, emptyCard);
    for (QLabel* l : {m_emptySymbol, m_emptyTitle, m_emptySubtitle}) {
        l->setAlignment(Qt::AlignCenter);
        emptyStack->addWidget(l);
    }
    m_emptyTitle->setWordWrap(true);
    m_emptySubtitle->setWordWrap(true);
    emptyColumn->addWidget(emptyCard);
    emptyColumn->addStretch(1);
    m_empty = emptyHost;
    // The list and the empty state have the same stretch, and showRows() shows one and hides the
    // other, so the spare height always goes to a single one of them.
    column->addWidget(m_empty, 1);

    // Floating notes.
    auto note = [&](QLabel*& text) {
        auto* noteSurface = surface(15, glassOn, this);
        auto* row = new QHBoxLayout(noteSurface);
        row->setContentsMargins(14, 7, 14, 7);
        text = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, noteSurface);
        // A long notice wraps inside the panel rather than running past its edges.
        text->setWordWrap(true);
        // Leaves the same 12 at either side that the padded surfaces have.
        noteSurface->setMaximumWidth(ClipboardQuickPanel::kWidth - 2 * 12);
        row->addWidget(text, 1);
        column->addWidget(noteSurface, 0, Qt::AlignHCenter);
        return noteSurface;
    };
    m_preparingNote = note(m_preparingText);
    m_noticeNote = note(m_noticeText);
    m_noticeDismiss = capsuleButton("xmark", m_noticeNote);
    m_noticeDismiss->setObjectName(QStringLiteral("dismissNotice"));
    m_noticeNote->layout()->addWidget(m_noticeDismiss);
    connect(m_noticeDismiss, &QToolButton::clicked, this, [this] { m_manager.dismissStorageNotice(); });

    // Footer.
    auto* footerSurface = surface(16, glassOn, this);
    footerSurface->setFixedHeight(32);
    auto* footerRow = new QHBoxLayout(footerSurface);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(12);
    // The four pairs are filled by index in rebuildTexts(), whose list must have at least as many
    // hints.
    for (int i = 0; i < 4; ++i) {
        auto* pair = new QWidget(footerSurface);
        auto* pairRow = new QHBoxLayout(pair);
        pairRow->setContentsMargins(0, 0, 0, 0);
        pairRow->setSpacing(4);
        QLabel* keyLabel = PanelWidgets::label(QString(), 10, QFont::DemiBold, Tone::secondary, pair);
        QLabel* text = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::tertiary, pair);
        pairRow->addWidget(keyLabel);
        pairRow->addWidget(text);
        pair->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        footerRow->addWidget(pair);
        m_hints.append(qMakePair(keyLabel, text));
    }
    footerRow->addStretch(1);
    m_target = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::tertiary, footerSurface);
    footerRow->addWidget(m_target);
    m_footer = padded(footerSurface, 12, 0, 12, 0, this);
    column->addWidget(m_footer);

    // Tab goes from the search field to the highlighted card's buttons, then the capsule's.
    QWidget* previous = m_search;
    for (QWidget* next : std::initializer_list<QWidget*>{m_pinButton, m_previewButton, m_clearButton, m_modeButton,
                                                         m_closeButton, m_noticeDismiss}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    connect(&m_manager, &ClipboardManager::changed, this, &ClipboardPanelView::refresh);
    // The history changed under a search: ask again, so a new copy that matches shows up.
    connect(&m_manager, &ClipboardManager::changed, this, [this] {
        if (isVisible() && !m_browser.query().isEmpty()) searchHistory();
    });
    connect(&m_browser, &ClipboardBrowser::changed, this, &ClipboardPanelView::refresh);
    connect(&m_browser, &ClipboardBrowser::presentationChanged, this, &ClipboardPanelView::opened);
    // The surfaces are looked up among the children rather than listed, so one added to the panel
    // later follows the setting without a change here.
    connect(&m_glass, &LiquidGlassSettings::changed, this, [this] {
        const bool on = glassEnabled();
        setProperty("vaneGlassEnabled", on);
        for (auto* s : findChildren<VaneGlassSurface*>()) s->setGlassEnabled(on);
        m_list->viewport()->update();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &ClipboardPanelView::refresh);
    connect(&VaneStyle::notifier(), &VaneStyleSignals::accessibilityChanged, this, &ClipboardPanelView::refresh);
    // The panel is not visible yet, so this leaves it marked stale; the rows and texts come with
    // the first catchUp().
    refresh();
    m_browser.setSelectedID(m_model->entries().isEmpty() ? std::nullopt
                                                         : std::optional(m_model->entries().first().id));
}

ClipboardPanelView::~ClipboardPanelView() = default;

void ClipboardPanelView::selectFirstShown() {
    // Asks the browser and not the model, whose rows may be behind: they change only when
    // refresh() gets to run in full.
    const auto shown = m_browser.shown(m_manager.history());
    m_browser.setSelectedID(shown.isEmpty() ? std::nullopt : std::optional(shown.first().id));
}

void ClipboardPanelView::searchHistory() {
    const QString query = m_browser.query();
    // The history searches itself (in its database); the answer comes later, on this thread, the
    // first screenful first.
    auto first = std::make_shared<bool>(true);
    // The answer may come in several batches, each calling this function. They share `first`
    // through the pointer, even if the function is copied: the first batch is passed on with true,
    // the following ones with false.
    m_manager.searchHistory(query, this, [this, query, first](const QList<QUuid>& ids, bool complete) {
        if (query != m_browser.query()) return;  // typed on meanwhile: that search answers
        m_browser.addMatches(query, ids, std::exchange(*first, false), complete);
        // The wish is cleared once met, so neither a later batch nor a repeated search for the
        // same query takes the highlight back from where the user has moved it. The matches are
        // added before this, or there would be no first card to choose.
        if (m_selectFirstFor == query) {
            m_selectFirstFor.clear();
            selectFirstShown();
        }
    });
}

bool ClipboardPanelView::glassEnabled() const {
    return m_glass.configuration().isEnabled(GlassComponent::clipboard);
}

// Runs when the browser announces a new presentation. The panel is marked stale whether or not
// anything changed, so catchUp() builds the rows anew. The motion is settled before showRows(),
// because the rows are taken from it in its order.
void ClipboardPanelView::opened() {
    m_search->setFocus();
    selectFirstShown();
    m_stale = true;
    catchUp();
    // A new opening starts still: the highlight stands on the first card, the list at the top.
    m_scrolling = false;
    m_list->scrollToTop();
    m_motion.settle(m_shownIds, highlightedIn(m_model->entries()), VaneStyle::accessibility().reduceMotion, m_more);
    showRows(m_model->entries());
    // The first opening shows the content as it is; later ones grow it.
    if (!m_everClosed || VaneStyle::accessibility().reduceMotion) {
        m_entrance = DemoValue(1);
        if (m_entranceEffect) setGraphicsEffect(nullptr);
        return;
    }
    const qint64 now = m_loop->now();
    m_entrance = DemoValue(kEntranceScale);
    m_entrance.set(1, now, kEntrance);
    if (!m_entranceEffect) {
        m_entranceEffect = new MotionEffect(this);
        setGraphicsEffect(m_entranceEffect);
    }
    // Set by hand because the first frame comes later: the first drawing already has the starting
    // scale.
    m_entranceEffect->setLooks({0, 0, kEntranceScale, 1, 0});
    startMotion(m_entrance.restsAt());
}

void ClipboardPanelView::prepare() {
    if (isVisible()) return;
    // One drawing of the panel as it stands, into a picture that is dropped: the fonts, glyphs,
    // symbols and styles it loads stay, so the first real frame finds them ready. The window keeps
    // no pixels of its own until it is shown.
    m_stale = true;
    // Leaves the panel up to date, so if nothing changes before it is shown, showEvent() has
    // nothing to do.
    catchUp();
    QImage scratch(size(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    render(&scratch);
}

void ClipboardPanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_stale) return;
    catchUp();
    m_list->doItemsLayout();  // laid out now, as when the rows came before the panel was shown
    placeRowButtons();
}

void ClipboardPanelView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed once: the openings from now on are later ones. Not on showing, since the window
    // tells the panel it opened after it has shown it.
    m_everClosed = true;
}

// m_settling lets refresh() past its check that the panel is visible, and makes it put the cards
// at rest instead of starting them moving. Does nothing when the panel is already up to date.
void ClipboardPanelView::catchUp() {
    if (!m_stale) return;
    m_settling = true;
    refresh();
    m_settling = false;
}

// A null clock means the system's. The loop is tied to the clock it is made with, so a new clock
// needs a new loop, connected again. m_clock keeps the clock alive for it.
void ClipboardPanelView::setMotionClock(std::shared_ptr<Clock> clock) {
    m_clock = clock ? std::move(clock) : Clock::system();
    delete m_loop;  // its pending frames go with it
    m_loop = new DemoLoop(0, {}, *m_clock, this);
    connect(m_loop, &DemoLoop::frame, this, &ClipboardPanelView::motionFrame);
}

// Reads the time from the loop that drives the frames, so painting and row heights follow one
// clock.
ClipboardListMotion::Look ClipboardPanelView::cardLook(const QUuid& id) const { return m_motion.at(id, m_loop->now()); }

qreal ClipboardPanelView::entranceScale() const { return m_entranceEffect ? m_entranceEffect->shown().scale : 1.0; }

std::optional<QUuid> ClipboardPanelView::highlightedIn(const QList<ClipboardEntry>& shown) const {
    const int index = ClipboardBrowser::currentIndex(shown, m_browser.selectedID());
    // Without a selected id the answer is none, whichever index came back.
    if (index < 0 || !m_browser.selectedID()) return std::nullopt;
    return shown[index].id;
}

void ClipboardPanelView::startMotion(qint64 untilMs) {
    // A time already past asks for no frames, so the loop stays idle when everything is at rest.
    if (untilMs > m_loop->now()) m_loop->animateUntil(untilMs);
}

// One frame serves three motions that may overlap: the keyboard scroll, the opening and the cards
// moving in the list. Each ends by itself when its own time has come.
void ClipboardPanelView::motionFrame() {
    const qint64 now = m_loop->now();
    if (m_scrolling) {
        // The bar takes whole pixels, so 41.6 becomes 42. The value is set before the end is
        // tested, so the last frame still moves the list.
        m_list->verticalScrollBar()->setValue(int(std::lround(m_scrollValue.at(now))));
        if (now >= m_scrollValue.restsAt()) m_scrolling = false;
    }
    if (m_entranceEffect) {
        // At rest the effect goes: it would draw the panel off screen on every repaint.
        if (now >= m_entrance.restsAt()) setGraphicsEffect(nullptr);
        else m_entranceEffect->setLooks({0, 0, m_entrance.at(now), 1, 0});
    }
    if (m_motion.anyLeaving()) {
        // Leaving rows close a little more each frame, and go once they are gone.
        if (m_motion.dropDeparted(now)) showRows(m_model->entries());
        else m_list->doItemsLayout();
    }
    m_list->viewport()->update();
    placeRowButtons();
}

void ClipboardPanelView::placeRowButtons() {
    // At the next turn of the event loop: asking the list where a row is lays it out at once,
    // which in the middle of a change would have it take more rows for a place it is leaving.
    if (m_placingButtons) return;
    // Several calls in one turn, from a scroll and a refresh for example, end in a single
    // placement. The flag is lowered before placing, so a call made during the placement is queued
    // and not lost.
    m_placingButtons = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placingButtons = false;
            if (isVisible()) placeRowButtonsNow();
        },
        Qt::QueuedConnection);
}

void ClipboardPanelView::placeRowButtonsNow() {
    const std::optional<QUuid> id = highlightedIn(m_model->entries());
    const int row = id ? m_model->rowOf(*id) : -1;
    // A leaving card gives an empty rectangle, as does having no highlight, and both end with the
    // buttons hidden.
    const QRect rowRect = row >= 0 && !m_model->isLeaving(row) ? m_list->visualRect(m_model->index(row)) : QRect();
    const QRect pin = ClipboardHistoryCard::pinButtonRect(rowRect);
    const QRect preview = ClipboardHistoryCard::previewButtonRect(rowRect);
    // Both buttons must lie wholly inside the viewport. When a row is scrolled half out and one of
    // them is cut, both are hidden, which also takes them out of the Tab order.
    const bool shown = !rowRect.isEmpty() && m_list->isVisible() && m_list->viewport()->rect().contains(pin) &&
                       m_list->viewport()->rect().contains(preview);
    if (shown) {
        const bool pinned = m_model->entryAt(row)->isPinned;
        const QString pinHelp = pinned ? locDirect("Odepnij", "Unpin") : locDirect("Przypnij", "Pin");
        m_pinButton->setGeometry(pin);
        AccessibleControls::rename(m_pinButton, pinHelp);
        PanelWidgets::setPlainToolTip(m_pinButton, pinHelp);
        m_previewButton->setGeometry(preview);
        AccessibleControls::rename(m_previewButton, locDirect("Podgląd", "Preview"));
        PanelWidgets::setPlainToolTip(m_previewButton, m_previewButton->accessibleName());
    }
    m_pinButton->setVisible(shown);
    m_previewButton->setVisible(shown);
}

// Combines the entries to show with the cards still leaving. m_motion gives the ids and their
// order, so follow() or settle() has to run first. With A and C shown and B on its way out between
// them, the rows are A, B, C, and B is marked as leaving.
void ClipboardPanelView::showRows(const QList<ClipboardEntry>& shown) {
    QHash<QUuid, const ClipboardEntry*> byId;
    // The pointers lead into `shown` and are used only before setRows(), which changes the model's
    // rows.
    for (const ClipboardEntry& e : shown) byId.insert(e.id, &e);
    QList<ClipboardEntry> rows;
    QSet<QUuid> leaving;
    for (const QUuid& id : m_motion.rows()) {
        if (const ClipboardEntry* e = byId.value(id)) {
            // An entry still shown is taken from the new list, so a changed pin or text appears.
            // One that is gone is taken from the model's old rows, the last place that has it, and
            // an id found in neither is skipped.
            rows << *e;
        } else if (const ClipboardEntry* old = m_model->entryAt(m_model->rowOf(id))) {
            rows << *old;
            leaving << id;
        }
    }
    m_model->setRows(rows, leaving, m_more);
    // The list stays until its last card has gone; only then the empty state takes its place.
    const bool anyRow = !rows.isEmpty();
    m_list->setVisible(anyRow);
    m_empty->setVisible(!anyRow);
    m_list->viewport()->update();
}

// Brings the whole panel in line with the manager and the browser. The order matters: the entries
// are read, the highlight settled on one of them, the motion told of both, and then the rows
// shown, since scrolling, the reader's focus and the row buttons all look up rows in the model.
// Running it again with nothing changed does no harm.
void ClipboardPanelView::refresh() {
    if (!isVisible() && !m_settling) {
        m_stale = true;
        return;
    }
    if (m_refreshing) {
        // A change made while the rows are being shown (the view fetching more as it lays them
        // out) is shown once this pass is done, not at some later change.
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    m_refreshAgain = false;
    m_stale = false;
    const QList<ClipboardEntry> shown = m_browser.shown(m_manager.history(), &m_more);
    QList<QUuid> ids;
    for (const ClipboardEntry& e : shown) ids << e.id;
    // The selection as the last pass left it. The browser's own has already changed when this
    // runs, so only the comparison tells that the highlight moved.
    const auto previousSelection = m_lastSelection;
    // The highlight is decided again only when the rows differ. If the user moved it to B in A, B,
    // a new copy N gives N, A, B and B keeps it; had the user not moved it, N takes it. When B
    // itself is gone, the first card takes it.
    if (ids != m_shownIds) {
        m_shownIds = ids;
        // Until the user moves it, the highlight is the first card's (a copy arriving takes it).
        if (!m_browser.selectedID() || !ids.contains(*m_browser.selectedID()) || !m_browser.highlightMoved())
            m_browser.setSelectedID(ids.isEmpty() ? std::nullopt : std::optional(ids.first()));
    }
    // Only when they differ: setText() moves the cursor to the end, which would disturb typing in
    // the middle of the query.
    if (m_search->text() != m_browser.query()) m_search->setText(m_browser.query());

    const bool paste = m_manager.pasteAfterSelection();
    m_clearButton->setVisible(!m_browser.query().isEmpty());
    // Without a callback to ask, pasting counts as available and the hint stays hidden.
    m_hint->setVisible(paste && m_pasteAvailable && !m_pasteAvailable());
    m_preparingNote->setVisible(m_browser.isSelecting() || m_browser.isReadingCopy());
    m_noticeNote->setVisible(m_manager.storageNotice().has_value());
    if (const auto notice = m_manager.storageNotice())
        m_noticeText->setText(*notice);
    const auto target = m_browser.targetName();
    m_target->setVisible(paste && target.has_value());
    if (target) {
        m_target->setText(*target);
        PanelWidgets::setPlainToolTip(m_target, locDirect("Wklejanie do: ", "Pasting into: ") + *target);
    }
    rebuildTexts();

    const bool reduce = VaneStyle::accessibility().reduceMotion;
    // One time for the whole pass, so the cards' motion and the scroll start together.
    const qint64 now = m_loop->now();
    const std::optional<QUuid> highlighted = highlightedIn(shown);
    // A hidden panel does not move: it is shown again at rest.
    if (isVisible() && !m_settling) m_motion.follow(m_shownIds, highlighted, now, reduce, m_more);
    else m_motion.settle(m_shownIds, highlighted, reduce, m_more);
    showRows(shown);
    startMotion(m_motion.restsAt());
    // Keyboard moves scroll the highlighted row into view; pointer moves never scroll.
    if (m_browser.actionMode && m_browser.selectedID() && m_browser.selectedID() != previousSelection) {
        const int row = m_model->rowOf(*m_browser.selectedID());
        QScrollBar* bar = m_list->verticalScrollBar();
        // The list is allowed to jump so that it works out the target itself, then the bar is put
        // back and glides there, all before anything is painted. From 0 with a row that needs 180,
        // the bar goes to 180, back to 0, and then moves to 180 over the next frames. With reduced
        // motion the jump simply stands.
        const int from = bar->value();
        if (row >= 0) m_list->scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
        const int to = bar->value();
        if (from != to && !reduce && isVisible()) {
            // The list glides there instead.
            if (!m_scrolling) m_scrollValue = DemoValue(from);
            // During a glide the scroll value is kept, so the list goes on from where it is now
            // towards the new row. The place is read before the new target is set.
            bar->setValue(int(std::lround(m_scrollValue.at(now))));
            m_scrollValue.set(to, now, kScroll);
            m_scrolling = true;
            startMotion(m_scrollValue.restsAt());
        }
    }
    showHighlightToReaders(m_browser.selectedID() != previousSelection);
    m_lastSelection = m_browser.selectedID();
    m_list->viewport()->update();
    placeRowButtons();
    // Still inside the pass, so a change it causes is noted in m_refreshAgain and shown by the
    // next one.
    syncPreviewSheet();
    m_refreshing = false;
    // Queued, not nested: the pass after shows what changed during this one. The highlight this
    // pass set asks for it too, and that pass, finding the same rows, asks for no other.
    if (m_refreshAgain) QMetaObject::invokeMethod(this, &ClipboardPanelView::refresh, Qt::QueuedConnection);
}

void ClipboardPanelView::showHighlightToReaders(bool moved) {
    // The keyboard stays in the search field, so the list's own selection and current item carry
    // the highlight to a reader: the card selected and focused, and told as it moves.
    const int row = m_browser.selectedID() ? m_model->rowOf(*m_browser.selectedID()) : -1;
    const QModelIndex index = row >= 0 ? m_model->index(row) : QModelIndex();
    // Set only when it differs, so repeated passes do not make the selection model announce the
    // same card again.
    QItemSelectionModel* selection = m_list->selectionModel();
    if (selection->currentIndex() != index || (index.isValid() && !selection->isSelected(index)))
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // A reader is told only of a real move on a visible panel, and the accessible objects are not
    // looked up when no assistive technology is active.
    if (!moved || !index.isValid() || !isVisible() || !QAccessible::isActive()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list);
    // Qt presents an item view to readers as a table; a list's cards are the cells of column 0.
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* card = table ? table->cellAt(row, 0) : nullptr;
    if (!card) return;
    QAccessibleEvent focus(m_list, QAccessible::Focus);
    // The event is sent for the list with the card as its child, because the card is no widget and
    // the real keyboard focus is in the search field.
    focus.setChild(list->indexOfChild(card));
    QAccessible::updateAccessibility(&focus);
}

// Runs in each full refresh, so a change of language, paste mode or palette reaches the texts and
// the icons, whose colours are fixed when they are drawn.
void ClipboardPanelView::rebuildTexts() {
    const bool paste = m_manager.pasteAfterSelection();
    m_search->setPlaceholderText(locDirect("Szukaj w schowku", "Search clipboard"));
    AccessibleControls::rename(m_search, m_search->placeholderText());
    styleCapsuleButton(m_clearButton, false, locDirect("Wyczyść wyszukiwanie", "Clear search"));
    styleCapsuleButton(m_modeButton, paste,
                       paste ? locDirect("Enter i kliknięcie wklejają do poprzedniej aplikacji. Alt+Enter tylko kopiuje. "
                                         "Kliknij, aby tylko kopiować.",
                                         "Enter and click paste into the previous app. Alt+Enter only copies. Click to "
                                         "copy only.")
                             : locDirect("Enter i kliknięcie kopiują. Kliknij, aby po wyborze od razu wklejać.",
                                         "Enter and click copy. Click to paste right after choosing."),
                       // Named as the setting it switches, with what it does now as its description.
                       true, locDirect("Enter i kliknięcie wklejają", "Enter and click paste"));
    AccessibleControls::rename(m_list, locDirect("Historia schowka", "Clipboard history"));
    styleCapsuleButton(m_closeButton, false, locDirect("Zamknij historię schowka", "Close clipboard history"));
    styleCapsuleButton(m_noticeDismiss, false, locDirect("Zamknij komunikat", "Dismiss the notice"));
    m_hintText->setText(locDirect("Wklejanie nie działa w tej sesji: wymaga sesji X11 z rozszerzeniem XTest. "
                                  "Kopiowanie działa; wklej Ctrl+V.",
                                  "Pasting is not possible in this session: it needs an X11 session with the XTest "
                                  "extension. Copying works; paste with Ctrl+V."));
    // Three reasons for an empty list, tested in this order: a search without matches, recording
    // turned off, nothing copied yet. A search comes first, so with recording off it still speaks
    // of the query.
    const bool searching = !m_browser.query().isEmpty();
    m_emptySymbol->setPixmap(SymbolIcons::pixmap(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("doc.on.clipboard"), 28,
                                                 VaneStyle::secondary(m_emptySymbol->palette()), m_emptySymbol->devicePixelRatioF()));
    m_emptySymbol->setProperty("symbol", searching ? "magnifyingglass" : "doc.on.clipboard");
    if (searching) {
        m_emptyTitle->setText(locDirect("Brak pasujących elementów", "No matching items"));
        m_emptySubtitle->setText(locDirect("Zmień wyszukiwane hasło.", "Try a different search query."));
    } else if (!m_manager.isRecording()) {
        // Nothing will appear while recording is off: say so, and where to turn it on.
        m_emptyTitle->setText(locDirect("Historia schowka jest wyłączona", "Clipboard history is off"));
        m_emptySubtitle->setText(locDirect("Włącz „Zapisuj historię” w Ustawieniach, w karcie Schowek.",
                                           "Turn on “Record History” in Settings, on the Clipboard tab."));
    } else {
        m_emptyTitle->setText(locDirect("Historia jest pusta", "History is empty"));
        m_emptySubtitle->setText(locDirect("Skopiowane elementy pojawią się tutaj.", "Copied items will appear here."));
    }
    // When an entry is being prepared and a copy read at the same time, the note speaks of
    // preparing.
    m_preparingText->setText(m_browser.isReadingCopy() && !m_browser.isSelecting()
                                 ? locDirect("Odczytywanie nowej kopii ze schowka… Esc anuluje",
                                             "Reading the new copy from the clipboard… Esc to cancel")
                                 : locDirect("Przygotowywanie elementu… Esc anuluje", "Preparing item… Esc to cancel"));
    // In the order of the label pairs made in the constructor. The second and third change with
    // the paste mode: Enter pastes and Alt+Enter copies, or Enter copies and Shift+Enter takes the
    // text.
    const QList<QPair<QString, QString>> hints{
        {QString::fromUtf8("\u2191\u2193"), locDirect("wybierz", "select")},
        paste ? QPair<QString, QString>{QString::fromUtf8("\u21B5"), locDirect("wklej", "paste")}
              : QPair<QString, QString>{QString::fromUtf8("\u21B5"), locDirect("kopiuj", "copy")},
        paste ? QPair<QString, QString>{QString::fromUtf8("Alt+\u21B5"), locDirect("kopiuj", "copy")}
              : QPair<QString, QString>{QString::fromUtf8("Shift+\u21B5"), locDirect("tekst", "text")},
        {QString::fromUtf8("\u2423"), locDirect("podgląd", "preview")},
    };
    for (int i = 0; i < m_hints.size(); ++i) {
        m_hints[i].first->setText(hints[i].first);
        m_hints[i].second->setText(hints[i].second);
    }
}

// Null for a place without a card. The pointer leads into the model, so a caller about to change
// the history must copy the entry first.
const ClipboardEntry* ClipboardPanelView::entryAt(const QPoint& pos, QRect* rowRect) const {
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid() || m_model->isLeaving(index.row())) return nullptr;  // a leaving card takes no pointer
    if (rowRect) *rowRect = m_list->visualRect(index);
    return m_model->entryAt(index.row());
}

bool ClipboardPanelView::eventFilter(QObject* watched, QEvent* event) {
    // A click into the field means typing again, so the browser leaves its action mode. The event
    // goes on to the field, which still places its cursor.
    if (watched == m_search && event->type() == QEvent::MouseButtonPress) {
        m_browser.actionMode = false;
        return false;
    }
    if (watched != m_list->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The browser also gets the pointer's place on the screen, which stays the same when the
        // list scrolls under a resting mouse.
        if (const ClipboardEntry* entry = entryAt(move->position().toPoint()))
            m_browser.selectFromPointer(entry->id, move->globalPosition());
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Left presses are kept from the list, and the choice is made at the release. Other
        // buttons pass, which the context menu needs.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton) return false;
        // Clicks are swallowed while an entry is being prepared, so a second one cannot be chosen
        // meanwhile.
        if (m_browser.isSelecting()) return true;
        QRect row;
        const ClipboardEntry* found = entryAt(click->position().toPoint(), &row);
        if (!found) return true;
        // Copied, because pinning or choosing may change the model's rows while the entry is still
        // in use.
        const ClipboardEntry entry = *found;
        const bool highlighted = m_browser.selectedID() == entry.id;
        // Only the highlighted card shows these buttons; on any other card the same spot chooses
        // the entry. The real buttons above take their own clicks when they are in place, but they
        // are placed a turn of the event loop later, so a click can still arrive here.
        if (highlighted && ClipboardHistoryCard::pinButtonRect(row).contains(click->position().toPoint())) {
            m_manager.togglePin(entry.id);
        } else if (highlighted &&
                   ClipboardHistoryCard::previewButtonRect(row).contains(click->position().toPoint())) {
            m_browser.setPreview(entry);
        } else if (ClipboardHistoryCard::cardRect(row).contains(click->position().toPoint()) &&
                   m_callbacks.onSelect) {
            // With Shift held the callback is told so; what is then done with the entry is its own
            // choice.
            m_callbacks.onSelect(entry, click->modifiers().testFlag(Qt::ShiftModifier));
        }
        return true;
    }
    default:
        return false;
    }
}

// Makes the sheet follow the browser's preview: closes it when there is none, opens it when there
// is one. Called at the end of each full refresh, so it must do nothing when the two already
// agree.
void ClipboardPanelView::syncPreviewSheet() {
    const auto preview = m_browser.preview();
    if (!preview) {
        if (m_sheet) {
            QDialog* sheet = m_sheet;
            // Cleared before close(), which emits finished: the handler below then sees that the
            // sheet is no longer the current one and leaves both the preview and the deletion
            // alone.
            m_sheet = nullptr;
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    // A sheet already open stays as it is, so later refreshes do not build it again or lose its
    // scroll position.
    if (m_sheet) return;
    const ClipboardEntry entry = *preview;
    auto* sheet = new QDialog(window());
    m_sheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(ClipboardCardContent::contentLabel(entry));
    sheet->setFixedWidth(520);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(PanelWidgets::symbol(ClipboardCardContent::contentSymbol(entry), 13, Tone::secondary, sheet));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(PanelWidgets::label(ClipboardCardContent::contentLabel(entry), 13, QFont::DemiBold, Tone::primary, sheet));
    const QLocale locale = LocalizationManager::shared().isPolish() ? QLocale(QStringLiteral("pl_PL"))
                                                                    : QLocale(QStringLiteral("en_US"));
    QStringList subtitle;
    // An entry without a known application shows its time alone, with no separator.
    if (entry.sourceApp) subtitle << *entry.sourceApp;
    subtitle << locale.toString(entry.timestamp.toLocalTime(), QLocale::ShortFormat);
    titles->addWidget(PanelWidgets::label(subtitle.join(QString::fromUtf8(" \u00B7 ")), 10, QFont::Normal, Tone::secondary, sheet));
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new QPushButton(locDirect("Zamknij", "Close"), sheet);
    // Otherwise the dialog would make this its default button and Enter would press it.
    close->setAutoDefault(false);
    header->addWidget(close);
    column->addLayout(header);
    if (entry.isImage) {
        // At 1200 the preview is read from the stored image and not from the thumbnail, so the
        // history need not be passed along.
        auto* image = new ClipboardImagePreview(entry, m_manager.imagesDirectory(), 1200, sheet);
        image->setMinimumHeight(260);
        image->setMaximumHeight(420);
        image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(image);
    } else {
        auto* text = new QPlainTextEdit(sheet);
        text->setReadOnly(true);
        text->setPlainText(ClipboardCardContent::previewText(entry));
        if (entry.isAbridged) {
            // The list holds the beginning: the whole text follows from the history.
            m_manager.readWhole(entry.id, text, [text = QPointer<QPlainTextEdit>(text)](std::optional<ClipboardEntry> whole) {
                if (text && whole) text->setPlainText(ClipboardCardContent::previewText(*whole));
            });
        }
        QFont font = text->font();
        font.setPointSizeF(12);
        if (entry.isCodeSnippet()) {
            font.setFamily(QStringLiteral("monospace"));
            font.setStyleHint(QFont::Monospace);
        }
        text->setFont(font);
        text->setMinimumHeight(180);
        text->setMaximumHeight(340);
        column->addWidget(text);
    }
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    // Reached when the user closes the sheet. The pointer is cleared before the browser's preview,
    // so a refresh this sets off finds no sheet to close. The keyboard then returns to the search
    // field.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet != sheet) return;
        m_sheet = nullptr;
        sheet->deleteLater();
        m_browser.setPreview(std::nullopt);
        window()->activateWindow();
        m_search->setFocus();
    });
    // Returns at once, unlike exec(), so the refresh that opened the sheet can finish.
    sheet->open();
}
