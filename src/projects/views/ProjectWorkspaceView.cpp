/*
 * Shows one project as a page of cards: its server, its tasks and the latest runs of the session.
 * Changes of the board, the runner or the language don't update single widgets; they ask for a
 * redraw, which builds the whole content anew if the fingerprint of what is shown differs from the
 * last one. m_selectedID says which project is meant, follows the board's focused project and
 * falls back to the first. Clicks go to the board, the actions or the runner, and their effect
 * comes back through the same change signals. The list of editors is read in the background and
 * kept between redraws.
 */
#include "projects/views/ProjectWorkspaceView.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "projects/ProjectActions.h"
#include "projects/ProjectBoard.h"
#include "projects/views/ProjectCommandsEditor.h"
#include "projects/views/ProjectTaskLogView.h"
#include "projects/views/ProjectTaskLook.h"
#include "projects/ProjectTaskRunner.h"
#include "servers/ProjectFolderAccess.h"
#include "ui/AccessibleControls.h"
#include "ui/FlowLayout.h"
#include "ui/PanelWidgets.h"
#include "ui/PlainText.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDot = QString::fromUtf8(" · ");

// The secondary look uses a palette role instead of a fixed colour, so it follows a change of
// theme.
QLabel* workspaceLabel(const QString& text, int points, bool secondary = false, bool monospaced = false) {
    QLabel* label = PlainText::label(text);  // project names, paths, commands and output come from outside
    label->setWordWrap(true);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPointSize(points);
    label->setFont(font);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* workspaceHeading(const QString& text, int points = 13) {
    QLabel* label = workspaceLabel(text, points);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

void workspaceColour(QLabel* label, const QColor& workspaceColour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, workspaceColour);
    label->setPalette(palette);
}

// A card: a rounded panel with 14 of margin and 12 between lines.
QFrame* workspaceCard(QVBoxLayout** column) {
    auto* frame = new QFrame;
    frame->setObjectName("card");
    // A label is a QFrame too, so the rule is tied to the object name; a rule for QFrame alone
    // would put a border around the labels inside. The name is therefore the same on each card,
    // and the cards are told apart by their cardName property.
    frame->setStyleSheet("QFrame#card { border: 1px solid palette(mid); border-radius: 10px; }");
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(14, 14, 14, 14);
    (*column)->setSpacing(12);
    return frame;
}

QPushButton* workspaceButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    QFont font = button->font();
    // One point below the normal size but not under 8: 13 gives 12, while 8 stays 8. A font sized
    // in pixels reports -1 and also ends at 8.
    font.setPointSize(std::max(8, font.pointSize() - 1));
    button->setFont(font);
    return button;
}

// The controls under a widget that Tab stops at, in Tab order.
QList<QWidget*> tabStops(QWidget* root) {
    // The focus chain is a ring, so the walk stops when it leaves the root's descendants or comes
    // round to the root. Disabled controls are listed as well, because only the focus policy is
    // tested; a button that has just been disabled therefore keeps its place in the count.
    QList<QWidget*> stops;
    for (QWidget* w = root->nextInFocusChain(); w != root && root->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) stops << w;
    return stops;
}

// Cuts a text after its second line.
QString firstLines(const QString& text, int lines) {
    // The limit is the argument: 2 for commands and 3 for notes. With 2, a text of three lines
    // keeps its first two and loses the rest without an ellipsis; a text within the limit comes
    // back unchanged.
    const QStringList parts = text.split('\n');
    return parts.size() <= lines ? text : QStringList(parts.mid(0, lines)).join('\n');
}

}  // namespace

// The board and the actions must exist, as they are used without a test. The runner may be null;
// the page then has no results and no notice.
ProjectWorkspaceView::ProjectWorkspaceView(ProjectBoard* state, ProjectActions* actions, ProjectTaskRunner* runner,
                                           QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(actions), m_runner(runner) {
    // No scroll area of its own: the page grows with its content inside the one its host scrolls.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Remembered from the start, so that the first change signal is not taken for a change of
    // focus when the focus has stayed the same.
    m_seenFocus = m_state->focusedProjectID();
    // The board forwards the process manager's changes too.
    connect(m_state, &ProjectBoard::changed, this, [this] {
        // Comes before the redraw is asked for, so the selection is already right when the page is
        // built.
        followFocus();
        scheduleRedraw();
    });
    if (m_runner) connect(m_runner, &ProjectTaskRunner::changed, this, &ProjectWorkspaceView::scheduleRedraw);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            &ProjectWorkspaceView::scheduleRedraw);
    // Draws at once, so the content exists as soon as the constructor is done.
    redrawNow();
}

