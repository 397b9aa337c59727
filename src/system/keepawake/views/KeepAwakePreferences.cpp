/*
 * Builds the page once, then keeps it in step with the controller: user input goes out to
 * SleepPreventer or its lid control, and refresh() copies their state back into the widgets. The
 * constructor needs that order, since refresh() uses the member pointers that build() fills in. A
 * switch or picker copies the whole configuration, changes one field and hands the copy to
 * setConfiguration(); the controller's changed() signal then leads to refresh(). Because refresh()
 * sets the same check boxes whose toggled signal writes to the controller, it blocks their signals
 * while doing so. The watched-application rows are the exception to plain copying: they are torn
 * down and rebuilt, but only when the list or the language changed.
 */
#include "system/keepawake/views/KeepAwakePreferences.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "platform/RegularFile.h"
#include "ui/AccessibleControls.h"
#include "ui/SettingsPageKit.h"
#include "core/DesktopEntryId.h"
#include "system/keepawake/SleepPreventer.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using SettingsPageKit::Text;
using PanelWidgets::Tone;
using PickerOption = KeepAwakePreferences::PickerOption;

namespace {
constexpr int kAwakeInset = 14;

// Starts empty: the caller sets the text through bindText, or refresh() does when it depends on
// state. Word wrap lets a long translation grow downwards instead of widening the page.
QLabel* small(QWidget* parent = nullptr) {
    auto* l = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, parent);
    l->setWordWrap(true);
    return l;
}

// For texts that do not depend on the controller's state: bindText supplies them from the language
// pair, so refresh() has no line for these labels.
QLabel* boundLabel(const Text& text, qreal points, QFont::Weight weight, Tone tone) {
    auto* l = PanelWidgets::label(QString(), points, weight, tone);
    SettingsPageKit::bindText(l, text);
    return l;
}

// A switch row whose detail changes with the state: the page sets the detail text itself.
struct SwitchRow {
    // The struct owns nothing. Box and detail sit in the row's layout, so they are children of the
    // row and are deleted with it.
    QWidget* row;
    QCheckBox* box;
    QLabel* detail;
};
SwitchRow awakeSwitchRow(const Text& title) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kAwakeInset, kAwakeInset, kAwakeInset, kAwakeInset);
    h->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(boundLabel(title, 12, QFont::Medium, Tone::primary));
    auto* detail = small();
    text->addWidget(detail);
    // Until this call the inner layout belongs to no widget; adding it to the row's layout makes
    // the labels children of the row.
    h->addLayout(text, 1);
    auto* box = new QCheckBox;
    box->setAccessibleName(title.current());
    h->addWidget(box, 0, Qt::AlignVCenter);
    return {row, box, detail};
}

// Puts the line and the content in one widget, so that hiding the returned holder hides the
// divider too. The recovery and error rows rely on this: hiding only their content would leave a
// stray line.
QWidget* withDivider(QWidget* content) {
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(SettingsPageKit::rowDivider());
    v->addWidget(content);
    return holder;
}

// Installs the layout on the row, which then owns it; the pointer is returned only so that the
// caller can add the contents.
QHBoxLayout* insetRow(QWidget* row, int spacing) {
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kAwakeInset, kAwakeInset, kAwakeInset, kAwakeInset);
    h->setSpacing(spacing);
    return h;
}

// Returned without a text: the caller titles it, or refresh() does for the two setup buttons.
QPushButton* awakeButton(QWidget* parent = nullptr) {
    auto* b = new QPushButton(parent);
    QFont f = b->font();
    f.setPointSizeF(11);
    b->setFont(f);
    return b;
}

// A symbol and a small text on one line.
struct SymbolLine {
    QWidget* widget;
    QLabel* symbol;
    QLabel* text;
};
SymbolLine symbolLine(const QString& symbol, Tone tone) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* s = PanelWidgets::symbol(symbol, 11, tone);
    auto* t = small();
    // Replaces the secondary tone that small() has just set, so that symbol and text match.
    PanelWidgets::setTone(t, tone);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    h->addWidget(s, 0, Qt::AlignTop);
    h->addWidget(t, 1);
    return {w, s, t};
}

