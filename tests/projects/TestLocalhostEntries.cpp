/*
 * Checks how projects and listening processes are merged into one list, searched, cut into pages
 * and put into words, with no widget or real process involved. The small builders make the input,
 * LocalhostEntries turns it into entries or texts, and the tests compare plain values. names()
 * flattens a list into one string, so a single comparison covers both which entries are there and
 * in what order. The tests share no changing state and can run in any order.
 */
#include "projects/LocalhostEntries.h"

#include <gtest/gtest.h>

namespace {

// The id is new on each call, so a test has to keep the object to compare ids later. Without a
// path the project gets /home/u/ plus its name, which means a search for the name would match the
// path as well.
Project project(const QString& name, std::optional<qint64> port = std::nullopt, bool running = false,
                const QString& path = {}) {
    Project p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.path = path.isEmpty() ? "/home/u/" + name : path;
    p.port = port;
    p.isRunning = running;
    return p;
}

// One text fills both command arguments. Without a folder cwd stays empty, which is how a listener
// with an unknown folder is described.
ActivePortProcess listener(qint32 pid, int port, const QString& command = "node",
                           std::optional<QString> cwd = std::nullopt) {
    return ActivePortProcess(pid, command, command, port, "u", "IPv4", cwd);
}

QString names(const QList<LocalhostEntry>& entries) {
    QStringList result;
    for (const LocalhostEntry& e : entries)
        result << (e.isProject() ? e.project().name : QString("%1@%2").arg(e.listener().pid).arg(e.listener().port));
    return result.join(',');
}

const auto noneLaunched = [](const QUuid&) { return false; };

}  // namespace

TEST(LocalhostEntries, ActiveProjectsFirstThenNaturalNameOrderThenListeners) {
    const Project zeta = project("zeta", 3000, true);
    const Project alpha = project("alpha");
    const Project app10 = project("app10");
    const Project app9 = project("App9");
    const Project launched = project("beta");
    const QList<Project> projects = {zeta, alpha, app10, app9, launched};
    const QList<ActivePortProcess> listeners = {listener(11, 4000), listener(12, 5173)};
    // beta's own isRunning flag is false; this check alone makes it count as active.
    const auto isLaunched = [&](const QUuid& id) { return id == launched.id; };
    // beta (launched) and zeta (running) form the active group, sorted by name. In the rest, App9
    // comes after alpha and before app10: case is ignored and 9 is less than 10. A plain character
    // comparison would put App9 first.
    EXPECT_EQ(names(LocalhostEntries::entries(projects, listeners, "", isLaunched)),
              "beta,zeta,alpha,App9,app10,11@4000,12@5173");

    // Equal names keep the list order.
    const Project first = project("same", 1), second = project("same", 2);
    const auto same = LocalhostEntries::entries({first, second}, {}, "", noneLaunched);
    EXPECT_EQ(same[0].project().id, first.id);
    EXPECT_EQ(same[1].project().id, second.id);
}

TEST(LocalhostEntries, SearchTable) {
    const QList<Project> projects = {project("my-api", 3000), project("web", 8080, false, "/srv/Shop/web"),
                                     project("portless")};
    // The ports fall from 9000 to 6000 on purpose. The expected strings keep this order, so
    // entries() sorts projects but leaves listeners as the caller gave them.
    const QList<ActivePortProcess> listeners = {listener(1302, 9000, "ruby"), listener(77, 8030, "python3", "/tmp/Tool"),
                                                listener(78, 6000, "Vite")};
    struct Case {
        const char* query;
        const char* expected;
    };
    const QList<Case> cases = {
        {"", "my-api,portless,web,1302@9000,77@8030,78@6000"},
        {"   ", "my-api,portless,web,1302@9000,77@8030,78@6000"},
        {"30", "my-api,1302@9000,77@8030"},           // port 3000, pid 1302, port 8030
        {"API", "my-api"},                              // names ignore case
        {"shop", "web"},                                // so do paths
        {"0", "my-api,portless,web,1302@9000,77@8030,78@6000"},  // a project without a port reads as 0
        {"tool", "77@8030"},                            // a listener's folder
        {"vite", "78@6000"},                            // its command
        {" 8080 ", "web"},                              // trimmed
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(LocalhostEntries::entries(projects, listeners, c.query, noneLaunched)), c.expected);
    }
}

TEST(LocalhostEntries, PagesOfThreeWithClamping) {
    struct Case {
        int entries, requested;
        int pages, shown, previous, next, visible;
    };
    // Pages count from 0 and an empty list still has one page. With 4 entries and page 5
    // requested, the shown page is clamped to 1, and previous (0) and next (1) are worked out from
    // that 1, not from the 5. With 7 entries page 2 holds only the last one.
    const QList<Case> cases = {
        {0, 0, 1, 0, 0, 0, 0},  {3, 0, 1, 0, 0, 0, 3}, {4, 0, 2, 0, 0, 1, 3},
        {4, 1, 2, 1, 0, 1, 1},  {4, 5, 2, 1, 0, 1, 1}, {7, 2, 3, 2, 1, 2, 1},
        {3, 1, 1, 0, 0, 0, 3},  // an entry went away on the second page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 entries, page %2").arg(c.entries).arg(c.requested).toStdString());
        QList<LocalhostEntry> list;
        for (int i = 0; i < c.entries; ++i) list << LocalhostEntry{listener(100 + i, 3000 + i)};
        EXPECT_EQ(LocalhostEntries::pageCount(c.entries), c.pages);
        EXPECT_EQ(LocalhostEntries::shownPage(c.requested, c.entries), c.shown);
        EXPECT_EQ(LocalhostEntries::previousPage(c.requested, c.entries), c.previous);
        EXPECT_EQ(LocalhostEntries::nextPage(c.requested, c.entries), c.next);
        const QList<LocalhostEntry> shown = LocalhostEntries::visible(list, c.requested);
        ASSERT_EQ(shown.size(), c.visible);
        // An empty page has no first element, and list[0] would be out of range too.
        if (c.visible) {
            EXPECT_EQ(shown.first(), list[c.shown * 3]);
        }
    }
}

TEST(LocalhostEntries, IdsPathsAndDetails) {
    Project p = project("site");
    // A fixed id in small letters shows that the entry's id uses capitals and drops the braces.
    p.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
    EXPECT_EQ(LocalhostEntry{p}.id(), "project-0A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(LocalhostEntry{listener(4242, 5173)}.id(), "listener-4242-5173");

    EXPECT_EQ(LocalhostEntries::shortenedPath("/home/me/site", "/home/me"), "~/site");
    EXPECT_EQ(LocalhostEntries::shortenedPath("/home/me", "/home/me"), "~");
    // /home/me is also the beginning of /home/meadow, so the home folder may be replaced only
    // where a whole folder name ends.
    EXPECT_EQ(LocalhostEntries::shortenedPath("/home/meadow/site", "/home/me"), "/home/meadow/site");

    EXPECT_EQ(LocalhostEntries::listenerDetails(listener(4242, 5173, "node", "/Users/me/site")),
              "node\nPID: 4242\nPort: 5173\n/Users/me/site");
    // With no folder the line break after the port stays, so the text ends in an empty line.
    EXPECT_EQ(LocalhostEntries::listenerDetails(listener(4242, 5173)), "node\nPID: 4242\nPort: 5173\n");
    EXPECT_EQ(LocalhostEntries::listenerDetailLine(listener(4242, 5173)), QString::fromUtf8(":5173 · PID 4242"));
}