// The two sheets are children of this page and would otherwise be deleted by the base class, after
// this class's members are gone. The pointers turn null when a sheet deletes itself on closing,
// and deleting null does nothing.
ProjectWorkspaceView::~ProjectWorkspaceView() {
    delete m_editor.data();
    delete m_logView.data();
}

// Until this is called with a directory, readEditors returns at once and the menu has no installed
// editors. The directory is used by the background read, so it must outlive a read that is under
// way.
void ProjectWorkspaceView::setApplications(ApplicationDirectory* applications) {
    m_applications = applications;
    readEditors();
}

void ProjectWorkspaceView::readEditors() {
    if (!m_applications) return;
    // Collected from all the projects, not just the shown one, so that switching projects needs no
    // new read.
    QStringList stored;
    for (const Project& p : m_state->projects())
        if (p.editorApplicationPath) stored << *p.editorApplicationPath;
    // The first function works on copies of the paths, since the projects may change meanwhile,
    // and keeps the disk checks off the page. Only the second one writes to the members.
    inBackground(
        this,
        [applications = m_applications, stored] {
            QStringList missing;
            for (const QString& path : stored)
                if (!QFileInfo::exists(path)) missing << path;
            return std::make_pair(readApplicationChoices(ApplicationRole::editor, *applications), missing);
        },
        [this](const std::pair<ApplicationChoices, QStringList>& read) {
            m_editors = read.first;
            m_missingEditors = read.second;
            // Both lists are part of the fingerprint, so a read that finds the same editors again
            // does not rebuild the page.
            scheduleRedraw();
        });
}

// Fills the submenu from what the last background read found and touches no disk itself. Before
// that read is done it offers only the stored editor, if there is one, and the entry for choosing
// another.
void ProjectWorkspaceView::addEditorChoices(QMenu* menu, const Project& p) {
    QMenu* editors = menu->addMenu(locDirect(QString::fromUtf8("Wybierz edytor…"), QString::fromUtf8("Choose editor…")));
    editors->setObjectName(QStringLiteral("editorChoices"));
    // The group is exclusive, so a single entry carries the check mark.
    auto* group = new QActionGroup(editors);
    QPointer<ProjectBoard> hub(m_state);
    const QUuid id = p.id;
    const QString stored = p.editorApplicationPath.value_or(QString());
    // Starts as true when no editor is stored, as nothing is then missing from the list. With a
    // stored path that equals none of the installed ones it stays false, and the extra entry below
    // is added.
    bool storedListed = stored.isEmpty();
    for (const ApplicationChoice& choice : std::as_const(m_editors.installed)) {
        QAction* action = editors->addAction(PlainText::buttonText(choice.name), this, [hub, id, path = choice.path] {
            if (hub) hub->setProjectEditor(id, path);
        });
        action->setCheckable(true);
        action->setChecked(choice.path == stored);
        action->setActionGroup(group);
        storedListed = storedListed || choice.path == stored;
    }
    if (!storedListed) {
        // A file chosen earlier that the list does not hold: a program, or an entry now removed.
        const QString name = storedChoiceName(stored);
        // This entry has no handler: it only shows the present choice, which picking it again
        // would not change.
        QAction* action = editors->addAction(PlainText::buttonText(m_missingEditors.contains(stored) ? notInstalledTitle(name) : name));
        action->setCheckable(true);
        action->setChecked(true);
        action->setActionGroup(group);
    }
    // A separator is wanted only when there are entries above it to separate.
    if (!editors->isEmpty()) editors->addSeparator();
    editors->addAction(locDirect(QString::fromUtf8("Inny…"), QString::fromUtf8("Other…")), this, [hub, id] {
        if (hub) hub->chooseProjectEditor(id);
    });
}