// Values are seconds, so 300 is shown as "5 min", and 0 means no delay. build() fills the picker
// from this list and refresh() relabels it from the same one, so both see the same entries in the
// same order.
const QList<PickerOption>& delayOptions() {
    static const QList<PickerOption> options = {{0, {"Brak", "None"}},
                                               {60, {"1 min", "1 min"}},
                                               {120, {"2 min", "2 min"}},
                                               {300, {"5 min", "5 min"}},
                                               {900, {"15 min", "15 min"}}};
    return options;
}
// Values are percentages of battery charge; 0 is the entry for no limit, not a floor at an empty
// battery.
const QList<PickerOption>& floorOptions() {
    static const QList<PickerOption> options = {
        {0, {"Bez limitu", "No limit"}}, {10, {"10%", "10%"}}, {20, {"20%", "20%"}}, {30, {"30%", "30%"}}, {50, {"50%", "50%"}}};
    return options;
}

QComboBox* optionPicker(const QList<PickerOption>& options, int width) {
    auto* combo = new QComboBox;
    combo->setFixedWidth(width);
    // The value travels as item data, so reading and finding an entry never depends on its
    // translated label.
    for (const PickerOption& o : options) combo->addItem(o.label.current(), o.value);
    return combo;
}
// Updates the labels to the current language and selects the stored value. It must get the list
// the picker was filled from, because labels are matched by position. With the delay options, 120
// selects index 2, while 90 is not found, gives -1 and clears the selection.
void relabel(QComboBox* combo, const QList<PickerOption>& options, qint64 value) {
    const QSignalBlocker block(combo);
    for (int i = 0; i < options.size(); ++i) combo->setItemText(i, options[i].label.current());
    // A stored value that is none of the options leaves nothing selected and is not rewritten.
    combo->setCurrentIndex(combo->findData(value));
}

// Gives "30 min" for 30, "1 h" for 60 and "8 h" for 480. The division drops any remainder, so 90
// would also read "1 h": a preset of an hour or more has to be a whole number of hours.
QString presetLabel(int minutes) {
    return minutes < 60 ? QString::number(minutes) + QStringLiteral(" min")
                        : QString::number(minutes / 60) + QStringLiteral(" h");
}
}  // namespace

// The page keeps a reference to the controller and does not own it, so the controller must outlive
// the page.
KeepAwakePreferences::KeepAwakePreferences(SleepPreventer& preventer, Inputs inputs, QWidget* parent)
    : QWidget(parent), m_preventer(preventer), m_inputs(std::move(inputs)) {
    // chooseApp() calls this function without testing it, so an empty one is replaced here;
    // calling an empty std::function would throw.
    if (!m_inputs.chooseApplication) m_inputs.chooseApplication = &KeepAwakePreferences::chooseDesktopEntry;
    build();
    connect(&m_preventer, &SleepPreventer::changed, this, &KeepAwakePreferences::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] {
        // The ids stay the same when the language changes, so without this reset refreshApps()
        // would return early and keep the old "Remove" texts.
        m_appsShown = false;  // rows are rebuilt in the new language
        refresh();
    });
    refresh();
}

