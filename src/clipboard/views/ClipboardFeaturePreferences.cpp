/*
 * Builds the clipboard history section of the settings page out of the manager's current values,
 * and offers a dialog for picking an application to ignore. Data runs in a circle: a control
 * writes to the manager, the manager's change signal queues a rebuild, and the rebuild reads the
 * values back into new widgets. Widgets are therefore not updated in place, and pointers to them
 * go stale with the next rebuild. The dialog stands apart from this: it hands the chosen id to a
 * callback, which puts it on the manager's list and so joins the same circle.
 */
#include "clipboard/views/ClipboardFeaturePreferences.h"

#include "core/Background.h"
#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "platform/ApplicationIdentity.h"
#include "platform/Platform.h"
#include "ui/KeptFocus.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/ShortcutRecorder.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using PanelWidgets::Tone;

// The manager is held by reference and must outlive this widget. With an empty chooser, a lambda
// takes its place that looks up the platform's application list at the moment it is called, not
// here, so m_choose can be called without a check.
ClipboardFeaturePreferences::ClipboardFeaturePreferences(ClipboardManager& manager, std::function<bool()> pasteAvailable,
                                                         ApplicationChooser chooseApplication, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_pasteAvailable(std::move(pasteAvailable)),
      m_choose(chooseApplication ? std::move(chooseApplication)
                                 : [](QWidget* parent, std::function<void(const QString&)> chosen) {
                                       chooseInstalledApplication(Platform::current().applications, parent,
                                                                  std::move(chosen));
                                   }) {
    // This outer layout lives as long as the widget and holds the current content widget; rebuild
    // swaps that content and leaves the layout itself alone.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The rebuild is queued because a change can start inside a signal of one of the controls
    // about to be replaced, such as the check box being toggled. Run directly, it would take the
    // sender away while its handler is still on the stack. Through the event loop, the handler has
    // returned first.
    auto later = [this] { QMetaObject::invokeMethod(this, &ClipboardFeaturePreferences::rebuild, Qt::QueuedConnection); };
    connect(&m_manager, &ClipboardManager::changed, this, later);
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this, later);
}

// The chooser may answer long after this method has returned, so the callback holds a QPointer,
// which turns null if the section is destroyed in the meantime. An empty id or one already listed
// changes nothing. The list is read when the answer comes, not when the dialog opens, so changes
// made while it was open are kept.
void ClipboardFeaturePreferences::chooseApp() {
    QPointer<ClipboardFeaturePreferences> self(this);
    m_choose(this, [self](const QString& id) {
        if (!self || id.isEmpty()) return;
        QStringList ids = self->m_manager.blockedDesktopIds();
        if (ids.contains(id)) return;
        ids.append(id);
        self->m_manager.setBlockedDesktopIds(ids);
    });
}