// Going back to the page starts from the board's focus again, not from the project last selected
// here. The editors are read anew, as programs may have come or gone while the page was hidden.
void ProjectWorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readEditors();
    if (const auto focused = m_state->focusedProjectID()) m_selectedID = focused;
    else if (!m_state->projects().isEmpty()) m_selectedID = m_state->projects().first().id;
    else m_selectedID.reset();
    // The focus has just been taken over, so the next change signal must not count it as new.
    m_seenFocus = m_state->focusedProjectID();
    // Drawn directly and not through the timer, so the page does not first appear with outdated
    // content.
    redrawNow();
}

// Reacts only to a focus that differs from the last one seen. The board also signals changes that
// have nothing to do with focus, and those must not move the selection.
void ProjectWorkspaceView::followFocus() {
    const std::optional<QUuid> focused = m_state->focusedProjectID();
    if (focused == m_seenFocus) return;
    m_seenFocus = focused;
    m_selectedID = focused;  // also when cleared: the page then shows the first project
}

// Returns a copy, so the result stays valid if the board's list changes. When the selected project
// has been removed, no id matches and the first project is shown instead; only an empty list gives
// nothing.
std::optional<Project> ProjectWorkspaceView::project() const {
    const QList<Project>& projects = m_state->projects();
    for (const Project& p : projects)
        if (m_selectedID && p.id == *m_selectedID) return p;
    if (projects.isEmpty()) return std::nullopt;
    return projects.first();
}

// Keeps the runner's order, which resultsCard relies on when it takes its rows from the front.
QList<ProjectTaskRun> ProjectWorkspaceView::history() const {
    QList<ProjectTaskRun> runs;
    const auto shown = project();
    if (!shown || !m_runner) return runs;
    for (const ProjectTaskRun& run : m_runner->runs())
        if (run.projectID == shown->id) runs << run;
    return runs;
}

// Joins the changes of one turn of the event loop into one redraw, and lets a click handler finish
// before its button is replaced. If redrawNow runs directly in between, the timer still fires,
// finds the same fingerprint and does nothing.
void ProjectWorkspaceView::scheduleRedraw() {
    if (m_redrawPending) return;
    m_redrawPending = true;
    QTimer::singleShot(0, this, [this] { redrawNow(); });
}

// Whatever the cards draw from the board or the runner belongs in here: a value left out would not
// bring a redraw when it alone changes. The project names are there for the picker, while the
// details are taken for the shown project only.
QByteArray ProjectWorkspaceView::fingerprint() const {
    QJsonArray parts;
    parts.append(LocalizationManager::shared().isPolish());
    for (const ApplicationChoice& editor : m_editors.installed) parts.append(editor.path);
    for (const QString& missing : m_missingEditors) parts.append(missing);
    for (const Project& p : m_state->projects()) parts.append(p.name);
    if (const auto shown = project()) {
        const QUuid id = shown->id;
        const ProjectServerState server = m_state->serverState(id);
        parts.append(shown->toJson());
        parts.append(QJsonArray{server.busy, server.launched, server.failed, server.message.value_or(QString())});
    }
    if (m_runner) {
        parts.append(m_runner->notice().value_or(QString()));
        // Runs of other projects are included too, so their changes also rebuild the page.
        for (const ProjectTaskRun& run : m_runner->runs())
            parts.append(QJsonArray{run.id.toString(), run.projectID.toString(), ProjectTaskPhases::rawValue(run.phase),
                                    run.duration().value_or(QString()), run.outcome(), run.note.value_or(QString()),
                                    run.folderAccessDenied, run.command});
    }
    // The text itself is compared, not a hash of it, so two different states can't be mistaken for
    // one another.
    return QJsonDocument(parts).toJson(QJsonDocument::Compact);
}

