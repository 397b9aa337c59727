/*
 * Drives the tray's simple menu as a user would, on a hub of fakes: clicks, keys, scrolling and
 * what a screen reader is told. The fixture opens a menu on the panel model, a test then changes
 * an engine or the settings, runs the event queue and looks the widgets up again by type and
 * object name. Control goes the other way too, as clicks are checked in the fakes' call log, the
 * dimmer's level or the chosen preferences tab. Widgets must be fetched anew after a rebuild,
 * because the old ones go with the old page.
 */
#include "agents/views/AIAgentsMenuCard.h"
#include "agents/views/AIAgentsMenuPage.h"
#include "agents/views/AgentViewParts.h"
#include "tray/MenuMetricGauge.h"
#include "tray/MenuPresentation.h"
#include "tray/SimpleStatusMenu.h"
#include "tray/StatusMenuContent.h"
#include "servers/ProcessManager.h"
#include "projects/views/ProcessManagerPanel.h"
#include "support/HubOnFakes.h"
#include "support/LayoutFaults.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include "support/FakeSSHManager.h"

#include <gtest/gtest.h>

namespace {

// Runs the queue several times, as an update may post further events: a change of settings can
// rebuild the page, which then needs a layout before its widgets can be measured.
void settleMenu() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

SSHServer menuServer(const QString& name, bool pinned = false) { return fakeSSHServer(name, pinned); }

// menu is declared last and so destroyed first, before the hub and the actions it points to. state
// and f refer into fakes, which therefore has to come before them.
class MiniMenu : public ::testing::Test {
protected:
    HubOnFakes fakes;
    AppState& state = fakes.state();
    FakeFeatureFactory& f = *fakes.factory;
    RecordingProjectActions actions;
    std::unique_ptr<SimpleStatusMenu> menu;

    // The language manager is shared by all tests, so English is set here for the texts they
    // compare. Both monitoring flags go on, because the gauges need the first to be shown and the
    // second to have readings.
    void SetUp() override {
        LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
        VaneSettings s = state.settings();
        s.showSystemStats = true;
        s.collectSystemMetrics = true;
        state.setSettings(s);
    }
    // Replaces the previous menu, if there is one, so widgets taken from it are no longer valid.
    // With a navigation object the menu leaves opening the localhost page to its host; with none
    // it opens the page itself.
    SimpleStatusMenu& open(MenuPresentation* navigation = nullptr) {
        menu = std::make_unique<SimpleStatusMenu>(state.panelModel(), false, navigation, &actions);
        menu->show();
        settleMenu();
        return *menu;
    }
    // Finds what the menu shows at this moment. Widgets that exist but are hidden inside the menu
    // are left out, so a size of zero doesn't prove that there is no such widget.
    template <typename T = QWidget>
    QList<T*> all(const QString& name = {}) const {
        QList<T*> result;
        for (T* w : menu->findChildren<T*>(name))
            if (w->isVisibleTo(menu.get())) result << w;
        return result;
    }
    // Null when no shown switch has that title. The title is the accessible name in the current
    // language, so it has to be asked for in English or after a switch back.
    QCheckBox* switchNamed(const QString& title) const {
        for (QCheckBox* box : all<QCheckBox>())
            if (box->accessibleName() == title) return box;
        return nullptr;
    }
    // Changes a copy and hands it back through setSettings(), which is what lets an open menu hear
    // of the change.
    void setMiniMenu(const std::function<void(MiniMenuConfiguration&)>& change) {
        VaneSettings s = state.settings();
        change(s.miniMenu);
        state.setSettings(s);
    }
};

}  // namespace

TEST_F(MiniMenu, SectionsFollowTheSwitchesAndTheFeatures) {
    // Two external displays and no other screen to dim: that gives the title its "External" form
    // and the count "(2)".
    f.displayDimmer->setScreens(false, true, {DimmableDisplay{1, "A", false}, DimmableDisplay{2, "B", false}});
    open();
    EXPECT_EQ(all<MenuMetricGauge>().size(), 3);
    EXPECT_EQ(all<QCheckBox>().size(), 6);
    ASSERT_EQ(all<QLabel>("dimmingTitle").size(), 1);
    EXPECT_EQ(all<QLabel>("dimmingTitle")[0]->text(), "External Screen Dimming");
    EXPECT_EQ(all<QLabel>("dimmingCount")[0]->text(), "(2)");
    // The longest title of all, in Polish, is shown whole.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleMenu();
    ASSERT_EQ(all<QLabel>("dimmingTitle")[0]->text(), QString::fromUtf8("Przyciemnienie ekranu zewnętrznego"));
    // Measures the whole dimming block, so a title squeezed by the count beside it would be
    // reported as well.
    EXPECT_EQ(LayoutFaults::cutTexts(all("dimmingBlock")[0]), QStringList());
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    settleMenu();
    EXPECT_EQ(all("localhostRow").size(), 1);
    EXPECT_TRUE(all("sshCard").isEmpty());  // no servers, no card
    EXPECT_EQ(all("footer").size(), 1);

    // No dimmable display: no dimming block.
    f.displayDimmer->setScreens(false, false, {});
    settleMenu();
    EXPECT_TRUE(all("dimmingBlock").isEmpty());

    // Turns off every part that the configuration covers. The main card and the footer must
    // remain, which keeps Settings and Quit within reach.
    setMiniMenu([](MiniMenuConfiguration& m) { m = {false, false, false, false, false, false, false, false, false}; });
    settleMenu();
    EXPECT_TRUE(all<MenuMetricGauge>().isEmpty());
    EXPECT_TRUE(all<QCheckBox>().isEmpty());
    EXPECT_TRUE(all("localhostRow").isEmpty());
    EXPECT_EQ(all("mainCard").size(), 1);
    EXPECT_EQ(all("footer").size(), 1);

    // Language switches redraw the texts in place.
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleMenu();
    EXPECT_EQ(all<QToolButton>("settingsButton")[0]->text(), "Ustawienia");
    EXPECT_EQ(all<QToolButton>("quitButton")[0]->text(), "Zakończ");
}

