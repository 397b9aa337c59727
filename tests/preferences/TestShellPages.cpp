// The shell's own settings pages in the preferences window over a hub on fakes: each control
// changes exactly its key of the stored settings (the JSON before and after), the coupled rules
// hold, texts follow the language, and the pages are updated in place.
#include "preferences/views/AppearancePage.h"
#include "preferences/views/ClipboardHistoryPage.h"
#include "cleanup/views/DiskCleanupView.h"
#include "preferences/views/DeveloperPage.h"
#include "preferences/views/ExplainedPage.h"
#include "preferences/views/GeneralPreferencesPage.h"
#include "preferences/views/PreferencesView.h"
#include "ui/ShellPageParts.h"
#include "preferences/views/SystemPreferencesPages.h"
#include "support/FakeApplicationDirectory.h"
#include "support/FakeBatteryVane.h"
#include "support/FakeClipboardManager.h"
#include "support/FakeSystemHealthNotifier.h"
#include "support/HubOnFakes.h"
#include "support/PageDataFixture.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

// Controls and pages may react through queued events, and those may queue more. The checks after
// an action therefore read the pages and the stored settings only after several passes.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The stored settings with the mini-menu flags lifted to "miniMenu.<flag>".
QJsonObject storedFlat(const FakeDefaults& defaults) {
    // Settings that were never stored give an empty array, which parses to an empty object, so the
    // result is then empty too.
    const QByteArray blob = defaults.data(AppState::kSettingsKey).value_or(QByteArray());
    QJsonObject flat;
    const QJsonObject stored = QJsonDocument::fromJson(blob).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // Lifting the nested flags lets a test name the single flag that changed. {"miniMenu":
        // {"localhost": false}} becomes {"miniMenu.localhost": false}; left nested, one flipped
        // flag would make the whole object count as changed.
        if (it.key() == "miniMenu") {
            const QJsonObject menu = it.value().toObject();
            for (auto m = menu.begin(); m != menu.end(); ++m) flat.insert("miniMenu." + m.key(), m.value());
        } else {
            flat.insert(it.key(), it.value());
        }
    }
    return flat;
}

QJsonObject changedKeys(const QJsonObject& before, const QJsonObject& after) {
    // The result holds the new values and not the old ones, so an expected change can be written
    // as the keys with what they should hold afterwards.
    QJsonObject changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) changed.insert(it.key(), QJsonValue::Undefined);
    return changed;
}

// An ASSERT here leaves only this helper and not the test that called it. The failure is recorded,
// and the test goes on with its next line.
void choose(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    // findText looks for the exact caption, case included, so `text` has to be in the interface
    // language of the moment.
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, and setCurrentIndex does not send it.
    // It is sent by hand so that handlers of a user's choice run, even when the chosen entry was
    // already the current one.
    emit box->activated(index);
}

// A real mouse click is sent to the middle of the button, so the button has to be enabled and have
// a size. A click on something the user could not see fails instead of passing.
void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisibleTo(button->window()));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
}

class ShellPages : public ::testing::Test {
protected:
    HubOnFakes fakes;
    // The reference is taken from `fakes`, so it has to stay declared after it.
    AppState& hub = fakes.state();
    std::unique_ptr<PreferencesView> view;

    // Installed here: two browsers, the desktop's default among them, and a terminal.
    FakeApplicationDirectory applications;
    void SetUp() override {
        applications.installed = {
            {"chromium.desktop", "Chromium", "/usr/share/applications/chromium.desktop", {"Network"}, false},
            {"debian-xterm.desktop", "XTerm", "/usr/share/applications/debian-xterm.desktop", {"TerminalEmulator"}, false},
            {"firefox-esr.desktop", "Firefox ESR", "/usr/share/applications/firefox-esr.desktop", {"WebBrowser"}, false},
            {"vim.desktop", "Vim", "/usr/share/applications/vim.desktop", {"TextEditor"}, true},
        };
        applications.defaults = {{"x-scheme-handler/https", "firefox-esr.desktop"}};
        // The installed services are copied and only the application list is replaced, so the rest
        // stays as the fakes set it up. The platform keeps a pointer to a member of this fixture,
        // and the view is built only later, by show().
        Platform services = Platform::current();
        services.applications = &applications;
        Platform::install(services);
        // A full set of settings is stored before any test starts, so the first comparison reports
        // what an action changed and not every field as new.
        hub.saveSettings();
    }
    // `applications` is declared after `view` and would be destroyed before it. Dropping the view
    // here makes sure that no page is left that could still ask for the applications.
    void TearDown() override { view.reset(); }

