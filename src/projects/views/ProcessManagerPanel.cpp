/*
 * Builds a narrow panel that lists projects and unclaimed local servers, with search, paging and
 * start, stop and menu actions. The constructor makes the fixed frame once; what lies in the list
 * area is thrown away and made again by rebuildList. Board changes, language changes, typing and
 * page steps all lead to refresh, which compares a text signature of the list with the last one
 * and rebuilds only when they differ. While a row's menu is open the rebuild is put off, because
 * the menu hangs on a button inside the list. User actions go out to the board and the project
 * actions, and their effects return through the board's changed signal.
 */
#include "projects/views/ProcessManagerPanel.h"

#include "projects/ProjectBoard.h"
#include "core/LiquidGlassSettings.h"
#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ui/ElidedLabel.h"
#include "ui/PanelWidgets.h"
#include "ui/TabChain.h"
#include "ui/SystemMenuSurface.h"
#include "ui/VaneStyle.h"
#include "projects/ProjectActions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using PanelWidgets::Tone;

namespace {

// sizesFor fills this by position, so the order of the fields is part of the meaning of its
// numbers: moving a field here without moving its number there changes the layout with no compile
// error.
struct Sizes {
    int header, spacing, inset, dividerInset, emptyInset, bottomRow, footer;
};
// The compact set is smaller in each field, for example a header of 39 instead of 43 and a footer
// of 36 instead of 40. The constructor and rebuildList both ask here, so frame and rows stay in
// step.
Sizes sizesFor(bool compact) {
    return compact ? Sizes{39, 9, 10, 8, 17, 34, 36} : Sizes{43, 12, 13, 10, 24, 38, 40};
}

// Writes the ordinary clipboard; on systems with a separate mouse selection, that selection is
// left as it is.
void copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// A label of at most `lines` lines whatever the text's length; the whole text is its tool tip.
ElidedLabel* cappedLabel(const QString& text, qreal pointSize, PanelWidgets::Tone tone, int lines,
                         Qt::TextElideMode mode, const QString& toolTip) {
    auto* label = new ElidedLabel(text, lines, mode);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    PanelWidgets::setTone(label, tone);
    // Not QWidget::setToolTip directly: Qt shows a tool tip that looks like markup as rich text,
    // and the text here can be a path, a command line or a message from outside.
    PanelWidgets::setPlainToolTip(label, toolTip);
    return label;
}

// Labels draw with WindowText and tool buttons with ButtonText, so setting both lets one helper
// colour either. The palette is copied from the widget first, which keeps its other roles.
void panelColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// A row: its lines stacked 6 apart, the first of them laid out 9 apart.
struct RowFrame {
    // Made without a parent; the layout the finished row is added to gives it one.
    QWidget* row;
    QVBoxLayout* column;
    // Not yet part of `column`. The caller fills it and then adds it with addLayout, which puts it
    // above the row's later lines and gives its widgets the row as their parent.
    QHBoxLayout* first;
};
RowFrame rowFrame() {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(9);
    return {row, column, first};
}

}  // namespace

