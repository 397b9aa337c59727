/*
 * Shows what access the program has, as a column of cards with a purpose, a note and a status line
 * each, and lets the user check project folders one by one. The constructor builds the fixed
 * parts; refreshStatuses rewrites the status lines from the results of m_reader, and
 * rebuildProjects replaces the project rows from the board and the folder checks. Showing the page
 * or returning to the program starts a new reading of the statuses, whose change signal leads back
 * to refreshStatuses. Folders are checked only when the user presses a row's button, and their
 * results arrive through m_folders.
 */
#include "preferences/views/AccessPreferencesView.h"

#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "ui/TabChain.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShellPageParts.h"
#include "projects/ProjectActions.h"
#include "projects/ProjectBoard.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneSurface.h"
#include "ui/PlainText.h"
#include "ui/ElidedLabel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using PanelWidgets::Tone;

namespace {

// Without word wrap a QLabel asks for the width of its whole line, and one long sentence would set
// the minimum width of the page.
QLabel* wrapping(const Text& text, qreal pointSize, bool secondary, QWidget* parent) {
    QLabel* label = ShellPageParts::textLabel(text, pointSize, QFont::Normal, secondary, parent);
    label->setWordWrap(true);
    return label;
}

// Makes a button whose text follows the interface language. A non-empty item, here a project's
// name, is added to the accessible name, giving for example "Verify Access: Shop", so that equal
// buttons in different rows can be told apart by a screen reader. Without an item no accessible
// name is set.
QPushButton* accessButton(const Text& text, const QString& name, QWidget* parent, const QString& item = QString()) {
    auto* b = new QPushButton(PlainText::buttonText(text.current()), parent);
    b->setObjectName(name);
    // A button every project row has is read with its project.
    ShellPageParts::followLanguage(b, [b, text, item] {
        // Both the text and the accessible name contain translated words, so both are made again
        // here. Updating only the text would leave the spoken name in the old language.
        b->setText(PlainText::buttonText(text.current()));
        if (!item.isEmpty()) b->setAccessibleName(text.current() + QStringLiteral(": ") + item);
    });
    if (!item.isEmpty()) b->setAccessibleName(text.current() + QStringLiteral(": ") + item);
    return b;
}

// A path on one line, cut in the middle when the page is narrower (the whole path in the tool
// tip): a long path never makes the page wider than the window.
QLabel* pathLabel(const QString& path, QWidget* parent) {
    auto* label = new ElidedLabel(path, 1, Qt::ElideMiddle, parent);
    label->setFont(QFont(QStringLiteral("monospace"), 10));
    PanelWidgets::setTone(label, Tone::secondary);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PanelWidgets::setPlainToolTip(label, path);
    return label;
}

// A null css removes the tint. Labels that change between tinted and plain need this, as a style
// sheet stays on a widget until it is replaced.
void tintLabel(QLabel* label, const char* css) { label->setStyleSheet(css ? QString::fromLatin1(css) : QString()); }

}  // namespace