    template <typename Page>
    Page* show(PreferencesTab tab, bool developmentControls = false) {
        // The view is built on the first call and kept for the later ones. For this reason
        // `developmentControls` counts only in the first call of a test.
        if (!view) {
            view = std::make_unique<PreferencesView>(hub.preferencesModel(), developmentControls);
            view->resize(980, 760);
            view->show();
        }
        hub.setSelectedPreferencesTab(tab);
        settle();
        // `Page` may be the page itself or a section inside it, as SystemAlertsSection is inside
        // the system monitoring page. The result is null when neither is found, which the tests
        // assert before using it.
        auto* page = qobject_cast<Page*>(view->currentPage());
        if (!page && view->currentPage()) page = view->currentPage()->findChild<Page*>();
        return page;
    }
    // Changes the settings from outside the page, the way another part of the program would. They
    // are set on the hub and then saved, so a snapshot taken afterwards already contains them and
    // they are not mistaken for the effect of a later action.
    void edit(const std::function<void(VaneSettings&)>& change) {
        VaneSettings settings = hub.settings();
        change(settings);
        hub.setSettings(settings);
        hub.saveSettings();
        settle();
    }
    // Runs the action and gives the keys of the stored settings it changed.
    QJsonObject storedChange(const std::function<void()>& action) {
        // The snapshot is taken just before the action, and the second one only after the events
        // have settled. A write that a control makes through a queued event is therefore counted
        // as part of its action.
        const QJsonObject before = storedFlat(fakes.defaults);
        action();
        settle();
        return changedKeys(before, storedFlat(fakes.defaults));
    }
};

// One row of the table below: the state to start from, the action on the page, and the stored keys
// that must differ afterwards with their new values. An empty `expected` means that nothing may
// change.
struct ControlCase {
    const char* name;
    PreferencesTab tab;
    std::function<void(VaneSettings&)> before;  // the stored state the case starts from
    std::function<void(QWidget* page)> act;
    QJsonObject expected;
};

// The page itself or the part of it of that type.
template <typename T>
T* find(QWidget* page) {
    // findChild looks only at descendants, so the page itself has to be tried first.
    if (auto* self = qobject_cast<T*>(page)) return self;
    return page->findChild<T*>();
}

// The title is compared with the accessible name and so depends on the interface language. No
// match gives null, which click() reports as a failure.
QCheckBox* switchTitled(QWidget* page, const QString& title) {
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        if (box->accessibleName() == title) return box;
    return nullptr;
}

// The General page once the installed applications have been read.
GeneralPreferencesPage* installedIn(QWidget* page) {
    // The list of applications is read on the global thread pool. Waiting for the pool ends the
    // reading, and settling then delivers its result to the page; without both steps a picker
    // might not yet offer the entry to choose.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    return find<GeneralPreferencesPage>(page);
}

// The switch is looked up when the action runs, because the page does not exist while the table is
// being built. Only the pointer is captured, so `title` should be a literal, as it is in all the
// calls here.
auto flip(const char* title) {
    return [title](QWidget* page) { click(switchTitled(page, title)); };
}

