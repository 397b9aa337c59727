/*
 * Builds the settings pages for gauges, health alerts and power from three sections, each of which
 * shows the model's stored settings and writes the user's choices back to them. A choice copies
 * the settings, changes the copy and stores it; the widgets are redrawn by the section's
 * refresh(), which runs when the model emits changed, when the language changes and once at the
 * end of construction. Rows with fixed wording are bound to a field and need no code in refresh(),
 * while rows whose text holds a stored number are plain switches that refresh() fills in. The
 * memory cards also depend on the vane, which supplies the measured figures and may be null. The
 * two page classes only arrange sections and hosted widgets and hold no settings of their own.
 */
#include "preferences/views/SystemPreferencesPages.h"

#include "core/Localization.h"
#include "preferences/views/PreferencesModel.h"
#include "preferences/views/PreferencesRows.h"
#include "ui/SettingsPageKit.h"
#include "system/power/BatteryVane.h"
#include "system/power/SystemAlertType.h"
#include "system/power/SystemHealthNotifier.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"
#include "ui/PlainText.h"
#include "ui/AccessibleControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsPageKit;
using namespace PreferencesRows;
using PanelWidgets::Tone;

// Fixed figures for a preview that has no vane to measure with. figureText() takes the two memory
// percentages from here, and only when development controls are shown.
SystemMetrics placeholderSystemMetrics() { return SystemMetrics(12, 0, 16, 75, 45, 75, 38, 250); }