// The reader and the folder checks are built from members of m_inputs, so the class must declare
// m_inputs before them: members are initialized in the order of declaration, not in the order of
// this list. The function given to m_folders asks the board for its projects at each call and so
// sees later additions. The preferences, the board and the actions are held by reference and must
// outlive the view.
AccessPreferencesView::AccessPreferencesView(Inputs inputs, PreferencesModel& preferences, ProjectBoard& board,
                                             ProjectActions& actions, QWidget* parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_preferences(preferences),
      m_board(board),
      m_actions(actions),
      m_reader(m_inputs.probe, m_inputs.runInBackground),
      m_folders([&board] { return board.projects(); }, m_inputs.runInBackground) {
    // This layout has no widget yet. What is added to it gets its final parent when the layout is
    // set on the holder widget near the end of the constructor.
    auto* column = new QVBoxLayout;
    column->setSpacing(20);

    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(PanelWidgets::symbol(QStringLiteral("hand.raised"), 14, Tone::primary, title));
    titleRow->addWidget(ShellPageParts::textLabel({"Ty decydujesz o dostępie", "You control access"}, 14,
                                                  QFont::DemiBold, false, title));
    titleRow->addStretch(1);
    column->addWidget(title);
    column->addWidget(wrapping(
        {"Linux chroni dane i sterowanie aplikacjami na swój sposób. Każdy dostęp poniżej ma konkretny cel. Samo "
         "otwarcie tej strony nie wyświetla próśb o zgodę.",
         "Linux protects data and app control in its own way. Each permission below serves a specific purpose. "
         "Opening this page does not trigger prompts."},
        12, true, this));

    // Each addGroup call points this at the control area of the card it has just made. Widgets
    // added afterwards land in that card, so they must be added before the next call.
    QVBoxLayout* controls = nullptr;
    m_windows = addGroup(column, QStringLiteral("accessibilityGroup"), QStringLiteral("accessibility"),
                         "Okna innych aplikacji", "Windows of Other Apps",
                         "Pozwala odczytać tytuły i strukturę okien innych aplikacji, wybrać konkretne okno, zmienić jego "
                         "rozmiar i położenie. Korzystają z tego przełącznik okien, przyciąganie okien, opcjonalne "
                         "przejęcie Super+Tab oraz automatyczne wklejanie wybranego elementu historii przez Ctrl+V. W X11 "
                         "działa to bez dodatkowych uprawnień; karty okien czytamy przez magistralę dostępności AT-SPI.",
                         "Allows reading window titles and hierarchy of other apps, switching to windows, resizing and "
                         "moving them. Used by the window switcher, window snapping, optional Super+Tab interception, and "
                         "automatic Ctrl+V paste. On X11 this works without extra permissions; window tabs are read through "
                         "the AT-SPI accessibility bus.",
                         "Zwykłe skróty (przechwycenie klawiszy w X11) i zapis schowka nie korzystają z tego dostępu. Obsługa skrótów nie "
                         "zapisuje historii wpisywanych klawiszy.",
                         "Standard shortcuts (X11 key grabs) and clipboard history do not use this access. Shortcuts "
                         "never log typed keys.",
                         &controls);
    controls->addWidget(wrapping({"W Linuksie nie ma tu czego zatwierdzać: dostęp do okien daje menedżer okien "
                                  "zgodny z EWMH (np. GNOME, KDE, Xfce), gdy działa.",
                                  "On Linux there is nothing to approve here: window access comes from a window "
                                  "manager that follows EWMH (e.g. GNOME, KDE, Xfce) while it runs."},
                                 11, true, this));

    m_notifications = addGroup(column, QStringLiteral("notificationsGroup"), QStringLiteral("bell"), "Powiadomienia",
                               "Notifications",
                               "Służą do komunikatów o automatycznym zatrzymaniu serwerów, np. przy uśpieniu komputera lub "
                               "niskim poziomie baterii. Bez nich ręczny start i zatrzymywanie projektów działają tak samo.",
                               "Used to inform you when servers are auto-stopped, e.g. when the computer goes to sleep or battery "
                               "is low. Without them, starting and stopping projects by hand works the same.",
                               "Działający serwer powiadomień nie oznacza, że dźwięk i banery są włączone - o tym decydują "
                               "też ustawienia pulpitu i tryb „Nie przeszkadzać”.",
                               "A running notification server does not mean sound and banners are shown - desktop settings "
                               "and Do Not Disturb also apply.",
                               &controls);
    controls->addWidget(wrapping({"Powiadomienia pokazuje serwer powiadomień pulpitu; ustawienia powiadomień znajdziesz "
                                  "w ustawieniach swojego pulpitu.",
                                  "Notifications are shown by the desktop's notification server; their settings are in "
                                  "your desktop's settings."},
                                 11, true, this));

    m_files = addGroup(column, QStringLiteral("filesGroup"), QStringLiteral("folder"), "Pliki i foldery projektów",
                       "Project Files & Folders",
                       "Odczytujemy konfigurację wskazanego projektu, w tym package.json i .env, aby wykryć polecenie i "
                       "port serwera. Uruchomione polecenie projektu działa jako Twój użytkownik i może modyfikować pliki "
                       "zgodnie z jego treścią. Wskazuj projekty, którym ufasz.",
                       "We read project configuration, including package.json and .env, to detect start commands and "
                       "server ports. Commands run with your user privileges and can modify files. Only select trusted "
                       "projects.",
                       "Samo zapisanie ścieżki folderu nie potwierdza dostępu. Sprawdzamy go osobno dla "
                       "każdego projektu. Sprawdzenie odczytu folderu nie uruchamia serwera i nie gwarantuje dostępu do "
                       "wszystkich jego plików ani działania npm.",
                       "Saving a folder path does not confirm disk access. We verify each project folder "
                       "independently. Checking read access does not start the server.",
                       &controls);
    // A layout of its own for the project rows, because rebuildProjects empties it completely.
    // Anything else placed in it would disappear at the first rebuild.
    m_projects = new QVBoxLayout;
    m_projects->setSpacing(12);
    controls->addLayout(m_projects);

    m_clipboard = addGroup(column, QStringLiteral("clipboardGroup"), QStringLiteral("doc.on.clipboard"), "Schowek",
                           "Clipboard",
                           "Po włączeniu historii odczytujemy kopiowane teksty, obrazy i pliki przez systemowy schowek i "
                           "zapisujemy je lokalnie, również po zamknięciu panelu historii. Możesz zatrzymać zapisywanie, "
                           "usuwać wpisy i wykluczać aplikacje w ustawieniach Schowka.",
                           "When history is enabled, we read copied text, images, and files from the system clipboard "
                           "and persist them locally. You can pause recording, delete entries, and exclude apps in "
                           "Clipboard settings.",
                           "To status funkcji, a nie potwierdzenie systemowej zgody na każdy odczyt. Historia nie jest "
                           "synchronizowana z chmurą.",
                           "This is a feature toggle, not a system prompt status. Clipboard history is never synced "
                           "with any cloud service.",
                           &controls);
    // The object name does more than identify the button: rebuildProjects looks it up to find
    // where the project rows belong in the tab order. If the name changes here, it must change
    // there too.
    QPushButton* clipboardSettings = accessButton({"Ustawienia schowka", "Clipboard Settings"},
                                            QStringLiteral("clipboardSettingsButton"), this);
    // Only selects another tab in the preferences model; this page does not switch recording on or
    // off itself.
    connect(clipboardSettings, &QPushButton::clicked, this,
            [this] { m_preferences.setSelectedPreferencesTab(PreferencesTab::clipboardHistory); });
    controls->addWidget(clipboardSettings, 0, Qt::AlignLeft);

    m_keyboard = addGroup(column, QStringLiteral("keyboardGroup"), QStringLiteral("keyboard"),
                          "Przechwytywanie klawiszy", "Keyboard Interception",
                          "Opcjonalne przejęcie skrótu, np. Super+Tab, obsługuje wybraną kombinację zamiast systemowego "
                          "przełącznika. Tryb czyszczenia klawiatury blokuje klawisze na czas czyszczenia; Esc kończy ten "
                          "tryb. To oddzielna funkcja od historii schowka.",
                          "Optional shortcut override (such as Super+Tab) handles the key combo instead of the system. "
                          "Keyboard cleaning mode locks keystrokes for cleaning; Esc exits this mode. This is "
                          "independent from clipboard history.",
                          "Nie zapisujemy historii pisania. Pokazany status dotyczy odczytu zdarzeń przez serwer X "
                          "(XInput2 lub RECORD) i nie zastępuje dostępu do okien wymaganego przez aktywne przejęcie skrótu.",
                          "Keystroke history is never recorded. This status relates to event listening through the X "
                          "server (XInput2 or RECORD) and does not replace the window access required for active "
                          "shortcut interception.",
                          &controls);
    QPushButton* shortcutSettings = accessButton({"Ustawienia skrótów", "Shortcut Settings"},
                                           QStringLiteral("shortcutSettingsButton"), this);
    connect(shortcutSettings, &QPushButton::clicked, this,
            [this] { m_preferences.setSelectedPreferencesTab(PreferencesTab::keyboardShortcuts); });
    controls->addWidget(shortcutSettings, 0, Qt::AlignLeft);

    auto* againRow = new QHBoxLayout;
    // Repeats the reading of the system statuses only. Folder results stay as they are and are
    // renewed from their own rows.
    m_checkAgain = accessButton({"Sprawdź ponownie", "Check Again"}, QStringLiteral("checkAgainButton"), this);
    PanelWidgets::setButtonSymbol(m_checkAgain, QStringLiteral("arrow.clockwise"), 12);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] { m_reader.refresh(); });
    againRow->addWidget(m_checkAgain);
    againRow->addStretch(1);
    column->addLayout(againRow);
    column->addWidget(wrapping({"Statusy dotyczą tej uruchomionej kopii aplikacji. Po zmianie ustawień wróć tutaj; "
                                "sprawdzimy statusy ponownie. Wynik odczytu folderu jest jednorazowy - możesz powtórzyć "
                                "sprawdzenie. Niektóre zmiany wymagają ponownego uruchomienia aplikacji.",
                                "Statuses apply to this running instance of the app. After changing system settings, "
                                "return here to refresh. Certain changes require restarting the app."},
                               11, true, this));
    // The statuses hold for this running program, so the path of its executable is shown beneath
    // them.
    column->addWidget(pathLabel(QCoreApplication::applicationFilePath(), this));
    column->addStretch(1);

    // The width limit has to sit on an inner widget: set on the view itself, it would limit the
    // whole page area and not just the column of cards.
    auto* holder = new QWidget;
    holder->setLayout(column);
    holder->setMaximumWidth(700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No alignment: an aligned item gets its size hint's width, narrower than the width its
    // height was worked out for, and the cards and project rows were squeezed below their text.
    layout->addWidget(holder);

    // The first two sources report results that arrive later, the other two report changes made
    // elsewhere in the program. Each is tied only to the part it affects, so a new status does not
    // rebuild the project rows, and a new folder result does not touch the cards' status lines.
    connect(&m_reader, &AccessStatusReader::changed, this, &AccessPreferencesView::refreshStatuses);
    connect(&m_folders, &FolderChecks::changed, this, &AccessPreferencesView::rebuildProjects);
    connect(&m_board, &ProjectBoard::changed, this, &AccessPreferencesView::rebuildProjects);
    connect(&m_preferences, &PreferencesModel::changed, this, &AccessPreferencesView::refreshStatuses);
    // Status lines and project rows are filled with finished strings in the current language. They
    // do not translate themselves, so both parts have to be written again.
    ShellPageParts::followLanguage(this, [this] {
        refreshStatuses();
        rebuildProjects();
    });
    // Coming back from the desktop's settings checks again by itself.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // A hidden page is left alone here; showEvent reads the statuses when it is next
            // opened.
            if (state == Qt::ApplicationActive && isVisible()) m_reader.refresh();
        });
    // Fills the page from what is known so far. No reading has been started by this constructor,
    // so a status without a value shows "Checking…" until a result arrives.
    refreshStatuses();
    rebuildProjects();
}