// Runs once, from the constructor. Texts that depend on state are left empty here for refresh(),
// while fixed texts are bound to the language or retitled by their own connection.
void KeepAwakePreferences::build() {
    // 1. Keep awake: the status and the switch.
    auto* awake = new SettingsPageKit::SettingsGroup({"Brak uśpienia", "Keep Awake"});
    {
        auto* status = new QWidget;
        auto* h = insetRow(status, 10);
        m_statusSymbol = PanelWidgets::symbol(QStringLiteral("moon.zzz"), 16, Tone::secondary);
        // The fixed width keeps the title in place when refresh() swaps the moon for the cup.
        m_statusSymbol->setFixedWidth(22);
        h->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
        auto* v = new QVBoxLayout;
        v->setSpacing(3);
        m_statusTitle = PanelWidgets::label(QString(), 13, QFont::DemiBold);
        m_statusReasons = small();
        m_statusProblem = small();
        PanelWidgets::setTone(m_statusProblem, Tone::primary);
        m_statusProblem->setStyleSheet(QStringLiteral("color: #d9822b;"));
        v->addWidget(m_statusTitle);
        v->addWidget(m_statusReasons);
        v->addWidget(m_statusProblem);
        h->addLayout(v, 1);
        awake->addRow(status);

        auto* controls = new QWidget;
        auto* c = insetRow(controls, 12);
        auto* text = new QVBoxLayout;
        text->setSpacing(4);
        text->addWidget(boundLabel({"Nie usypiaj teraz", "Keep awake now"}, 12, QFont::Medium, Tone::primary));
        m_manualDetail = small();
        text->addWidget(m_manualDetail);
        c->addLayout(text, 1);
        m_manual = new QCheckBox;
        m_manual->setObjectName(QStringLiteral("manualSwitch"));
        // toggled is also emitted when code changes the box, not just on a click, which is why
        // refresh() has to block it.
        connect(m_manual, &QCheckBox::toggled, this, [this](bool on) { m_preventer.setPreventSleep(on); });
        c->addWidget(m_manual, 0, Qt::AlignVCenter);
        auto* presets = new QToolButton;
        presets->setObjectName(QStringLiteral("presetMenu"));
        // The button has no action of its own: a press opens the menu at once.
        presets->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the button is made the parent and deletes the menu
        // with itself.
        auto* menu = new QMenu(presets);
        // Each action captures its own copy of minutes, as the loop variable is gone by the time
        // the user picks one. The labels read the same in both languages, so the menu is not
        // rebuilt on a language change.
        for (int minutes : kPresets)
            menu->addAction(presetLabel(minutes), this, [this, minutes] { m_preventer.keepAwake(minutes); });
        presets->setMenu(menu);
        AccessibleControls::markOpensMenu(presets);  // a reader's press and menu action open it too
        // It opens a list of durations: its title ends in an ellipsis, and a reader hears it whole.
        const auto retitle = [presets] {
            presets->setText(locDirect(QStringLiteral("Na czas…"), QStringLiteral("For…")));
            presets->setAccessibleName(presets->text());
        };
        // The button is the context object, so the connection ends when it is destroyed and the
        // captured pointer is never used after that.
        connect(&LocalizationManager::shared(), &LocalizationManager::changed, presets, retitle);
        retitle();
        c->addWidget(presets, 0, Qt::AlignVCenter);
        awake->addRow(controls);
    }

    // 2. Automatically while.
    auto* automatic = new SettingsPageKit::SettingsGroup({"Automatycznie, gdy", "Automatically While"});
    {
        auto* servers = new SettingsPageKit::ToggleRow(
            {"Działa serwer localhost", "A localhost server runs"},
            {"Projekt lub proces dev nasłuchuje na porcie.", "A project or dev process is listening on a port."});
        m_servers = servers->toggle();
        bindSwitch(m_servers, &KeepAwakeConfiguration::whileServersRun);
        automatic->addRow(servers);

        // Built by hand rather than as a ToggleRow, because the detail under the title depends on
        // whether agent monitoring is on. refresh() writes it through m_agentsDetail.
        SwitchRow agents = awakeSwitchRow({"Pracuje agent AI", "An AI agent works"});
        m_agents = agents.box;
        m_agentsDetail = agents.detail;
        bindSwitch(m_agents, &KeepAwakeConfiguration::whileAgentsWork);
        automatic->addRow(agents.row);

        auto* power = new SettingsPageKit::ToggleRow(
            {"Podłączony jest zasilacz", "Power adapter is connected"},
            {"Na baterii komputer usypia normalnie.", "On battery the computer sleeps normally."});
        m_power = power->toggle();
        bindSwitch(m_power, &KeepAwakeConfiguration::whileOnPower);
        automatic->addRow(power);

        auto* apps = new QWidget;
        auto* v = new QVBoxLayout(apps);
        v->setContentsMargins(kAwakeInset, kAwakeInset, kAwakeInset, kAwakeInset);
        v->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->addWidget(SettingsPageKit::rowLabel({"Działają aplikacje", "Apps are running"},
                                                    {"Np. terminal z agentem, render lub pobieranie.",
                                                     "E.g. a terminal with an agent, a render or a download."}),
                          1);
        auto* add = awakeButton();
        add->setObjectName(QStringLiteral("addApp"));
        // The "+" is a picture: the name reads the word alone.
        const auto name = [add] {
            add->setText(QStringLiteral("+ ") + locDirect(QStringLiteral("Dodaj"), QStringLiteral("Add")));
            add->setAccessibleName(locDirect(QStringLiteral("Dodaj"), QStringLiteral("Add")));
        };
        name();
        connect(&LocalizationManager::shared(), &LocalizationManager::changed, add, name);
        connect(add, &QPushButton::clicked, this, &KeepAwakePreferences::chooseApp);
        header->addWidget(add, 0, Qt::AlignVCenter);
        v->addLayout(header);
        // Holds nothing but the application rows. refreshApps() clears this layout as a whole, so
        // anything that has to stay, such as the header with the add button, belongs in the outer
        // one.
        m_appRows = new QVBoxLayout;
        m_appRows->setSpacing(8);
        v->addLayout(m_appRows);
        automatic->addRow(apps);
    }

    // 3. Options.
    auto* options = new SettingsPageKit::SettingsGroup({"Opcje", "Options"});
    {
        auto* display = new SettingsPageKit::ToggleRow(
            {"Nie wygaszaj ekranu", "Keep display on"},
            {"Domyślnie ekran może się wygasić, a komputer pracuje dalej.",
             "By default the display may sleep while the computer keeps working."});
        m_display = display->toggle();
        bindSwitch(m_display, &KeepAwakeConfiguration::keepDisplayAwake);
        options->addRow(display);

        options->addRow(pickerRow({"Opóźnienie po warunkach", "Delay after conditions"},
                                  {"Chroni przed uśpieniem w krótkiej przerwie, np. między zadaniami agenta.",
                                   "Prevents sleep during short gaps, e.g. between agent tasks."},
                                  delayOptions(), 90, &KeepAwakeConfiguration::releaseDelaySeconds, m_delay));
        // m_delay is null until pickerRow() assigns it through its reference parameter, so the
        // name can only be set after that call.
        m_delay->setObjectName(QStringLiteral("releaseDelay"));
    }

    // 4. With the lid closed.
    auto* lidGroup = new SettingsPageKit::SettingsGroup({"Po zamknięciu klapy", "With the Lid Closed"});
    {
        ClamshellControl& lid = m_preventer.lid();
        auto* lidToggle = new SettingsPageKit::ToggleRow(
            {"Pracuj z zamkniętą klapą", "Keep working with the lid closed"},
            {"Gdy komputer ma nie usypiać, zamknięcie klapy też go nie uśpi. Serwery, agenci AI i sieć działają dalej, "
             "ekran się wyłącza.",
             "While the computer stays awake, closing the lid will not sleep it either. Servers, AI agents and network "
             "keep running; the display turns off."});
        m_lidClosed = lidToggle->toggle();
        bindSwitch(m_lidClosed, &KeepAwakeConfiguration::lidClosed);
        // Goes straight into the box, as do the parts added after it. Those bring their own
        // dividers, so a hidden part takes its line with it.
        lidGroup->box()->addWidget(lidToggle);

        // Wraps the setup, battery and heat rows so that one setVisible() hides them all while
        // lid-closed mode is off. The recovery and error rows stay outside it, because they can
        // matter even when the mode is off.
        m_lidDetails = new QWidget;
        auto* details = new QVBoxLayout(m_lidDetails);
        details->setContentsMargins(0, 0, 0, 0);
        details->setSpacing(0);

        auto* setup = new QWidget;
        auto* block = new QVBoxLayout(setup);
        block->setContentsMargins(kAwakeInset, kAwakeInset, kAwakeInset, kAwakeInset);
        block->setSpacing(10);
        // First line: one of three, by the setup state.
        m_setupChecking = new QWidget;
        {
            auto* h = new QHBoxLayout(m_setupChecking);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            auto* busy = small();
            SettingsPageKit::bindText(busy, {"Sprawdzanie…", "Checking…"});
            h->addWidget(busy);
            h->addStretch(1);
        }
        m_setupMissing = new QWidget;
        {
            auto* h = new QHBoxLayout(m_setupMissing);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(SettingsPageKit::rowLabel(
                             {"Jednorazowa konfiguracja", "One-time setup"},
                             {"O wstrzymaniu usypiania przy zamknięciu klapy decyduje logind. Sprawdzimy raz, "
                              "czy to konto może je wstrzymać; nie dodajemy żadnej reguły ani nie pytamy o hasło.",
                              "logind decides whether lid sleep may be held off. We check once whether this account "
                              "may hold it off; no rule is added and nothing asks for a password."}),
                         1);
            m_setUp = awakeButton();
            m_setUp->setObjectName(QStringLiteral("setUp"));
            // The click only starts the request; the result arrives through the lid control's
            // changed signal, which runs refresh().
            connect(m_setUp, &QPushButton::clicked, this, [this] { m_preventer.lid().installHelper(); });
            h->addWidget(m_setUp, 0, Qt::AlignVCenter);
        }
        m_setupDone = new QWidget;
        {
            auto* h = new QHBoxLayout(m_setupDone);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(SettingsPageKit::iconLabel(QStringLiteral("checkmark.seal"), {"Skonfigurowane", "Set up"}, 12));
            h->addStretch(1);
            m_removeSetup = awakeButton();
            m_removeSetup->setObjectName(QStringLiteral("removeSetup"));
            connect(m_removeSetup, &QPushButton::clicked, this, [this] { m_preventer.lid().uninstallHelper(); });
            h->addWidget(m_removeSetup, 0, Qt::AlignVCenter);
        }
        block->addWidget(m_setupChecking);
        block->addWidget(m_setupMissing);
        block->addWidget(m_setupDone);
        // A second line below the setup state. refresh() decides whether it appears, and with
        // which text, symbol and colour.
        SymbolLine status = symbolLine(QStringLiteral("pause.circle"), Tone::secondary);
        m_lidStatusSymbol = status.symbol;
        m_lidStatus = status.text;
        m_lidStatus->setObjectName(QStringLiteral("lidStatus"));
        block->addWidget(status.widget);
        details->addWidget(withDivider(setup));

        details->addWidget(withDivider(pickerRow({"Na baterii wyłącz poniżej", "On battery, stop below"},
                                                 {"Chroni przed rozładowaniem w torbie.",
                                                  "Protects against draining in a bag."},
                                                 floorOptions(), 110, &KeepAwakeConfiguration::lidBatteryFloor, m_floor)));
        m_floor->setObjectName(QStringLiteral("batteryFloor"));

        auto* heat = new SettingsPageKit::ToggleRow(
            {"Wyłącz przy przegrzaniu", "Stop when overheating"},
            {"Gdy system zgłosi wysoką temperaturę, komputer znów może zasnąć po zamknięciu klapy.",
             "When the system reports high temperature, the computer may sleep on lid close again."});
        m_heat = heat->toggle();
        bindSwitch(m_heat, &KeepAwakeConfiguration::lidStopsOnHeat);
        details->addWidget(withDivider(heat));
        lidGroup->box()->addWidget(m_lidDetails);

        auto* recovery = new QWidget;
        {
            auto* h = insetRow(recovery, 10);
            SymbolLine line = symbolLine(QStringLiteral("exclamationmark.triangle"), Tone::secondary);
            line.text->setStyleSheet(QStringLiteral("color: #d9822b;"));
            SettingsPageKit::bindText(line.text, {"Usypianie jest nadal wyłączone przez poprzednią sesję.",
                                                  "Sleep is still disabled by a previous session."});
            h->addWidget(line.widget, 1);
            auto* restore = awakeButton();
            restore->setObjectName(QStringLiteral("restoreSleep"));
            auto retitle = [restore] {
                restore->setText(locDirect(QStringLiteral("Przywróć usypianie"), QStringLiteral("Restore Sleep")));
            };
            retitle();
            connect(&LocalizationManager::shared(), &LocalizationManager::changed, restore, retitle);
            // The row stays as it is after the click, and refresh() hides it once needsRecovery()
            // turns false.
            connect(restore, &QPushButton::clicked, this, [this] { m_preventer.lid().restoreWithAdministrator(); });
            h->addWidget(restore, 0, Qt::AlignVCenter);
        }
        m_recoveryRow = withDivider(recovery);
        lidGroup->box()->addWidget(m_recoveryRow);

        auto* error = new QWidget;
        {
            auto* h = insetRow(error, 6);
            SymbolLine line = symbolLine(QStringLiteral("exclamationmark.circle"), Tone::secondary);
            // Kept as a member because the text comes from lastError() and differs each time,
            // unlike the fixed text of the recovery row.
            m_errorText = line.text;
            m_errorText->setObjectName(QStringLiteral("lidError"));
            h->addWidget(line.widget, 1);
        }
        m_errorRow = withDivider(error);
        lidGroup->box()->addWidget(m_errorRow);
        // The lid control has a changed signal of its own. Setup, busy, engaged and error states
        // are read from it, so listening to the controller alone could leave them stale.
        connect(&lid, &ClamshellControl::changed, this, &KeepAwakePreferences::refresh);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(SettingsPageKit::pageColumn({awake, automatic, options, lidGroup}));
}

// Each control writes its one field and hands the whole record back to the controller.
void KeepAwakePreferences::bindSwitch(QCheckBox* box, bool KeepAwakeConfiguration::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        // The record is copied when the box is toggled, not when it is bound, so changes made to
        // other fields in the meantime are kept.
        KeepAwakeConfiguration c = m_preventer.configuration();
        c.*field = on;
        m_preventer.setConfiguration(c);
    });
}

