// An open panel follows every engine it shows: the tray's panel, the window shown without a tray
// (open all day on a desktop with none) and the development window each show a change of one
// engine, with nothing else changing after it.
#include "agents/views/AIAgentsMenuCard.h"
#include "servers/ProcessManager.h"
#include "support/FakeSSHManager.h"
#include "support/HubOnFakes.h"
#include "support/ScopedLanguage.h"
#include "tray/DevelopmentPanelController.h"
#include "tray/MenuMetricGauge.h"
#include "tray/MenuPresentation.h"
#include "tray/NoTrayWindow.h"
#include "tray/StatusMenuContent.h"
#include "ui/ElidedLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Handling one event can post another, such as a rebuild that then asks for a layout, so the queue
// is run five times and not once.
void settleOpenPanel() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The widgets of one kind and name that the open view shows.
template <typename T = QWidget>
QList<T*> shownInPanel(QWidget* view, const QString& name = {}) {
    // isVisibleTo() asks whether a widget would show if the view did, so a child hidden inside the
    // view is left out even though findChildren() returns it. With no name given, the search goes
    // by type alone.
    QList<T*> result;
    for (T* w : view->findChildren<T*>(name))
        if (w->isVisibleTo(view)) result << w;
    return result;
}

// Reads the label's full text and not what is painted, so a name shortened for lack of room still
// compares equal. The names come in the order findChildren() meets the rows.
QStringList panelSshRows(QWidget* view) {
    QStringList names;
    for (QToolButton* row : shownInPanel<QToolButton>(view, "sshRow"))
        if (auto* name = row->findChild<ElidedLabel*>()) names << name->fullText();
    return names;
}

// No value means that the view shows no switch of that title, which is kept apart from a switch
// that is off. The title is compared with the accessible name, so it must be in the language the
// view is shown in.
std::optional<bool> panelSwitchState(QWidget* view, const QString& title) {
    for (QCheckBox* box : shownInPanel<QCheckBox>(view))
        if (box->accessibleName() == title) return box->isChecked();
    return std::nullopt;
}

// One case of the table. The test runs prepare, opens the view, compares read with before, runs
// change and compares read with after. The two texts must differ, or a view that never updates
// would pass.
struct ShownEngine {
    const char* name;
    // Before the view opens.
    std::function<void(HubOnFakes&)> prepare;
    // The one change, made while the view is open.
    std::function<void(HubOnFakes&)> change;
    // What the open view shows before and after it.
    std::function<QString(QWidget*)> read;
    QString before;
    QString after;
};

// Works on a copy, so the shared server stays as it was and the result keeps its id: to the panel
// this is the same server under a new name.
SSHServer renamedServer(SSHServer server, const QString& name) {
    server.name = name;
    return server;
}

// Built once and then shared, so prepare, change and the status map all speak of the same id. Both
// this server and betaServer() are pinned.
const SSHServer& alphaServer() {
    static const SSHServer server = fakeSSHServer("alpha", true);
    return server;
}
const SSHServer& betaServer() {
    static const SSHServer server = fakeSSHServer("beta", true);
    return server;
}

// Gives the third state a word of its own, so a missing switch fails against "off" instead of
// passing for it.
QString switchWord(std::optional<bool> state) { return state ? (*state ? "on" : "off") : "absent"; }

