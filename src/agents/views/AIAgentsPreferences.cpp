/*
 * Builds the settings page for watching AI agents and keeps it in step with the monitor's
 * configuration. Data runs in a circle: a control calls write() or a monitor method, the monitor
 * announces a change, and refresh() copies the stored state back into the controls with their
 * signals blocked. Most rows are built once and only updated, through the pointers kept in
 * m_toggles and m_kindRows. The account rows are the exception, as rebuildAccounts() replaces them
 * when a key made from their data differs from the last one.
 */
#include "agents/views/AIAgentsPreferences.h"

#include "agents/AIAgentMonitor.h"
#include "agents/views/AgentProviderIcon.h"
#include "agents/views/AgentViewParts.h"
#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ui/PanelWidgets.h"
#include "ui/FileDialogDates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/SettingsPageKit.h"
#include "ui/PlainText.h"

namespace Kit = SettingsPageKit;

using PanelWidgets::Tone;
using Kit::Text;

namespace {

struct TaskOption {
    QString pl;
    QString en;
    int seconds;
};
// The order here is the order of the picker's items. refresh() looks up item texts by the same
// index, so the list and the picker must keep matching positions.
const QList<TaskOption>& taskOptions() {
    static const QList<TaskOption> options{{QStringLiteral("Nie"), QStringLiteral("Off"), 0},
                                           {QStringLiteral("10 s"), QStringLiteral("10 s"), 10},
                                           {QStringLiteral("20 s"), QStringLiteral("20 s"), 20},
                                           {QStringLiteral("1 min"), QStringLiteral("1 min"), 60},
                                           {QStringLiteral("3 min"), QStringLiteral("3 min"), 180}};
    return options;
}

QString kindDescription(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude:
        return locDirect(QStringLiteral("Limit 5 h i tygodniowy z pamięci Claude Code oraz status pracy."),
                         QStringLiteral("5 h and weekly limits from Claude Code's cache, plus work status."));
    case AIAgentKind::Codex:
        return locDirect(QStringLiteral("Limit planu, czas resetu i status pracy."),
                         QStringLiteral("Plan limit, reset time and work status."));
    // Gemini leaves the switch and uses the return below it, which also gives the function a
    // result for a value outside the listed cases.
    case AIAgentKind::Gemini: break;
    }
    return locDirect(QStringLiteral("Antigravity: limity modeli z lokalnego serwera aplikacji i status pracy."),
                     QStringLiteral("Antigravity: model limits from the app's local server, plus work status."));
}

// Maps a kind to its switch in the configuration as a pointer to member, so that agentRow() can
// write and refresh() can read through the same mapping. A new kind needs a case here, or it would
// share Gemini's field.
bool AIAgentConfiguration::*kindField(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude: return &AIAgentConfiguration::claudeEnabled;
    case AIAgentKind::Codex: return &AIAgentConfiguration::codexEnabled;
    case AIAgentKind::Gemini: break;
    }
    return &AIAgentConfiguration::geminiEnabled;
}

// A row's title over its detail: 12 medium over 11 secondary, wrapping.
QWidget* titleAndDetail(QLabel*& title, QLabel*& detail, QWidget* parent) {
    // Both labels go back through the reference parameters without text. agentRow() sets the title
    // once, while the detail stays empty until refresh() knows whether the agent is installed.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    title = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, box);
    detail = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, box);
    detail->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(detail);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return box;
}