namespace {

// Installs the column on the owner as well as returning it, so the owner must not have a layout
// yet: Qt refuses a second one. Callers may use the returned pointer or the owner's layout().
QVBoxLayout* bareColumn(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// ---- Gauges ----------------------------------------------------------------------------------

MonitoringSection::MonitoringSection(PreferencesModel& model, BatteryVane* vane, bool showsDevelopmentControls,
                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_vane(vane), m_showsSamples(showsDevelopmentControls) {
    if (m_vane) m_vane->holdFiguresWhileShown(this);  // the memory cards show the figures
    auto* memory = new SettingsGroup({"Pamięć w zasobniku", "Memory in the Tray"});
    auto* memoryBody = new QWidget(memory);
    auto* memoryColumn = new QVBoxLayout(memoryBody);
    memoryColumn->setContentsMargins(14, 14, 14, 14);
    memoryColumn->setSpacing(14);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    // Builds one card and returns pointers to the parts that refresh() changes later: the card,
    // its mark and its figure. The figure starts empty and the mark unset, so a card shows nothing
    // useful until the first refresh(). The lambda captures locals by reference and is only called
    // inside this constructor.
    auto makeCard = [&](RAMDisplayMode mode, const Text& title, const Text& detail) {
        Card card;
        card.card = new ShellPageParts::ChoiceCard(ShellPageParts::ChoiceCard::Look::tinted, 10, memoryBody);
        card.card->setObjectName(QStringLiteral("memoryCard-") + rawValue(mode));
        AccessibleControls::markOneOfMany(card.card);
        auto* column = new QVBoxLayout(card.card);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(12);
        auto* top = new QHBoxLayout;
        top->addWidget(PanelWidgets::symbol(QStringLiteral("memorychip"), 13, Tone::secondary, card.card));
        top->addStretch(1);
        card.mark = ShellPageParts::selectionMark(14, card.card);
        top->addWidget(card.mark);
        column->addLayout(top);
        card.figure = PanelWidgets::label(QString(), 26, QFont::Medium, Tone::primary, card.card);
        card.figure->setObjectName(QStringLiteral("memoryFigure"));
        column->addWidget(card.figure);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* titleLabel = ShellPageParts::textLabel(title, 12, QFont::DemiBold, false, card.card);
        titleLabel->setWordWrap(true);  // two cards side by side are narrower than a Polish title
        texts->addWidget(titleLabel);
        QLabel* detailLabel = ShellPageParts::textLabel(detail, 11, QFont::Normal, true, card.card);
        detailLabel->setWordWrap(true);
        // Reserves the height even when a detail fits on one line; with the top alignment below,
        // the text then starts directly under the title instead of floating in the middle of the
        // space.
        detailLabel->setMinimumHeight(28);
        detailLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        texts->addWidget(detailLabel);
        column->addLayout(texts);
        // The name is set once now and again on each language change. The callback outlives this
        // constructor, so it holds the card pointer and the title by value.
        card.card->setAccessibleName(title.current());
        ShellPageParts::followLanguage(card.card, [c = card.card, title] { c->setAccessibleName(title.current()); });
        // The click does not mark the card itself. It stores the mode, and refresh() then selects
        // the card that matches the stored value, so both cards are updated together.
        connect(card.card, &QAbstractButton::clicked, this, [this, mode] { chooseMemory(mode); });
        cards->addWidget(card.card, 1);
        return card;
    };
    // Both cards have to exist before refresh() runs at the end of the constructor, since it
    // writes to each of them without a null check.
    m_physical = makeCard(RAMDisplayMode::physical, {"Pamięć używana", "Used Memory"},
                          {"Wszystko, czego nie mogą użyć nowe programy.", "Everything new programs cannot use."});
    m_pressure = makeCard(RAMDisplayMode::pressure, {"Bez pamięci podręcznej", "Without Cache"},
                          {"Aktywna pamięć programów i jądra.", "Active memory of programs and the kernel."});
    memoryColumn->addLayout(cards);
    memoryColumn->addWidget(
        note({"Wybierz wartość widoczną we wskaźniku pamięci.", "Choose the value shown in the memory gauge."},
             QStringLiteral("info.circle"), memoryBody));
    if (showsDevelopmentControls)
        memoryColumn->addWidget(ShellPageParts::textLabel(
            {"W podglądzie wyświetlane są dane przykładowe.", "Sample data is shown in preview."}, 11, QFont::Normal,
            true, memoryBody));
    memory->addRow(memoryBody);

    auto* display = new SettingsGroup({"Wyświetlanie", "Display"});
    // A plain switch row instead of a bound one, because its handler changes two fields and asks
    // the vane for a reading. Its texts are set in refresh().
    m_showGauges = ShellPageParts::switchRow(display);
    m_showGauges.toggle->setObjectName(QStringLiteral("showGaugesSwitch"));
    onUserToggle(m_showGauges.toggle, this, [this](bool on) {
        // Both fields are changed in one copy and stored once, so no listener sees gauges switched
        // on while collecting is still off. The link goes one way: switching the gauges off leaves
        // collectSystemMetrics as it was.
        VaneSettings settings = m_model.settings();
        settings.showSystemStats = on;
        if (on) settings.collectSystemMetrics = true;  // showing gauges means reading them
        m_model.storeSettings(settings);
        // Comes after the store, so that the settings already hold the new choice when the vane is
        // asked to refresh.
        if (m_vane) m_vane->refreshNow();
    });
    display->addRow(m_showGauges.widget);
    ToggleRow* collect = boundToggleRow(m_model, {"Odczyt statystyk", "Collect Metrics"},
                                        {"Wyłącz, aby wstrzymać odczyt CPU, pamięci i dysku. Przy widocznych wskaźnikach "
                                         "pokażą się kreski.",
                                         "Pause CPU, memory, and disk readings. Visible gauges show dashes while "
                                         "paused."},
                                        &VaneSettings::collectSystemMetrics, display);
    m_collect = collect->toggle();
    m_collect->setObjectName(QStringLiteral("collectMetricsSwitch"));
    display->addRow(collect);
    // The interval is plain text with no control behind it and is not read from a setting, so it
    // has to be edited by hand if the polling interval changes.
    QWidget* refreshRow = ShellPageParts::controlRow(
        rowLabel({"Odświeżanie", "Refresh Rate"},
                 {"Metryki systemu i lokalne porty.", "System metrics and local ports."}),
        ShellPageParts::textLabel({"Co 2 sekundy", "Every 2 seconds"}, 12, QFont::Normal, true, nullptr), display);
    display->addRow(refreshRow);

    // This call gives the section its layout, which is why layout() can be used on the next lines
    // without a check. The two groups were created without a parent and get one when they are
    // added.
    bareColumn(this, 20);
    layout()->addWidget(memory);
    layout()->addWidget(display);

    // Settings, measurements and language all lead to the same refresh(), which reads everything
    // anew, so the order in which these signals arrive does not matter. The direct call at the end
    // fills the widgets for the first time.
    connect(&m_model, &PreferencesModel::changed, this, &MonitoringSection::refresh);
    if (m_vane) connect(m_vane, &BatteryVane::changed, this, &MonitoringSection::refresh);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    refresh();
}

// Any mode other than physical gives the pressure card, so a third mode would need its own case
// here, in memoryFigure() and in figureText().
ShellPageParts::ChoiceCard* MonitoringSection::memoryCard(RAMDisplayMode mode) const {
    return mode == RAMDisplayMode::physical ? m_physical.card : m_pressure.card;
}

QLabel* MonitoringSection::memoryFigure(RAMDisplayMode mode) const {
    return mode == RAMDisplayMode::physical ? m_physical.figure : m_pressure.figure;
}

// Stores the mode first and asks for a reading second. The cards need nothing more from here,
// since the store leads to refresh() through the model's changed signal.
void MonitoringSection::chooseMemory(RAMDisplayMode mode) {
    writeSetting(m_model, &VaneSettings::ramDisplayMode, mode);
    // The panel's gauge follows the new figure at once rather than at the next poll.
    if (m_vane) m_vane->refreshNow();
}

// Works from its arguments alone and tries the cases in a fixed order. Without a vane the result
// is a sample percentage in the preview and a dash elsewhere. With one, a reading gives a
// percentage such as "75%"; without a reading, the text says whether readings are switched off or
// simply have not arrived yet.
QString MonitoringSection::figureText(const VaneSettings& settings, const BatteryVane* vane,
                                     bool showsDevelopmentControls, RAMDisplayMode mode) {
    const auto percent = [mode](const SystemMetrics& m) {
        return QString::number(mode == RAMDisplayMode::physical ? m.ramPhysicalPercent : m.ramPressurePercent) +
               QLatin1Char('%');
    };
    // The preview's sample figures stand under the line that calls them samples; nowhere else
    // is a figure shown that was not read.
    if (!vane) return showsDevelopmentControls ? percent(placeholderSystemMetrics()) : QString::fromUtf8("–");
    // Tested before the switches, so a reading the vane still reports is shown as a number even
    // when a switch is off. The two sentences below appear only when it has none.
    if (vane->hasSystemMetrics()) return percent(vane->systemMetrics());
    // One switch being off is enough. With the gauges and the mini menu's monitoring on but
    // collecting off, the card says "Readings off"; with all three on it says "Reading…".
    if (!settings.showSystemStats || !settings.collectSystemMetrics || !settings.miniMenu.systemMonitoring)
        return locDirect(QStringLiteral("Odczyt wyłączony"), QStringLiteral("Readings off"));
    return locDirect(QString::fromUtf8("Odczytywanie…"), QString::fromUtf8("Reading…"));
}

// Redraws the cards and the gauge switch from the stored settings and the vane's present state. It
// stores nothing, so it can run as often as signals arrive.
void MonitoringSection::refresh() {
    const VaneSettings& settings = m_model.settings();
    // Decides the size of the figure, not its text. Without a vane this is true, because the text
    // is then a sample or a dash and keeps 26 points; a vane without metrics yields a sentence,
    // set at 13 points.
    const bool measured = !m_vane || m_vane->hasSystemMetrics();
    const auto show = [&](const Card& card, RAMDisplayMode mode) {
        const bool selected = settings.ramDisplayMode == mode;
        card.card->setSelected(selected);
        ShellPageParts::setSelectionMark(card.mark, selected, 1.0);
        card.figure->setText(figureText(settings, m_vane, m_showsSamples, mode));
        // A sentence in place of a figure is set smaller, so it never passes for one.
        QFont font = card.figure->font();
        font.setPointSizeF(measured ? 26 : 13);
        card.figure->setFont(font);
    };
    show(m_physical, RAMDisplayMode::physical);
    show(m_pressure, RAMDisplayMode::pressure);
    // These texts are passed as finished strings in the present language, so they must be set
    // again on a language change; the followLanguage() callback in the constructor does that by
    // calling refresh().
    m_showGauges.setTexts(locDirect(QStringLiteral("Pokaż wskaźniki w menu"), QStringLiteral("Show Gauges in Menu")),
                          locDirect(QStringLiteral("Włączenie uruchamia bieżący odczyt; wyłączenie chowa wskaźniki i "
                                                   "wstrzymuje odczyt."),
                                    QStringLiteral("Turn on for live readings; turn off to hide gauges and pause "
                                                   "collection.")));
    showChecked(m_showGauges.toggle, settings.showSystemStats);
}

// ---- Health alerts ---------------------------------------------------------------------------

namespace {

// One item of the test menu: the alert to send and its label in both languages. The pair is kept
// as Text, not as a resolved string, so the label can be changed when the language does.
struct TestEntry {
    SystemAlertType type;
    Text text;
};

const QList<TestEntry>& testEntries() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the menu.
    static const QList<TestEntry> entries = {
        {SystemAlertType::uptimeAndSwap, {"Test: Restart i swap", "Test: Restart & Swap"}},
        {SystemAlertType::highEnergyUsage, {"Test: Drenaż baterii (CPU)", "Test: Battery Drain (CPU)"}},
        {SystemAlertType::lowDiskSpace, {"Test: Mało miejsca na dysku", "Test: Low Disk Space"}},
        {SystemAlertType::thermalPressure, {"Test: Wysoka temperatura", "Test: High Temperature"}},
    };
    return entries;
}

}  // namespace

SystemAlertsSection::SystemAlertsSection(PreferencesModel& model, SystemHealthNotifier* notifier, QWidget* parent)
    : QWidget(parent), m_model(model), m_notifier(notifier) {
    QVBoxLayout* column = bareColumn(this, 0);

    // Not a bound row, because its detail names the stored number of days and has to be rewritten
    // when that number changes.
    m_uptime = ShellPageParts::switchRow(this);
    m_uptime.toggle->setObjectName(QStringLiteral("uptimeSwitch"));
    onUserToggle(m_uptime.toggle, this,
                 [this](bool on) { writeSetting(m_model, &VaneSettings::notifyOnLongUptime, on); });
    column->addWidget(m_uptime.widget);

    // Kept as a member so that it can be hidden together with the threshold row. The switch added
    // next brings its own divider, so leaving this one visible would put two lines next to each
    // other.
    m_thresholdDivider = rowDivider(this);
    column->addWidget(m_thresholdDivider);
    m_threshold = new QComboBox;
    m_threshold->setFixedWidth(120);
    // The number of days is the item's data and the text stays empty until refresh() writes it.
    // The data is what gets stored and looked up, so the wording can change freely with the
    // language.
    for (int days : {5, 7, 14, 30}) m_threshold->addItem(QString(), days);
    // Qt emits activated only when the user picks an item, not when code sets the index, so the
    // selection made in refresh() is never written back as a choice.
    connect(m_threshold, &QComboBox::activated, this, [this](int index) {
        // The cast is needed for more than range: writeSetting() deduces one type from both the
        // field and the value, so an int would not compile against the 64-bit field. Picking the
        // third item reads 14 and stores qint64(14).
        writeSetting(m_model, &VaneSettings::uptimeThresholdDays, qint64(m_threshold->itemData(index).toInt()));
    });
    m_thresholdRow = ShellPageParts::controlRow(
        rowLabel({"Próg restartu", "Restart Threshold"}, {"Liczba dni ciągłej pracy przed wyświetleniem alertu.",
                                                          "Days of continuous uptime before alert is shown."}),
        m_threshold, this);
    m_thresholdRow->setObjectName(QStringLiteral("thresholdRow"));
    column->addWidget(m_thresholdRow);

    // Puts the divider above the row, so each switch is separated from whatever precedes it. These
    // rows follow their fields by themselves and are not kept as members.
    const auto addSwitch = [&](const Text& title, const Text& detail, bool VaneSettings::*field) {
        column->addWidget(rowDivider(this));
        column->addWidget(boundToggleRow(m_model, title, detail, field, this));
    };
    // The limits named in this text and in the next one are fixed words, not values taken from the
    // settings. They do not follow a change to the limits themselves.
    addSwitch({"Drenaż baterii i pożeracze CPU", "Battery Drain & CPU Hogs"},
              {"Ostrzeżenie o aplikacjach obciążających procesor w ponad 75% na baterii przez ponad 3 minuty.",
               "Warning for apps consuming over 75% CPU on battery for more than 3 minutes."},
              &VaneSettings::notifyOnHighEnergyUsage);
    addSwitch({"Brak miejsca na dysku systemowym", "Low System Disk Space"},
              {"Ostrzeżenie, gdy na dysku systemowym (/) pozostanie mniej niż 15 GB wolnego miejsca.",
               "Warning when free space on the system disk (/) falls below 15 GB."},
              &VaneSettings::notifyOnLowDiskSpace);
    addSwitch({"Przegrzewanie i stan termiczny", "Overheating & Thermal State"},
              {"Informacja o wejściu w poważny stan termiczny grożący obniżeniem taktowania procesora.",
               "Notification when thermal pressure triggers potential CPU throttling."},
              &VaneSettings::notifyOnThermalPressure);

    column->addWidget(rowDivider(this));
    auto* testRow = new QWidget(this);
    auto* testLayout = new QHBoxLayout(testRow);
    testLayout->setContentsMargins(14, 14, 14, 14);
    // Titled like every other row of the page.
    testLayout->addWidget(rowLabel({"Test powiadomień", "Notification Test"},
                                   {"Wyślij przykładowe powiadomienie pulpitu, aby sprawdzić wygląd alertu.",
                                    "Send a sample desktop notification to preview the alert."},
                                   testRow),
                          1);
    m_test = new QToolButton(testRow);
    m_test->setObjectName(QStringLiteral("sendTestButton"));
    m_test->setPopupMode(QToolButton::InstantPopup);
    m_test->setProperty("symbol", "bell.badge");
    // The button does not take ownership of a menu passed to setMenu(), so the menu is made its
    // child to be deleted with it.
    auto* menu = new QMenu(m_test);
    for (const TestEntry& entry : testEntries()) {
        // Qt reads an ampersand in an action's text as a shortcut mark, and one of these labels
        // contains one. Both the first text and the one set on a language change therefore go
        // through PlainText::buttonText().
        QAction* action = menu->addAction(PlainText::buttonText(entry.text.current()));
        action->setData(systemAlertTypeRawValue(entry.type));
        ShellPageParts::followLanguage(action, [action, text = entry.text] {
            action->setText(PlainText::buttonText(text.current()));
        });
        // Copied so that the handler carries its own value and does not need to parse the raw
        // value held in the action's data.
        const SystemAlertType type = entry.type;
        connect(action, &QAction::triggered, this, [this, type] {
            // Read at the moment of sending: the sample arrives in the language shown now.
            if (m_notifier) m_notifier->sendTestNotification(type, LocalizationManager::shared().isPolish());
        });
    }
    m_test->setMenu(menu);
    AccessibleControls::markOpensMenu(m_test);  // a reader's press and menu action open it too
    testLayout->addWidget(m_test, 0, Qt::AlignVCenter);
    column->addWidget(testRow);

    connect(&m_model, &PreferencesModel::changed, this, &SystemAlertsSection::refresh);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    refresh();
}

// Brings the uptime switch, the threshold row and the test button in line with the settings and
// the language. The three bound switches are not touched here.
void SystemAlertsSection::refresh() {
    const VaneSettings& settings = m_model.settings();
    // Taken from the settings and not from the picker, so the sentence is right even for a number
    // the picker does not offer: a stored 10 reads "over 10 days" while no item is selected.
    const QString days = QString::number(settings.uptimeThresholdDays);
    m_uptime.setTexts(locDirect(QStringLiteral("Restart i pamięć swap"), QStringLiteral("Restart & Swap Memory")),
                      locDirect(QStringLiteral("Powiadomienie, gdy komputer działa bez restartu ponad ") + days +
                                    QStringLiteral(" dni i warto zwolnić swap."),
                                QStringLiteral("Alert when the computer has been running over ") + days +
                                    QStringLiteral(" days and swap memory should be cleared.")));
    showChecked(m_uptime.toggle, settings.notifyOnLongUptime);
    // The divider and the row are shown or hidden together. The column has no spacing and skips
    // hidden widgets, so no gap is left. The stored number of days is kept while the row is
    // hidden.
    m_thresholdDivider->setVisible(settings.notifyOnLongUptime);
    m_thresholdRow->setVisible(settings.notifyOnLongUptime);
    // Setting the index and the item texts makes the picker emit change signals; they are held
    // back until this function returns, because redrawing is not a choice by the user.
    const QSignalBlocker block(m_threshold);
    // Only the texts are rewritten. Clearing and refilling the list would drop the selection and
    // the day numbers on every refresh.
    for (int i = 0; i < m_threshold->count(); ++i) {
        const int n = m_threshold->itemData(i).toInt();
        m_threshold->setItemText(i, QString::number(n) + locDirect(QStringLiteral(" dni"), QStringLiteral(" days")));
    }
    // A stored number that is none of the options leaves the picker without a selection.
    m_threshold->setCurrentIndex(m_threshold->findData(int(settings.uptimeThresholdDays)));
    PanelWidgets::setButtonSymbol(m_test, QStringLiteral("bell.badge"));
    m_test->setText(locDirect(QStringLiteral("Wyślij test..."), QStringLiteral("Send test...")));
    m_test->setAccessibleName(locDirect(QStringLiteral("Wyślij test..."), QStringLiteral("Send test...")));
}

// ---- Power -----------------------------------------------------------------------------------

PowerSection::PowerSection(PreferencesModel& model, QWidget* keepAwake, QWidget* parent)
    : QWidget(parent), m_model(model) {
    QVBoxLayout* column = bareColumn(this, 20);
    // The widget is optional and goes above the server rules when given. Adding it to the column
    // makes it a child of this section, which then deletes it. A widget has one parent, so the
    // same one cannot stand on two pages.
    if (keepAwake) column->addWidget(keepAwake);

    auto* stops = new SettingsGroup({"Zatrzymywanie serwerów", "Server Auto-Stop"}, this);
    stops->addRow(boundToggleRow(m_model, {"Przy uśpieniu komputera", "On Computer Sleep"},
                                 {"Zatrzymuj serwery, gdy komputer przechodzi w stan uśpienia.",
                                  "Stop servers when the computer goes to sleep."},
                                 &VaneSettings::autoKillOnSleep));
    stops->addRow(
        boundToggleRow(m_model, {"Po odłączeniu zasilania", "On Battery Power"},
                       {"Zatrzymuj serwery po przejściu na baterię.", "Stop servers when switching to battery power."},
                       &VaneSettings::autoKillOnBattery));
    // A plain switch row, since its detail names the stored battery level, which refresh() fills
    // in. The switch changes only whether the rule applies; the level itself is shown here but not
    // edited.
    m_lowBattery = ShellPageParts::switchRow(stops);
    m_lowBattery.toggle->setObjectName(QStringLiteral("lowBatterySwitch"));
    onUserToggle(m_lowBattery.toggle, this,
                 [this](bool on) { writeSetting(m_model, &VaneSettings::autoKillOnBatteryLevel, on); });
    stops->addRow(m_lowBattery.widget);
    stops->addRow(boundToggleRow(m_model, {"Powiadomienia", "Notifications"},
                                 {"Informuj o automatycznym zatrzymaniu procesów. Stan usługi powiadomień jest w Dostęp "
                                  "i prywatność.",
                                  "Notify when processes are stopped automatically. The notification service's status is in "
                                  "Privacy & Access."},
                                 &VaneSettings::notifyOnKill));
    column->addWidget(stops);
    column->addWidget(accessExplanation({"Ochrona baterii może zatrzymywać serwery zgodnie z Twoimi wyborami powyżej. "
                                         "Banery o tych zdarzeniach wymagają działającej usługi powiadomień pulpitu.",
                                         "Battery protection can stop servers according to your settings above. "
                                         "Notification banners require a running desktop notification service."},
                                        m_model, this));

    connect(&m_model, &PreferencesModel::changed, this, &PowerSection::refresh);
    ShellPageParts::followLanguage(this, [this] { refresh(); });
    refresh();
}

// Only the low battery row is redrawn here, as the other switches are bound to their fields. With
// a stored level of 20 the detail reads "Stop servers when battery reaches 20% or below."
void PowerSection::refresh() {
    const VaneSettings& settings = m_model.settings();
    const QString level = QString::number(settings.batteryLevelThreshold);
    m_lowBattery.setTexts(
        locDirect(QStringLiteral("Przy niskim poziomie baterii"), QStringLiteral("On Low Battery")),
        locDirect(QStringLiteral("Zatrzymuj serwery przy poziomie ") + level + QStringLiteral("% lub niższym."),
                  QStringLiteral("Stop servers when battery reaches ") + level + QStringLiteral("% or below.")));
    showChecked(m_lowBattery.toggle, settings.autoKillOnBatteryLevel);
}

// ---- Pages -----------------------------------------------------------------------------------

SystemBatteryPage::SystemBatteryPage(PreferencesModel& model, BatteryVane* vane, SystemHealthNotifier* notifier,
                                     bool showsDevelopmentControls, Hosted hosted, QWidget* parent)
    : QWidget(parent) {
    auto* alerts = new SettingsGroup({"Inteligentne alerty kondycji komputera", "Smart Computer Health Alerts"});
    // The section is created without a parent and handed to the group as one row, so the dividers
    // between its switches are drawn by the section itself.
    alerts->addRow(new SystemAlertsSection(model, notifier));

    // Collapsed at first; whether it was opened is remembered nowhere.
    auto* more = new VaneSurface(10);
    more->setObjectName(QStringLiteral("moreSystemTools"));
    auto* moreColumn = new QVBoxLayout(more);
    moreColumn->setContentsMargins(14, 14, 14, 14);
    moreColumn->setSpacing(0);
    m_moreToggle = new QToolButton(more);
    m_moreToggle->setObjectName(QStringLiteral("moreSystemToolsToggle"));
    m_moreToggle->setCheckable(true);
    m_moreToggle->setAutoRaise(true);
    m_moreToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_moreToggle->setArrowType(Qt::RightArrow);
    QFont font = m_moreToggle->font();
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    m_moreToggle->setFont(font);
    const Text moreTitle{"Więcej narzędzi systemowych", "More System Tools"};
    m_moreToggle->setText(moreTitle.current());
    // The callback takes its own copies of the pointer and the title, because the local title is
    // gone once the constructor returns.
    ShellPageParts::followLanguage(m_moreToggle, [t = m_moreToggle, moreTitle] { t->setText(moreTitle.current()); });
    moreColumn->addWidget(m_moreToggle, 0, Qt::AlignLeft);
    m_moreContent = new QWidget(more);
    auto* contentColumn = new QVBoxLayout(m_moreContent);
    contentColumn->setContentsMargins(0, 10, 0, 0);
    contentColumn->setSpacing(12);
    contentColumn->addWidget(navigationRow({"Zużycie zasobów aplikacji", "App resource usage"}, QStringLiteral("cpu"),
                                           PreferencesTab::processes, model, m_moreContent));
    // Set by hand to match the unchecked button and its right arrow. The toggled signal is emitted
    // only on a change, so the handler below does not run for the starting state.
    m_moreContent->setVisible(false);
    moreColumn->addWidget(m_moreContent);
    // The arrow and the content are both set from the button's state, so they cannot drift apart.
    // No setting is written, and a newly built page starts collapsed again.
    connect(m_moreToggle, &QToolButton::toggled, this, [this](bool open) {
        m_moreToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_moreContent->setVisible(open);
    });

    // The list gives the order of the blocks: gauges, alerts, power, the displays block if there
    // is one, and the collapsible tools last. The displays pointer is checked here because it may
    // be null, whereas PowerSection does its own check for the keep-awake widget.
    QList<QWidget*> blocks{new MonitoringSection(model, vane, showsDevelopmentControls), alerts,
                           new PowerSection(model, hosted.keepAwake)};
    if (hosted.displays) blocks << hosted.displays;
    blocks << more;
    bareColumn(this, 0)->addWidget(pageColumn(blocks));
}

PowerManagementPage::PowerManagementPage(PreferencesModel& model, QWidget* keepAwake, QWidget* parent)
    : QWidget(parent) {
    // Uses the same section class as the battery page. Each instance follows the model, so a
    // switch changed on one page is shown correctly on the other without any link between them.
    bareColumn(this, 0)->addWidget(pageColumn({new PowerSection(model, keepAwake)}));
}