// `state` and `actions` are used without a null test, by refresh at the end of this constructor
// and later by the click handlers, so both must be valid here and outlive the panel's use of them.
// `onBack` may be empty.
ProcessManagerPanel::ProcessManagerPanel(ProjectBoard* state, bool compact, std::function<void()> onBack,
                                         ProjectActions* actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_compact(compact), m_onBack(std::move(onBack)), m_actions(actions) {
    setObjectName("localhostPanel");
    // Taken from the board once and kept, so that each later rebuild can show the notice again
    // without asking for it. The save notice, by contrast, is read from the board at every
    // refresh.
    m_storeNotice = m_state->takeStoreNoticeText();
    // With the content margins of 14 on each side, the rows have 260 - 28 = 232 to share, which is
    // why long paths, commands and messages are elided.
    setFixedWidth(260);
    const Sizes sz = sizesFor(compact);
    // Read once, so the card and the footer below it are made with the same value.
    const bool glass = LiquidGlassSettings::shared().configuration().isEnabled(GlassComponent::menuPanel);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto* card = new SystemMenuSurface(glass, 22, this);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    auto* header = new QWidget(card);
    header->setFixedHeight(sz.header);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->setSpacing(9);
    QToolButton* back = PanelWidgets::symbolButton("chevron.left", locDirect("Wróć do menu", "Back to menu"), 24, 28, header);
    back->setObjectName("backButton");
    // Calling an empty std::function throws, hence the test for a panel made without a way back.
    connect(back, &QToolButton::clicked, this, [this] { if (m_onBack) m_onBack(); });
    headerRow->addWidget(back);
    headerRow->addWidget(PanelWidgets::label("Localhost", 13, QFont::DemiBold));
    headerRow->addStretch();
    QToolButton* refreshButton = PanelWidgets::symbolButton("arrow.clockwise", locDirect("Odśwież serwery", "Refresh servers"), 26, 28, header);
    refreshButton->setObjectName("refreshButton");
    refreshButton->setToolTip(refreshButton->accessibleName());
    connect(refreshButton, &QToolButton::clicked, this, [this] { m_state->scanNow(); });
    headerRow->addWidget(refreshButton);
    cardLayout->addWidget(header);
    cardLayout->addWidget(PanelWidgets::divider(card));

    auto* content = new QWidget(card);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(14, sz.inset, 14, sz.inset);
    contentLayout->setSpacing(sz.spacing);
    auto* titleLine = new QHBoxLayout;
    titleLine->addWidget(PanelWidgets::label(locDirect("Lokalne serwery", "Local servers"), 11, QFont::Medium, Tone::secondary));
    titleLine->addStretch();
    m_activeCount = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::secondary);
    m_activeCount->setObjectName("activeCount");
    titleLine->addWidget(m_activeCount);
    contentLayout->addLayout(titleLine);

    auto* searchBox = new SystemMenuContentSurface(10, content);
    searchBox->setFixedHeight(30);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(7);
    searchRow->addWidget(PanelWidgets::symbol("magnifyingglass", 11, Tone::secondary));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName("searchField");
    m_search->setFrame(false);
    m_search->setPlaceholderText(locDirect("Projekt, port lub proces", "Project, port or process"));
    m_search->setAccessibleName(locDirect("Szukaj lokalnego serwera", "Search local servers"));
    QPalette searchPalette = m_search->palette();
    // Lets the rounded surface behind the field show through instead of the field's own
    // background.
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    // The one place that reacts to a new search text. Typing, setQuery and the clear button all
    // change the field and arrive here through its signal. The page goes back to the first because
    // the old number belonged to another set of results.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_page = 0;
        refresh();
    });
    searchRow->addWidget(m_search, 1);
    // refresh shows it only while there is text to clear. It also marks the place in the Tab order
    // after which the rows are put.
    m_clear = PanelWidgets::symbolButton("xmark.circle.fill", locDirect("Wyczyść wyszukiwanie", "Clear search"), 18, 18, searchBox);
    m_clear->setObjectName("clearButton");
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    searchRow->addWidget(m_clear);
    contentLayout->addWidget(searchBox);

    // This widget and its layout stay for the life of the panel; rebuildList replaces only what is
    // inside, so the frame around the list is not touched by a change of servers.
    m_listArea = new QWidget(content);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(sz.spacing);
    contentLayout->addWidget(m_listArea);
    cardLayout->addWidget(content);
    cardLayout->addWidget(PanelWidgets::divider(card));

    auto* bottom = new QWidget(card);
    bottom->setFixedHeight(sz.bottomRow);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(14, 0, 14, 0);
    QToolButton* add = PanelWidgets::textButton("+ " + locDirect("Dodaj projekt", "Add project"), 11, bottom);
    add->setObjectName("addProjectButton");
    add->setAccessibleName(locDirect("Dodaj projekt", "Add project"));  // the "+" is a picture, not a word to read
    connect(add, &QToolButton::clicked, this, [this] { m_actions->chooseAndAddProject(); });
    bottomRow->addWidget(add);
    bottomRow->addStretch();
    QToolButton* tasks = PanelWidgets::textButton(locDirect("Zadania…", "Tasks…"), 11, bottom);
    tasks->setObjectName("tasksButton");
    connect(tasks, &QToolButton::clicked, this, [this] {
        // The focus is cleared before the page is opened, so no project chosen earlier is still in
        // focus when it appears. A row's own details action sets its project in the same order,
        // and the Settings button below leaves the focus as it is.
        m_state->setFocusedProjectID(std::nullopt);
        m_state->openDeveloperSettings();
    });
    bottomRow->addWidget(tasks);
    cardLayout->addWidget(bottom);
    outer->addWidget(card);

    auto* footer = new SystemMenuSurface(glass, 22, this);
    footer->setFixedHeight(sz.footer);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    QToolButton* settings = PanelWidgets::textButton(locDirect("Ustawienia", "Settings"), 12, footer);
    settings->setObjectName("panelSettingsButton");
    connect(settings, &QToolButton::clicked, this, [this] { m_state->openDeveloperSettings(); });
    footerRow->addWidget(settings);
    footerRow->addStretch();
    QLabel* mark = PanelWidgets::label("localhost", 10, QFont::Normal, Tone::tertiary);
    mark->setFont(QFont("Monospace", 8));
    footerRow->addWidget(mark);
    outer->addWidget(footer);

    // Connected only now because refresh uses the count label, the search field, the clear button
    // and the list layout, which must exist by then. The direct call after the connections builds
    // the list for the first time.
    connect(state, &ProjectBoard::changed, this, &ProcessManagerPanel::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, &ProcessManagerPanel::refresh);
    refresh();
}