// The default folder chooser. It blocks in exec() until the user decides and returns nullopt on
// cancel or an empty selection. The kind is unused here but belongs to the signature of
// FolderChooser.
std::optional<QString> runFolderDialog(AIAgentKind, const QString& message) {
    QFileDialog dialog;
    FileDialogDates::install(dialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    // Hidden folders are listed because the ones wanted here usually start with a dot, such as
    // ~/.claude-work.
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowTitle(message);
    dialog.setLabelText(QFileDialog::LookIn, message);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace

// An empty chooser is replaced by the built-in dialog, so m_chooseFolder can be called without a
// check. The controls hold no stored values while the groups are being put together; the refresh()
// at the end loads them all.
AIAgentsPreferences::AIAgentsPreferences(AIAgentMonitor& monitor, FolderChooser chooseFolder, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_chooseFolder(chooseFolder ? std::move(chooseFolder) : runFolderDialog) {
    auto* master = new Kit::SettingsGroup(Text{QStringLiteral("Agenci AI"), QStringLiteral("AI Agents")});
    master->addRow(toggleRow(QStringLiteral("Obserwuj agentów AI"), QStringLiteral("Watch AI agents"),
                             QStringLiteral("Pokazuje zużycie w menu i daje znać, gdy agent skończy pracę. Wyłączenie "
                                            "zatrzymuje cały moduł."),
                             QStringLiteral("Shows usage in the menu and tells you when an agent finishes. Turning this "
                                            "off stops the whole module."),
                             &AIAgentConfiguration::enabled));

    auto* kinds = new Kit::SettingsGroup(Text{QStringLiteral("Z czego korzystasz"), QStringLiteral("What You Use")});
    for (AIAgentKind kind : AIAgentKinds::allCases()) kinds->addRow(agentRow(kind));

    auto* accounts = new Kit::SettingsGroup(Text{QStringLiteral("Konta"), QStringLiteral("Accounts")});
    auto* accountsBox = new QWidget;
    auto* accountsColumn = new QVBoxLayout(accountsBox);
    accountsColumn->setContentsMargins(0, 0, 0, 0);
    accountsColumn->setSpacing(0);
    // The account rows get a layout of their own, so rebuildAccounts() can clear it without
    // touching the buttons, error line and explanation below.
    m_accountRows = new QVBoxLayout;
    m_accountRows->setSpacing(0);
    accountsColumn->addLayout(m_accountRows);
    accountsColumn->addWidget(accountsActions());
    accounts->addRow(accountsBox);

    auto* finish = new Kit::SettingsGroup(
        Text{QStringLiteral("Po zakończeniu pracy"), QStringLiteral("When Work Finishes")});
    finish->addRow(toggleRow(QStringLiteral("Powiadomienie pulpitu"), QStringLiteral("Desktop notification"),
                             QStringLiteral("Pokazuje je serwer powiadomień pulpitu; status w Dostęp i prywatność."),
                             QStringLiteral("Shown by the desktop's notification server; status in Privacy & Access."),
                             &AIAgentConfiguration::notifyOnFinish));
    finish->addRow(toggleRow(QStringLiteral("Baner na ekranie"), QStringLiteral("On-screen banner"),
                             QStringLiteral("Krótki baner u góry ekranu, znika po kilku sekundach."),
                             QStringLiteral("A short banner at the top of the screen that disappears after a few seconds."),
                             &AIAgentConfiguration::showBanner));
    finish->addRow(toggleRow(QStringLiteral("Dźwięk"), QStringLiteral("Sound"),
                             QStringLiteral("Systemowy dźwięk po zakończeniu."), QStringLiteral("System sound on finish."),
                             &AIAgentConfiguration::playSound));
    finish->addRow(finishGroupPicker());
    finish->addRow(exampleRow());

    auto* where = new Kit::SettingsGroup(Text{QStringLiteral("Gdzie pokazywać"), QStringLiteral("Where to Show")});
    where->addRow(toggleRow(QStringLiteral("W panelu zasobnika"), QStringLiteral("In the tray panel"),
                            QStringLiteral("Karta pod Localhost: zielona kropka, gdy agent pracuje, oraz wykorzystanie limitu."),
                            QStringLiteral("A card below Localhost: a green dot while an agent works, plus quota usage."),
                            &AIAgentConfiguration::showInMenu));
    where->addRow(toggleRow(QStringLiteral("Nad przełącznikiem okien"), QStringLiteral("Above the window switcher"),
                            QStringLiteral("W układzie pionowym: czy agent pracuje i ile limitu wykorzystano, widoczne "
                                           "podczas przełączania."),
                            QStringLiteral("In the vertical layout: whether an agent works and how much quota is used, "
                                           "visible while switching."),
                            &AIAgentConfiguration::showInSwitcher));

    QWidget* privacy = Kit::note(
        Text{QStringLiteral("Czytamy tylko pliki na tym komputerze: liczby tokenów, limity, czasy, status, nazwę folderu "
                            "projektu i model. Treść rozmów nie jest zapisywana ani wysyłana."),
             QStringLiteral("Only files on this computer are read: token counts, limits, times, status, project folder "
                            "name and model. Conversation content is neither stored nor sent.")},
        QStringLiteral("lock.shield"));

    // These groups disappear while the module is off. The master group is not among them, since
    // its switch is the way to turn the module on again, and the privacy note stays in view too.
    m_enabledGroups = {kinds, accounts, finish, where};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Kit::pageColumn({master, kinds, accounts, finish, where, privacy}));

    connect(&m_monitor, &AIAgentMonitor::changed, this, &AIAgentsPreferences::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] {
        // The key says nothing about the language, so with unchanged accounts rebuildAccounts()
        // would return early and leave tooltips and accessible names in the old one. Emptying it
        // forces new rows.
        m_accountsKey.clear();
        refresh();
    });
    refresh();
}

// Makes a row bound to one bool of the configuration. The pointer to member serves both
// directions: the handler writes through it, and refresh() reads through the copy kept in
// m_toggles. Both languages are passed in so that the row can hold the pair.
QWidget* AIAgentsPreferences::toggleRow(const QString& plTitle, const QString& enTitle, const QString& plDetail,
                                        const QString& enDetail, BoolField field) {
    auto* row = new Kit::ToggleRow(Text{plTitle, enTitle}, Text{plDetail, enDetail});
    m_toggles.append({field, row->toggle()});
    connect(row->toggle(), &QCheckBox::toggled, this, [this, field](bool on) {
        write([&](AIAgentConfiguration& c) { c.*field = on; });
    });
    return row;
}

// Changes a copy of the configuration as it is now and hands the whole back. Fields that the
// callback leaves alone therefore keep their current values, not those from when the control was
// built.
void AIAgentsPreferences::write(const std::function<void(AIAgentConfiguration&)>& change) {
    // One assignment per edit, so the monitor stores and restarts once.
    AIAgentConfiguration c = m_monitor.configuration();
    change(c);
    m_monitor.setConfiguration(c);
}

// Builds the row for one kind of agent without its state. The check mark, the description and
// whether the row can be used depend on the monitor and are set by refresh().
QWidget* AIAgentsPreferences::agentRow(AIAgentKind kind) {
    auto* row = new QWidget;
    row->setObjectName("kind:" + AIAgentKinds::rawValue(kind));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(10);
    line->addWidget(new AgentProviderIcon(kind, 18, row), 0, Qt::AlignTop);
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
    line->addWidget(titleAndDetail(title, detail, row), 1);
    title->setText(AIAgentKinds::displayName(kind));
    auto* toggle = new QCheckBox(row);
    toggle->setAccessibleName(AIAgentKinds::displayName(kind));
    line->addWidget(toggle, 0, Qt::AlignTop);
    connect(toggle, &QCheckBox::toggled, this, [this, kind](bool on) {
        write([&](AIAgentConfiguration& c) { c.*kindField(kind) = on; });
    });
    // refresh() walks this map, so a row left out of it would never get its description or check
    // mark.
    m_kindRows.insert(kind, KindRow{row, toggle, detail});
    return row;
}

QWidget* AIAgentsPreferences::finishGroupPicker() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(12);
    line->addWidget(Kit::rowLabel(
                        Text{QStringLiteral("Pomijaj krótkie zadania"), QStringLiteral("Skip short tasks")},
                        Text{QStringLiteral("Bez powiadomień o odpowiedziach krótszych niż wybrany czas."),
                             QStringLiteral("No notification for replies shorter than the selected time.")}),
                    1);
    m_picker = new QComboBox(row);
    m_picker->setObjectName("minimumTaskPicker");
    // The picker's accessible name is set apart from its item texts, which refresh() translates.
    // The lambda copies the pointer, and the connection below ends with the picker.
    const auto name = [picker = m_picker] { picker->setAccessibleName(locDirect("Pomijaj krótkie zadania", "Skip short tasks")); };
    name();
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, m_picker, name);
    m_picker->setFixedWidth(90);
    // Items start without text and carry their seconds as data; refresh() supplies the wording in
    // the current language.
    for (const TaskOption& option : taskOptions()) m_picker->addItem(QString(), option.seconds);
    // QComboBox emits activated only for a choice made by the user, so setting the index from code
    // does not write the configuration.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        // The value comes from the item's data, not its label: picking index 3, "1 min", stores
        // 60, and index 0 stores 0.
        const int seconds = m_picker->itemData(index).toInt();
        write([&](AIAgentConfiguration& c) { c.minimumTaskSeconds = seconds; });
    });
    line->addWidget(m_picker);
    return row;
}