TEST_F(ShellPages, EachControlChangesExactlyItsStoredKeys) {
    const auto none = [](VaneSettings&) {};
    // Each case names all the keys that may change, so a side effect that is not listed fails it.
    // Coupled rules show as two keys: switching the gauges on also sets collectSystemMetrics,
    // while switching them off changes showSystemStats alone.
    const QList<ControlCase> cases = {
        {"profile",
         PreferencesTab::general,
         none,
         [](QWidget* p) { choose(find<GeneralPreferencesPage>(p)->profilePicker(), "Developer"); },
         {{"profile", "developer"}}},
        {"browser",
         PreferencesTab::general,
         none,
         [](QWidget* p) { choose(installedIn(p)->browserPicker(), "Firefox ESR"); },
         {{"browserApplication", "firefox-esr.desktop"}}},
        // A picked browser replaces the one older settings named.
        {"browser over an older one",
         PreferencesTab::general,
         [](VaneSettings& s) { s.defaultBrowser = DefaultBrowserChoice::chrome; },
         [](QWidget* p) { choose(installedIn(p)->browserPicker(), "Chromium"); },
         {{"defaultBrowser", "system"}, {"browserApplication", "chromium.desktop"}}},
        // The stored pick that is gone is shown; choosing it again changes nothing.
        {"browser not installed",
         PreferencesTab::general,
         [](VaneSettings& s) { s.browserApplication = "brave-browser.desktop"; },
         [](QWidget* p) { choose(installedIn(p)->browserPicker(), "brave-browser (not installed)"); },
         {}},
        {"terminal",
         PreferencesTab::general,
         none,
         [](QWidget* p) { choose(installedIn(p)->terminalPicker(), "XTerm"); },
         {{"terminalApplication", "debian-xterm.desktop"}}},
        {"system terminal",
         PreferencesTab::general,
         [](VaneSettings& s) { s.terminalApplication = "gone.desktop"; },
         [](QWidget* p) { choose(installedIn(p)->terminalPicker(), "System default"); },
         {{"terminalApplication", ""}}},
        // The system browser is stored as a neutral value, whatever the interface language.
        {"system browser",
         PreferencesTab::general,
         [](VaneSettings& s) { s.defaultBrowser = DefaultBrowserChoice::safari; },
         [](QWidget* p) { choose(find<GeneralPreferencesPage>(p)->browserPicker(), "System default"); },
         {{"defaultBrowser", "system"}}},
        {"gauges on turn collection on",
         PreferencesTab::systemMonitoring,
         [](VaneSettings& s) { s.collectSystemMetrics = false; },
         flip("Show Gauges in Menu"),
         {{"showSystemStats", true}, {"collectSystemMetrics", true}}},
        {"gauges off leave collection",
         PreferencesTab::systemMonitoring,
         [](VaneSettings& s) { s.showSystemStats = true; },
         flip("Show Gauges in Menu"),
         {{"showSystemStats", false}}},
        {"collect", PreferencesTab::systemMonitoring, none, flip("Collect Metrics"), {{"collectSystemMetrics", false}}},
        {"memory card",
         PreferencesTab::systemMonitoring,
         none,
         [](QWidget* p) { click(find<MonitoringSection>(p)->memoryCard(RAMDisplayMode::pressure)); },
         {{"ramDisplayMode", "pressure"}}},
        {"uptime alert",
         PreferencesTab::systemMonitoring,
         none,
         flip("Restart & Swap Memory"),
         {{"notifyOnLongUptime", false}}},
        {"uptime threshold",
         PreferencesTab::systemMonitoring,
         none,
         [](QWidget* p) { choose(find<SystemAlertsSection>(p)->thresholdPicker(), "14 days"); },
         {{"uptimeThresholdDays", 14}}},
        {"energy alert",
         PreferencesTab::systemMonitoring,
         none,
         flip("Battery Drain & CPU Hogs"),
         {{"notifyOnHighEnergyUsage", false}}},
        {"disk alert",
         PreferencesTab::systemMonitoring,
         none,
         flip("Low System Disk Space"),
         {{"notifyOnLowDiskSpace", false}}},
        {"thermal alert",
         PreferencesTab::systemMonitoring,
         none,
         flip("Overheating & Thermal State"),
         {{"notifyOnThermalPressure", false}}},
        {"stop on sleep", PreferencesTab::powerManagement, none, flip("On Computer Sleep"), {{"autoKillOnSleep", false}}},
        {"stop on battery",
         PreferencesTab::powerManagement,
         none,
         flip("On Battery Power"),
         {{"autoKillOnBattery", true}}},
        {"stop on low battery",
         PreferencesTab::powerManagement,
         none,
         flip("On Low Battery"),
         {{"autoKillOnBatteryLevel", true}}},
        {"stop notification", PreferencesTab::powerManagement, none, flip("Notifications"), {{"notifyOnKill", false}}},
        {"power on the system page",
         PreferencesTab::systemMonitoring,
         none,
         flip("On Battery Power"),
         {{"autoKillOnBattery", true}}},
        {"record clipboard",
         PreferencesTab::clipboardHistory,
         none,
         flip("Record History"),
         {{"enableClipboardHistory", false}}},
        {"module",
         PreferencesTab::appearance,
         none,
         [](QWidget* p) { click(find<AppearancePage>(p)->moduleCard(3)); },
         {{"miniMenu.keyboardCleaning", false}}},
        // Without the monitoring module the gauges go off, whichever module is flipped.
        {"monitoring module",
         PreferencesTab::appearance,
         [](VaneSettings& s) { s.showSystemStats = true; },
         [](QWidget* p) { click(find<AppearancePage>(p)->moduleCard(0)); },
         {{"miniMenu.systemMonitoring", false}, {"showSystemStats", false}}},
        {"other module without monitoring",
         PreferencesTab::appearance,
         [](VaneSettings& s) {
             // This starting state breaks the coupling on purpose, with the gauges on and their
             // module off. Flipping card 8 then changes its own flag and also puts the gauges
             // right, though the monitoring flag itself is not touched.
             s.showSystemStats = true;
             s.miniMenu.systemMonitoring = false;
         },
         [](QWidget* p) { click(find<AppearancePage>(p)->moduleCard(8)); },
         {{"miniMenu.sshServers", false}, {"showSystemStats", false}}},
        {"monitoring module back on",
         PreferencesTab::appearance,
         [](VaneSettings& s) { s.miniMenu.systemMonitoring = false; },
         [](QWidget* p) { click(find<AppearancePage>(p)->moduleCard(0)); },
         {{"miniMenu.systemMonitoring", true}}},
        {"icon",
         PreferencesTab::appearance,
         none,
         [](QWidget* p) { click(find<AppearancePage>(p)->iconCard(AppIconChoice::dark)); },
         {{"appIcon", "dark"}}},
        {"label",
         PreferencesTab::appearance,
         none,
         [](QWidget* p) { choose(find<AppearancePage>(p)->labelPicker(), "Active count"); },
         {{"menuBarDisplayMode", "Licznik aktywnych"}}},
        {"localhost manager",
         PreferencesTab::developer,
         none,
         [](QWidget* p) { click(find<DeveloperPage>(p)->localhostSwitch()); },
         {{"miniMenu.localhost", false}}},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from default settings plus its own changes, so the order of the table
        // does not matter. edit() saves them before the snapshot is taken, and only the control's
        // own effect is compared.
        edit([&](VaneSettings& s) {
            s = VaneSettings();
            c.before(s);
        });
        QWidget* page = show<QWidget>(c.tab);
        ASSERT_NE(page, nullptr);
        // The two objects must be equal in both keys and values. For the "uptime threshold" case
        // the result has to be uptimeThresholdDays with 14 and nothing else.
        EXPECT_EQ(storedChange([&] { c.act(page); }), c.expected);
    }
}

