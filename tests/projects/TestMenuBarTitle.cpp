/*
 * Checks the title the hub makes for the menu bar in different display modes. Two fake listeners
 * are scanned once and stay for the whole table; each case then sets the mode and the projects and
 * reads menuBarTitle(). At the end the listeners and projects are taken away, and the title must
 * be empty.
 */
#include "servers/ProcessManager.h"
#include "support/HubOnFakes.h"

#include <gtest/gtest.h>

namespace {

// The project always counts as running; a test that needs a stopped one clears the flag
// afterwards.
Project running(const QString& name, std::optional<qint64> activePort, std::optional<qint64> port = std::nullopt) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.path = "/home/u/" + name;
    p.port = port;
    p.activePort = activePort;
    p.isRunning = true;
    return p;
}

}  // namespace

TEST(MenuBarTitle, ByDisplayMode) {
    HubOnFakes fakes;
    AppState& state = fakes.state();
    // Two listeners that no project claims, on 5173 and 8080.
    fakes.factory->processRunner->add(fakeProcess(501, 1, "node vite.js", {5173}, "/tmp/a"));
    fakes.factory->processRunner->add(fakeProcess(502, 1, "node serve.js", {8080}, "/tmp/b"));
    state.features().projects.processes->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return state.features().projects.processes->devProcesses().size() == 2; }));

    struct Case {
        const char* name;
        MenuBarDisplayMode mode;
        QList<Project> projects;
        const char* title;
    };
    Project stopped = running("idle", 4000);
    stopped.isRunning = false;
    // In the second case a's port is shown and b and c are the 2 others; the stopped project is
    // left out although it has a port, and the two listeners are not added. When no running
    // project gives a port, the listeners do: 5173 and one more. The count takes both kinds: one
    // project and two listeners make 3.
    const QList<Case> cases = {
        {"icon only", MenuBarDisplayMode::iconOnly, {running("a", 3000)}, ""},
        {"first running project and the others", MenuBarDisplayMode::smartPort,
         {running("a", 3000), stopped, running("b", 3001), running("c", std::nullopt, 3002)}, ":3000 +2"},
        {"a running project's configured port", MenuBarDisplayMode::smartPort, {running("a", std::nullopt, 4100)}, ":4100"},
        {"no port on the first: the listeners", MenuBarDisplayMode::smartPort, {running("a", std::nullopt)}, ":5173 +1"},
        {"no project runs: the listeners", MenuBarDisplayMode::smartPort, {stopped}, ":5173 +1"},
        {"count with a leading space", MenuBarDisplayMode::portCount, {running("a", 3000)}, " 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaneSettings s = state.settings();
        s.menuBarDisplayMode = c.mode;
        state.setSettings(s);
        state.features().projects.hub->setProjects(c.projects);
        EXPECT_EQ(state.features().projects.hub->menuBarTitle(), c.title);
    }

    fakes.factory->processRunner->remove(501);
    fakes.factory->processRunner->remove(502);
    // The manager learns that the processes are gone only by scanning again.
    state.features().projects.processes->scanActivePorts();
    ASSERT_TRUE(waitUntil([&] { return state.features().projects.processes->devProcesses().isEmpty(); }));
    // The table's last case left a running project behind, which would still give a title.
    state.features().projects.hub->setProjects({});
    for (MenuBarDisplayMode mode : {MenuBarDisplayMode::smartPort, MenuBarDisplayMode::portCount}) {
        VaneSettings s = state.settings();
        s.menuBarDisplayMode = mode;
        state.setSettings(s);
        EXPECT_EQ(state.features().projects.hub->menuBarTitle(), "");
    }
}