// Runs once from the constructor, when there is no old content yet, and then from the queued
// change signals. Everything shown is read from the manager again, so a new setting needs only its
// control here and no separate update path.
void ClipboardFeaturePreferences::rebuild() {
    // A recording keeps its button until it is done.
    if (m_recorder && m_recorder->isRecording()) return;
    // The new content is filled while still detached, and the old one stays in the layout until
    // the swap at the end.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Settings card: shortcut and paste switch.
    auto* card = new VaneSurface(10);
    auto* cardRows = new QVBoxLayout(card);
    cardRows->setContentsMargins(0, 0, 0, 0);
    cardRows->setSpacing(0);
    auto* shortcutRow = new QWidget;
    auto* shortcutLayout = new QHBoxLayout(shortcutRow);
    shortcutLayout->setContentsMargins(14, 14, 14, 14);
    shortcutLayout->addWidget(PanelWidgets::label(locDirect("Skrót historii schowka", "Clipboard history shortcut"), 12));
    shortcutLayout->addStretch(1);
    // Each rebuild points m_recorder at a new button, so whoever takes it from recorder() has to
    // fetch it again after rebuilt().
    m_recorder = new ShortcutRecorder;
    m_recorder->setObjectName(QStringLiteral("clipboardShortcut"));
    m_recorder->setShortcut(m_manager.shortcut());
    m_recorder->setFixedSize(145, 26);
    // Connected after the current shortcut has been set, so filling in the button cannot write the
    // value back to the manager.
    connect(m_recorder, &ShortcutRecorder::shortcutRecorded, this,
            [this](const VaneShortcut& shortcut) { m_manager.setShortcut(shortcut); });
    shortcutLayout->addWidget(m_recorder);
    cardRows->addWidget(shortcutRow);
    cardRows->addWidget(SettingsPageKit::rowDivider());
    auto* pasteRow = new QWidget;
    auto* pasteLayout = new QHBoxLayout(pasteRow);
    pasteLayout->setContentsMargins(14, 14, 14, 14);
    const QString pasteTitle = locDirect("Enter i kliknięcie wklejają", "Enter and click paste");
    pasteLayout->addWidget(PanelWidgets::label(pasteTitle, 12), 1);
    auto* paste = new QCheckBox;
    paste->setObjectName(QStringLiteral("pasteAfterSelection"));
    paste->setAccessibleName(pasteTitle);
    // The state is set before toggled is connected. The other way round, a stored "on" would fire
    // toggled during the rebuild and write to the manager from there, which could queue yet
    // another rebuild.
    paste->setChecked(m_manager.pasteAfterSelection());
    connect(paste, &QCheckBox::toggled, this, [this](bool on) { m_manager.setPasteAfterSelection(on); });
    pasteLayout->addWidget(paste);
    cardRows->addWidget(pasteRow);
    column->addWidget(card);

    // Adds a wrapped, dimmed line at the column's current end, so the order of the calls below is
    // the order on the page. The label is returned for callers that want to give it an object
    // name.
    auto secondaryLine = [column](const QString& text, qreal size) {
        QLabel* line = PanelWidgets::label(text, size, QFont::Normal, Tone::secondary);
        line->setWordWrap(true);
        column->addWidget(line);
        return line;
    };
    // Both messages are optional values: without one no label is made, so no empty gap is left in
    // the column.
    if (const auto notice = m_manager.storageNotice())
        secondaryLine(*notice, 11);
    if (const auto error = m_manager.shortcutError()) secondaryLine(*error, 11);
    secondaryLine(locDirect(
        "Gdy „Enter i kliknięcie wklejają” jest włączone (tutaj lub przyciskiem wklejania w panelu schowka), wybierz "
        "element strzałkami i naciśnij Enter, aby wkleić go do poprzedniej aplikacji. Kliknięcie działa tak samo. Gdy "
        "jest wyłączone, Enter i kliknięcie tylko kopiują. Po Twoim wyborze wysyłamy klawisz wklejania tej aplikacji: "
        "Ctrl+V, a w terminalu Ctrl+Shift+V lub Shift+Insert. Shift+Enter wybiera sam tekst, Alt+Enter i „Tylko "
        "kopiuj” w menu elementu kopiują bez wklejania. Strzałki zmieniają wybór, Spacja po wyborze strzałkami "
        "pokazuje podgląd, Esc zamyka. Zacznij pisać, aby wyszukać element.",
        "When “Enter and click paste” is on (here or with the paste button of the clipboard panel), select an item "
        "with arrow keys and press Enter to paste it into the previous application. Clicking works the same way. When "
        "it is off, Enter and click only copy. After your selection we send that application's paste key: Ctrl+V, or "
        "Ctrl+Shift+V or Shift+Insert in a terminal. Shift+Enter selects plain text, Alt+Enter and “Copy only” in an "
        "item's menu copy without pasting. Arrow keys navigate, Spacebar shows preview, Esc closes. Start typing to "
        "filter items."),
                  11);
    // Whether pasting can work is asked only while the switch is on, and again at each rebuild. A
    // missing callback counts as "not possible". With the switch off, the label named pasteAccess
    // does not exist, so a lookup by that name has to expect nothing.
    if (m_manager.pasteAfterSelection()) {
        const bool possible = m_pasteAvailable && m_pasteAvailable();
        QLabel* access = secondaryLine(
            possible ? locDirect("Wklejanie działa w tej sesji: po Twoim wyborze wysyłamy klawisz wklejania aplikacji "
                                 "docelowej (Ctrl+V, w terminalu Ctrl+Shift+V lub Shift+Insert; X11, XTest). Kopiowanie działa zawsze. Nie rejestrujemy wpisywanych "
                                 "klawiszy. Aplikacja docelowa decyduje, czy przyjmie wklejenie.",
                                 "Pasting works in this session: after your selection we send the target application's "
                                 "paste key (Ctrl+V, in a terminal Ctrl+Shift+V or Shift+Insert; X11, XTest). Copying always works. We do not log keystrokes. "
                                 "Target application decides whether to accept paste.")
                     : locDirect("Wklejanie nie działa w tej sesji: wymaga sesji X11 z rozszerzeniem XTest. Zaloguj "
                                 "się do sesji Xorg, aby wklejać; kopiowanie działa bez tego, a wkleisz Ctrl+V.",
                                 "Pasting is not possible in this session: it needs an X11 session with the XTest "
                                 "extension. Log in to an Xorg session to paste; copying works without it, and you "
                                 "paste with Ctrl+V."),
            10);
        access->setObjectName(QStringLiteral("pasteAccess"));
    }

    // Ignored applications.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(PanelWidgets::label(locDirect("Pomijane aplikacje", "Ignored applications"), 12, QFont::Medium));
    headerRow->addStretch(1);
    auto* add = new QPushButton(locDirect("Dodaj aplikację", "Add application"));
    add->setIcon(SymbolIcons::icon(QStringLiteral("plus"), add->palette().color(QPalette::ButtonText)));
    add->setObjectName(QStringLiteral("addIgnoredApplication"));
    connect(add, &QPushButton::clicked, this, &ClipboardFeaturePreferences::chooseApp);
    headerRow->addWidget(add);
    column->addWidget(header);
    auto* list = new VaneSurface(10);
    auto* listRows = new QVBoxLayout(list);
    listRows->setContentsMargins(0, 0, 0, 0);
    listRows->setSpacing(0);
    // One row per ignored id. The id itself is shown, in a monospace font, as it is the value the
    // manager stores and the remove button works on.
    for (const QString& id : m_manager.blockedDesktopIds()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(PanelWidgets::symbol("app.badge.checkmark", 11, Tone::secondary));
        QLabel* name = PanelWidgets::label(id, 11);
        QFont mono = name->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        name->setFont(mono);
        layout->addWidget(name);
        layout->addStretch(1);
        QToolButton* remove = PanelWidgets::symbolButton(
            "minus.circle", locDirect("Usuń " + id + " z pomijanych aplikacji", "Remove " + id + " from ignored applications"),
            22, 22);
        // The id is captured by value because the loop variable is gone by the time of the click.
        // The list is fetched again for the same reason as when adding: it may have changed since
        // the row was made. removeAll also clears a duplicate, should the list hold one.
        connect(remove, &QToolButton::clicked, this, [this, id] {
            QStringList ids = m_manager.blockedDesktopIds();
            ids.removeAll(id);
            m_manager.setBlockedDesktopIds(ids);
        });
        layout->addWidget(remove);
        listRows->addWidget(row);
    }
    list->setVisible(!m_manager.blockedDesktopIds().isEmpty());
    column->addWidget(list);
    // The copying client is often a tool the application started, in a process group of its own:
    // nothing ties it to the application.
    secondaryLine(locDirect("Kopie zrobione przez narzędzie wiersza poleceń uruchomione przez pomijaną aplikację "
                            "(na przykład xclip lub xsel) mogą trafić do historii, bo nie zawsze da się ich z nią "
                            "powiązać. Elementy, które aplikacja oznacza jako poufne, są pomijane zawsze.",
                            "Copies made through a command-line tool started by an ignored application (such as "
                            "xclip or xsel) may reach the history, as they cannot always be tied to it. Items the "
                            "application marks as confidential are always left out."),
                  11)
        ->setObjectName(QStringLiteral("ignoredApplicationsLimit"));
    secondaryLine(
                      locDirect("Historia jest przechowywana lokalnie, tylko na tym komputerze; "
                                "nie jest synchronizowana z żadną usługą w chmurze.",
                                "History is stored locally, on this computer only; it is not "
                                "synced with any cloud service."),
                  11);
    // The swap needs the old content, so m_content is moved on only afterwards. The signal comes
    // last, when recorder() and the new controls are in place for its listeners. The first rebuild
    // runs inside the constructor, where nobody can be connected yet, so its signal reaches no
    // one.
    KeptFocus::replace(m_column, m_content, content, this);
    m_content = content;
    emit rebuilt();
}