TEST_F(MiniMenu, SwitchesAndSliderWriteTheirFeatures) {
    f.displayDimmer->setScreens(true, false, {});
    f.displayDimmer->setDimLevel(0.35);
    open();
    EXPECT_EQ(all<QLabel>("dimmingTitle")[0]->text(), "Screen Dimming");
    QSlider* slider = all<QSlider>()[0];
    // 700 is no dimming and every percent takes 10 off, so 0.35 gives 700 - 350 = 350.
    EXPECT_EQ(slider->value(), 350);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Value), "Dimming 35 percent");
    // An arrow key moves one percent, Page Up ten, as on the Displays page.
    slider->setFocus();
    // Left lowers the slider's value and so raises the dimming: 350 becomes 340, which is 0.36.
    // Page Up adds 100, so 340 becomes 440 and the level 0.26. The levels are compared with a
    // tolerance because they are worked out in floating point.
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_NEAR(f.displayDimmer->dimLevel(), 0.36, 1e-9);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_NEAR(f.displayDimmer->dimLevel(), 0.26, 1e-9);
    // The far end of the slider is exactly no dimming, so no remainder may stay behind in the
    // dimmer.
    slider->setValue(700);
    EXPECT_DOUBLE_EQ(f.displayDimmer->dimLevel(), 0);

    QCheckBox* keepAwake = switchNamed("Keep Awake");
    ASSERT_TRUE(keepAwake);
    EXPECT_FALSE(keepAwake->isChecked());
    f.sleepPreventer->setIsPreventingSleep(true);  // turned on elsewhere
    settleMenu();
    // Looked up again and not read from the old pointer, as the change may have replaced the
    // switch. It is on now, so the click below must ask for off.
    EXPECT_TRUE(switchNamed("Keep Awake")->isChecked());
    switchNamed("Keep Awake")->click();
    EXPECT_TRUE(f.calls.contains("SleepPreventer.setPreventSleep(false)"));

    switchNamed("System Monitoring")->click();
    settleMenu();
    // The switch writes the setting, and the gauges go because the setting changed.
    EXPECT_FALSE(state.settings().showSystemStats);
    EXPECT_TRUE(all<MenuMetricGauge>().isEmpty());
}

// Covers the case between on and off: showing is on while collecting is off. The gauges stay in
// place then but give up their last reading.
TEST_F(MiniMenu, GaugesShowReadingsOnlyWhenMonitoringIsFullyOn) {
    SystemMetrics m;
    m.cpuPercent = 91;
    m.ramPhysicalPercent = 50;
    m.diskPercent = 75;
    f.batteryVane->publishSystemMetrics(m, true);
    open();
    QList<MenuMetricGauge*> gauges = all<MenuMetricGauge>();
    ASSERT_EQ(gauges.size(), 3);
    EXPECT_EQ(gauges[0]->value(), 91);
    EXPECT_EQ(gauges[0]->accessibleValue(), "91 percent");

    VaneSettings s = state.settings();
    // A reading of 91 was published before, so an empty value here shows that an old figure isn't
    // kept on display once collection stops.
    s.collectSystemMetrics = false;
    state.setSettings(s);
    settleMenu();
    gauges = all<MenuMetricGauge>();
    EXPECT_FALSE(gauges[0]->value());
    EXPECT_EQ(gauges[0]->accessibleValue(), "No read");

    // A gauge is a button as well: a click leads to the monitoring page of the preferences.
    gauges[2]->click();
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::systemMonitoring);
}

