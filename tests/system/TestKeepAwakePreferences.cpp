/*
 * Drives the keep-awake settings page through its widgets, over a real LiveSleepPreventer whose
 * assertions, defaults and clock are fakes. Clicks and picks change the preventer, and the tests
 * read the result from its configuration and from the label texts on the page. In the other
 * direction, conditions, time, battery state or language are changed underneath and the page has
 * to follow. A test calls make() before anything else, because the preventer and the page do not
 * exist until then.
 */
#include "support/FakeDefaults.h"
#include "support/FakeClock.h"
#include "support/FakePowerAssertions.h"
#include "support/ScopedLanguage.h"
#include "system/keepawake/views/KeepAwakePreferences.h"
#include "system/keepawake/LiveSleepPreventer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
class KeepAwakePageTest : public ::testing::Test {
protected:
    void make(const KeepAwakeConfiguration& stored = {}) {
        // The record goes into the defaults before the preventer is built, which is how a test
        // chooses the settings the page opens with.
        stored.store(&defaults);
        LiveSleepPreventer::Services s;
        s.assertions = &assertions;
        s.defaults = &defaults;
        s.clock = clock;
        s.readInline = true;
        // The lambdas capture the fixture and read its members when called, so a test can change
        // running, monitoring or choices after make().
        s.runningApps = [this] { return running; };
        s.entryName = [](const QString& id) { return id == "org.gnome.Terminal" ? QString("Terminal") : QString(); };
        preventer = std::make_unique<LiveSleepPreventer>(s);
        KeepAwakePreferences::Inputs inputs;
        inputs.agentMonitoringEnabled = [this] { return monitoring; };
        inputs.chooseApplication = [this](QWidget*) -> std::optional<QString> {
            // Each request takes the next queued id from the front; an empty queue answers like a
            // cancelled dialog.
            if (choices.isEmpty()) return std::nullopt;
            return choices.takeFirst();
        };
        page = std::make_unique<KeepAwakePreferences>(*preventer, inputs);
        page->show();
    }
    QCheckBox* switchNamed(const QString& name) const {
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            if (box->accessibleName() == name) return box;
        // This failure does not stop the test, and the caller receives null.
        ADD_FAILURE() << "no switch " << name.toStdString();
        return nullptr;
    }
    template <typename T>
    T* named(const char* name) const {
        T* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList visibleTexts() const {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->isVisibleTo(page.get()) && !l->text().isEmpty()) out << l->text();
        return out;
    }
    // Matches the complete text of a label, not a part of it: "Turned on manually" is not found
    // once a second reason has been joined to it.
    bool shows(const QString& text) const { return visibleTexts().contains(text); }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void pick(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so it is sent by hand for the page to see a pick.
        emit combo->activated(i);
    }

    // Widgets and labels are looked up by their English texts, so the language is fixed before the
    // page is built.
    ScopedLanguage language{"en"};
    FakePowerAssertions assertions;
    FakeDefaults defaults;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTime());
    QList<RunningDesktopApp> running;
    bool monitoring = true;
    QStringList choices;
    std::unique_ptr<LiveSleepPreventer> preventer;
    // Declared after the preventer it refers to, so it is destroyed first.
    std::unique_ptr<KeepAwakePreferences> page;
};
}  // namespace

TEST_F(KeepAwakePageTest, StatusAndTheManualSwitch) {
    make();
    EXPECT_TRUE(shows("Computer sleeps normally"));
    EXPECT_TRUE(shows("Until turned off."));
    EXPECT_FALSE(shows("Turned on manually"));

    click(named<QCheckBox>("manualSwitch"));
    EXPECT_TRUE(preventer->isManual());
    EXPECT_TRUE(shows("Computer stays awake"));
    EXPECT_TRUE(shows("Turned on manually"));

    // A condition keeps the machine awake while the switch is off; reasons joined by a middle dot.
    KeepAwakeConfiguration c = preventer->configuration();
    c.whileServersRun = true;
    preventer->setConfiguration(c);
    preventer->setServersRunning(true);
    preventer->evaluate();
    EXPECT_TRUE(shows("Turned on manually · Localhost server running"));
    click(named<QCheckBox>("manualSwitch"));
    EXPECT_FALSE(named<QCheckBox>("manualSwitch")->isChecked());
    EXPECT_FALSE(preventer->isManual());
    // The server stops and starts again, with an evaluate() after each change so that both states
    // are seen. The machine is then awake for the server alone, and the manual switch must stay
    // off.
    preventer->setServersRunning(false);
    preventer->evaluate();
    preventer->setServersRunning(true);
    preventer->evaluate();
    EXPECT_TRUE(shows("Computer stays awake"));
    EXPECT_TRUE(shows("Localhost server running"));
    EXPECT_FALSE(named<QCheckBox>("manualSwitch")->isChecked());
}