QString ProcessManagerPanel::query() const { return m_search->text(); }

// Needs no refresh of its own: a changed text makes the field emit textChanged, which resets the
// page and refreshes. Setting the text it already has does nothing.
void ProcessManagerPanel::setQuery(const QString& query) { m_search->setText(query); }

// Worked out anew at each call from the board's projects, the listeners no project claims and the
// search text. Nothing is cached, so two calls can differ if the board changed in between; code
// that needs one consistent view should call it once and keep the result.
QList<LocalhostEntry> ProcessManagerPanel::entries() const {
    return LocalhostEntries::entries(m_state->projects(), m_state->unassignedDevProcesses(), query(),
                                     [this](const QUuid& id) { return m_actions->hasLaunchedProject(id); });
}

QList<LocalhostEntry> ProcessManagerPanel::visibleEntries() const { return LocalhostEntries::visible(entries(), m_page); }

void ProcessManagerPanel::previousPage() {
    // The limit comes from the filtered list, not from the number of registered projects. The page
    // number is part of the signature, so the refresh that follows rebuilds the list when the step
    // really moved.
    m_page = LocalhostEntries::previousPage(m_page, int(entries().size()));
    refresh();
}

void ProcessManagerPanel::nextPage() {
    m_page = LocalhostEntries::nextPage(m_page, int(entries().size()));
    refresh();
}

// Running outranks launched. A server started from here that is not yet seen listening reads
// "Started", and turns to "Listening" once the project is marked as running.
QString ProcessManagerPanel::projectStateText(bool running, bool launched) {
    if (running) return locDirect("Działa", "Listening");
    if (launched) return locDirect("Uruchomiony", "Started");
    return locDirect("Zatrzymany", "Stopped");
}

QString ProcessManagerPanel::actionAccessibleName(bool active, bool busy, const QString& name) {
    // Tested first, since during an operation neither Start nor Stop can be chosen; the name then
    // tells a screen reader that work is under way, whatever `active` says.
    if (busy) return locDirect("Trwa operacja: ", "Working: ") + name;
    return (active ? locDirect("Zatrzymaj ", "Stop ") : locDirect("Uruchom ", "Start ")) + name;
}