// The figures are read only while the gauges are on screen.
TEST_F(MiniMenu, TheGaugesHoldTheFiguresOnlyWhileShown) {
    // Delivers pending deleteLater() calls. processEvents() alone may leave them waiting when no
    // event loop is running, and a replaced row would then still exist and still ask for the
    // figures.
    const auto gone = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    BatteryVane& vane = *f.batteryVane;
    EXPECT_FALSE(vane.figuresWanted());
    open();
    EXPECT_TRUE(vane.figuresWanted());
    // No events are run between these steps: hiding and showing must release and take the hold at
    // once.
    menu->hide();
    EXPECT_FALSE(vane.figuresWanted());
    menu->show();
    EXPECT_TRUE(vane.figuresWanted());

    // The gauges switched off take their row away, and its hold with it.
    VaneSettings s = state.settings();
    s.showSystemStats = false;
    state.setSettings(s);
    settleMenu();
    // The old row leaves the menu first and is deleted later, so its hold is checked only after
    // the deletion has been delivered.
    gone();
    EXPECT_FALSE(vane.figuresWanted());
    s.showSystemStats = true;
    state.setSettings(s);
    settleMenu();
    EXPECT_TRUE(vane.figuresWanted());

    // Closing for good must release the hold too, even though the menu was never hidden first.
    menu.reset();
    gone();
    EXPECT_FALSE(vane.figuresWanted());
}

TEST_F(MiniMenu, LocalhostRowOpensThePageItselfOrThroughTheHost) {
    open();
    auto* row = all<QToolButton>("localhostRow")[0];
    EXPECT_EQ(row->accessibleName(), "Localhost, active servers: 0");
    EXPECT_TRUE(all<QLabel>("localhostBadge").isEmpty());
    // Added after the menu opened, so the row still says 0. The scan that the click starts is the
    // one that finds it.
    f.processRunner->add(fakeProcess(700, 1, "node a.js", {5173}, "/tmp/a"));
    row->click();
    // The scan has to be under way as soon as the click returns. If it began later, the wait below
    // could end before it had started.
    EXPECT_TRUE(state.features().projects.processes->isScanning());
    ASSERT_TRUE(waitUntil([&] { return !state.features().projects.processes->isScanning(); }));
    settleMenu();
    // The menu was opened without a navigation object, so it shows the page in itself.
    auto* page = qobject_cast<ProcessManagerPanel*>(menu->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->entries().size(), 1);
    page->findChild<QToolButton*>("backButton")->click();
    settleMenu();
    EXPECT_FALSE(qobject_cast<ProcessManagerPanel*>(menu->currentPage()));
    // The count found by the page's scan has reached the row behind it, in the badge and in the
    // accessible name alike.
    EXPECT_EQ(all<QLabel>("localhostBadge")[0]->text(), "1");
    EXPECT_EQ(all<QToolButton>("localhostRow")[0]->accessibleName(), "Localhost, active servers: 1");

    MenuPresentation presentation;
    open(&presentation);
    all<QToolButton>("localhostRow")[0]->click();
    // With a host the click only sets the flag in the presentation. The menu keeps its own page,
    // and it is the host that swaps the content.
    EXPECT_TRUE(presentation.showingLocalhost());
    EXPECT_FALSE(qobject_cast<ProcessManagerPanel*>(menu->currentPage()));
}

TEST_F(MiniMenu, AgentsCardOpensTheAgentsPageAndBack) {
    MenuPresentation presentation;
    open(&presentation);
    // No account for the menu: the card is there but takes no space.
    ASSERT_EQ(menu->findChildren<AIAgentsMenuCard*>().size(), 1);
    EXPECT_TRUE(all<AIAgentsMenuCard>().isEmpty());

    // Enabling and the account are set as fields, and publish() then tells the menu of both.
    f.agentMonitor->config.enabled = true;
    AgentAccountUsage codex;
    codex.id = "codex:default";
    codex.kind = AIAgentKind::Codex;
    codex.name = "Codex";
    f.agentMonitor->usage.accounts = {codex};
    f.agentMonitor->publish();
    settleMenu();
    ASSERT_EQ(all<AIAgentsMenuCard>().size(), 1);
    all<AIAgentsMenuCard>()[0]->button()->click();
    settleMenu();
    // Unlike the localhost page, this one opens inside the menu even when a navigation object is
    // given.
    auto* page = qobject_cast<AIAgentsMenuPage*>(menu->currentPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(menu->agentsVisible());
    // A change elsewhere in the hub leaves the page where it is.
    VaneSettings s = state.settings();
    s.showSystemStats = false;
    state.setSettings(s);
    settleMenu();
    // The same object and not just the same kind of page: a rebuild would lose what the user was
    // looking at.
    EXPECT_EQ(menu->currentPage(), page);

    for (QToolButton* b : page->findChildren<QToolButton*>())
        if (b->text() == "Settings") b->click();
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::aiAgents);
    // Opening the preferences doesn't count as going back, so the page stays until its own back
    // button is pressed.
    EXPECT_EQ(menu->currentPage(), page);
    for (QToolButton* b : page->findChildren<QToolButton*>())
        if (b->accessibleName() == "Back to menu") b->click();
    settleMenu();
    EXPECT_FALSE(qobject_cast<AIAgentsMenuPage*>(menu->currentPage()));
    EXPECT_EQ(all<AIAgentsMenuCard>().size(), 1);
}