QWidget* AIAgentsPreferences::exampleRow() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 14, 14, 14);
    line->addStretch(1);
    auto* button = new QPushButton(row);
    button->setObjectName("showExample");
    connect(button, &QPushButton::clicked, this, [this] { m_monitor.previewAnnouncement(); });
    // The button is the context object, so the connection goes away with it and the lambda cannot
    // run on a deleted button.
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, button, [button] {
        button->setText(locDirect(QStringLiteral("Pokaż przykład"), QStringLiteral("Show Example")));
    });
    button->setText(locDirect(QStringLiteral("Pokaż przykład"), QStringLiteral("Show Example")));
    line->addWidget(button);
    return row;
}

// Stacks the add and detect buttons, an error line and an explanation. They lie outside the
// rebuilt account rows, so m_errorLabel stays valid across rebuilds. The texts here follow the
// language through their own connections, except the error, which refresh() sets.
QWidget* AIAgentsPreferences::accountsActions() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(box);
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(10);
    auto* add = new QToolButton(actions);
    add->setObjectName("addAccount");
    add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(add);
    for (AIAgentKind kind : AIAgentKinds::allCases()) {
        QAction* action = menu->addAction(PlainText::buttonText(AIAgentKinds::displayName(kind)) + QString::fromUtf8("\u2026"));
        action->setObjectName("add:" + AIAgentKinds::rawValue(kind));
        // The kind is captured by value, as the loop variable is gone by the time an entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, kind] { chooseAccountFolder(kind); });
    }
    add->setMenu(menu);
    AccessibleControls::markOpensMenu(add);  // a reader's press and menu action open it too
    auto* detect = new QPushButton(actions);
    detect->setObjectName("detectAgain");
    // Detection runs before the usage refresh. Showing the page does only the first of these two
    // steps.
    connect(detect, &QPushButton::clicked, this, [this] {
        m_monitor.refreshInstalledKinds();
        m_monitor.refreshNow();
    });
    auto retranslate = [add, detect] {
        add->setText(locDirect(QStringLiteral("Dodaj konto"), QStringLiteral("Add Account")));
        detect->setText(locDirect(QStringLiteral("Wykryj ponownie"), QStringLiteral("Detect Again")));
    };
    retranslate();
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, actions, retranslate);
    line->addWidget(add);
    line->addStretch(1);
    line->addWidget(detect);
    column->addWidget(actions);

    auto* errorRow = new QWidget(box);
    errorRow->setObjectName("accountErrorRow");
    auto* errorLine = new QHBoxLayout(errorRow);
    errorLine->setContentsMargins(14, 0, 14, 14);
    errorLine->setSpacing(6);
    errorLine->addWidget(PanelWidgets::symbol(QStringLiteral("exclamationmark.circle"), 11, Tone::secondary, errorRow), 0,
                         Qt::AlignTop);
    // The label must stay a direct child of errorRow: refresh() reaches the row through the
    // label's parentWidget() to show or hide the icon and text together.
    m_errorLabel = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, errorRow);
    m_errorLabel->setObjectName("accountError");
    m_errorLabel->setWordWrap(true);
    errorLine->addWidget(m_errorLabel, 1);
    errorRow->hide();
    column->addWidget(errorRow);

    auto* explainer = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, box);
    explainer->setObjectName("accountsExplainer");
    explainer->setWordWrap(true);
    explainer->setContentsMargins(14, 0, 14, 14);
    auto explain = [explainer] {
        explainer->setText(locDirect(
            QStringLiteral("Konta Google z innych aplikacji (np. Kestrun) pojawiają się same, gdy działa ich Antigravity. "
                           "Dodatkowe konta Claude Code i Codex to osobne foldery konfiguracji (CLAUDE_CONFIG_DIR, "
                           "CODEX_HOME); foldery w stylu ~/.claude-praca wykrywamy automatycznie."),
            QStringLiteral("Google accounts of other apps (e.g. Kestrun) appear on their own while their Antigravity "
                           "runs. Extra Claude Code and Codex accounts are separate config folders (CLAUDE_CONFIG_DIR, "
                           "CODEX_HOME); folders like ~/.claude-work are detected automatically.")));
    };
    explain();
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, explainer, explain);
    column->addWidget(explainer);
    return box;
}