// The reading starts when the page is shown and not when it is built, so creating the view among
// other pages costs no probe.
void AccessPreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_reader.refresh();
}

// Builds one card from top to bottom: title, status line, purpose, note and an empty area for
// controls, which the caller receives through the last parameter. The returned Group holds only
// the status icon and the status label, the two widgets that setStatus changes later; the card
// owns them. The last parameter is written without a test and must not be null.
AccessPreferencesView::Group AccessPreferencesView::addGroup(QVBoxLayout* column, const QString& name,
                                                             const QString& symbol, const char* titlePl,
                                                             const char* titleEn, const char* purposePl,
                                                             const char* purposeEn, const char* notePl,
                                                             const char* noteEn, QVBoxLayout** controls) {
    auto* card = new VaneSurface(10);
    card->setObjectName(name);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(12);
    auto* header = new QVBoxLayout;
    header->setSpacing(7);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(PanelWidgets::symbol(symbol, 13, Tone::primary, card));
    titleRow->addWidget(ShellPageParts::textLabel({titlePl, titleEn}, 13, QFont::DemiBold, false, card));
    titleRow->addStretch(1);
    header->addLayout(titleRow);
    Group group;
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    group.statusIcon = PanelWidgets::symbol(QStringLiteral("info.circle"), 11, Tone::secondary, card);
    // Starts empty with a neutral icon. refreshStatuses has to cover each group, or its line stays
    // blank.
    group.status = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, card);
    // Derived from the card's name, so "filesGroup" gives "filesGroup-status" and each status
    // label can be found separately.
    group.status->setObjectName(name + QStringLiteral("-status"));
    statusRow->addWidget(group.statusIcon);
    statusRow->addWidget(group.status);
    statusRow->addStretch(1);
    header->addLayout(statusRow);
    box->addLayout(header);
    box->addWidget(wrapping({purposePl, purposeEn}, 12, false, card));
    box->addWidget(wrapping({notePl, noteEn}, 12, true, card));
    *controls = new QVBoxLayout;
    (*controls)->setSpacing(8);
    // The area is added even when nothing is put in it, and it stays below the two texts whatever
    // the caller adds.
    box->addLayout(*controls);
    column->addWidget(card);
    return group;
}