// The colour a status dot is drawn in, read from its picture.
QColor dotColour(QToolButton* row) {
    QWidget* dot = row->findChild<QWidget*>("sshStatusDot");
    if (!dot) return {};
    const QImage image = dot->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A range and not one exact colour: (40, 210, 90) passes, while (90, 210, 90) has too much red.
bool isGreen(const QColor& c) { return c.green() > 200 && c.red() < 80 && c.blue() < 170; }
// The neighbouring channels may differ by less than 16: (142, 142, 147) passes with 0 and 5, and
// (120, 130, 150) fails with 20 between green and blue. A fully transparent pixel has no colour to
// judge and is refused.
bool isGrey(const QColor& c) {
    return c.alpha() > 0 && std::abs(c.red() - c.green()) < 16 && std::abs(c.green() - c.blue()) < 16;
}

TEST_F(MiniMenu, SshQuickConnectRows) {
    // None of the five is pinned, so the menu shows the first three. The first name looks like
    // markup, to show that it is treated as text.
    const QList<SSHServer> five = {menuServer("<b>a</b>"), menuServer("b"), menuServer("c"), menuServer("d"), menuServer("e")};
    f.sshManager->setServers(five);
    // The second and third get a status and the first gets none, which gives the three rows
    // "online", "pinging" and "not checked".
    f.sshManager->setStatuses({{five[1].id, ServerHealthStatus::online(12)}, {five[2].id, ServerHealthStatus::checking()}});
    open();
    QList<QToolButton*> rows = all<QToolButton>("sshRow");
    ASSERT_EQ(rows.size(), 3);
    // Dividers stand between rows and not around them: three rows have two, and the single row at
    // the end of this test has none.
    EXPECT_EQ(all("sshCard")[0]->findChildren<QFrame*>("divider").size(), 2);
    // The dot is drawn green online and grey otherwise, whatever the row's own text colour; a
    // reader hears the status with the name.
    const struct {
        const char* name;
        bool online;
    } dots[] = {{"<b>a</b>, not checked", false}, {"b, online, 12 ms", true}, {"c, pinging", false}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->accessibleName(), dots[i].name);
        const QColor colour = dotColour(rows[i]);
        EXPECT_TRUE(dots[i].online ? isGreen(colour) : isGrey(colour))
            << dots[i].name << " " << colour.name().toStdString();
    }
    // A new status changes the dot and the name of the row in place.
    f.sshManager->setStatuses(
        {{five[1].id, ServerHealthStatus::offline("refused")}, {five[0].id, ServerHealthStatus::online(3)}});
    settleMenu();
    // The list of pointers is compared, so the rows must be the very same widgets, only redrawn.
    ASSERT_EQ(all<QToolButton>("sshRow"), rows);
    EXPECT_EQ(rows[1]->accessibleName(), "b, offline");
    EXPECT_TRUE(isGrey(dotColour(rows[1])));
    EXPECT_TRUE(isGreen(dotColour(rows[0])));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish);
    settleMenu();
    // Fetched again because a language switch may build new rows. The statuses must have carried
    // over to them.
    rows = all<QToolButton>("sshRow");
    EXPECT_EQ(rows[0]->accessibleName(), QString::fromUtf8("<b>a</b>, dostępny, 3 ms"));
    EXPECT_EQ(rows[1]->accessibleName(), QString::fromUtf8("b, niedostępny"));
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    settleMenu();
    rows = all<QToolButton>("sshRow");
    // A server's name is plain text in the tool tip too.
    EXPECT_EQ(rows[0]->toolTip(), Qt::convertFromPlainText("Connect to <b>a</b> in Terminal", Qt::WhiteSpaceNormal));
    // The name is escaped in the tool tip, so the angle brackets are seen and not taken as
    // formatting.
    EXPECT_TRUE(rows[0]->toolTip().contains("&lt;b&gt;a&lt;/b&gt;"));
    rows[1]->click();
    EXPECT_EQ(f.calls.last(), "SSHManager.launchTerminal(b)");

    // As soon as one server is pinned, only pinned ones are shown: y gets the single row and x
    // none.
    f.sshManager->setServers({menuServer("x"), menuServer("y", true)});
    settleMenu();
    rows = all<QToolButton>("sshRow");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->accessibleName().startsWith("y, "));
    EXPECT_TRUE(all("sshCard")[0]->findChildren<QFrame*>("divider").isEmpty());
    EXPECT_TRUE(all("sshMoreRow").isEmpty());
}