QString ProcessManagerPanel::signature() const {
    // Everything the list area shows; the list is rebuilt only when it changes.
    QStringList parts{query(), QString::number(m_page), LocalizationManager::shared().isPolish() ? "pl" : "en"};
    // Only the rows on the current page are compared, so a change inside a project on another page
    // does not rebuild this one. Missing values get a stand-alone mark, -1 for a port and \x01 for
    // a folder, which keeps a listener without a known folder apart from one whose folder is
    // empty. Anything new that a row shows or captures must be added here, or the row goes on
    // showing the old value.
    for (const LocalhostEntry& entry : visibleEntries()) {
        parts << entry.id();
        if (entry.isProject()) {
            const Project& p = entry.project();
            parts << p.name << p.path << QString::number(p.effectivePort().value_or(-1)) << QString::number(p.isRunning)
                  << QString::number(m_actions->hasLaunchedProject(p.id))
                  << QString::number(m_state->serverState(p.id).busy) << QString::number(m_state->serverState(p.id).failed)
                  << m_state->serverState(p.id).message.value_or(QString())
                  << QString::number(m_state->serverState(p.id).accessIssue);
        } else {
            const ActivePortProcess& l = entry.listener();
            parts << l.command << l.cwd.value_or("\x01") << QString::number(m_state->isListenerBusy(l.pid));
        }
    }
    // The total counts even when the visible rows stay the same: entries added on later pages can
    // turn "1 / 2" into "1 / 3".
    parts << QString::number(entries().size()) << m_state->scanError().value_or("\x01");
    if (m_lastProcessPID) parts << m_state->listenerMessage(*m_lastProcessPID).value_or(QString());
    // The English text is enough to tell notices apart, as the language itself is already among
    // the parts. The store notice is left out because it is fixed in the constructor, before the
    // first build.
    if (const std::optional<LocalizedText> notice = m_state->saveNoticeText()) parts << notice->en;
    // The separator keeps neighbouring parts from running together: without it "12" and "3" would
    // give the same text as "1" and "23".
    return parts.join(QChar(0x1f));
}

void ProcessManagerPanel::refresh() {
    const int count = int(entries().size());
    // A negative last count means nothing was counted before, so the page is left alone. After
    // that, a change in the number of entries puts the stored page through shownPage, for instance
    // when servers on the last page have stopped.
    if (m_lastCount >= 0 && count != m_lastCount) m_page = LocalhostEntries::shownPage(m_page, count);
    m_lastCount = count;
    m_activeCount->setText(locDirect("Aktywne: ", "Active: ") + QString::number(m_state->activeDevServersCount()));
    m_clear->setVisible(!query().isEmpty());
    // Comes after the count label and the clear button, which lie outside the list and may change
    // under an open menu. It comes before the signature is stored, so the refresh made up for
    // later still finds the difference and rebuilds.
    if (m_menuOpen) {
        // A row's menu is open: its button must outlive the menu.
        m_refreshPending = true;
        return;
    }
    const QString sig = signature();
    // Scans can report often with nothing new. Leaving the widgets in place then keeps the
    // keyboard focus, a button being pressed and an open tool tip from being lost.
    if (sig == m_signature) return;
    m_signature = sig;
    rebuildList();
}