// Words the request for the chooser by kind, in the current language. Gemini takes the return
// after the switch.
QString AIAgentsPreferences::chooserMessage(AIAgentKind kind) {
    switch (kind) {
    case AIAgentKind::Claude:
        return locDirect(QStringLiteral("Wybierz folder konfiguracji Claude Code (CLAUDE_CONFIG_DIR), np. ~/.claude-praca."),
                         QStringLiteral("Choose a Claude Code config folder (CLAUDE_CONFIG_DIR), e.g. ~/.claude-work."));
    case AIAgentKind::Codex:
        return locDirect(QStringLiteral("Wybierz folder Codex (CODEX_HOME), np. ~/.codex-praca."),
                         QStringLiteral("Choose a Codex folder (CODEX_HOME), e.g. ~/.codex-work."));
    case AIAgentKind::Gemini: break;
    }
    return locDirect(QStringLiteral("Wybierz folder Gemini z danymi Antigravity, np. ~/.gemini innego konta."),
                     QStringLiteral("Choose a Gemini folder with Antigravity data, e.g. another account's ~/.gemini."));
}

// Shortens a path for display only; the stored path is left as it is. With home "/home/me",
// "/home/me/.codex-work" becomes "~/.codex-work" and "/home/me" itself becomes "~". An empty home
// returns the path unchanged, since its prefix would be "/" and match any absolute path.
QString AIAgentsPreferences::displayPath(const QString& path, const QString& home) {
    if (home.isEmpty()) return path;
    if (path == home) return QStringLiteral("~");
    // The prefix ends in a slash so that only whole folder names match: "/home/me2/x" does not
    // start with "/home/me/" and stays as it is.
    const QString prefix = home.endsWith('/') ? home : home + '/';
    if (path.startsWith(prefix)) return QStringLiteral("~/") + path.mid(prefix.size());
    return path;
}