// Pinned servers past the panel's rows are not left out silently: a last row counts them, in the
// plural forms of each language, and opens the Servers page.
TEST_F(MiniMenu, PinnedServersPastTheRowsAreCountedInALastRowThatOpensTheServersPage) {
    // Ten rows are the limit, so 10 pinned servers need no last row and 11 leave one over. The
    // Polish forms are why the counts look odd: 1 takes "serwer", 3 and 22 take "serwery", 5 and
    // 12 take "serwerów". 22 and 12 both end in 2, so a rule that looks at the last digit alone
    // would fail one of them.
    const struct {
        int pinned;
        const char *en, *pl;
    } cases[] = {
        {10, nullptr, nullptr},
        {11, "1 more server…", "Jeszcze 1 serwer…"},
        {13, "3 more servers…", "Jeszcze 3 serwery…"},
        {15, "5 more servers…", "Jeszcze 5 serwerów…"},
        {32, "22 more servers…", "Jeszcze 22 serwery…"},
        {22, "12 more servers…", "Jeszcze 12 serwerów…"},
    };
    for (const auto& c : cases) {
        // One server that isn't pinned comes first. It must get no row and must not be counted:
        // with 10 pinned there are 11 servers and still nothing left over.
        QList<SSHServer> servers{menuServer("not pinned")};
        for (int i = 0; i < c.pinned; ++i) servers << menuServer(QStringLiteral("host%1").arg(i), true);
        f.sshManager->setServers(servers);
        for (const AppLanguage language : {AppLanguage::English, AppLanguage::Polish}) {
            LocalizationManager::shared().setSelectedLanguage(language);
            open();
            EXPECT_EQ(all<QToolButton>("sshRow").size(), 10) << c.pinned;
            const QList<QToolButton*> more = all<QToolButton>("sshMoreRow");
            // No text in the table means that the last row must be absent.
            if (!c.en) {
                EXPECT_TRUE(more.isEmpty()) << c.pinned;
                continue;
            }
            ASSERT_EQ(more.size(), 1) << c.pinned;
            const QString expected = QString::fromUtf8(language == AppLanguage::Polish ? c.pl : c.en);
            EXPECT_EQ(more[0]->accessibleName(), expected);
            // What is painted and what is read aloud must be the same text.
            EXPECT_EQ(more[0]->findChild<QLabel*>()->text(), expected);
        }
    }
    LocalizationManager::shared().setSelectedLanguage(AppLanguage::English);
    // The servers of the last case, 22 pinned, are still set, so this menu has the last row to
    // click.
    open();
    // Selects another tab first, so finding Servers selected afterwards can only be the work of
    // the click.
    state.showPreferencesWindow(PreferencesTab::general);
    all<QToolButton>("sshMoreRow")[0]->click();
    EXPECT_EQ(state.selectedPreferencesTab(), PreferencesTab::servers);
}

TEST_F(MiniMenu, ContentHostSwapsPagesAndReportsItsSize) {
    QList<QSize> sizes;
    int reduceMotionCloses = 0;
    MenuPresentation presentation;
    // The size callback collects every size reported and the other one counts the requests to
    // close. 2000 is the height on offer, enough for the full menu.
    StatusMenuContent content(state.panelModel(), 2000, [&](QSize s) { sizes << s; }, &presentation,
                              [&] { ++reduceMotionCloses; }, &actions);
    EXPECT_FALSE(content.useCompactLayout());
    content.show();
    settleMenu();
    EXPECT_TRUE(presentation.expanded());
    // A host sizes its popup from these reports, so at least one must have come by the time the
    // menu is shown. The last one counts, as earlier ones may come from before the layout was
    // done.
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_GT(sizes.last().height(), 0);
    EXPECT_EQ(sizes.last().width(), 260);
    EXPECT_TRUE(qobject_cast<SimpleStatusMenu*>(content.page()));

    // The flag in the presentation is what swaps the page: set from outside here, and cleared by
    // the page's own back button below.
    presentation.setShowingLocalhost(true);
    settleMenu();
    auto* page = qobject_cast<ProcessManagerPanel*>(content.page());
    ASSERT_TRUE(page);
    page->findChild<QToolButton*>("backButton")->click();
    settleMenu();
    EXPECT_FALSE(presentation.showingLocalhost());
    EXPECT_TRUE(qobject_cast<SimpleStatusMenu*>(content.page()));

    presentation.collapse();
    // Sent with the panel already collapsed. Turning reduced motion on must then ask for the
    // close, and just once.
    content.reduceMotionChanged(true);
    EXPECT_EQ(reduceMotionCloses, 1);

    // Not enough room for the full menu: compact.
    StatusMenuContent tight(state.panelModel(), 300, {}, &presentation, {}, &actions);
    // The choice is made when the content is built, from the height it is given: 300 is too low
    // for the full menu, while 2000 was enough.
    EXPECT_TRUE(tight.useCompactLayout());
}