// A label and a picker of fixed options for one integer field; a stored value that is no option
// selects nothing.
QWidget* KeepAwakePreferences::pickerRow(const SettingsPageKit::Text& title, const SettingsPageKit::Text& detail,
                                         const QList<PickerOption>& options, int width,
                                         qint64 KeepAwakeConfiguration::*field, QComboBox*& combo) {
    auto* row = new QWidget;
    auto* h = insetRow(row, 12);
    h->addWidget(SettingsPageKit::rowLabel(title, detail), 1);
    // Assigns the caller's member. The lambdas below capture combo by value, which copies the
    // pointer, so they do not depend on the reference after this method returns.
    combo = optionPicker(options, width);
    // activated is emitted only when the user picks an entry, so a selection made by relabel()
    // does not write the configuration. This keeps a stored value that matches no option from
    // being overwritten merely by being shown.
    connect(combo, &QComboBox::activated, this, [this, combo, field](int index) {
        KeepAwakeConfiguration c = m_preventer.configuration();
        c.*field = combo->itemData(index).toLongLong();
        m_preventer.setConfiguration(c);
    });
    h->addWidget(combo, 0, Qt::AlignVCenter);
    // Read by its label, not by the value chosen.
    const auto name = [combo, title, detail] {
        combo->setAccessibleName(title.current());
        combo->setAccessibleDescription(detail.current());
    };
    name();
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, combo, name);
    return row;
}