TEST_F(ShellPages, TheClipboardLimitIsClampedAndTextThatIsNoNumberChangesNothing) {
    auto* page = show<ClipboardHistoryPage>(PreferencesTab::clipboardHistory);
    ASSERT_NE(page, nullptr);
    QLineEdit* field = page->limitField();
    // The limit is kept between 1 and 100000: "0" and "-5" become 1, "100001" becomes 100000, and
    // the two bounds themselves are accepted as typed.
    const struct {
        const char* typed;
        QJsonValue stored;
    } cases[] = {{"0", 1}, {"-5", 1}, {"1", 1}, {"2", 2}, {"100001", 100000}, {"100000", 100000}, {"250", 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->setFocus();
        // The old number is selected so that the typed one replaces it. Otherwise the digits would
        // be added to what the field already shows.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        // Only the Return key is inside the measured action, as it is the step that commits the
        // number.
        const QJsonObject changed = storedChange([&] { QTest::keyClick(field, Qt::Key_Return); });
        // The cases run one after another on the same field, so some store what is already there:
        // "-5" and "1" both follow a stored 1. The stored value is therefore checked directly, and
        // the number of changed keys may be 0 or 1.
        EXPECT_EQ(storedFlat(fakes.defaults).value("clipboardMaxItems"), c.stored);
        EXPECT_LE(changed.size(), 1);
        // Digits without grouping.
        EXPECT_EQ(field->text(), QString::number(c.stored.toInteger()));
    }
    // The last case of the table was 250, and it has to reach the clipboard manager as well as the
    // stored settings.
    EXPECT_EQ(fakes.factory->clipboardManager->configuredMaxItems, 250);
    // The stored limit is still 250 from the table above. Text such as "12x" is refused whole and
    // not read as 12, and the field goes back to showing the stored number.
    for (const char* typed : {"abc", "12x", ""}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        EXPECT_TRUE(storedChange([&] { QTest::keyClick(field, Qt::Key_Return); }).isEmpty()) << typed;
        EXPECT_EQ(field->text(), "250");
    }
}

// The window goes while a limit is typed but not confirmed: the field commits it as it loses the
// focus, and the view being destroyed is not updated from that change any more.
TEST_F(ShellPages, ALimitTypedWhenTheWindowGoesIsKept) {
    auto* page = show<ClipboardHistoryPage>(PreferencesTab::clipboardHistory);
    ASSERT_NE(page, nullptr);
    QLineEdit* field = page->limitField();
    // The field can only hold the keyboard focus in an active window, and the test depends on
    // losing that focus.
    view->activateWindow();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "300");
    // Without the focus there would be none to lose when the view goes, and the check at the end
    // would be testing something else.
    ASSERT_TRUE(field->hasFocus());
    // No Return key was pressed, so destroying the view is the only thing that can commit the 300.
    view.reset();
    // Events that the late change has queued are handled while the view is already gone, so an
    // update still aimed at it would show up here.
    settle();
    EXPECT_EQ(storedFlat(fakes.defaults).value("clipboardMaxItems"), 300);
}

TEST_F(ShellPages, TheUptimeDetailAndThresholdFollowTheStoredValue) {
    auto* alerts = show<SystemAlertsSection>(PreferencesTab::systemMonitoring);
    ASSERT_NE(alerts, nullptr);
    EXPECT_EQ(alerts->uptimeDetail()->text(),
              "Alert when the computer has been running over 7 days and swap memory should be cleared.");
    choose(alerts->thresholdPicker(), "14 days");
    settle();
    EXPECT_EQ(alerts->uptimeDetail()->text(),
              "Alert when the computer has been running over 14 days and swap memory should be cleared.");
    // Off: no threshold row; on again: the row with the stored choice.
    click(alerts->uptimeSwitch());
    settle();
    // isVisible() also depends on the parents, so the later check for true shows that the row is
    // really on screen and not just marked as visible.
    EXPECT_FALSE(alerts->thresholdRow()->isVisible());
    click(alerts->uptimeSwitch());
    settle();
    EXPECT_TRUE(alerts->thresholdRow()->isVisible());
    EXPECT_EQ(alerts->thresholdPicker()->currentText(), "14 days");
    // A stored number that is none of the options selects none, and the detail shows it.
    edit([](VaneSettings& s) { s.uptimeThresholdDays = 10; });
    // The picker is left without a selection instead of moving to the nearest option, so the user
    // is not shown a threshold that is not the stored one. The stored 10 stays as it is.
    EXPECT_EQ(alerts->thresholdPicker()->currentIndex(), -1);
    EXPECT_TRUE(alerts->uptimeDetail()->text().contains(" 10 days"));

    // The language changes while the odd value 10 is still stored, so the Polish sentence has to
    // be built from the number and cannot be taken from the picker's entries.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settle();
    EXPECT_EQ(alerts->uptimeDetail()->text(),
              "Powiadomienie, gdy komputer działa bez restartu ponad 10 dni i warto zwolnić swap.");
    // A stored number that is among the options selects its entry again, now with a Polish
    // caption.
    edit([](VaneSettings& s) { s.uptimeThresholdDays = 30; });
    EXPECT_EQ(alerts->thresholdPicker()->currentText(), "30 dni");
}