// The dimming slider reads the level it set, however it is moved: each arrow key one percent and
// each page ten, as the slider's own steps show, and every position of the slider comes back to
// the same position and percent once the dimmer has stored the level.
TEST_F(MiniMenu, TheDimmingSliderReadsAndKeepsTheLevelItSetAtEveryPosition) {
    f.displayDimmer->setScreens(true, false, {});
    f.displayDimmer->setDimLevel(0);
    open();
    QSlider* slider = all<QSlider>()[0];
    QAccessibleInterface* dimming = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(dimming && dimming->valueInterface());
    slider->setFocus();
    // Checks the three faces of one level after the stored value has come back: the position, the
    // number and the text for a reader. At 12 percent these are 700 - 120 = 580, 12 and "Dimming
    // 12 percent".
    const auto reads = [&](int percent, const std::string& how) {
        settleMenu();
        EXPECT_EQ(slider->value(), 700 - 10 * percent) << how;
        EXPECT_EQ(dimming->valueInterface()->currentValue().toInt(), percent) << how;
        EXPECT_EQ(dimming->text(QAccessible::Value), QString("Dimming %1 percent").arg(percent)) << how;
    };
    // Steps one by one, so an error that builds up or a percent that is skipped or repeated shows
    // at the step where it happens.
    for (int percent = 1; percent <= 12; ++percent) {
        QTest::keyClick(slider, Qt::Key_Left);
        reads(percent, "Left to " + std::to_string(percent));
    }
    // Page Down takes 100 off the position, ten percent, starting from the 12 reached above: 22,
    // 32 and 42.
    for (int percent : {22, 32, 42}) {
        QTest::keyClick(slider, Qt::Key_PageDown);
        reads(percent, "Page Down to " + std::to_string(percent));
    }
    for (int value = 0; value <= 700; ++value) {
        // The slider writes the level and the dimmer's change comes back to the slider. If that
        // way back rounded to whole percents, a position such as 695 would jump, which the next
        // check would catch.
        slider->setValue(value);
        settleMenu();
        ASSERT_EQ(slider->value(), value) << "the stored level moved the slider";
        // Whole percents, cut and not rounded: 689 is 11 steps from the end and reads 1, and 695
        // is 5 steps from it and reads 0. ASSERT ends the run at the first wrong position, where
        // EXPECT could report hundreds.
        ASSERT_EQ(dimming->valueInterface()->currentValue().toInt(), (700 - value) / 10) << value;
    }
}

// What a screen reader gets: each gauge's name with its reading as the value, the slider's
// dimming level in whole percent (0.29 is 29, not the 28 a product cut toward zero gives), and a
// value set from outside reaching the dimmer.
TEST_F(MiniMenu, AssistiveTechnologyReadsTheGaugesAndTheDimmingLevel) {
    SystemMetrics m;
    m.cpuPercent = 91;
    m.ramPhysicalPercent = 7;
    m.diskPercent = 100;
    // Published before the menu opens, so the gauges must take up readings that are already there.
    f.batteryVane->publishSystemMetrics(m, true);
    f.displayDimmer->setScreens(true, false, {});
    f.displayDimmer->setDimLevel(0.29);
    open();
    const QList<MenuMetricGauge*> gauges = all<MenuMetricGauge>();
    ASSERT_EQ(gauges.size(), 3);
    const struct {
        const char* name;
        const char* value;
        int number;
    } expected[] = {{"CPU", "91 percent", 91}, {"MEM", "7 percent", 7}, {"DISK", "100 percent", 100}};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(gauges[i]);
        ASSERT_TRUE(gauge && gauge->valueInterface()) << i;
        EXPECT_EQ(gauge->text(QAccessible::Name), expected[i].name);
        EXPECT_EQ(gauge->text(QAccessible::Value), expected[i].value);
        // The number goes out by itself through the value interface, apart from the text with
        // "percent" in it.
        EXPECT_EQ(gauge->valueInterface()->currentValue(), expected[i].number);
        // The gauge has a value but can also be clicked, and the role tells a reader about the
        // click.
        EXPECT_EQ(gauge->role(), QAccessible::Button);
    }

    QSlider* slider = all<QSlider>()[0];
    QAccessibleInterface* dimming = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(dimming && dimming->valueInterface());
    EXPECT_EQ(dimming->role(), QAccessible::Slider);
    EXPECT_EQ(dimming->text(QAccessible::Name), "Screen dimming");
    EXPECT_EQ(dimming->text(QAccessible::Value), "Dimming 29 percent");
    EXPECT_EQ(dimming->valueInterface()->currentValue(), 29);

    // The value is in percent of dimming and not in slider positions: 50 gives a level of 0.5 and
    // the position 700 - 500 = 200.
    dimming->valueInterface()->setCurrentValue(50);
    EXPECT_DOUBLE_EQ(f.displayDimmer->dimLevel(), 0.5);
    settleMenu();
    EXPECT_EQ(dimming->text(QAccessible::Value), "Dimming 50 percent");
    EXPECT_EQ(slider->value(), 200);

    // A new reading is what the next question gets.
    m.cpuPercent = 12;
    f.batteryVane->publishSystemMetrics(m, true);
    settleMenu();
    // Asked of the gauge shown now, through a fresh lookup, in case the reading led to new
    // widgets.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(all<MenuMetricGauge>()[0])->text(QAccessible::Value), "12 percent");
}