// Writes one status line. The positive flag selects the check mark and the green text together;
// otherwise the info icon and the label's normal colour return, so a status can go back and forth
// between the two.
void AccessPreferencesView::setStatus(const Group& group, const QString& text, bool positive) {
    group.status->setText(text);
    const QString icon = positive ? QStringLiteral("checkmark.circle") : QStringLiteral("info.circle");
    // The symbol is drawn by a temporary label, and only its picture is taken over. The icon
    // widget in the card stays the same, so the pointer in the Group remains valid and the layout
    // is not disturbed. The temporary label has no parent and must be deleted here.
    QLabel* fresh = PanelWidgets::symbol(icon, 11, positive ? Tone::primary : Tone::secondary, nullptr);
    group.statusIcon->setPixmap(fresh->pixmap());
    delete fresh;
    tintLabel(group.status, positive ? "color: #2e9d48;" : nullptr);
    // A pixmap does not tell which symbol it shows, so the state is also kept as a property that
    // can be read from the widget.
    group.statusIcon->setProperty("positive", positive);
}

// Rewrites all five status lines from the results at hand and starts no reading itself. It may
// therefore run on any change signal without setting off a new round of checks.
void AccessPreferencesView::refreshStatuses() {
    const AccessStatuses& s = m_reader.statuses();
    const QString checking = locDirect("Sprawdzanie…", "Checking…");
    // Keeps three cases apart: no value yet gives "Checking…", true gives the first text and false
    // the second. Testing the optional first matters, because an empty one must not be
    // dereferenced.
    auto granted = [&](const std::optional<bool>& v, const QString& yes, const QString& no) {
        return !v ? checking : (*v ? yes : no);
    };
    // value_or(false) treats an unknown result as not positive, so the green mark appears only
    // after a reading has confirmed the access.
    setStatus(m_windows, granted(s.windowAccess, locDirect("Działa w X11", "Works on X11"),
                      locDirect("Niedostępne bez X11", "Unavailable without X11")),
              s.windowAccess.value_or(false));
    setStatus(m_notifications,
              granted(s.notifications, locDirect("Serwer powiadomień działa", "Notification server running"),
                      locDirect("Brak serwera powiadomień", "No notification server")),
              s.notifications.value_or(false));
    // One line cannot speak for several folders, so this text is fixed and never positive. The
    // result for each folder stands in its project row.
    setStatus(m_files, locDirect("Dostęp do wybranych folderów", "Access to selected folders"), false);
    // The function is optional, and without it the history is shown as disabled. It is asked at
    // each refresh, so a change reported by the preferences is picked up.
    const bool recording = m_inputs.clipboardRecording && m_inputs.clipboardRecording();
    // Stays neutral even when the history is on, since it reports a feature switch and not a
    // granted permission, as the card's note says.
    setStatus(m_clipboard,
              recording ? locDirect("Historia włączona", "History enabled") : locDirect("Historia wyłączona", "History disabled"),
              false);
    // Neutral in both cases too: reading events is not enough for an active shortcut takeover,
    // which also needs window access, so a green mark would promise too much.
    setStatus(m_keyboard,
              granted(s.inputMonitoring, locDirect("Odczyt zdarzeń: dostępny", "Event listening: available"),
                      locDirect("Odczyt zdarzeń: niedostępny", "Event listening: unavailable")),
              false);
    // Blocks a second request while one is running. The button comes back with the first refresh
    // that finds the reader idle, so this line must run each time and not only after a press.
    m_checkAgain->setEnabled(!m_reader.checking());
}