// The lambdas capture nothing and get the hub as an argument, so one table serves every view and
// every fresh hub. Each change touches a single engine. Where a row depends on two, prepare sets
// the other: window management reads on only with the window switcher on as well, so that one is
// enabled beforehand and the change is the window manager alone.
const QList<ShownEngine>& shownEngines() {
    static const QList<ShownEngine> table = {
        {"an SSH server added (in the preferences, or imported at the first start)",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) { h.factory->sshManager->setServers({alphaServer()}); },
         [](QWidget* v) { return panelSshRows(v).join(','); }, "", "alpha"},
        {"an SSH server edited",
         [](HubOnFakes& h) { h.factory->sshManager->setServers({alphaServer(), betaServer()}); },
         [](HubOnFakes& h) { h.factory->sshManager->setServers({renamedServer(alphaServer(), "gamma"), betaServer()}); },
         [](QWidget* v) { return panelSshRows(v).join(','); }, "alpha,beta", "gamma,beta"},
        {"an SSH server removed",
         [](HubOnFakes& h) { h.factory->sshManager->setServers({alphaServer(), betaServer()}); },
         [](HubOnFakes& h) { h.factory->sshManager->setServers({betaServer()}); },
         [](QWidget* v) { return panelSshRows(v).join(','); }, "alpha,beta", "beta"},
        {"an SSH server's health",
         [](HubOnFakes& h) { h.factory->sshManager->setServers({alphaServer()}); },
         [](HubOnFakes& h) { h.factory->sshManager->setStatuses({{alphaServer().id, ServerHealthStatus::online(12)}}); },
         [](QWidget* v) {
             // Counts the rows whose accessible name carries the status. Before the change no row
             // has it and the count is "0"; once online(12) is set for alpha it is "1".
             const QList<QToolButton*> rows = shownInPanel<QToolButton>(v, "sshRow");
             return QString::number(std::count_if(rows.cbegin(), rows.cend(), [](QToolButton* row) {
                 return row->accessibleName().contains(", online, 12 ms");
             }));
         },
         "0", "1"},
        {"the projects' running servers",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) {
             h.factory->processRunner->add(fakeProcess(700, 1, "node a.js", {5173}, "/tmp/a"));
             ProcessManager* scan = h.state().features().projects.processes;
             // Lets a scan that is already running end first. Otherwise the wait further down
             // could be met by the end of that older scan, which may have started before the
             // process was added. A failed ASSERT here leaves only this lambda, and the test goes
             // on to compare.
             ASSERT_TRUE(waitUntil([&] { return !scan->isScanning(); }));
             scan->scanActivePorts();
             ASSERT_TRUE(waitUntil([&] { return !scan->isScanning(); }));
         },
         [](QWidget* v) {
             // A missing row gives an empty text, which matches neither expected name, so the case
             // fails instead of reading past the list.
             const QList<QToolButton*> row = shownInPanel<QToolButton>(v, "localhostRow");
             return row.isEmpty() ? QString() : row[0]->accessibleName();
         },
         "Localhost, active servers: 0", "Localhost, active servers: 1"},
        {"keep-awake",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) { h.factory->sleepPreventer->setIsPreventingSleep(true); },
         [](QWidget* v) { return switchWord(panelSwitchState(v, "Keep Awake")); }, "off", "on"},
        {"the dimming level",
         [](HubOnFakes& h) { h.factory->displayDimmer->setScreens(true, false, {}); },
         [](HubOnFakes& h) { h.factory->displayDimmer->setDimLevel(0.35); },
         [](QWidget* v) {
             // The slider runs against the level: no dimming is 700, and each percent takes 10
             // off, so a level of 0.35 reads 700 - 350 = 350.
             const QList<QSlider*> slider = shownInPanel<QSlider>(v);
             return slider.isEmpty() ? QString() : QString::number(slider[0]->value());
         },
         "700", "350"},
        {"the battery's figures",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) {
             // Only the processor figure is filled in, and the first gauge is the one that shows
             // it. Until something is published that gauge says "No read".
             SystemMetrics m;
             m.cpuPercent = 91;
             h.factory->batteryVane->publishSystemMetrics(m, true);
         },
         [](QWidget* v) {
             const QList<MenuMetricGauge*> gauges = shownInPanel<MenuMetricGauge>(v);
             return gauges.isEmpty() ? QString() : gauges[0]->accessibleValue();
         },
         "No read", "91 percent"},
        {"keyboard cleaning",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) { h.factory->keyboardCleanManager->startCleaningMode(); },
         [](QWidget* v) { return switchWord(panelSwitchState(v, "Keyboard Cleaning")); }, "off", "on"},
        {"window management",
         [](HubOnFakes& h) { h.factory->windowSwitcher->setEnabled(true); },
         [](HubOnFakes& h) { h.factory->windowManager->setEnabled(true); },
         [](QWidget* v) { return switchWord(panelSwitchState(v, "Window Management")); }, "off", "on"},
        {"quit protection",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) { h.factory->quitProtectionPreferences->setEnabled(true); },
         [](QWidget* v) { return switchWord(panelSwitchState(v, "Quit Protection")); }, "off", "on"},
        {"the agents' usage",
         [](HubOnFakes&) {},
         [](HubOnFakes& h) {
             // The configuration and the accounts are plain fields of the fake, so publish() comes
             // last to announce them together. The card is counted by visibility, because the menu
             // can hold one that is hidden while there is no account to show.
             FakeAIAgentMonitor& monitor = *h.factory->agentMonitor;
             monitor.config.enabled = true;
             AgentAccountUsage codex;
             codex.id = "codex:default";
             codex.kind = AIAgentKind::Codex;
             codex.name = "Codex";
             monitor.usage.accounts = {codex};
             monitor.publish();
         },
         [](QWidget* v) { return QString::number(shownInPanel<AIAgentsMenuCard>(v).size()); }, "0", "1"},
        {"clipboard history, switched in the preferences window",
         [](HubOnFakes& h) {
             // The feature is switched off explicitly, so "off" is a known start and doesn't lean
             // on a default.
             VaneSettings s = h.state().settings();
             s.hasCompletedOnboarding = true;
             s.enableClipboardHistory = false;
             h.state().setSettings(s);
         },
         [](HubOnFakes& h) {
             // The change is stored through the preferences and not through the state, as it would
             // be from the other window, so the open panel has to hear of it by way of the hub.
             VaneSettings s = h.preferences()->settings();
             s.enableClipboardHistory = true;
             h.preferences()->storeSettings(s);
         },
         [](QWidget* v) { return switchWord(panelSwitchState(v, "Clipboard History")); }, "off", "on"},
        {"the language",
         [](HubOnFakes&) {},
         [](HubOnFakes&) { LocalizationManager::shared().setSelectedLanguage(AppLanguage::Polish); },
         [](QWidget* v) {
             // One text of the footer stands for the rest: it is redrawn only if the open view
             // reacts to the language.
             const QList<QToolButton*> settings = shownInPanel<QToolButton>(v, "settingsButton");
             return settings.isEmpty() ? QString() : settings[0]->text();
         },
         "Settings", "Ustawienia"},
    };
    return table;
}