void ProcessManagerPanel::rebuildList() {
    // takeAt hands over the layout item but not its widget, so the two are dealt with separately.
    // A page button reaches this code from inside its own clicked signal and is among the widgets
    // taken out, so deleting a widget on the spot here would destroy the sender while its signal
    // is being handled.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) PanelWidgets::retire(w);
        delete item;
    }
    const Sizes sz = sizesFor(m_compact);
    // Fetched once, so that the empty state, the rows and the page count of this build all rest on
    // the same list.
    const QList<LocalhostEntry> all = entries();
    const QList<LocalhostEntry> shown = LocalhostEntries::visible(all, m_page);
    if (all.isEmpty()) {
        // An empty list has two causes: a search that matches nothing, or no project and no server
        // at all. They get different symbols and different advice.
        const bool searching = !query().isEmpty();
        auto* empty = new QWidget(m_listArea);
        empty->setObjectName("emptyState");
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, sz.emptyInset, 0, sz.emptyInset);
        column->setSpacing(9);
        QLabel* icon = PanelWidgets::symbol(searching ? "magnifyingglass" : "terminal", 18, Tone::tertiary);
        icon->setObjectName("emptySymbol");
        column->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel* title = PanelWidgets::label(searching ? locDirect("Brak wyników", "No results")
                                                      : locDirect("Tu zaczyna się Twój projekt", "Your project starts here"),
                                            12, QFont::Medium);
        title->setObjectName("emptyTitle");
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel* line = PanelWidgets::label(
            searching ? locDirect("Spróbuj nazwy projektu lub numeru portu.", "Try a project name or port number.")
                      : locDirect("Dodaj folder projektu lub odśwież, aby znaleźć działające serwery.",
                                  "Add a project folder or refresh to find running servers."),
            10, QFont::Normal, Tone::secondary);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
        m_listLayout->addWidget(empty);
    } else {
        auto* rows = new QWidget(m_listArea);
        rows->setObjectName("rows");
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < shown.size(); ++i) {
            const LocalhostEntry& entry = shown[i];
            QWidget* row = entry.isProject() ? projectRow(entry.project()) : listenerRow(entry.listener());
            // The entry's id becomes the widget's name, so a row can be found by it.
            row->setObjectName(entry.id());
            column->addWidget(row);
            // A divider goes between rows and not after the last. The last one is recognised by
            // its id, which relies on ids being unique within the page. With the regular sizes
            // each divider has 10 above and 10 below it.
            if (entry.id() != shown.last().id()) {
                column->addSpacing(sz.dividerInset);
                column->addWidget(PanelWidgets::divider(rows));
                column->addSpacing(sz.dividerInset);
            }
        }
        m_listLayout->addWidget(rows);
    }
    // The notice kept from the constructor comes first, then the board's present save notice; both
    // appear when both are set.
    for (const std::optional<LocalizedText>& notice : {m_storeNotice, m_state->saveNoticeText()}) {
        if (!notice) continue;
        // Long enough for a whole path; what still does not fit is cut in the middle, not at the end.
        QWidget* note = statusNote(notice->current(), "exclamationmark.circle", true, 5, Qt::ElideMiddle);
        // Replaces the name statusNote gives to errors, so these notes can be told from the scan
        // error below.
        note->setObjectName("storeNote");
        m_listLayout->addWidget(note);
    }
    if (const auto error = m_state->scanError()) m_listLayout->addWidget(statusNote(*error, "exclamationmark.circle", true));
    // Shown under the list rather than in the row, so the message can still be read after the
    // stopped listener has left the list.
    if (m_lastProcessPID)
        if (const auto note = m_state->listenerMessage(*m_lastProcessPID))
            m_listLayout->addWidget(statusNote(*note, "info.circle", false));
    const int pages = LocalhostEntries::pageCount(int(all.size()));
    if (pages > 1) {
        // Counted from 0, while the text counts from 1. With 3 pages, p = 0 reads "1 / 3" with
        // only the next button enabled; p = 2 reads "3 / 3", and 2 + 1 < 3 is false, so next is
        // disabled.
        const int p = LocalhostEntries::shownPage(m_page, int(all.size()));
        auto* bar = new QWidget(m_listArea);
        bar->setObjectName("pagination");
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel* text = PanelWidgets::label(QStringLiteral("%1 / %2").arg(p + 1).arg(pages), 10, QFont::DemiBold, Tone::secondary);
        text->setObjectName("pageText");
        row->addWidget(text);
        row->addStretch();
        QToolButton* prev = PanelWidgets::symbolButton("chevron.left", locDirect("Poprzednia strona", "Previous page"), 24, 22, bar);
        prev->setObjectName("previousPage");
        prev->setEnabled(p > 0);
        connect(prev, &QToolButton::clicked, this, &ProcessManagerPanel::previousPage);
        QToolButton* next = PanelWidgets::symbolButton("chevron.right", locDirect("Następna strona", "Next page"), 24, 22, bar);
        next->setObjectName("nextPage");
        next->setEnabled(p + 1 < pages);
        connect(next, &QToolButton::clicked, this, &ProcessManagerPanel::nextPage);
        row->addWidget(prev);
        row->addWidget(next);
        m_listLayout->addWidget(bar);
    }
    // Made after the footer's buttons, the rows would follow them in Tab's order: they go back
    // between the search field and Add project.
    TabChain::placeAfter(m_clear, m_listArea);
}