// Discards all rows and makes them again from the current projects, folder results and server
// states. Nothing may keep a pointer to a widget inside a row, since the next change of any of
// these replaces it.
void AccessPreferencesView::rebuildProjects() {
    PanelWidgets::clearLayout(m_projects);
    // Made after the groups below them: the rows go back to their place, before the next group's button.
    QWidget* below = findChild<QWidget*>(QStringLiteral("clipboardSettingsButton"));
    const QList<Project>& projects = m_board.projects();
    // With no projects the card offers a button to add one instead of rows. The board's change
    // signal then brings the code back here, and the new row takes the button's place.
    if (projects.isEmpty()) {
        m_projects->addWidget(wrapping({"Nie dodano jeszcze projektów.", "No projects added yet."}, 12, true, this));
        QPushButton* add = accessButton({"Wskaż folder projektu", "Select Project Folder"},
                                  QStringLiteral("selectProjectFolderButton"), this);
        connect(add, &QPushButton::clicked, this, [this] { m_actions.chooseAndAddProject(); });
        m_projects->addWidget(add, 0, Qt::AlignLeft);
        TabChain::placeBefore(below, add);
        return;
    }
    for (const Project& project : projects) {
        // The first row gets a divider as well, which separates it from the card's texts above.
        m_projects->addWidget(rowDivider(this));
        QWidget* row = projectRow(project);
        m_projects->addWidget(row);
        // Each row goes directly before the same button and so after the rows placed earlier: A
        // and then B give the tab order A, B, button.
        TabChain::placeBefore(below, row);
    }
}