void AIAgentsPreferences::chooseAccountFolder(AIAgentKind kind) {
    // The old error is removed and the page redrawn before the chooser opens, because the built-in
    // dialog blocks here. After a cancel the message is then already gone.
    m_accountError.reset();
    refresh();
    const std::optional<QString> path = m_chooseFolder(kind, chooserMessage(kind));
    // A cancelled dialog and an empty path both end here without an error.
    if (!path || path->isEmpty()) return;
    if (!m_monitor.addAccount(kind, *path)) {
        const QString name = AIAgentKinds::displayName(kind);
        // Kept as a pair of both languages with the name filled in, so the message can switch
        // language while it is on screen.
        m_accountError = LocalizedText{"Ten folder nie wygląda na konto %1.", "This folder does not look like a %1 account."}
                             .arg(name);
        refresh();
    }
}

void AIAgentsPreferences::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Checked on each show, so an agent installed or removed since the last visit can be noticed
    // without pressing "Detect Again".
    m_monitor.refreshInstalledKinds();
}

// Copies state one way, from the monitor to the controls, and can be called at any time. Apart
// from the account rows it creates no widgets.
void AIAgentsPreferences::refresh() {
    const AIAgentConfiguration& c = m_monitor.configuration();
    for (const auto& [field, toggle] : m_toggles) {
        // Without the blocker, setChecked() would emit toggled and the handler would write the
        // configuration again from inside its own refresh.
        const QSignalBlocker block(toggle);
        toggle->setChecked(c.*field);
    }
    for (QWidget* group : m_enabledGroups) group->setVisible(c.enabled);
    const QSet<AIAgentKind>& installed = m_monitor.installedKinds();
    for (auto it = m_kindRows.cbegin(); it != m_kindRows.cend(); ++it) {
        const bool found = installed.contains(it.key());
        const QSignalBlocker block(it->toggle);
        it->toggle->setChecked(c.*kindField(it.key()));
        it->detail->setText(found ? kindDescription(it.key())
                                  : locDirect(QStringLiteral("Nie wykryto na tym komputerze."), QStringLiteral("Not found on this computer.")));
        // Not found: the stored value stays, the row only cannot be changed.
        it->row->setEnabled(found);
    }
    {
        const QSignalBlocker block(m_picker);
        for (int i = 0; i < m_picker->count(); ++i) m_picker->setItemText(i, locDirect(taskOptions()[i].pl, taskOptions()[i].en));
        // findData() gives -1 for a stored value that is not on offer, for example 45. The picker
        // then shows no selection, and the stored value stays until the user picks another.
        m_picker->setCurrentIndex(m_picker->findData(c.minimumTaskSeconds));
    }
    m_errorLabel->setText(accountError());
    m_errorLabel->parentWidget()->setVisible(m_accountError.has_value());
    rebuildAccounts();
}