QToolButton* ProcessManagerPanel::actionButton(bool active, bool busy, const QString& name, std::function<void()> action) {
    auto* button = new QToolButton;
    button->setObjectName("actionButton");
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    // A disabled button emits no clicked, so the action cannot be asked for twice while one is
    // under way. The busy state is in the signature, and its end rebuilds the row with an enabled
    // button.
    button->setEnabled(!busy);
    // Busy outranks active for the symbol, while the colour and the tool tip go by `active` alone.
    const QString symbol = busy ? QStringLiteral("progress") : active ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    panelColour(button, active ? VaneStyle::red() : VaneStyle::accent(button->palette()));
    PanelWidgets::setButtonSymbol(button, symbol, 14);
    button->setAccessibleName(actionAccessibleName(active, busy, name));
    button->setToolTip(active ? locDirect("Zatrzymaj serwer", "Stop server") : locDirect("Uruchom projekt", "Start project"));
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

QToolButton* ProcessManagerPanel::menuButton(const QString& accessibleName, std::function<void(QMenu*)> fill) {
    QToolButton* button = PanelWidgets::symbolButton("ellipsis", accessibleName, 22, 18);
    button->setObjectName("actionsMenu");
    AccessibleControls::markOpensMenu(button);
    connect(button, &QToolButton::clicked, this, [this, button, fill = std::move(fill)] {
        // A new menu for each click, filled from the values the row captured when it was built. It
        // lives on the stack, so it is gone when the handler ends.
        QMenu menu;
        menu.setAccessibleName(button->accessibleName());
        fill(&menu);
        // exec runs an event loop of its own, in which scans finish and the board reports changes.
        // With this set, refresh only notes that a rebuild is due and does not take away the
        // button this handler belongs to.
        m_menuOpen = true;
        // The page may be closed and deleted while the menu's loop runs.
        QPointer<ProcessManagerPanel> self(this);
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        // If the panel was deleted meanwhile, `this` points to nothing and no member may be
        // touched.
        if (!self) return;
        m_menuOpen = false;
        if (m_refreshPending) {
            m_refreshPending = false;
            // Not called directly: the rebuild replaces the button whose click is still being
            // handled, so it waits for the next turn of the event loop. With the panel as context,
            // it does not run if the panel is deleted first.
            QTimer::singleShot(0, this, &ProcessManagerPanel::refresh);
        }
    });
    return button;
}

QWidget* ProcessManagerPanel::projectRow(const Project& project) {
    // The handlers below capture copies such as this id, never `project` itself: it refers to an
    // entry in a list local to rebuildList, which is gone long before a click.
    const QUuid id = project.id;
    const ProjectServerState server = m_state->serverState(id);
    const bool running = project.isRunning;
    const bool launched = m_actions->hasLaunchedProject(id);
    // Decides between Stop and Start. A server launched from here but not yet seen listening
    // already counts as active, so it can be stopped, though its symbol stays the plain terminal.
    const bool active = running || launched;
    const bool busy = server.busy;
    const bool failed = server.failed;
    const std::optional<QString> message = server.message;
    const bool accessIssue = server.accessIssue;

    auto [row, column, first] = rowFrame();
    // Failure outranks running: a project with both shows the red mark, while the state text
    // beside it still says "Listening".
    const QString symbolName = failed ? "exclamationmark.circle" : running ? "network" : "terminal";
    QLabel* status = PanelWidgets::symbol(symbolName, 11, running || failed ? Tone::primary : Tone::secondary);
    status->setObjectName("statusSymbol");
    if (failed) panelColour(status, VaneStyle::red());
    else if (running) panelColour(status, VaneStyle::green());
    // The same width as in listenerRow, so the names of both kinds of row start at the same place.
    status->setFixedWidth(20);
    first->addWidget(status);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(PanelWidgets::label(project.name, 12, QFont::DemiBold));
    auto* detail = new QHBoxLayout;
    detail->setSpacing(5);
    if (const auto port = project.effectivePort()) {
        QLabel* portLabel = PanelWidgets::label(":" + QString::number(*port), 10, QFont::Normal, Tone::secondary);
        portLabel->setObjectName("portText");
        detail->addWidget(portLabel);
    }
    QLabel* stateLabel = PanelWidgets::label(projectStateText(running, launched), 10, QFont::Normal, Tone::secondary);
    stateLabel->setObjectName("stateText");
    detail->addWidget(stateLabel);
    detail->addStretch();
    names->addLayout(detail);
    first->addLayout(names, 1);
    first->addWidget(actionButton(active, busy, project.name, [this, id] { m_actions->toggleProject(id); }));
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    // Cut in the middle, which leaves the start of the path and the project's own folder visible;
    // the tool tip has the path in full, without shortening.
    QLabel* path = cappedLabel(LocalhostEntries::shortenedPath(project.path, QDir::homePath()), 9, Tone::tertiary, 1,
                               Qt::ElideMiddle, project.path);
    path->setObjectName("pathText");
    second->addWidget(path, 1);
    const std::optional<QUrl> url = project.localhostURL();
    const QString folder = project.path;
    second->addWidget(menuButton(locDirect("Działania projektu ", "Actions for ") + project.name,
                                 [this, id, url, running, busy, accessIssue, message, folder](QMenu* menu) {
        // A project without a URL gets no such entry at all. With one, the entry is enabled only
        // while the server is seen running, since having been launched does not yet mean that it
        // answers.
        if (url) {
            QAction* open = menu->addAction(locDirect("Otwórz localhost", "Open localhost"), [this, url] { m_actions->openInBrowser(*url); });
            open->setEnabled(running);
        }
        QAction* restart = menu->addAction(locDirect("Uruchom ponownie", "Restart"), [this, id] { m_actions->restartProject(id); });
        restart->setEnabled(!busy);
        menu->addAction(locDirect("Szczegóły i zadania…", "Details and tasks…"), [this, id] {
            m_state->setFocusedProjectID(id);
            m_state->openDeveloperSettings();
        });
        menu->addAction(locDirect("Otwórz edytor", "Open editor"), [this, id] { m_actions->openProjectEditor(id); });
        menu->addAction(locDirect(QString::fromUtf8("Pokaż w menedżerze plików"), "Show in File Manager"), [this, folder] { m_actions->showInFileManager(folder); });
        if (accessIssue)
            menu->addAction(locDirect("Wskaż folder ponownie…", "Choose folder again…"), [this, id] { m_actions->reauthorizeProjectFolder(id); });
        menu->addAction(locDirect(QString::fromUtf8("Wczytaj ponownie środowisko powłoki"), "Read Shell Environment Again"),
                        [this] { m_actions->reloadShellEnvironment(); });
        // Copies the message in full, where the row shows at most two lines of it.
        if (message) {
            menu->addSeparator();
            menu->addAction(locDirect("Kopiuj szczegóły", "Copy details"), [text = *message] { copyText(text); });
        }
    }));
    column->addLayout(second);

    if (message) {
        QLabel* line = cappedLabel(*message, 10, failed ? Tone::primary : Tone::secondary, 2, Qt::ElideRight, *message);
        line->setObjectName("messageText");
        if (failed) panelColour(line, VaneStyle::red());
        // The accessible name holds the whole message even when the visible lines are cut.
        line->setAccessibleName(*message);
        column->addWidget(line);
    }
    return row;
}

// The row for a server no project claims. Such an entry exists because something is listening, so
// the symbol is green without a test and the button offers Stop, never Start. Its way into the
// project list is the menu's add action.
QWidget* ProcessManagerPanel::listenerRow(const ActivePortProcess& listener) {
    const bool busy = m_state->isListenerBusy(listener.pid);
    auto [row, column, first] = rowFrame();
    QLabel* status = PanelWidgets::symbol("network", 11);
    panelColour(status, VaneStyle::green());
    status->setFixedWidth(20);
    first->addWidget(status);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* titleLabel = PanelWidgets::label(LocalhostEntries::listenerTitle(listener), 12, QFont::DemiBold);
    titleLabel->setObjectName("listenerTitle");
    names->addWidget(titleLabel);
    QLabel* detail = PanelWidgets::label(LocalhostEntries::listenerDetailLine(listener), 10, QFont::Normal, Tone::secondary);
    detail->setObjectName("listenerDetail");
    names->addWidget(detail);
    first->addLayout(names, 1);
    // Named by the command, the folder and the port, as its actions menu is: two servers of one
    // command, or several of one folder, are told apart.
    const QString subject = LocalhostEntries::listenerSubject(listener);
    // The listener is captured by value, as the entry it came from does not outlive the build.
    first->addWidget(actionButton(true, busy, subject, [this, listener] { stopListener(listener); }));
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    QLabel* command = cappedLabel(listener.command, 9, Tone::tertiary, 1, Qt::ElideRight, listener.fullCommand);
    command->setObjectName("listenerCommand");
    second->addWidget(command, 1);
    second->addWidget(menuButton(locDirect("Działania procesu ", "Actions for ") + subject, [this,
                                                                                             listener](QMenu* menu) {
        menu->addAction(locDirect("Otwórz localhost", "Open localhost"), [this, port = listener.port] {
            const QUrl url("http://localhost:" + QString::number(port));
            if (url.isValid()) m_actions->openInBrowser(url);
        });
        QAction* add = menu->addAction(locDirect("Dodaj jako projekt", "Add as project"), [this, cwd = listener.cwd] {
            if (cwd && !cwd->isEmpty()) m_actions->addProject(QUrl::fromLocalFile(*cwd));
        });
        // Adding needs a folder, so the action is off when the process's working directory is
        // unknown or has been deleted.
        add->setEnabled(listener.cwd.has_value() && !listener.cwdDeleted());
        menu->addAction(locDirect("Kopiuj szczegóły", "Copy details"), [listener] { copyText(LocalhostEntries::listenerDetails(listener)); });
    }));
    column->addLayout(second);
    return row;
}

void ProcessManagerPanel::stopListener(const ActivePortProcess& listener) {
    // Set before the refresh below, which brings the message for this process into the signature
    // and the list. It replaces the process stopped before, so one such note is shown at a time.
    m_lastProcessPID = listener.pid;
    QPointer<ProjectBoard> board(m_state);
    // Put off to the next turn of the event loop, so the click on the row's button is over before
    // the board acts and its changes can rebuild the list. The lambda holds its own copy of the
    // listener, because the refresh below may already replace the row whose handler owns the
    // original. If the board is deleted first, the call is dropped.
    QTimer::singleShot(0, m_state, [board, listener] {
        if (board) board->stopListener(listener);
    });
    refresh();
}

QWidget* ProcessManagerPanel::statusNote(const QString& text, const QString& symbol, bool isError, int lines,
                                         Qt::TextElideMode mode) {
    auto* note = new QWidget(m_listArea);
    note->setObjectName(isError ? "scanErrorNote" : "processNote");
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* icon = PanelWidgets::symbol(symbol, 9, isError ? Tone::primary : Tone::secondary);
    QLabel* label = cappedLabel(text, 10, isError ? Tone::primary : Tone::secondary, lines, mode, text);
    label->setObjectName("noteText");
    if (isError) {
        panelColour(icon, VaneStyle::red());
        panelColour(label, VaneStyle::red());
    }
    // Kept at the top so the symbol stands beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    PanelWidgets::setPlainToolTip(note, text);
    note->setAccessibleName(text);
    // Makes Qt build the context menu from the actions added to the widget, so the copy action
    // below needs no menu code. The note owns that action and both go together at the next
    // rebuild.
    note->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(locDirect("Kopiuj szczegóły", "Copy details"), note);
    connect(copy, &QAction::triggered, note, [text] { copyText(text); });
    note->addAction(copy);
    return note;
}