TEST_F(ShellPages, EachTestEntrySendsItsAlertInTheLanguageOfTheMoment) {
    auto* alerts = show<SystemAlertsSection>(PreferencesTab::systemMonitoring);
    ASSERT_NE(alerts, nullptr);
    FakeSystemHealthNotifier* notifier = fakes.factory->healthNotifier;
    // Every alert switch off: tests are still sent.
    edit([](VaneSettings& s) {
        s.notifyOnLongUptime = s.notifyOnHighEnergyUsage = s.notifyOnLowDiskSpace = s.notifyOnThermalPressure = false;
    });
    // The same action pointers are used before and after the change of language below, which works
    // because the menu changes the texts of its entries and does not replace them.
    QList<QAction*> entries = alerts->testButton()->menu()->actions();
    // The entries are used by index further down, so a wrong count has to stop the test here.
    ASSERT_EQ(entries.size(), 4);
    QStringList texts;
    for (QAction* a : entries) texts << a->text();
    // "&&" shows as "&" in a menu (a single one would mark a mnemonic).
    EXPECT_EQ(texts, (QStringList{"Test: Restart && Swap", "Test: Battery Drain (CPU)", "Test: Low Disk Space",
                                  "Test: High Temperature"}));
    // Whatever was logged while the page was built and edited is dropped, so the final list holds
    // only the calls caused by the entries.
    notifier->log.clear();
    for (QAction* a : entries) a->trigger();
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settle();
    EXPECT_EQ(entries[2]->text(), "Test: Mało miejsca na dysku");
    // One entry is triggered again after the switch. Its last logged argument is true, where the
    // four English calls have false, so the language is read when the entry is used and not when
    // the menu is built.
    entries[3]->trigger();
    EXPECT_EQ(
        notifier->log.calls(),
        (QStringList{"sendTestNotification(uptime_and_swap,false)", "sendTestNotification(high_energy_usage,false)",
                     "sendTestNotification(low_disk_space,false)", "sendTestNotification(thermal_pressure,false)",
                     "sendTestNotification(thermal_pressure,true)"}));
}

TEST_F(ShellPages, MemoryCardsShowTheVanesFiguresAndAskForAReading) {
    auto* monitoring = show<MonitoringSection>(PreferencesTab::systemMonitoring);
    ASSERT_NE(monitoring, nullptr);
    FakeBatteryVane* vane = fakes.factory->batteryVane;
    // The cards ask the vane for figures for as long as they are shown. The last two lines of this
    // test check the other half, that hiding the section gives the request up.
    EXPECT_TRUE(vane->figuresWanted()) << "the cards on screen do not hold the figures";
    // Gauges off (the default): the vane's placeholder is no reading, and is not shown as one.
    vane->publishSystemMetrics(placeholderSystemMetrics(), false);
    // The placeholder was published with false, which marks it as no real reading, so both cards
    // must show words in place of a number.
    settle();
    EXPECT_EQ(monitoring->memoryFigure(RAMDisplayMode::physical)->text(), "Readings off");
    EXPECT_EQ(monitoring->memoryFigure(RAMDisplayMode::pressure)->text(), "Readings off");
    // Here the second argument is true, so the figures count as read. Physical use is 61 and
    // pressure 38, two different numbers, so cards that took each other's value would be noticed.
    vane->publishSystemMetrics(SystemMetrics(30, 9.5, 16, 61, 38, 61, 50, 120), true);
    settle();
    EXPECT_EQ(monitoring->memoryFigure(RAMDisplayMode::physical)->text(), "61%");
    EXPECT_EQ(monitoring->memoryFigure(RAMDisplayMode::pressure)->text(), "38%");
    EXPECT_TRUE(monitoring->memoryCard(RAMDisplayMode::physical)->isChecked());

    // Requests made while the page was opened are dropped, so that the count below belongs to the
    // three clicks alone.
    vane->log.clear();
    // The card already chosen writes, stores and asks again; gauges switched on ask too.
    click(monitoring->memoryCard(RAMDisplayMode::physical));
    click(monitoring->memoryCard(RAMDisplayMode::pressure));
    click(monitoring->showGaugesSwitch());
    settle();
    // One request for each click: the card already chosen, the other card, and the gauges switch
    // going on.
    EXPECT_EQ(vane->log.count("refreshNow"), 3);
    EXPECT_TRUE(monitoring->memoryCard(RAMDisplayMode::pressure)->isChecked());
    EXPECT_FALSE(monitoring->memoryCard(RAMDisplayMode::physical)->isChecked());

    // Hiding only the section is enough for the request to end; the window itself stays open.
    monitoring->hide();
    EXPECT_FALSE(vane->figuresWanted());
}