// Builds the new content beside the old, puts its controls in the Tab order, moves the focus over
// and only then drops the old. The order matters, because the focus search still reads the old
// control's name.
void ProjectWorkspaceView::redrawNow() {
    // Cleared first, so a change that arrives during the redraw can schedule the next one.
    m_redrawPending = false;
    QByteArray drawn = fingerprint();
    if (m_content && drawn == m_drawn) return;  // nothing the page shows has changed
    m_drawn = std::move(drawn);
    // The control that has the keyboard focus, to be found again in the new content: by its name
    // and its place among its namesakes, else the control now at its place in the Tab order.
    QWidget* old = m_content;
    // Asks the window and not the application, so the place is also kept while another window is
    // active.
    QWidget* focused = old ? window()->focusWidget() : nullptr;
    int focusedStop = -1;
    int focusedNamesake = 0;
    if (focused && old->isAncestorOf(focused)) {
        const QList<QWidget*> stops = tabStops(old);
        focusedStop = int(stops.indexOf(focused));
        // Counts the controls of the same name before the focused one. On the third button of one
        // name this gives 2. If the focused control is not a Tab stop, the index is -1, the loop
        // does not run and no focus is restored.
        for (int i = 0; i < focusedStop; ++i) focusedNamesake += stops[i]->objectName() == focused->objectName();
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->setContentsMargins(0, 0, 0, 0);  // one block of its host's column
    const std::optional<Project> shown = project();
    if (!shown) {
        QLabel* empty = workspaceLabel(locDirect("Dodaj projekt, aby skonfigurować serwer i zadania build/test/lint.",
                                            "Add a project to configure server and build/test/lint tasks."),
                                  12, true);
        empty->setObjectName("emptyState");
        column->addWidget(empty);
    } else {
        auto* pickerRow = new QHBoxLayout;
        const QString pickerTitle = locDirect("Sesja projektu", "Project session");
        pickerRow->addWidget(workspaceLabel(pickerTitle, 12));
        auto* picker = new QComboBox;
        picker->setObjectName("projectPicker");
        picker->setAccessibleName(pickerTitle);
        for (const Project& p : m_state->projects()) picker->addItem(p.name, p.id);
        // Looked up by id and not by name, since two projects may share a name.
        picker->setCurrentIndex(picker->findData(shown->id));
        // This signal comes from the user's choice only, so setting the index above does not
        // change the board's focus.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const QUuid id = picker->itemData(index).toUuid();
            // Set before the board is told, so the selection is already right whenever its change
            // signal arrives.
            m_selectedID = id;
            m_state->setFocusedProjectID(id);
        });
        pickerRow->addWidget(picker, 1);
        column->addLayout(pickerRow);
        column->addWidget(serverCard(*shown));
        column->addWidget(tasksCard(*shown));
        if (m_runner && m_runner->notice()) {
            QLabel* notice = workspaceLabel(*m_runner->notice(), 11, true);
            notice->setObjectName("notice");
            column->addWidget(notice);
        }
        const QList<ProjectTaskRun> runs = history();
        if (!runs.isEmpty()) column->addWidget(resultsCard(runs));
        QLabel* footer = workspaceLabel(
            locDirect("Kod 0 potwierdza poprawne zakończenie polecenia. To skrypt decyduje, jakie testy lub etapy "
                      "faktycznie wykonał. Nie utożsamiamy wyniku budowania z uruchomieniem nowej wersji aplikacji.",
                      "Exit code 0 confirms command succeeded. The script determines which tests or steps actually "
                      "executed. A build task does not launch a new application version."),
            11, true);
        footer->setObjectName("footer");
        column->addWidget(footer);
    }
    m_column->addWidget(content);
    content->show();  // now, not at the next turn of the event loop: the focus may come back to it
    m_content = content;
    // New widgets join the end of the window's Tab order, after everything below this page:
    // put the controls back at the page's place, right after the last control before the page.
    const QList<QWidget*> stops = tabStops(content);
    // Walks backwards past controls that Tab skips and past those of the page itself, which
    // include the old content still in place. If there is no other Tab stop in the window, the
    // walk comes round to the page, and the order starts from there.
    QWidget* previous = previousInFocusChain();
    while (previous != this && (!(previous->focusPolicy() & Qt::TabFocus) || isAncestorOf(previous)))
        previous = previous->previousInFocusChain();
    for (QWidget* stop : stops) {
        // Links pairs one after the other: the control before the page to the first stop, the
        // first to the second, and so on.
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    if (focusedStop >= 0) {
        QWidget* again = nullptr;
        int namesake = 0;
        // The counter moves on only when the name matches, so the stop chosen has the same place
        // among its namesakes as the old one had.
        for (QWidget* stop : stops)
            if (stop->objectName() == focused->objectName() && namesake++ == focusedNamesake) again = stop;
        // Used when the control is gone or disabled, as a Run button is once its task has started.
        // The search begins at the old position and takes the first enabled stop from there on; if
        // none is left, the page itself gets the focus.
        for (int i = focusedStop; i < stops.size() && !(again && again->isEnabled()); ++i) again = stops[i];
        (again && again->isEnabled() ? again : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
    }
    if (old) {
        // Hidden only now, with the focus already out of it: hiding the focused control would pass
        // the focus on and scroll the host to wherever it lands. The old content is deleted later:
        // a button of it may be the one whose click led here.
        m_column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

// Shows one of three states: listening, launched but not listening yet, and stopped. The first two
// both offer Stop, so a command that never opens a port can still be ended.
QWidget* ProjectWorkspaceView::serverCard(const Project& p) {
    const ProjectServerState server = m_state->serverState(p.id);
    const bool listening = p.isRunning;
    const bool runningLike = listening || server.launched;
    const bool busy = server.busy;
    // The port in use wins over the configured one: with 3000 configured and 3001 active, the card
    // shows :3001. With neither, the label is left out.
    const std::optional<qint64> port = p.activePort ? p.activePort : p.port;

    QVBoxLayout* column = nullptr;
    QFrame* frame = workspaceCard(&column);
    frame->setProperty("cardName", "server");

    auto* header = new QHBoxLayout;
    QLabel* state = workspaceHeading(listening     ? locDirect(QString::fromUtf8("Serwer nasłuchuje"), "Server listening")
                            : runningLike ? locDirect(QString::fromUtf8("Polecenie serwera działa"), "Server command running")
                                          : locDirect("Serwer zatrzymany", "Server stopped"));
    state->setObjectName("serverState");
    state->setProperty("symbol", listening ? "network" : "terminal");
    header->addWidget(state);
    header->addStretch(1);
    if (port) {
        QLabel* portLabel = workspaceLabel(":" + QString::number(*port), 11, false, true);
        portLabel->setObjectName("serverPort");
        header->addWidget(portLabel);
    }
    column->addLayout(header);

    QLabel* path = workspaceLabel(p.path, 10, true, true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path);
    QLabel* command = workspaceLabel(p.effectiveCommand(), 11, false, true);
    command->setObjectName("serverCommand");
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(command);

    // The handlers outlive the project passed in, which is a local copy of redrawNow, so they take
    // its id and not a reference.
    const QUuid id = p.id;
    QPointer<ProjectBoard> hub(m_state);
    // A plain pointer, guarded only by the test of the board in the handlers, so the actions must
    // live as long as the board does.
    ProjectActions* act = m_actions;
    // Wraps in a narrow window instead of widening the page past it.
    auto* actions = new FlowLayout;
    QPushButton* toggle = workspaceButton(runningLike ? locDirect("Zatrzymaj", "Stop") : locDirect("Uruchom serwer", "Start Server"),
                                      "serverButton");
    // While an operation on the server is under way, neither this button nor Restart takes a
    // click.
    toggle->setEnabled(!busy);
    connect(toggle, &QPushButton::clicked, this, [hub, act, id] {
        if (hub) act->toggleProject(id);
    });
    QPushButton* restart = workspaceButton("Restart", "restartButton");
    restart->setEnabled(!busy);
    connect(restart, &QPushButton::clicked, this, [hub, act, id] {
        if (hub) act->restartProject(id);
    });
    QPushButton* editor = workspaceButton(locDirect("Edytor", "Editor"), "editorButton");
    connect(editor, &QPushButton::clicked, this, [hub, act, id] {
        if (hub) act->openProjectEditor(id);
    });
    actions->addWidget(toggle);
    actions->addWidget(restart);
    actions->addWidget(editor);
    // The button exists only when the project has a local address, so its handler can use the
    // value without a test.
    if (const auto url = p.localhostURL()) {
        QPushButton* browser = workspaceButton(locDirect("Otwórz localhost", "Open localhost"), "browserButton");
        connect(browser, &QPushButton::clicked, this, [hub, act, url] {
            if (hub) act->openInBrowser(*url);
        });
        actions->addWidget(browser);
    }
    auto* more = new QToolButton;
    more->setObjectName("moreButton");
    more->setText(QString::fromUtf8("…"));
    more->setAccessibleName(locDirect(QString::fromUtf8("Więcej działań projektu"), "More project actions"));
    more->setPopupMode(QToolButton::InstantPopup);
    // The button owns the menu through the parent given here, as setMenu does not take ownership.
    // The menu thus goes away with the old content at a redraw.
    auto* menu = new QMenu(more);
    const QString path_ = p.path;
    addEditorChoices(menu, p);
    menu->addAction(locDirect(QString::fromUtf8("Menedżer plików"), "File Manager"), this, [hub, act, path_] {
        if (hub) act->showInFileManager(path_);
    });
    menu->addAction(QStringLiteral("Terminal"), this, [hub, path_] {
        if (hub) hub->openInTerminal(path_);
    });
    menu->addAction(locDirect(QString::fromUtf8("Wskaż folder ponownie…"), QString::fromUtf8("Choose folder again…")), this,
                    [hub, act, id] {
                        if (hub) act->reauthorizeProjectFolder(id);
                    });
    more->setMenu(menu);
    AccessibleControls::markOpensMenu(more);  // a reader's press and menu action open it too
    actions->addWidget(more);
    column->addLayout(actions);

    if (const auto& message = server.message) {
        QLabel* line = workspaceLabel(*message, 11, true);
        line->setObjectName("serverMessage");
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (server.failed) workspaceColour(line, ProjectTaskLook::phaseColour(ProjectTaskPhase::failed, palette()));
        column->addWidget(line);
    }
    return frame;
}

// The three kinds always get a row, even without a command, so the user can see what is left to
// configure.
QWidget* ProjectWorkspaceView::tasksCard(const Project& p) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = workspaceCard(&column);
    frame->setProperty("cardName", "tasks");
    auto* header = new QHBoxLayout;
    header->addWidget(workspaceHeading(locDirect("Zadania projektu", "Project Tasks")));
    header->addStretch(1);
    QPushButton* commands = workspaceButton(locDirect(QString::fromUtf8("Polecenia…"), QString::fromUtf8("Commands…")),
                                        "commandsButton");
    // Takes a copy of the project, so the editor starts from the commands as they were when this
    // card was drawn.
    connect(commands, &QPushButton::clicked, this, [this, p] { openCommandsEditor(p); });
    header->addWidget(commands);
    column->addLayout(header);
    for (ProjectTaskKind kind : ProjectTaskKinds::allCases()) column->addWidget(taskRow(p, kind));
    column->addWidget(workspaceLabel(
        locDirect(QString::fromUtf8("Zadania uruchamiają skonfigurowane polecenia jako Twój użytkownik. W jednym projekcie "
                                    "działa jedno zadanie naraz; łącznie do trzech. Skrypt z trybem watch trwa do "
                                    "zakończenia lub anulowania."),
                  "Tasks run configured commands with your user permissions. One task runs per project at a time; up "
                  "to three concurrently. Watch-mode scripts run until completed or cancelled."),
        10, true));
    return frame;
}

// The kind's raw value goes into the names of the row and its button. This lets redrawNow find the
// same Run button again, as the three would otherwise be namesakes.
QWidget* ProjectWorkspaceView::taskRow(const Project& p, ProjectTaskKind kind) {
    const QString raw = ProjectTaskKinds::rawValue(kind);
    auto* row = new QWidget;
    row->setObjectName("taskRow." + raw);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(12);
    QLabel* symbol = PanelWidgets::symbol(ProjectTaskLook::kindSymbol(kind), 12, PanelWidgets::Tone::secondary);
    symbol->setFixedWidth(20);
    line->addWidget(symbol);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel* title = workspaceLabel(ProjectTaskKinds::title(kind), 12);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    text->addWidget(title);
    // Absent both when the project has no task commands and when this kind has none; in either
    // case the hint is shown and Run is disabled.
    const std::optional<QString> command = p.taskCommands ? commandFor(*p.taskCommands, kind) : std::nullopt;
    QLabel* commandLabel =
        workspaceLabel(command ? firstLines(*command, 2)
                          : locDirect(QString::fromUtf8("Brak polecenia - wybierz „Polecenia…”"),
                                      QString::fromUtf8("No command - select 'Commands…'")),
                  10, true, true);
    commandLabel->setObjectName("taskCommand");
    text->addWidget(commandLabel);
    // The first match is taken as the latest, which holds only as long as the runner lists newer
    // runs before older ones.
    const ProjectTaskRun* latest = nullptr;
    if (m_runner)
        for (const ProjectTaskRun& run : m_runner->runs())
            if (run.projectID == p.id && run.kind == kind) {
                latest = &run;
                break;
            }
    if (latest) {
        // A run without a duration shows its outcome in that place.
        QLabel* result = workspaceLabel(ProjectTaskPhases::title(latest->phase) + kDot +
                                       latest->duration().value_or(latest->outcome()),
                                   10);
        result->setObjectName("taskResult");
        workspaceColour(result, ProjectTaskLook::phaseColour(latest->phase, palette()));
        text->addWidget(result);
    }
    line->addLayout(text, 1);

    QPushButton* run = workspaceButton(locDirect("Uruchom", "Run"), "runButton." + raw);
    // Three alike buttons: a screen reader tells them apart by their task. The Polish titles are
    // nouns ("Analiza kodu"), so the verb takes them after a colon.
    run->setAccessibleName(locDirect("Uruchom zadanie: ", "Run ") + ProjectTaskKinds::title(kind));
    // The runner is asked about the project and not the kind, so one running task disables all
    // three Run buttons of its project.
    run->setEnabled(command.has_value() && !(m_runner && m_runner->isBusy(p.id)));
    QPointer<ProjectTaskRunner> runner(m_runner);
    // The project is copied into the handler, so the task starts with the command that this row
    // displays.
    connect(run, &QPushButton::clicked, this, [runner, p, kind] {
        if (runner) runner->start(p, kind);  // a refusal shows as the runner's notice
    });
    line->addWidget(run);
    return row;
}

// Expects at least one run; redrawNow leaves the card out when the history is empty.
QWidget* ProjectWorkspaceView::resultsCard(const QList<ProjectTaskRun>& runs) {
    QVBoxLayout* column = nullptr;
    QFrame* frame = workspaceCard(&column);
    frame->setProperty("cardName", "results");
    column->addWidget(workspaceHeading(locDirect(QString::fromUtf8("Wyniki bieżącej sesji"), "Current Session Results")));
    // The type is named because the size and the limit may be of different integer types, which
    // std::min does not accept without it.
    const int shown = int(std::min<qsizetype>(runs.size(), kShownResults));
    for (int i = 0; i < shown; ++i) {
        column->addWidget(resultRow(runs[i]));
        // Dividers go between rows and not after the last: three rows get two.
        if (i + 1 < shown) {
            auto* divider = new QFrame;
            divider->setObjectName("divider");
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            column->addWidget(divider);
        }
    }
    return frame;
}

QWidget* ProjectWorkspaceView::resultRow(const ProjectTaskRun& run) {
    auto* row = new QWidget;
    row->setObjectName("resultRow");
    // Ties the row to its run, as the object name is the same for each row.
    row->setProperty("runID", run.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->setAlignment(Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(5);
    QLabel* label = workspaceLabel(ProjectTaskKinds::title(run.kind) + kDot + ProjectTaskPhases::title(run.phase), 12);
    label->setObjectName("resultLabel");
    label->setProperty("symbol", ProjectTaskLook::phaseSymbol(run.phase));
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    workspaceColour(label, ProjectTaskLook::phaseColour(run.phase, palette()));
    text->addWidget(label);
    text->addWidget(workspaceLabel(firstLines(run.command, 2), 10, false, true));
    // Only the time of day is shown, converted to local time and written in the short form of the
    // default locale.
    QStringList facts{QLocale().toString(run.startedAt.toLocalTime().time(), QLocale::ShortFormat)};
    // Left out when the run has no duration, so the line then has two facts instead of three.
    if (const auto duration = run.duration()) facts << *duration;
    facts << run.outcome();
    auto* factsLine = new QWidget;
    factsLine->setObjectName("resultFacts");
    // The facts stand in separate labels; the property keeps the whole line as one string.
    factsLine->setProperty("text", facts.join(' '));
    auto* factsLayout = new QHBoxLayout(factsLine);
    factsLayout->setContentsMargins(0, 0, 0, 0);
    factsLayout->setSpacing(8);
    for (const QString& fact : facts) factsLayout->addWidget(workspaceLabel(fact, 10, true));
    factsLayout->addStretch(1);
    text->addWidget(factsLine);
    // A refused folder takes precedence: its general explanation replaces the run's own note, and
    // the button to choose the folder again follows below.
    const std::optional<QString> noteText = run.folderAccessDenied ? ProjectFolderAccess::failureText() : run.note;
    if (noteText) {
        QLabel* note = workspaceLabel(firstLines(*noteText, 3), 10, true);
        note->setObjectName("resultNote");
        text->addWidget(note);
    }
    if (run.folderAccessDenied) {
        QPushButton* again = workspaceButton(locDirect(QString::fromUtf8("Wskaż folder ponownie…"),
                                                   QString::fromUtf8("Choose Folder Again…")),
                                         "chooseFolderAgain");
        QPointer<ProjectBoard> hub(m_state);
        ProjectActions* act = m_actions;
        const QUuid projectID = run.projectID;
        connect(again, &QPushButton::clicked, this, [hub, act, projectID] {
            if (hub) act->reauthorizeProjectFolder(projectID);
        });
        text->addWidget(again, 0, Qt::AlignLeft);
    }
    line->addLayout(text, 1);

    QPushButton* log = workspaceButton(QStringLiteral("Log"), "logButton");
    // The run is copied, since the list it comes from is gone once the page is drawn. The sheet
    // needs only its id and follows the live run from there.
    connect(log, &QPushButton::clicked, this, [this, run] { openLog(run); });
    line->addWidget(log, 0, Qt::AlignTop);
    // A finished run has nothing to cancel. During cancelling the button remains but is disabled,
    // so the request is not sent twice.
    if (ProjectTaskPhases::isActive(run.phase)) {
        QPushButton* cancel = workspaceButton(locDirect("Anuluj", "Cancel"), "cancelButton");
        cancel->setEnabled(run.phase != ProjectTaskPhase::cancelling);
        QPointer<ProjectTaskRunner> runner(m_runner);
        const QUuid id = run.id;
        connect(cancel, &QPushButton::clicked, this, [runner, id] {
            if (runner) runner->cancel(id);
        });
        line->addWidget(cancel, 0, Qt::AlignTop);
    }
    return row;
}

QWidget* ProjectWorkspaceView::content() const { return m_content; }

// Null when no sheet is open, since the sheet deletes itself on closing and the guarded pointer
// notices.
ProjectCommandsEditor* ProjectWorkspaceView::commandsEditor() const { return m_editor; }
ProjectTaskLogView* ProjectWorkspaceView::logView() const { return m_logView; }

void ProjectWorkspaceView::openCommandsEditor(const Project& project) {
    // At most one editor exists at a time; one still open is dropped together with its unsaved
    // texts.
    delete m_editor.data();
    const QUuid id = project.id;
    QPointer<ProjectWorkspaceView> self(this);
    m_editor = new ProjectCommandsEditor(
        project,
        [self, id](const QString& server, const ProjectTaskCommands& tasks) {
            if (!self) return;
            // Saves under the id, not into the copy of the project that the editor was given. The
            // sheet closes only afterwards, and its pointer is tested again because it may have
            // gone in the meantime.
            self->m_state->saveProjectCommands(id, server, tasks);
            if (self->m_editor) self->m_editor->accept();
        },
        this);
    // Set before opening, because changing the flags of a window already on screen hides it.
    m_editor->setWindowFlag(Qt::Sheet);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of waiting for the user, so the result can only arrive through the
    // save handler.
    m_editor->open();
}

// Replaces a log that is still open, so one sheet at most follows a run. The runner is passed on
// because the sheet reads phase and output from it, not from the run given here.
void ProjectWorkspaceView::openLog(const ProjectTaskRun& run) {
    delete m_logView.data();
    m_logView = new ProjectTaskLogView(run.id, m_runner, this);
    m_logView->setWindowFlag(Qt::Sheet);
    m_logView->setAttribute(Qt::WA_DeleteOnClose);
    m_logView->open();
}