TEST_F(KeepAwakePageTest, PresetsStartATimerThatTheSwitchShows) {
    make();
    QMenu* menu = named<QToolButton>("presetMenu")->menu();
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"15 min", "30 min", "1 h", "2 h", "4 h", "8 h"}));
    // Index 1 is "30 min", so the timer must end 30 × 60 = 1800 seconds after the fake clock's
    // present time.
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(preventer->timerEnd());
    EXPECT_EQ(clock->now().secsTo(*preventer->timerEnd()), 1800);
    EXPECT_TRUE(named<QCheckBox>("manualSwitch")->isChecked());
    // The clock starts at the real current time, so the hour in the text differs from run to run;
    // only the words around it are checked.
    bool detail = false;
    for (const QString& t : visibleTexts()) detail |= t.startsWith("Turns off at ") && t.endsWith('.');
    EXPECT_TRUE(detail) << visibleTexts().join(" | ").toStdString();

    // The clock takes milliseconds: 1801 seconds is one second past the end of the 1800-second
    // timer.
    clock->advance(1801 * 1000);
    EXPECT_FALSE(named<QCheckBox>("manualSwitch")->isChecked());
    EXPECT_TRUE(shows("Until turned off."));
    EXPECT_TRUE(shows("Computer sleeps normally"));
}

TEST_F(KeepAwakePageTest, SwitchesAndPickersWriteOneFieldEach) {
    KeepAwakeConfiguration stored;
    stored.releaseDelaySeconds = 45;
    make(stored);
    auto* delay = named<QComboBox>("releaseDelay");
    EXPECT_EQ(delay->currentIndex(), -1) << "a stored value that is no option selects nothing";
    // Showing a value that has no option must not write one back; 45 stays until the user picks
    // something.
    EXPECT_EQ(preventer->configuration().releaseDelaySeconds, 45);

    click(switchNamed("A localhost server runs"));
    click(switchNamed("Power adapter is connected"));
    click(switchNamed("Keep display on"));
    pick(delay, "None");
    // Built from the stored record, so the comparison also fails if a click touches a field other
    // than its own.
    KeepAwakeConfiguration expected = stored;
    expected.whileServersRun = expected.whileOnPower = expected.keepDisplayAwake = true;
    expected.releaseDelaySeconds = 0;
    EXPECT_TRUE(preventer->configuration() == expected);
    // Loading again from the defaults shows that the changes were stored and not only held by the
    // preventer.
    EXPECT_TRUE(KeepAwakeConfiguration::load(&defaults) == expected);
}

TEST_F(KeepAwakePageTest, AgentsDetailFollowsMonitoring) {
    monitoring = false;
    make();
    EXPECT_TRUE(shows("Enable monitoring in AI Agents."));
    click(switchNamed("An AI agent works"));
    EXPECT_TRUE(preventer->configuration().whileAgentsWork) << "the switch works with monitoring off";
    monitoring = true;
    // Changing the fixture's flag tells the page nothing; the signal makes it ask
    // agentMonitoringEnabled again.
    emit preventer->changed();
    EXPECT_TRUE(shows("Claude Code or Codex is running a task."));
}

TEST_F(KeepAwakePageTest, WatchedApplicationsAreAddedOnceAndRemoved) {
    make();
    // Three ids serve four clicks: the third repeats the first, and the fourth finds the queue
    // empty.
    choices = {"org.gnome.Terminal", "not.installed", "org.gnome.Terminal"};
    auto* add = named<QPushButton>("addApp");
    click(add);
    click(add);
    click(add);  // already there: nothing changes
    click(add);  // cancelled
    EXPECT_EQ(preventer->configuration().watchedApps, (QStringList{"org.gnome.Terminal", "not.installed"}));
    QStringList names;
    for (QLabel* l : page->findChildren<QLabel*>("appName")) names << l->text();
    // entryName returns an empty name for "not.installed", so its row falls back to the id.
    EXPECT_EQ(names, (QStringList{"Terminal", "not.installed"}));

    QToolButton* remove = nullptr;
    // The remove buttons share one object name, so the right row is found by the accessible name,
    // which includes the application's name.
    for (QToolButton* b : page->findChildren<QToolButton*>("removeApp"))
        if (b->accessibleName() == "Remove Terminal") remove = b;
    ASSERT_NE(remove, nullptr);
    click(remove);
    // Lets queued work run before the remaining rows are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(preventer->configuration().watchedApps, QStringList{"not.installed"});
    EXPECT_EQ(page->findChildren<QLabel*>("appName").size(), 1);
}