// The three views that show the panel's content, each as the program opens it.
struct PanelView {
    // open returns a view the caller owns. The model, actions and presentation are passed as plain
    // pointers, and a view that has no use for one of them ignores it.
    const char* name;
    std::function<std::unique_ptr<QWidget>(StatusPanelModel*, ProjectActions*, MenuPresentation*)> open;
};

const QList<PanelView>& panelViews() {
    static const QList<PanelView> table = {
        {"the tray's panel",
         [](StatusPanelModel* model, ProjectActions* actions, MenuPresentation* presentation) {
             // A height of 2000 leaves room for the full menu, and the callbacks for size and
             // closing do nothing, because only the content is read here.
             return std::unique_ptr<QWidget>(
                 new StatusMenuContent(model, 2000, [](QSize) {}, presentation, [] {}, actions));
         }},
        {"the window shown without a tray",
         [](StatusPanelModel* model, ProjectActions* actions, MenuPresentation*) {
             return std::unique_ptr<QWidget>(new NoTrayWindow(model, actions));
         }},
        {"the development window",
         [](StatusPanelModel* model, ProjectActions*, MenuPresentation*) {
             return std::unique_ptr<QWidget>(new DevelopmentPanelView(model));
         }},
    };
    return table;
}

}  // namespace

// Runs every engine against every view, each pair on a hub of its own: on a shared hub, an earlier
// change could refresh the view and hide an engine it doesn't follow.
TEST(OpenPanel, FollowsEachEngineItShowsWithNoOtherChange) {
    for (const PanelView& view : panelViews()) {
        for (const ShownEngine& engine : shownEngines()) {
            SCOPED_TRACE(std::string(view.name) + ": " + engine.name);
            HubOnFakes hub;
            // Monitoring is fully on before the view opens, so the gauges are there for the
            // battery case and hold real readings.
            VaneSettings s = hub.state().settings();
            s.showSystemStats = true;
            s.collectSystemMetrics = true;
            hub.state().setSettings(s);
            engine.prepare(hub);
            RecordingProjectActions actions;
            MenuPresentation presentation;
            // Declared after the hub, the actions and the presentation, so it is destroyed first,
            // while the objects it points to still exist.
            std::unique_ptr<QWidget> open = view.open(hub.panel(), &actions, &presentation);
            open->show();
            settleOpenPanel();
            // Proves that the view doesn't show the new state already. Without this check, a view
            // that always showed "after" would pass.
            ASSERT_EQ(engine.read(open.get()), engine.before);
            engine.change(hub);
            // Nothing but the event queue runs between the change and the reading, so the update
            // can only come from the engine that changed.
            settleOpenPanel();
            EXPECT_EQ(engine.read(open.get()), engine.after);
        }
    }
}