// The moon and the sun at the ends of the dimming slider say which way is which, in either language.
TEST_F(MiniMenu, TheDimmingSlidersEndsAreNamed) {
    f.displayDimmer->setScreens(true, false, {});
    open();
    // Polish comes first and English second, so each set of names is reached by a switch while the
    // menu is open.
    const struct {
        AppLanguage language;
        const char *darker, *brighter;
    } languages[] = {{AppLanguage::Polish, "Ciemniej", "Jaśniej"}, {AppLanguage::English, "Darker", "Brighter"}};
    for (const auto& l : languages) {
        LocalizationManager::shared().setSelectedLanguage(l.language);
        settleMenu();
        const struct {
            const char* objectName;
            const char* name;
        } ends[] = {{"dimmingDarker", l.darker}, {"dimmingBrighter", l.brighter}};
        for (const auto& end : ends) {
            // Exactly one icon must carry each object name, or the check of the names could be
            // reading the wrong one.
            const QList<QLabel*> icon = all<QLabel>(end.objectName);
            ASSERT_EQ(icon.size(), 1) << end.objectName;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(icon[0]);
            ASSERT_TRUE(face);
            EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(end.name));
        }
    }
}

// A switch that changes what the menu shows (monitoring brings the gauges and takes them away)
// rebuilds it; toggled from the keyboard, it keeps the focus on the new menu's switch.
TEST_F(MiniMenu, ASwitchToggledFromTheKeyboardKeepsTheFocusWhenTheMenuIsRebuilt) {
    open();
    menu->activateWindow();
    // hasFocus() is true only in the active window, so without this wait the checks below would
    // fail whatever the menu did.
    ASSERT_TRUE(QTest::qWaitForWindowActive(menu.get()));
    // The fixture starts with monitoring on, so the first round switches it off and the second on
    // again: the gauges go and then come back.
    for (bool on : {false, true}) {
        QCheckBox* monitoring = switchNamed("System Monitoring");
        ASSERT_NE(monitoring, nullptr);
        ASSERT_NE(monitoring->isChecked(), on);
        monitoring->setFocus(Qt::TabFocusReason);
        // Kept only to be compared with the page after the key. If the menu weren't rebuilt,
        // keeping the focus would prove nothing.
        const QWidget* page = menu->currentPage();
        QTest::keyClick(monitoring, Qt::Key_Space);
        settleMenu();
        ASSERT_NE(menu->currentPage(), page) << "the menu was not rebuilt";
        EXPECT_EQ(all<MenuMetricGauge>().isEmpty(), !on);
        // The switch that took the key belonged to the old page, so its successor is looked up by
        // title.
        QCheckBox* again = switchNamed("System Monitoring");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->isChecked(), on);
        EXPECT_TRUE(again->hasFocus()) << "on " << on << ": focus on "
                                       << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                       : "nothing");
    }
}