// Safe to call at any time after build() and as often as needed: it reads the controller and the
// inputs and writes to neither. Besides the signals, the owner of the agent monitor calls it,
// since the controller does not announce that change.
void KeepAwakePreferences::refresh() {
    const KeepAwakeConfiguration& c = m_preventer.configuration();
    const bool awake = m_preventer.isPreventingSleep();

    const QString statusSymbol = awake ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("moon.zzz");
    m_statusSymbol->setProperty("symbol", statusSymbol);
    // Writing a property does not by itself repaint a widget, so the new symbol needs an explicit
    // update().
    m_statusSymbol->update();
    PanelWidgets::setTone(m_statusSymbol, awake ? Tone::primary : Tone::secondary);
    m_statusSymbol->setStyleSheet(awake ? QStringLiteral("color: palette(highlight);") : QString());
    m_statusTitle->setText(awake ? locDirect(QStringLiteral("Komputer nie zaśnie"), QStringLiteral("Computer stays awake"))
                                 : locDirect(QStringLiteral("Komputer usypia normalnie"), QStringLiteral("Computer sleeps normally")));
    QStringList titles;
    // Reasons are listed even when the machine is not held awake. In that case the title says it
    // sleeps normally, and the problem line below explains why the reasons have no effect.
    for (const KeepAwakeReason& r : m_preventer.reasons()) titles << r.title();
    m_statusReasons->setText(titles.join(QStringLiteral(" · ")));
    m_statusReasons->setVisible(!titles.isEmpty());
    const auto problem = m_preventer.assertionProblem();
    m_statusProblem->setText(problem.value_or(QString()));
    m_statusProblem->setVisible(problem.has_value());

    {
        // Without the blocker, showing the state would change it. After keepAwake(30), checking
        // the box would call setPreventSleep(true), which has no end; when the timer runs out,
        // unchecking it would call setPreventSleep(false), which suppresses conditions that still
        // hold.
        const QSignalBlocker b(m_manual);
        m_manual->setChecked(m_preventer.isManual());
    }
    m_manual->setAccessibleName(locDirect(QStringLiteral("Nie usypiaj teraz"), QStringLiteral("Keep awake now")));
    if (const auto end = m_preventer.timerEnd()) {
        const QString time = DisplayFormat::time(*end);
        m_manualDetail->setText(locDirect(QStringLiteral("Wyłączy się o ") + time + QLatin1Char('.'),
                                          QStringLiteral("Turns off at ") + time + QLatin1Char('.')));
    } else {
        // Used both when the switch is on without a timer and when it is off, where it tells what
        // turning it on would do.
        m_manualDetail->setText(locDirect(QStringLiteral("Do ręcznego wyłączenia."), QStringLiteral("Until turned off.")));
    }

    // The blocker keeps the toggled handler from bindSwitch() quiet, so copying a field into its
    // box does not send the configuration back to the controller.
    auto set = [](QCheckBox* box, bool on) {
        const QSignalBlocker b(box);
        box->setChecked(on);
    };
    set(m_servers, c.whileServersRun);
    set(m_agents, c.whileAgentsWork);
    set(m_power, c.whileOnPower);
    set(m_display, c.keepDisplayAwake);
    set(m_lidClosed, c.lidClosed);
    set(m_heat, c.lidStopsOnHeat);
    // The input is optional: a missing function counts as monitoring being off, and the test comes
    // first because calling an empty one would throw.
    const bool monitoring = m_inputs.agentMonitoringEnabled && m_inputs.agentMonitoringEnabled();
    m_agentsDetail->setText(monitoring ? locDirect(QStringLiteral("Claude Code lub Codex wykonuje zadanie."),
                                                   QStringLiteral("Claude Code or Codex is running a task."))
                                       : locDirect(QStringLiteral("Włącz monitorowanie w zakładce Agenci AI."),
                                                   QStringLiteral("Enable monitoring in AI Agents.")));
    // Copied from the label so that a screen reader hears the same hint; it has to follow the
    // setText() above.
    m_agents->setAccessibleDescription(m_agentsDetail->text());
    relabel(m_delay, delayOptions(), c.releaseDelaySeconds);
    relabel(m_floor, floorOptions(), c.lidBatteryFloor);
    refreshApps();

    // The lid-closed group.
    ClamshellControl& lid = m_preventer.lid();
    m_lidDetails->setVisible(c.lidClosed);
    const HelperStatus helper = lid.helperStatus();
    m_setupChecking->setVisible(helper == HelperStatus::unknown);
    m_setupMissing->setVisible(helper == HelperStatus::notInstalled);
    m_setupDone->setVisible(helper == HelperStatus::installed);
    m_setUp->setText(locDirect(QStringLiteral("Konfiguruj…"), QStringLiteral("Set Up…")));
    m_removeSetup->setText(locDirect(QStringLiteral("Usuń konfigurację"), QStringLiteral("Remove Setup")));
    // Both buttons are locked while the lid control is busy, so a second setup or removal cannot
    // be started from here before the first one ends.
    m_setUp->setEnabled(!lid.isBusy());
    m_removeSetup->setEnabled(!lid.isBusy());

    // The first matching case wins: a block reason when set up, then the engaged state, then the
    // waiting text when set up. If the mode is neither set up nor engaged, line stays empty and
    // the whole status line is hidden.
    std::optional<QString> line;
    QString symbol;
    QString colour;
    const auto block = m_preventer.lidBlockReason();
    // A block reason counts only once setup is done; before that, the setup line above already
    // shows what is missing.
    if (block && helper == HelperStatus::installed) {
        line = *block;
        symbol = QStringLiteral("pause.circle");
    } else if (lid.isEngaged()) {
        // Being engaged and being confirmed are separate facts: the mode can be on while logind
        // has not reported lid sleep as held off, and that case gets the warning colour.
        if (lid.sleepDisabled()) {
            line = locDirect(QStringLiteral("Aktywne. logind potwierdza: usypianie klapy wstrzymane."),
                             QStringLiteral("Active. logind confirms lid sleep is held off."));
            symbol = QStringLiteral("checkmark.circle");
            colour = QStringLiteral("#3a9d3a");
        } else {
            line = locDirect(QStringLiteral("Aktywne, ale logind nie potwierdził zmiany."),
                             QStringLiteral("Active, but logind did not confirm the change."));
            symbol = QStringLiteral("exclamationmark.circle");
            colour = QStringLiteral("#d9822b");
        }
    } else if (helper == HelperStatus::installed) {
        // Sets no symbol and no colour, so this waiting text appears alone in the default style.
        line = locDirect(QStringLiteral("Włączy się razem z brakiem uśpienia."),
                         QStringLiteral("Engages together with keep awake."));
    }
    m_lidStatus->setText(line.value_or(QString()));
    m_lidStatus->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));
    // The parent is the widget made by symbolLine(), which holds both symbol and text, so the two
    // disappear together. This works only while the text label is a direct child of that widget.
    m_lidStatus->parentWidget()->setVisible(line.has_value());
    m_lidStatusSymbol->setVisible(!symbol.isEmpty());
    // With no symbol the label keeps its previous one, which does no harm because the line above
    // has hidden it.
    if (!symbol.isEmpty()) {
        m_lidStatusSymbol->setProperty("symbol", symbol);
        m_lidStatusSymbol->update();
        m_lidStatusSymbol->setStyleSheet(m_lidStatus->styleSheet());
    }

    m_recoveryRow->setVisible(lid.needsRecovery());
    const auto error = lid.lastError();
    m_errorRow->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));  // as the control worded it
}