// Returns at once with the dialog open; the answer comes later through the callback, and
// cancelling does not call it. The directory pointer may be null, which leaves the list empty.
// Otherwise it is used on a pool thread after this method has returned, so the directory must stay
// alive until that work is done.
void ClipboardFeaturePreferences::chooseInstalledApplication(const ApplicationDirectory* applications, QWidget* parent,
                                                             std::function<void(const QString&)> chosen) {
    auto* dialog = new QDialog(parent);
    // Nobody keeps a pointer to the dialog, so it deletes itself when closed; its child widgets go
    // with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(locDirect("Wybierz aplikację pomijaną przez historię schowka",
                                     "Select application to ignore in clipboard history"));
    dialog->resize(420, 480);
    auto* column = new QVBoxLayout(dialog);
    auto* filter = new QLineEdit(dialog);
    filter->setPlaceholderText(locDirect("Szukaj", "Search"));
    filter->setObjectName(QStringLiteral("applicationSearch"));
    filter->setAccessibleName(locDirect("Szukaj aplikacji", "Search applications"));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("applicationList"));
    list->setAccessibleName(locDirect("Zainstalowane aplikacje", "Installed applications"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // OK starts disabled because the list is empty until the background work delivers, and it
    // follows the current item from then on.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    column->addWidget(filter);
    column->addWidget(list, 1);
    column->addWidget(buttons);
    // Typing hides rows rather than removing them, so clearing the field brings them all back:
    // each text contains the empty string. A row stays if either its label or its bare id contains
    // the text, whatever the case.
    connect(filter, &QLineEdit::textChanged, list, [list](const QString& text) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            item->setHidden(!item->text().contains(text, Qt::CaseInsensitive) &&
                            !item->data(Qt::UserRole).toString().contains(text, Qt::CaseInsensitive));
        }
    });
    connect(list, &QListWidget::currentItemChanged, buttons, [buttons](QListWidgetItem* item) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(item != nullptr);
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Shared by the OK button and by activating a row, so both give the same result. The id is
    // passed on before the dialog closes, while the list is still there to read from. Without a
    // current item the dialog just closes and the callback is not called.
    auto accept = [dialog, list, chosen] {
        if (QListWidgetItem* item = list->currentItem()) chosen(item->data(Qt::UserRole).toString());
        dialog->accept();
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, accept);
    connect(list, &QListWidget::itemActivated, dialog, accept);
    // The entries are read from disk on the pool.
    inBackground(
        dialog,
        [applications] {
            // Pairs of name and id. This part runs off the GUI thread, so it builds plain data and
            // touches no widget; the second function turns the data into list items. An id such as
            // "org.example.Editor.desktop" loses its last 8 characters and becomes
            // "org.example.Editor".
            QList<QPair<QString, QString>> apps;
            // The ignored list names an application by its desktop-file id without ".desktop".
            if (applications)
                for (const InstalledApplication& app : applications->installedApplications())
                    apps.append({app.name, app.id.endsWith(u".desktop") ? app.id.chopped(8) : app.id});
            // Names decide the order; equal names fall back to the id, so two applications of the
            // same name are listed in the same order each time.
            std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
                const int byName = DisplayFormat::compareNames(a.first, b.first);
                return byName != 0 ? byName < 0 : a.second < b.second;
            });
            return apps;
        },
        [list](const QList<QPair<QString, QString>>& apps) {
            for (const auto& [name, id] : apps) {
                // Creating the item with the list as its parent also appends it, and the list owns
                // it. The label shows name and id together, which tells apart applications that
                // share a name.
                auto* item = new QListWidgetItem(name + QStringLiteral("  (") + id + QLatin1Char(')'), list);
                // The bare id travels with the row, so accepting does not have to cut it out of
                // the label.
                item->setData(Qt::UserRole, id);
            }
        });
    // open() shows the dialog without a nested event loop, unlike exec(), which is why the result
    // has to go through the callback.
    dialog->open();
}