// In a panel shorter than its cards, what is scrolled out of the panel is not showing to a reader
// (Qt reads every shown widget as showing); what is in view is, and each keeps Qt's own role and
// actions. Scrolled to the end, the two change places.
TEST_F(MiniMenu, RowsScrolledOutOfThePanelAreNotShowing) {
    QList<SSHServer> ten;
    for (int i = 0; i < 10; ++i) ten << menuServer(QStringLiteral("host%1").arg(i), true);
    f.sshManager->setServers(ten);
    open();
    // Made shorter than the cards by hand. The check of the scroll bar's maximum below makes sure
    // that something really is out of view.
    menu->resize(menu->width(), 360);
    settleMenu();
    auto* scroll = menu->findChild<QScrollArea*>("miniMenuScroll");
    ASSERT_TRUE(scroll);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the cards fit: nothing is scrolled out";
    const QList<QToolButton*> rows = all<QToolButton>("sshRow");
    ASSERT_EQ(rows.size(), 10);
    // Showing means neither invisible nor offscreen. Qt can set the second for a widget that is
    // shown but lies outside what can be seen.
    const auto showing = [](QWidget* w) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        return face && !face->state().invisible && !face->state().offscreen;
    };
    // Maps the widget into the viewport and asks whether they overlap. A row scrolled off the top
    // has a negative position there and doesn't. One that is partly in view counts as in view.
    const auto inView = [&](QWidget* w) {
        return scroll->viewport()->rect().intersects(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
    };
    for (const bool atEnd : {false, true}) {
        scroll->verticalScrollBar()->setValue(atEnd ? scroll->verticalScrollBar()->maximum() : 0);
        settleMenu();
        const std::string where = atEnd ? "scrolled to the end" : "at the top";
        // Fixes the two ends outright: the last row is out of view at the top and in view at the
        // end. If both lambdas were wrong in the same way, the comparison below would still hold,
        // but this one wouldn't.
        EXPECT_EQ(showing(rows.last()), atEnd) << where;
        for (QToolButton* row : rows) {
            EXPECT_EQ(showing(row), inView(row)) << where << " " << row->accessibleName().toStdString();
            // Inside the row too.
            for (QLabel* label : row->findChildren<QLabel*>())
                EXPECT_EQ(showing(label), inView(label)) << where << " " << row->accessibleName().toStdString();
            // The row's interface must still offer what a plain button has, the press action
            // included, so hiding it from view costs a reader nothing else.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
            EXPECT_EQ(face->role(), QAccessible::Button) << where;
            ASSERT_TRUE(face->actionInterface()) << where;
            EXPECT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        for (QCheckBox* box : all<QCheckBox>()) EXPECT_EQ(showing(box), inView(box)) << where << " switch";
    }
    // The footer below the area is always in view.
    for (QToolButton* button : menu->findChildren<QToolButton*>())
        if (!scroll->isAncestorOf(button) && button->isVisibleTo(menu.get())) {
            EXPECT_TRUE(showing(button));
        }
}

// A panel too short for its cards opens on whole rows: the bottom edge of the view cuts no control,
// whatever the panel's height; the strip it leaves is less than a row, and the last row is still
// reached by scrolling to the end.
TEST_F(MiniMenu, AShortPanelOpensOnWholeRows) {
    QList<SSHServer> ten;
    for (int i = 0; i < 10; ++i) ten << menuServer(QStringLiteral("host%1").arg(i), true);
    f.sshManager->setServers(ten);
    f.displayDimmer->setScreens(true, false, {});
    open();
    int checked = 0;
    // Steps of 7 end the view at many different points within a row, at 43 heights from 260 to
    // 554.
    for (int height = 260; height <= 560; height += 7) {
        SCOPED_TRACE(height);
        menu->resize(menu->width(), height);
        settleMenu();
        auto* scroll = menu->findChild<QScrollArea*>("miniMenuScroll");
        ASSERT_TRUE(scroll);
        // A panel tall enough has nothing to cut. These heights are skipped and not counted.
        if (scroll->verticalScrollBar()->maximum() == 0) continue;  // everything fits
        ++checked;
        scroll->verticalScrollBar()->setValue(0);
        settleMenu();
        // Read after the scroll position is set and the queue has run, since the view gives up
        // part of its height to end on a whole row.
        const QRect view = scroll->viewport()->rect();
        // What the view gives up is the difference between the area's own height and the
        // viewport's. It must stay under 40, or the menu would waste space where another row could
        // go.
        EXPECT_LT(scroll->contentsRect().height() - view.height(), 40) << "the strip below the view";
        for (QWidget* control : scroll->widget()->findChildren<QWidget*>()) {
            // Only what can take the focus by Tab counts as a control. Labels and cards may be cut
            // by the edge.
            if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(menu.get())) continue;
            const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            // A control is wholly inside or wholly outside. One that overlaps the view without
            // being contained in it is cut by the edge.
            EXPECT_TRUE(view.contains(at) || !view.intersects(at))
                << control->metaObject()->className() << " " << control->accessibleName().toStdString() << " at "
                << at.top() << ".." << at.bottom() << " of " << view.height();
        }
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settleMenu();
        QToolButton* last = all<QToolButton>("sshRow").last();
        // view is still the rectangle measured at the top, so the last row must fit the same
        // shortened height at the end.
        EXPECT_TRUE(view.contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size())));
    }
    // Guards against a test that checks nothing: if the cards fitted at nearly all heights, the
    // loop would skip its way through and pass.
    EXPECT_GT(checked, 10);
}

// Beside the scroll bar of a short panel, the longest Polish switch titles still leave each card
// inside the viewport, its switch in view: the title gives up to a tenth of its size first.
TEST_F(MiniMenu, BesideTheScrollBarPolishCardsKeepToTheViewport) {
    QList<SSHServer> ten;
    // Long names, pinned so that all ten get a row, make the cards ask for more width than the
    // viewport has beside the scroll bar.
    for (int i = 0; i < 10; ++i) ten << menuServer(QStringLiteral("newbox-production-eu-west-%1").arg(i), true);
    f.sshManager->setServers(ten);
    f.displayDimmer->setScreens(true, true, {});
    for (const AppLanguage language : {AppLanguage::Polish, AppLanguage::English}) {
        LocalizationManager::shared().setSelectedLanguage(language);
        open();
        menu->resize(menu->width(), 420);
        settleMenu();
        auto* scroll = menu->findChild<QScrollArea*>("miniMenuScroll");
        ASSERT_TRUE(scroll);
        // The scroll bar has to be there, as it takes the width that this test is about.
        ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
        // The content may not be wider than the viewport, for what lies past it would be hidden
        // behind the right edge. The checks that follow look at the parts, whose own edges could
        // still pass it.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        EXPECT_EQ(LayoutFaults::pastRightEdge(scroll->widget(), scroll->viewport()), QStringList());
        for (QCheckBox* box : all<QCheckBox>())
            EXPECT_LE(box->mapTo(scroll->viewport(), QPoint(box->width(), 0)).x(), scroll->viewport()->width())
                << box->accessibleName().toStdString();
        // A long server name is cut with the whole of it in its tool tip.
        EXPECT_EQ(LayoutFaults::cutTexts(scroll->widget()), QStringList());
    }
}