// refresh() runs on every reported change, mostly with the same list, so the rows are rebuilt only
// when the ids or their order differ or m_appsShown was reset. Names are looked up during a
// rebuild, so a changed name alone does not show until the next one.
void KeepAwakePreferences::refreshApps() {
    const QStringList ids = m_preventer.configuration().watchedApps;
    if (m_appsShown && ids == m_shownApps) return;
    m_appsShown = true;
    m_shownApps = ids;
    // The old rows go first, because the loop below appends one row per id and would otherwise
    // show every application twice.
    PanelWidgets::clearLayout(m_appRows);
    for (const QString& id : ids) {
        const QString name = m_preventer.watchedAppName(id);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("app:") + id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(PanelWidgets::symbol(QStringLiteral("app"), 12, Tone::secondary));
        auto* label = PanelWidgets::label(name, 12);
        label->setObjectName(QStringLiteral("appName"));
        h->addWidget(label, 1);
        auto* remove = PanelWidgets::symbolButton(
            QStringLiteral("minus.circle"), locDirect(QStringLiteral("Usuń ") + name, QStringLiteral("Remove ") + name), 22, 22);
        remove->setObjectName(QStringLiteral("removeApp"));
        // The id is captured by value, because the list it comes from is local to this method.
        connect(remove, &QToolButton::clicked, this, [this, id] { removeApp(id); });
        h->addWidget(remove);
        m_appRows->addWidget(row);
    }
}