namespace {

// Edits a copy, so the caller still has the server as it was and the two can be compared.
SSHServer editedServer(SSHServer server, const std::function<void(SSHServer&)>& edit) {
    edit(server);
    return server;
}

}  // namespace

// A row stays when the server keeps its name; Connect still takes the server as it is now, and a
// Connect that opens no terminal says why in the view.
TEST(OpenPanel, ConnectTakesTheServerAsItIsNowAndSaysWhenNoTerminalOpens) {
    ScopedLanguage english{"en"};
    // Each edit touches one field the row doesn't use as its name, so a row that connected with
    // the server it was built from would be caught.
    const struct {
        const char* field;
        std::function<void(SSHServer&)> edit;
    } edits[] = {
        {"port", [](SSHServer& s) { s.port = 2222; }},
        {"user", [](SSHServer& s) { s.user = "deploy"; }},
        {"host", [](SSHServer& s) { s.host = "10.0.0.9"; }},
        {"key", [](SSHServer& s) { s.identityFile = "~/.ssh/other"; }},
    };
    for (const PanelView& view : panelViews()) {
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(view.name) + ": " + e.field);
            HubOnFakes hub;
            FakeSSHManager& ssh = *hub.factory->sshManager;
            SSHServer alpha = alphaServer();
            alpha.host = "10.0.0.1";
            alpha.user = "root";
            ssh.setServers({alpha, betaServer()});
            RecordingProjectActions actions;
            MenuPresentation presentation;
            std::unique_ptr<QWidget> open = view.open(hub.panel(), &actions, &presentation);
            open->show();
            settleOpenPanel();
            // These pointers are used to the end of the case, which holds only as long as the view
            // keeps its rows. The comparison after the edit checks that.
            const QList<QToolButton*> rows = shownInPanel<QToolButton>(open.get(), "sshRow");
            ASSERT_EQ(rows.size(), 2);
            const SSHServer edited = editedServer(alpha, e.edit);
            ssh.setServers({edited, betaServer()});
            settleOpenPanel();
            ASSERT_EQ(shownInPanel<QToolButton>(open.get(), "sshRow"), rows);  // kept, not built again
            rows[0]->click();
            ASSERT_EQ(ssh.launched.size(), 1);
            // The whole server is compared, not just its name, since the old and the new one
            // differ in a single field.
            EXPECT_EQ(ssh.launched[0], edited);
            EXPECT_TRUE(shownInPanel<QLabel>(open.get(), "sshConnectFailure").isEmpty());

            // From here on a launch reports that no terminal was found, until the reset below. The
            // second row is clicked, so the message has to name beta and not the server connected
            // before.
            ssh.terminalFailure = LaunchFailure{LaunchFailure::Reason::noTerminal, {}};
            rows[1]->click();
            settleOpenPanel();
            const QList<QLabel*> said = shownInPanel<QLabel>(open.get(), "sshConnectFailure");
            ASSERT_EQ(said.size(), 1);
            EXPECT_EQ(said[0]->text(), "Could not connect to beta: No terminal emulator was found.");
            // A screen reader must get the same sentence as the eye.
            EXPECT_EQ(said[0]->accessibleName(), said[0]->text());
            // The next Connect takes the notice away.
            ssh.terminalFailure.reset();
            // Read without settling: the notice goes during the click itself.
            rows[1]->click();
            EXPECT_TRUE(shownInPanel<QLabel>(open.get(), "sshConnectFailure").isEmpty());
            // A server removed before its click came is not connected to.
            ssh.setServers({betaServer()});
            // No events are run between the removal and this click, as the old row may be gone
            // once they are. The click must look the server up and find nothing.
            rows[0]->click();
            // Three launches in all: alpha, then beta twice, the failed attempt included. The
            // click on the removed server adds none.
            EXPECT_EQ(ssh.launched.size(), 3);
        }
    }
}