// Where nothing is read the cards say so, in the interface language, and show no figure; the
// preview's sample figures only under the line that calls them samples.
TEST_F(ShellPages, MemoryCardsShowNoFigureThatWasNotRead) {
    // Each row gives a state of the settings and the vane, with the text for the physical memory
    // card in both languages. A reading can be off in three ways: gauges off, collection paused,
    // or the module left out of the panel. With all three on and nothing read yet, the card says
    // that the reading is under way.
    struct Case {
        const char* name;
        std::function<void(VaneSettings&)> settings;
        bool vane;           // false: the development preview, which has none
        bool read;           // the vane holds real readings
        QString english;     // what each card shows in place of its figure
        QString polish;
    };
    const SystemMetrics placeholder = placeholderSystemMetrics();
    // Only the gauges have to be switched on, because collection and the monitoring module are on
    // in default settings.
    const auto gaugesOn = [](VaneSettings& s) { s.showSystemStats = true; };
    const QList<Case> cases{
        {"gauges off", [](VaneSettings& s) { s.showSystemStats = false; }, true, false, "Readings off",
         "Odczyt wyłączony"},
        {"collection paused",
         [](VaneSettings& s) {
             s.showSystemStats = true;
             s.collectSystemMetrics = false;
         },
         true, false, "Readings off", "Odczyt wyłączony"},
        {"monitoring left out of the panel",
         [](VaneSettings& s) {
             s.showSystemStats = true;
             s.miniMenu.systemMonitoring = false;
         },
         true, false, "Readings off", "Odczyt wyłączony"},
        {"the first reading under way", gaugesOn, true, false, "Reading…", "Odczytywanie…"},
        {"read", gaugesOn, true, true, "28%", "28%"},
        {"development preview, marked as samples", gaugesOn, false, false, "75%", "75%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings and the vane are made anew for each case and handed straight to figureText,
        // so neither the hub nor the open page takes part in this test.
        VaneSettings settings;
        c.settings(settings);
        FakeBatteryVane vane;
        // The real reading has 28 as its physical figure, which the "read" case expects as "28%".
        // All other cases publish the placeholder with false, so its numbers must not be taken for
        // a reading.
        vane.publishSystemMetrics(c.read ? SystemMetrics(20, 4.5, 16, 28, 25, 28, 40, 100) : placeholder, c.read);
        for (const auto& [language, expected] :
             {std::pair{AppLanguage::English, c.english}, std::pair{AppLanguage::Polish, c.polish}}) {
            LocalizationManager::shared().setSelectedLanguage(language);
            // The preview is the case with no vane at all, so the pointer is null and the flag for
            // the sample line is set. The two arguments always go together inside this loop; the
            // check after it passes null without the flag.
            EXPECT_EQ(MonitoringSection::figureText(settings, c.vane ? &vane : nullptr, !c.vane,
                                                    RAMDisplayMode::physical),
                      expected);
        }
        // The language is shared by the whole process, so it is put back before the next case and
        // before the check after the loop.
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    }
    // Without the sample line, a preview shows no sample figure either.
    EXPECT_FALSE(MonitoringSection::figureText(VaneSettings{}, nullptr, false, RAMDisplayMode::physical).contains('%'));
}

TEST_F(ShellPages, ModuleAndIconCardsShowExactlyTheStoredChoices) {
    auto* page = show<AppearancePage>(PreferencesTab::appearance);
    ASSERT_NE(page, nullptr);
    // The mini-menu is set to its defaults first, so exactly two modules are off, quit protection
    // and localhost, and the loop below can name them by their positions.
    edit([](VaneSettings& s) {
        s.miniMenu = MiniMenuConfiguration();
        s.miniMenu.quitProtection = false;
        s.miniMenu.localhost = false;
        s.appIcon = AppIconChoice::light;
    });
    for (int i = 0; i < 9; ++i) {
        const auto mark = page->moduleCard(i)->findChild<QLabel*>("selectionMark")->property("symbol").toString();
        // Cards 4 and 7 are the two switched off above. The checked state and the drawn mark are
        // tested separately, since one could change without the other.
        const bool on = i != 4 && i != 7;
        EXPECT_EQ(page->moduleCard(i)->isChecked(), on) << i;
        EXPECT_EQ(mark, on ? "checkmark.circle.fill" : "circle") << i;
    }
    int marked = 0;
    // The count runs over all the icon choices, so two cards marked together, or none, would fail
    // even if the light one were right.
    for (AppIconChoice choice : allCases<AppIconChoice>()) {
        const bool selected = page->iconCard(choice)->isChecked();
        EXPECT_EQ(selected, choice == AppIconChoice::light);
        marked += selected;
    }
    EXPECT_EQ(marked, 1);
    // Choosing the chosen card again applies and stores again.
    const int writes = fakes.defaults.writes;
    click(page->iconCard(AppIconChoice::light));
    settle();
    // The stored value is the same as before, so a comparison of the JSON would show nothing. Only
    // the write counter tells that the click stored it again.
    EXPECT_GT(fakes.defaults.writes, writes);

    EXPECT_EQ(page->iconCard(AppIconChoice::light)->findChild<QLabel*>("iconTitle")->text(), "Light Glass");
    // The fake appearance is set to light, so the text does not depend on the desktop the test
    // runs on. The badge may have other text in front, which is why only its end is compared.
    fakes.appearance.setDark(false);
    settle();
    EXPECT_TRUE(page->detectedAppearanceBadge()->text().endsWith("Detected: Light"));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settle();
    EXPECT_EQ(page->iconCard(AppIconChoice::dark)->findChild<QLabel*>("iconTitle")->text(), "Ciemne szkło");
    EXPECT_TRUE(page->detectedAppearanceBadge()->text().endsWith("Wykryto: Jasny"));
    EXPECT_EQ(page->labelPicker()->itemText(0), "Tylko nazwa");
}

// One "Interface language" list wherever it is offered: the General and About pages list the same
// items (each language by its own name, the automatic choice in the interface's language) in both
// languages, and a choice on either shows on the other.
TEST_F(ShellPages, TheInterfaceLanguageListIsTheSameOnTheGeneralAndAboutPages) {
    // Switches to the tab and describes its language list as plain strings, "text=data" for each
    // item and then the chosen one. Two pages can then be compared as lists, and a difference is
    // readable in the failure message.
    const auto items = [&](PreferencesTab tab) {
        QStringList shown;
        show<QWidget>(tab);
        auto* list = view->currentPage()->findChild<QComboBox*>("interfaceLanguage");
        // An ASSERT returns without a value and cannot be used in a lambda that gives a list, so
        // the failure is recorded here and the next line leaves by hand.
        EXPECT_TRUE(list) << preferencesTabRawValue(tab).toStdString();
        if (!list) return shown;
        for (int i = 0; i < list->count(); ++i) shown << list->itemText(i) + "=" + list->itemData(i).toString();
        shown << "chosen " + list->currentText();
        return shown;
    };
    // The System choice is included because its entry must be shown as chosen on both pages, and
    // not the language it currently leads to.
    for (AppLanguage language : {AppLanguage::English, AppLanguage::Polish, AppLanguage::System}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        settle();
        const QStringList general = items(PreferencesTab::general);
        // The last string of each list is the current choice, so this also checks that both pages
        // show the same language as selected.
        EXPECT_EQ(items(PreferencesTab::about), general);
        EXPECT_TRUE(general.contains("English=en") && general.contains("Polski=pl")) << general.join(", ").toStdString();
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
}

TEST_F(ShellPages, TheGeneralPageSetsTheLanguageAndOpensTheTourAndOtherTabs) {
    auto* page = show<GeneralPreferencesPage>(PreferencesTab::general);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->launchAtLoginRow(), nullptr);
    EXPECT_EQ(page->profileDetail()->text(), "Windows, clipboard, and everyday desktop tools");
    // A QPointer turns null when its widget is deleted. If the change of language built a new
    // page, the comparison below would fail even if the new one had the same address.
    QPointer<QWidget> same = page;

    choose(page->languagePicker(), "Polski");
    settle();
    EXPECT_EQ(LocalizationManager::shared().selectedLanguage(), AppLanguage::Polish);
    // The language is stored as its code under a key of its own, apart from the settings that the
    // other tests compare.
    EXPECT_EQ(fakes.defaults.value(LocalizationManager::kLanguageKey)->toString(), "pl");
    // The page is kept and redrawn: texts, options and the window's header follow at once.
    EXPECT_EQ(view->currentPage(), same.data());
    EXPECT_EQ(page->profileDetail()->text(), "Okna, schowek i codzienne narzędzia pulpitu");
    EXPECT_EQ(page->profilePicker()->currentText(), "Student");
    EXPECT_EQ(page->browserPicker()->itemText(0), "Domyślna systemu");
    EXPECT_EQ(page->languagePicker()->currentText(), "Polski");
    EXPECT_EQ(view->pageTitle()->text(), "Ogólne");
    EXPECT_EQ(page->tourButton()->text(), "Otwórz kreator");

    choose(page->languagePicker(), "English");
    settle();
    EXPECT_EQ(view->pageTitle()->text(), "General");

    click(page->tourButton());
    settle();
    // The window is used on the next lines, so a tour that did not open has to stop the test here.
    ASSERT_NE(hub.onboardingWindow(), nullptr);
    EXPECT_TRUE(hub.onboardingWindow()->isVisible());
    hub.closeOnboardingWindow();

    // The Quick Access rows lead to their tabs.
    hub.setSelectedPreferencesTab(PreferencesTab::general);
    settle();
    QList<QWidget*> rows;
    // Several widgets may have the same accessible name. The pointing-hand cursor picks out the
    // one that acts as a link, and the count below makes sure that there is exactly one.
    for (QWidget* w : view->currentPage()->findChildren<QWidget*>())
        if (w->accessibleName() == "Shortcuts" && w->cursor().shape() == Qt::PointingHandCursor) rows << w;
    ASSERT_EQ(rows.size(), 1);
    // The click goes near the corner and not on the text, so the row as a whole has to answer it.
    QTest::mouseClick(rows.first(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::keyboardShortcuts);
}

TEST_F(ShellPages, MoreSystemToolsOpensTheProcessesPageWithoutASidebarRow) {
    auto* page = show<SystemBatteryPage>(PreferencesTab::systemMonitoring);
    ASSERT_NE(page, nullptr);
    // The extra tools start folded away, and the toggle has to be clicked before their rows can be
    // used.
    EXPECT_FALSE(page->moreToolsContent()->isVisible());
    click(page->moreToolsToggle());
    settle();
    ASSERT_TRUE(page->moreToolsContent()->isVisible());
    QWidget* row = nullptr;
    for (QWidget* w : page->moreToolsContent()->findChildren<QWidget*>())
        if (w->accessibleName() == "Processes") row = w;
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::processes);
    EXPECT_EQ(view->pageTitle()->text(), "Processes");
    // The Processes page has no entry of its own in the sidebar. The selection must be cleared, or
    // the sidebar would go on marking the page the user has just left.
    EXPECT_TRUE(view->sidebar()->selectedItems().isEmpty());
}

TEST_F(ShellPages, TheClipboardPageCountsTheHistoryLive) {
    auto* page = show<ClipboardHistoryPage>(PreferencesTab::clipboardHistory);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->savedCount()->text(), "In history: 0");
    // With an empty history there is nothing to clear, so the button is disabled.
    EXPECT_FALSE(page->clearButton()->isEnabled());
    EXPECT_EQ(page->previewSwitch(), nullptr);  // development preview only
}