void KeepAwakePreferences::chooseApp() {
    const auto id = m_inputs.chooseApplication(this);
    // Cancelling, a file that could not be read and an empty id all end here without a message.
    if (!id || id->isEmpty()) return;
    // Read after the chooser returns: a dialog keeps processing events, so the configuration may
    // have changed while it was open.
    KeepAwakeConfiguration c = m_preventer.configuration();
    // An application already in the list is not added again, so each id gets one row here and one
    // removal is enough.
    if (c.watchedApps.contains(*id)) return;
    c.watchedApps << *id;
    m_preventer.setConfiguration(c);
}

// An id that is no longer in the list leaves the record equal, and setConfiguration() then does
// nothing. desktopId refers to the string held by the clicked row's connection, and
// setConfiguration() can lead to that row being cleared, so it must not be used after that call.
void KeepAwakePreferences::removeApp(const QString& desktopId) {
    KeepAwakeConfiguration c = m_preventer.configuration();
    c.watchedApps.removeAll(desktopId);
    m_preventer.setConfiguration(c);
}

// Static and independent of any page, so the constructor can store it as the default chooser. It
// returns the id and adds nothing itself; chooseApp() does that.
std::optional<QString> KeepAwakePreferences::chooseDesktopEntry(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent,
        locDirect(QStringLiteral("Wybierz aplikację, która ma utrzymywać komputer aktywny"),
                  QStringLiteral("Choose an app that keeps the computer awake")),
        QStringLiteral("/usr/share/applications"),
        locDirect(QStringLiteral("Aplikacje (*.desktop)"), QStringLiteral("Applications (*.desktop)")));
    // Qt returns an empty path when the dialog is cancelled.
    if (path.isEmpty()) return std::nullopt;
    // The content is needed as well as the path, because desktopEntryId() takes both. 1 << 20 is
    // 1,048,576.
    const RegularFile::Read read = RegularFile::read(path, 1 << 20);
    if (!read.ok()) return std::nullopt;
    return desktopEntryId(path, read.bytes);
}