// Builds a row as a snapshot: its status is chosen once and never updated in place, because any
// change makes rebuildProjects create a new row.
QWidget* AccessPreferencesView::projectRow(const Project& project) {
    auto* row = new QWidget(this);
    // The id keeps the row names distinct even when two projects share a name. The widgets inside
    // have the same names in every row and must be looked up within their row.
    row->setObjectName(QStringLiteral("projectAccessRow-") + project.id.toString(QUuid::WithoutBraces));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* name = PanelWidgets::label(project.name, 12, QFont::DemiBold, Tone::primary, row);
    // The name comes from the project's data and could contain characters that QLabel would take
    // for markup.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    column->addWidget(pathLabel(project.path, row));

    QLabel* status = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, row);
    status->setObjectName(QStringLiteral("folderStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    // A check made in this view comes before what the server last reported. The server's access
    // error is therefore shown only while there is no entry for the project; a successful check
    // replaces it even if the last launch failed.
    const std::optional<FolderCheck> entry = m_folders.entry(project.id);
    const ProjectServerState server = m_board.serverState(project.id);
    if (entry && entry->state == FolderCheck::State::checking) {
        status->setText(locDirect("Sprawdzanie odczytu…", "Checking access…"));
    } else if (entry && entry->state == FolderCheck::State::failed) {
        status->setText(entry->error);
        // Lets the user copy the error message, for example to search for it.
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        tintLabel(status, "color: #d0342c;");
    } else if (entry) {
        // The time tells how old the result is, since the folder is not watched afterwards. It
        // follows the default locale's short format, for instance 14:05, and not directly the
        // language chosen for the interface.
        status->setText(locDirect("Odczyt folderu działa", "Folder access working") + QStringLiteral("  ") +
                        QLocale().toString(entry->at.time(), QLocale::ShortFormat));
        tintLabel(status, "color: #2e9d48;");
    } else if (server.accessIssue) {
        status->setText(locDirect("Ostatnia próba uruchomienia: błąd dostępu", "Last launch attempt: access error"));
        tintLabel(status, "color: #d0342c;");
    } else {
        status->setText(locDirect("Nie sprawdzono odczytu folderu w tym widoku.",
                                  "Folder read access not checked in this view."));
    }
    column->addWidget(status);

    auto* buttons = new QHBoxLayout;
    QPushButton* verify = accessButton({"Sprawdź odczyt", "Verify Access"}, QStringLiteral("verifyAccessButton"), row,
                                        project.name);
    // Prevents a second check of the same folder while one is under way. Other projects can still
    // be checked at the same time.
    verify->setEnabled(!m_folders.isChecking(project.id));
    // The parameter refers to an element of the board's list, which may change before the button
    // is pressed. The handler therefore keeps its own copy of the project.
    const Project copy = project;
    connect(verify, &QPushButton::clicked, this, [this, copy] { m_folders.verify(copy); });
    QPushButton* again = accessButton({"Wskaż folder ponownie…", "Choose Folder Again…"},
                                QStringLiteral("chooseFolderAgainButton"), row, project.name);
    // The folder cannot be exchanged while the project's server is busy.
    again->setEnabled(!server.busy);
    const QUuid id = project.id;
    connect(again, &QPushButton::clicked, this, [this, id] {
        // The stored result belongs to the folder chosen before, so it is dropped before a new one
        // is picked. Otherwise a green or red status could stand beside a path it was never
        // measured for.
        m_folders.forget(id);
        m_actions.reauthorizeProjectFolder(id);
    });
    buttons->addWidget(verify);
    buttons->addWidget(again);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Styled before the card's layout first measures the row, so it measures the row as shown.
    row->ensurePolished();
    return row;
}