TEST_F(ShellPages, TheDeveloperPageCountsProjectsAndServers) {
    auto* page = show<DeveloperPage>(PreferencesTab::developer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->libraryTitle()->text(), "0 projects");
    EXPECT_EQ(page->libraryDetail()->text(), "Active servers: 0");
    // The same zero is read again in Polish, where the noun takes the form "projektów" after it,
    // so the text has to follow the plural rules of the language.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settle();
    EXPECT_EQ(page->libraryTitle()->text(), "0 projektów");
    EXPECT_EQ(page->libraryDetail()->text(), "Aktywne serwery: 0");
}

TEST_F(ShellPages, LowBatteryDetailShowsTheStoredThreshold) {
    auto* power = show<PowerSection>(PreferencesTab::powerManagement);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->lowBatteryDetail()->text(), "Stop servers when battery reaches 20% or below.");
    // 20% is what the default settings give. The new value is not set through the page, so the
    // sentence has to follow the stored number by itself.
    edit([](VaneSettings& s) { s.batteryLevelThreshold = 35; });
    EXPECT_EQ(power->lowBatteryDetail()->text(), "Stop servers when battery reaches 35% or below.");
}

TEST_F(ShellPages, WrapperPagesEndWithTheirExplanationWhichLeadsToPrivacyAndAccess) {
    const struct {
        PreferencesTab tab;
        const char* startOfText;
    } cases[] = {{PreferencesTab::windowManager, "Window layout reads windows of other apps"},
                 {PreferencesTab::diskCleanup, "Scanning selected locations requires access"},
                 {PreferencesTab::displays, "Display dimmer darkens selected displays"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startOfText);
        // The round before ended on the access tab. Selecting the next page moves away from it, so
        // the check at the end of each round sees a fresh jump and not what was left over.
        auto* page = show<ExplainedPage>(c.tab);
        ASSERT_NE(page, nullptr);
        bool found = false;
        for (QLabel* label : page->findChildren<QLabel*>()) found = found || label->text().startsWith(c.startOfText);
        EXPECT_TRUE(found);
        QPushButton* button = nullptr;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("Access statuses && settings\u2026")) button = b;
        // If no button has the expected caption, the pointer is still null, and click() reports
        // that instead of crashing.
        click(button);
        settle();
        EXPECT_EQ(hub.selectedPreferencesTab(), PreferencesTab::access);
    }
    // The view is reached through the page that wraps it, which shows that the real cleanup page
    // is hosted above the explanation.
    auto* disk = show<ExplainedPage>(PreferencesTab::diskCleanup);
    EXPECT_NE(qobject_cast<DiskCleanupView*>(disk->hostedView()), nullptr);
}