// Replaces the account rows only when something they depend on has changed. The key gathers the
// accounts, their usage names and details, the hidden ids and the enabled kinds. Anything new that
// accountRow() displays has to be added to it, or the rows would go stale.
void AIAgentsPreferences::rebuildAccounts() {
    const AIAgentConfiguration& c = m_monitor.configuration();
    QStringList key;
    for (const AgentAccount& a : m_monitor.allAccounts()) key << a.id << a.basePath << QString::number(a.isUserAdded);
    // Only the name and detail are taken from the usage, because the rows show no quota figures; a
    // change in those alone rebuilds nothing.
    for (const AgentAccountUsage& u : m_monitor.snapshot().accounts) key << u.id << u.name << u.detail.value_or(QString());
    key << c.hiddenAccounts;
    for (AIAgentKind kind : c.enabledKinds()) key << AIAgentKinds::rawValue(kind);
    // The null character keeps neighbouring parts apart: "ab","c" and "a","bc" would both read
    // "abc" if simply run together.
    const QString joined = key.join(QChar(0));
    if (joined == m_accountsKey) return;
    m_accountsKey = joined;
    PanelWidgets::clearLayout(m_accountRows);
    for (const AgentAccount& account : m_monitor.allAccounts()) {
        m_accountRows->addWidget(accountRow(account));
        m_accountRows->addWidget(Kit::rowDivider());
    }
}

QWidget* AIAgentsPreferences::accountRow(const AgentAccount& account) {
    const AIAgentConfiguration& c = m_monitor.configuration();
    // Stays empty when the snapshot has no entry for this account. The row then falls back to the
    // account's default name and its folder.
    std::optional<AgentAccountUsage> usage;
    for (const AgentAccountUsage& u : m_monitor.snapshot().accounts)
        if (u.id == account.id) {
            usage = u;
            break;
        }
    const bool kindOn = c.enabledKinds().contains(account.kind);
    const QString kindName = AIAgentKinds::displayName(account.kind);

    auto* row = new QWidget;
    row->setObjectName("account:" + account.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(10);
    line->addWidget(new AgentProviderIcon(account.kind, 18, row));
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* name = PanelWidgets::label(usage ? usage->name : account.defaultName, 12, QFont::Medium, Tone::primary, row);
    name->setObjectName("accountName");
    names->addWidget(name);
    // The usage's own detail comes first; without one the folder is shown in its short form. The
    // tooltip below carries the full path in either case, since the label may be cut in the
    // middle.
    const QString detailText = usage && usage->detail ? *usage->detail : displayPath(account.basePath, QDir::homePath());
    auto* detail = new MiddleElidedLabel(detailText, row);
    detail->setObjectName("accountDetail");
    QFont font = detail->font();
    font.setPointSizeF(11);
    detail->setFont(font);
    PanelWidgets::setTone(detail, Tone::secondary);
    PanelWidgets::setPlainToolTip(detail, account.basePath);
    names->addWidget(detail);
    line->addLayout(names, 1);
    // Only accounts added by hand get a remove button. Others can just be hidden with the check
    // box.
    if (account.isUserAdded) {
        auto* remove = PanelWidgets::symbolButton(QStringLiteral("minus.circle"),
                                                  locDirect("Usuń konto " + account.defaultName,
                                                            "Remove account " + account.defaultName),
                                                  22, 22, row);
        remove->setObjectName("removeAccount");
        PanelWidgets::setPlainToolTip(remove, locDirect(QStringLiteral("Usuń konto"), QStringLiteral("Remove account")));
        // The account is captured by value, because the reference belongs to the loop in
        // rebuildAccounts() and the click comes much later.
        connect(remove, &QToolButton::clicked, this, [this, account] { m_monitor.removeAccount(account); });
        line->addWidget(remove);
    }
    auto* show = new QCheckBox(row);
    show->setObjectName("showAccount");
    show->setAccessibleName(locDirect(QStringLiteral("Pokazuj"), QStringLiteral("Show")));
    // Set before toggled is connected, so filling in the initial state does not write it back to
    // the monitor.
    show->setChecked(!c.hiddenAccounts.contains(account.id));
    // With its kind switched off the box is locked but still shows the stored choice, and the
    // tooltip says what to enable first.
    show->setEnabled(kindOn);
    PanelWidgets::setPlainToolTip(
        show, kindOn ? locDirect(QStringLiteral("Pokazuj to konto w menu i przełączniku"),
                                 QStringLiteral("Show this account in the menu and switcher"))
                     : locDirect("Najpierw włącz " + kindName + " powyżej", "Enable " + kindName + " above first"));
    const QString id = account.id;
    connect(show, &QCheckBox::toggled, this, [this, id](bool on) { m_monitor.setAccount(id, on); });
    line->addWidget(show);
    return row;
}