TEST_F(KeepAwakePageTest, LidGroupFollowsTheControl) {
    make();
    auto* lidSwitch = switchNamed("Keep working with the lid closed");
    EXPECT_FALSE(named<QComboBox>("batteryFloor")->isVisibleTo(page.get())) << "only the switch while off";
    click(lidSwitch);
    EXPECT_TRUE(preventer->configuration().lidClosed);
    EXPECT_TRUE(shows("Checking…")) << "before the first check";
    EXPECT_FALSE(named<QLabel>("lidStatus")->isVisibleTo(page.get()));

    // With no kind allowed, the check that start() begins finds the setup missing. Events are
    // processed before the texts are read so that its result can reach the page.
    assertions.allowed.clear();
    preventer->lid().start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("One-time setup"));
    EXPECT_TRUE(named<QPushButton>("setUp")->isVisibleTo(page.get()));
    EXPECT_FALSE(named<QLabel>("lidStatus")->isVisibleTo(page.get())) << "no pause reason without the setup";

    // The permission has to be in place before the click, because the setup is followed by a new
    // look at what is allowed.
    assertions.allowed << AssertionKind::lidSwitch;
    click(named<QPushButton>("setUp"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("Set up"));
    EXPECT_TRUE(shows("Engages together with keep awake."));

    click(named<QCheckBox>("manualSwitch"));
    EXPECT_TRUE(shows("Active. logind confirms lid sleep is held off."));

    pick(named<QComboBox>("batteryFloor"), "No limit");
    // "No limit" is stored as a floor of 0.
    EXPECT_EQ(preventer->configuration().lidBatteryFloor, 0);
    pick(named<QComboBox>("batteryFloor"), "50%");
    preventer->updatePower([] {
        BatteryStatus s;
        s.isOnBattery = true;
        // On battery, 40 is below the floor of 50 just picked, so the lid hold pauses although the
        // manual switch is still on.
        s.percent = 40;
        return s;
    }());
    EXPECT_TRUE(shows("Paused: battery 40% (floor 50%)."));
    EXPECT_FALSE(preventer->lid().isEngaged());
    EXPECT_FALSE(named<QWidget>("restoreSleep")->isVisibleTo(page.get()));
}

TEST_F(KeepAwakePageTest, LidErrorAndTextsFollowTheSwitch) {
    KeepAwakeConfiguration stored;
    stored.lidClosed = true;
    make(stored);
    // The fake refuses the lid assertion, so the error appears only when the manual switch asks
    // for it to be taken.
    assertions.refusing << AssertionKind::lidSwitch;
    preventer->lid().start();
    QCoreApplication::processEvents();
    click(named<QCheckBox>("manualSwitch"));
    QCoreApplication::processEvents();
    const QString error = "Could not disable lid sleep. Check the setup below.";
    EXPECT_EQ(named<QLabel>("lidError")->text(), error);
    EXPECT_TRUE(named<QLabel>("lidError")->isVisibleTo(page.get()));

    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("Komputer nie zaśnie"));
    EXPECT_TRUE(shows("Włączone ręcznie"));
    EXPECT_TRUE(shows("Brak uśpienia"));
    EXPECT_EQ(named<QLabel>("lidError")->text(),
              QString::fromUtf8("Nie udało się wyłączyć usypiania klapy. Sprawdź konfigurację poniżej."))
        << "the error made in English reads in Polish after the switch";
    // The default delay of 60 seconds is shown as "1 min", and the selection survives the
    // translation of the options.
    EXPECT_EQ(named<QComboBox>("releaseDelay")->currentText(), "1 min");
    EXPECT_EQ(named<QComboBox>("releaseDelay")->itemText(0), "Brak");
}