TEST_F(ShellPages, Screenshots) {
    // The pictures go to a folder beside the test program, so the working directory does not
    // matter.
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    // Pages as a user who has set things up sees them: empty lists hide cut and foreign texts.
    PageData::fill(hub, *fakes.factory, fakes.home.home());
    for (AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        const QString suffix = language == AppLanguage::Polish ? "-pl" : "-en";
        for (PreferencesTab tab : allPreferencesTabs()) {
            QWidget* page = show<QWidget>(tab);
            ASSERT_NE(page, nullptr);
            // show() builds the window at 980 x 760, so it is brought to the smaller size before
            // any picture is taken.
            view->resize(780, 620);  // as the hub opens it
            settle();
            // The steps depend on their order. "Help & Feedback" becomes "help-&-feedback", then
            // "help--feedback" once the sign is removed, and the last step joins the two dashes
            // into "help-feedback".
            const QString name = preferencesTabRawValue(tab).toLower().replace(' ', '-').remove('&').replace("--", "-");
            // The window as it opens, and the whole page however long it is.
            EXPECT_TRUE(view->grab().save(dir + "/preferences-" + name + suffix + ".png"));
            // Grabbing the page widget itself draws all of it, including what the window would
            // show only after scrolling.
            EXPECT_TRUE(page->grab().save(dir + "/preferences-" + name + suffix + "-page.png"));
        }
    }
}

}  // namespace
