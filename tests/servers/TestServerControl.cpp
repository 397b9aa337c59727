/*
 * Checks how ServerControl recognises, identifies and stops development servers, on a fake machine
 * instead of real processes. A stop test adds fake processes, takes an Identity (pid, owner, start
 * tick) while the process lives, often changes the machine behind it, and then hands that identity
 * to stop. The result is read twice: from the returned text, where nullopt means success, and from
 * the signals the fake recorded, in order. The parsing and classifying functions are static and
 * are fed literal text or captured tables. The identity has to be taken before the machine
 * changes, because stop compares it with what /proc says at that moment.
 */
#include "servers/ServerControl.h"
#include "support/FakeProcessRunner.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The lsof path is part of the command line under which the port tests store their canned answers,
// so a change here means changing those queries too.
const Tools kControlTools{"/usr/bin/lsof", "/usr/bin/ps", {}, {}};

// One machine and the control that looks at it. The fake is shared, so a test can add, alter or
// remove processes after the control has been built and the next look sees the change.
struct ControlMachine {
    std::shared_ptr<FakeProcessRunner> fake = std::make_shared<FakeProcessRunner>();
    // Built from the member above, so fake must stay declared first: members are initialised in
    // order of declaration.
    ServerControl control{fake, kControlTools};
};

// The default owner 1000 is also the user the fake machine runs as, so a process made without a
// uid may be signalled. Passing 1001 makes it someone else's.
FakeProcess proc(qint32 pid, qint32 ppid, const QString& args, quint32 uid = 1000) {
    FakeProcess p = fakeProcess(pid, ppid, args);
    p.uid = uid;
    return p;
}

// Keeps the order of the list, since several tests check the order of the targets and not just
// which ones there are.
QList<qint32> pidsOf(const QList<ServerControl::Identity>& ids) {
    QList<qint32> pids;
    for (const auto& id : ids) pids.append(id.pid);
    return pids;
}

// The looks below on a machine whose /proc answers: a failure there is a fault of the test.
QList<ServerControl::Identity> descendantsOf(const ServerControl& control, qint32 pid) {
    QString failure;
    const auto found = control.descendants(pid, failure);
    EXPECT_EQ(failure, QString());
    return found;
}

// An empty result means that no launcher was found, which is a normal answer. A look that failed
// would fill the failure text and fail the test here.
std::optional<ServerControl::Identity> launcherOf(const ServerControl& control, qint32 pid, const QString& path) {
    QString failure;
    const auto found = control.projectLauncher(pid, path, failure);
    EXPECT_EQ(failure, QString());
    return found;
}

// An empty list with an empty failure means that nothing may be stopped for this pid and folder,
// as opposed to /proc not answering.
QList<ServerControl::Identity> targetsOf(const ServerControl& control, qint32 pid, const QString& path) {
    QString failure;
    const auto found = control.projectTargets(pid, path, failure);
    EXPECT_EQ(failure, QString());
    return found;
}

}  // namespace

// Pins which command lines count as a launcher. Case and the program's folder do not matter
// ("VITE", "/usr/bin/pnpm dev"), but the script name does: "npm run dev" counts, "npm run build"
// does not. After "-c" the command is expected unquoted, as it looks once arguments are joined
// with spaces, so the quoted form is refused. Near pairs such as "yarn start" and "npm start" give
// different answers, so a broader pattern can easily break a row.
TEST(ServerControlLauncher, ClassifiesCommandLines) {
    const struct {
        const char* line;
        bool launcher;
    } cases[] = {
        {"npm run dev", true},
        {"npm run watch", true},
        {"npm start", false},
        {"npm run build", false},
        {"pnpm dev", true},
        {"yarn start", true},
        {"bun run serve", true},
        {"/usr/bin/pnpm dev", true},
        {"/bin/zsh -c npm run dev", true},
        {"zsh -lc npm run dev", false},
        {"sh -c \"npm run dev\"", false},
        {"sh -c", false},
        {"uv run python manage.py runserver 8000", true},
        {"poetry run uvicorn app:app", true},
        {"uv pip install", false},
        {"python3 -m flask run", true},
        {"python3.12 -m uvicorn app:app", true},
        {"python3 -m pip install", false},
        {"python3 manage.py runserver", true},
        {"python3 manage.py migrate", false},
        {"vite", true},
        {"next dev", true},
        {"nodemon server.js", true},
        {"tsx watch src/index.ts", true},
        {"tsx src/index.ts", false},
        {"node ./node_modules/vite/bin/vite.js", true},
        {"node --inspect server.js", false},
        {"node --inspect", false},
        {"cargo watch", true},
        {"cargo build", false},
        {"go run .", true},
        {"php artisan serve", true},
        {"php -S localhost:8000", true},
        {"flask run", true},
        {"rails s", true},
        {"bundle exec rails server", true},
        {"bundle exec rails s", false},
        {"dotnet watch", true},
        {"VITE", true},
        {"Npm Run Dev", true},
        {"", false},
        {"   ", false},
    };
    // The line is printed on failure because the rows share one check and would otherwise look the
    // same in the report.
    for (const auto& c : cases)
        EXPECT_EQ(ServerControl::isProjectLauncher(c.line), c.launcher) << c.line;
}

// Three things are needed: docker as the program, compose, and up. Their order after the program
// is free, so "docker up compose" counts, while "docker run up" lacks compose and "podman compose
// up" has another program. The name docker-compose supplies the first two at once.
TEST(ServerControlLauncher, RecognisesComposeUp) {
    EXPECT_TRUE(ServerControl::mayLeaveComposeContainersRunning("docker compose up -d"));
    EXPECT_TRUE(ServerControl::mayLeaveComposeContainersRunning("docker-compose -f dev.yml up"));
    EXPECT_TRUE(ServerControl::mayLeaveComposeContainersRunning("/usr/bin/docker up compose"));
    EXPECT_FALSE(ServerControl::mayLeaveComposeContainersRunning("docker compose down"));
    EXPECT_FALSE(ServerControl::mayLeaveComposeContainersRunning("docker run up"));
    EXPECT_FALSE(ServerControl::mayLeaveComposeContainersRunning("podman compose up"));
    EXPECT_FALSE(ServerControl::mayLeaveComposeContainersRunning(""));
}

// The real folders matter here, because links can only be resolved on a file system that has them.
TEST(ServerControlPaths, BelongsToProjectFolder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + "/app/src/deep"));
    ASSERT_TRUE(QDir().mkpath(root + "/app2"));
    // Gives one folder two names. The checks below use the link once as the working folder and
    // once as the project, so both sides have to be resolved before they are compared.
    ASSERT_TRUE(QFile::link(root + "/app", root + "/link"));
    EXPECT_TRUE(ServerControl::belongs(root + "/app", root + "/app"));
    EXPECT_TRUE(ServerControl::belongs(root + "/app/src/deep", root + "/app"));
    // Dot segments and a trailing slash must not change the answer: both paths are brought to one
    // form first.
    EXPECT_TRUE(ServerControl::belongs(root + "/app/src/../src", root + "/app/"));
    // "/app2" begins with the text "/app" but is a sibling, so a plain prefix comparison would
    // wrongly accept it. The match has to end at a folder boundary.
    EXPECT_FALSE(ServerControl::belongs(root + "/app2", root + "/app"));
    EXPECT_TRUE(ServerControl::belongs(root + "/link/src", root + "/app"));
    EXPECT_TRUE(ServerControl::belongs(root + "/app", root + "/link"));
    // With "/" as the project every process on the machine would belong to it and could become a
    // target, so the root is refused, even for a process working in "/" itself.
    EXPECT_FALSE(ServerControl::belongs(root + "/app", "/"));
    EXPECT_FALSE(ServerControl::belongs("/", "/"));
}

TEST(ServerControlParsing, ProcessListingSkipsMalformedLines) {
    const auto pairs = ServerControl::parseProcessListing(
        "    1     0\n  812   1\n\n  813  812  extra\n  abc   1\n  814 812\n");
    // Of six lines three remain: the blank one, the one with a third field and the one whose pid
    // is not a number are dropped, and the lines after them are still read.
    const QList<QPair<qint32, qint32>> expected{{1, 0}, {812, 1}, {814, 812}};
    EXPECT_EQ(pairs, expected);
}

// A pid alone does not name a process, since the system hands it out again. The start tick tells
// the old holder from the new one even when both started within one second.
TEST(ServerControlIdentity, IsTheKernelStartTickNotTheStartSecond) {
    ControlMachine m;
    auto first = proc(30, 1, "node server.js");
    first.startTicks = 81234500;
    m.fake->add(first);
    const auto before = m.control.identity(30);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->started, 81234500u);
    // The server ended; a new process of the same user got the pid within the same second.
    m.fake->update(30, [](FakeProcess& p) {
        // 37 ticks later, which is 0.37 s at the usual 100 ticks a second. Both starts fall in
        // second 812345 after boot, so an identity in whole seconds would take them for the same
        // process.
        p.startTicks = 81234537;
        p.args = "vim notes.txt";
    });
    EXPECT_NE(m.control.identity(30), before);
    // The old server is gone, which is what the caller wanted, so this is a success and the new
    // holder of the pid is left alone.
    EXPECT_EQ(m.control.stop({*before}), std::nullopt);
    EXPECT_TRUE(m.fake->sent().isEmpty());
}

TEST(ServerControlParsing, CommandLineFromKernelArguments) {
    // The last literal is split because "\0" followed directly by digits would be read as one
    // octal escape. The length 26 is needed since the text holds NULs, and it ends just after
    // "3000", so a missing final NUL must be accepted as well.
    EXPECT_EQ(ServerControl::parseCommandLine(QByteArray("node\0server.js\0--port\0" "3000\0", 26)),
              "node server.js --port 3000");
    // A process that rewrote its title pads it with NULs.
    EXPECT_EQ(ServerControl::parseCommandLine(QByteArray("postgres: checkpointer \0\0\0", 26)),
              "postgres: checkpointer");
    // The kernel gives an empty command line for its own threads and for zombies, so empty input
    // is an ordinary case and yields empty text.
    EXPECT_EQ(ServerControl::parseCommandLine(QByteArray()), "");
}

TEST(ServerControlParsing, StartKeyFieldsFromKernelFiles) {
    const QByteArray stat =
        "12003 (cat) R 12001 12001 5874 0 -1 4194304 100 0 0 0 0 0 0 0 20 0 1 0 124338 3133440 359 "
        "18446744073709551615 94126437044224 0 0 0 0 0 0 0 17 2 0 0 0 0 0\n";
    // The start tick is the 22nd field, counting the pid as the first and the name in parentheses
    // as the second.
    EXPECT_EQ(ServerControl::parseStartTicks(stat), 124338u);
    // A name may hold spaces and parentheses.
    EXPECT_EQ(ServerControl::parseStartTicks("77 (my (odd) name) S 1 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99 0 0"),
              99u);
    // Too few fields give no value instead of zero, so a cut line cannot pass for a process
    // started at tick 0.
    EXPECT_FALSE(ServerControl::parseStartTicks("77 (short) S 1 2"));
    EXPECT_EQ(ServerControl::parseParent(stat), 12001);
    // The name itself holds a closing parenthesis and a number. Only by reading from the last
    // parenthesis is the parent found as 1 and not as the 3 inside the name.
    EXPECT_EQ(ServerControl::parseParent("77 (my (odd) 3 name) S 1 77"), 1);
    EXPECT_EQ(ServerControl::parseParent("2 (kthreadd) S 0 0 0"), 0);
    // In turn: the parent is missing, it is not a number, the name has no parentheses, and the
    // input is empty. None may turn into 0, which is a valid parent, as the line above shows.
    for (const char* broken : {"77 (short) S", "77 (short) S x 2", "77 short S 1 2", ""})
        EXPECT_FALSE(ServerControl::parseParent(broken)) << broken;
}

// Ports stand in hexadecimal in these tables, so 0BB8 below is 3000, and the state column decides
// whether a row counts.
TEST(ServerControlParsing, KernelListeningPortsFromCapturedTables) {
    EXPECT_EQ(ServerControl::parseKernelListeningPorts(processFixture("proc-net-tcp.txt")),
              (QSet<int>{5173, 8080, 2024, 4000, 3000}));
    // Port 3000 is in the IPv4 table too. A set holds it once when both are joined.
    EXPECT_EQ(ServerControl::parseKernelListeningPorts(processFixture("proc-net-tcp6.txt")), QSet<int>{3000});
    // An established connection (01) is not a listener.
    EXPECT_TRUE(ServerControl::parseKernelListeningPorts(
                    "sl local rem st\n 0: 0100007F:0BB8 0100007F:D431 01 0:0\n")
                    .isEmpty());
}

// To kill(), 0 means the caller's own process group and a negative number another group, while 1
// is init. The program's own pid is refused as well, so that it cannot stop itself.
TEST(ServerControlIdentity, RefusesPidsThatMustNeverBeSignalled) {
    ControlMachine m;
    for (qint32 pid : {0, 1, -5, m.fake->self}) EXPECT_FALSE(m.control.identity(pid)) << pid;
    // No tool was started for these pids.
    EXPECT_TRUE(m.fake->runs().isEmpty());
}

TEST(ServerControlIdentity, OrdersParentsFirst) {
    using Id = ServerControl::Identity;
    // 10, 11 and 12 form a chain, one deeper each. 20 and 21 name each other as parent, so a walk
    // without a check for pids already seen would never end.
    const QHash<qint32, qint32> parents{{10, 1}, {11, 10}, {12, 11}, {20, 21}, {21, 20}};
    auto id = [](qint32 pid) { return Id{pid, 1000, 81234500}; };
    // A cycle in the parent map ends the walk; equal depths keep their order.
    const auto ordered = ServerControl::ancestorsFirst({id(12), id(11), id(10), id(20), id(21)}, parents);
    // 20 and 21 rank as deep as 11. They follow it because 11 came earlier in the input, and they
    // precede 12, which is one level deeper.
    EXPECT_EQ(pidsOf(ordered), (QList<qint32>{10, 11, 20, 21, 12}));
}

TEST(ServerControlIdentity, DescendantsLaterGenerationsFirst) {
    ControlMachine m;
    m.fake->add(proc(50, 40, "grandchild listed first"));
    m.fake->add(proc(30, 1, "root"));
    m.fake->add(proc(40, 30, "child"));
    m.fake->add(proc(41, 30, "second child"));
    m.fake->add(proc(60, 1, "stranger"));
    // The reverse of a walk by generations: 40 and 41 are found first, then 50. The grandchild was
    // added to the machine before its parent, so the order of the listing must not decide.
    EXPECT_EQ(pidsOf(descendantsOf(m.control, 30)), (QList<qint32>{50, 41, 40}));
}

TEST(ServerControlStop, TermsParentsFirstOnceEachAndSucceedsWithoutWaiting) {
    ControlMachine m;
    m.fake->add(proc(30, 1, "sh -c npm run dev"));
    m.fake->add(proc(40, 30, "npm run dev"));
    m.fake->add(proc(50, 40, "node server.js"));
    const auto ids = m.control.identities({30, 40, 50}).values;
    // Handed over deepest first and with 50 twice, so both the order and the single signal for
    // each pid have to come from stop itself.
    EXPECT_EQ(m.control.stop({ids[50], ids[40], ids[30], ids[50]}), std::nullopt);
    const QList<FakeProcessRunner::Sent> expected{{30, SIGTERM}, {40, SIGTERM}, {50, SIGTERM}};
    EXPECT_EQ(m.fake->sent(), expected);
    // The TERM pass left nobody alive, so stop returns without using its waiting time.
    EXPECT_EQ(m.fake->sleptMs(), 0);
}

// Ownership is checked for the whole list before the first signal. Otherwise 30 would already be
// stopped when the refusal for 31 is returned, and the text would be untrue.
TEST(ServerControlStop, SignalsNothingWhenOneTargetBelongsToAnotherUser) {
    ControlMachine m;
    m.fake->add(proc(30, 1, "node a.js"));
    m.fake->add(proc(31, 1, "node b.js", 1001));
    m.fake->uid = 0;  // read both
    const auto ids = m.control.identities({30, 31}).values;
    // Has to be set back before the stop, which compares each owner with the user the program runs
    // as.
    m.fake->uid = 1000;
    EXPECT_EQ(m.control.stop({ids[30], ids[31]}),
              QString("Część procesów należy do innego użytkownika. Nie zostały zatrzymane."));
    EXPECT_TRUE(m.fake->sent().isEmpty());
}

TEST(ServerControlStop, NeverSignalsAReusedPid) {
    ControlMachine m;
    m.fake->add(proc(30, 1, "node server.js"));
    const auto before = *m.control.identity(30);
    // The server ended and an unrelated process got its pid.
    m.fake->update(30, [](FakeProcess& p) {
        p.started = "Mon Dec 14 06:00:00 2026";
        p.args = "vim notes.txt";
        // A stop that mistook this process for the server would get no reaction to TERM and go on
        // to SIGKILL, so the mistake would show both in the sent signals and in the missing
        // process.
        p.ignoresTerm = true;
    });
    EXPECT_EQ(m.control.stop({before}), std::nullopt);
    EXPECT_TRUE(m.fake->sent().isEmpty());
    EXPECT_TRUE(m.fake->exists(30));
}

// Follows the second pass: TERM, a wait, a new look at who is left and what they have started
// since, then SIGKILL for those.
TEST(ServerControlStop, KillsSurvivorsWithTheirCurrentDescendants) {
    ControlMachine m;
    auto stubborn = proc(30, 1, "node server.js");
    stubborn.ignoresTerm = true;
    m.fake->add(stubborn);
    const auto target = *m.control.identity(30);
    // Children appear after the TERM pass; one of them belongs to someone else.
    m.fake->afterSignal = [&](qint32 pid, int sig) {
        if (pid == 30 && sig == SIGTERM) {
            auto child = proc(31, 30, "node worker.js");
            // It would survive a TERM of its own. It gets none, because it did not exist during
            // that pass, and goes straight to SIGKILL.
            child.ignoresTerm = true;
            m.fake->add(child);
            m.fake->add(proc(32, 30, "helper", 1001));
        }
    };
    // Remembers how many tool runs were made before the stop, so the last check sees just those
    // the stop itself would add.
    const qsizetype looks = m.fake->runs().size();
    EXPECT_EQ(m.control.stop({target}), std::nullopt);
    // 31 was never in the list given to stop and is killed as a descendant of the survivor. 32 is
    // a descendant too but belongs to 1001, so it gets no signal, and its survival does not turn
    // the stop into a failure.
    const QList<FakeProcessRunner::Sent> expected{{30, SIGTERM}, {30, SIGKILL}, {31, SIGKILL}};
    EXPECT_EQ(m.fake->sent(), expected);
    // The whole waiting time between the two passes is used up, since 30 never leaves by itself.
    // After the SIGKILL no further sleep is needed.
    EXPECT_EQ(m.fake->sleptMs(), 800);
    // Parents, descendants and identities all come from /proc: a ps run each time took seconds
    // on a loaded machine.
    EXPECT_EQ(m.fake->runs().mid(looks), QList<QStringList>());
}

TEST(ServerControlStop, ReportsProcessesThatSurviveKill) {
    ControlMachine m;
    auto stuck = proc(30, 1, "node server.js");
    stuck.ignoresTerm = true;
    // Stays alive even after SIGKILL, as a process stuck inside the kernel can, so stop has to
    // look once more before it reports success.
    stuck.unkillable = true;
    m.fake->add(stuck);
    const auto target = *m.control.identity(30);
    EXPECT_EQ(m.control.stop({target}), QString("Nie udało się zakończyć procesów (PID 30). Nadal działają."));
}

TEST(ServerControlStop, ZombieCountsAsGone) {
    ControlMachine m;
    auto server = proc(30, 1, "node server.js");
    server.ignoresTerm = true;
    m.fake->add(server);
    const auto target = *m.control.identity(30);
    // An exited process keeps its pid until its parent waits for it, so the pid still exists after
    // the signal. Just the state in /proc shows that it has ended.
    m.fake->afterSignal = [&](qint32 pid, int) { m.fake->update(pid, [](FakeProcess& p) { p.zombie = true; }); };
    EXPECT_EQ(m.control.stop({target}), std::nullopt);
    // One TERM and no SIGKILL: the zombie was not taken for a survivor.
    EXPECT_EQ(m.fake->sent().size(), 1);
}

TEST(ServerControlStop, ReportsAFailedSignal) {
    // A refusal other than "no such process" is reported with the system's reason.
    struct Refusing : FakeProcessRunner {
        // The result is the errno value itself, which stop turns into the system's text: EPERM
        // becomes "Operation not permitted".
        int sendSignal(qint32, int) override { return EPERM; }
    };
    auto refusing = std::make_shared<Refusing>();
    refusing->add(proc(30, 1, "node server.js"));
    ServerControl control(refusing, kControlTools);
    const auto id = *control.identity(30);
    EXPECT_EQ(control.stop({id}), QString("Nie można zatrzymać PID 30: Operation not permitted."));
}

// An empty identity alone is ambiguous: the process may be gone or /proc may not answer. The
// failure text separates the two, and callers that signal processes depend on it.
TEST(ServerControlIdentity, ALookThatFailsTellsItsCause) {
    ControlMachine m;
    m.fake->add(proc(30, 1, "node server.js"));
    m.fake->unreadable = [](const QString& path) { return path.startsWith("/proc/"); };
    QString failure;
    EXPECT_EQ(m.control.identity(30, &failure), std::nullopt);
    EXPECT_EQ(failure, "nie można odczytać /proc");
    // A process that is simply gone is no failure.
    m.fake->unreadable = nullptr;
    // The first cause is still in the variable, so without this the last check could not show that
    // a missing process reports nothing.
    failure.clear();
    EXPECT_EQ(m.control.identity(31, &failure), std::nullopt);
    EXPECT_EQ(failure, QString());
}

namespace {
// A machine whose /proc stops answering after a number of looks at the program's own entry, or
// once every process is listed.
struct ClosingProc : FakeProcessRunner {
    int goodLooks = -1;  // none: it never closes
    bool closeOnListing = false;
    int looks = 0;
    bool closed = false;
    std::optional<QByteArray> readFile(const QString& path) override {
        // The counter moves only once goodLooks is set and only for the program's own entry. With
        // goodLooks 1 the first look makes it 1 and answers, and the second finds 1 and closes
        // /proc, so that same read already fails. Once closed it stays closed.
        if (goodLooks >= 0 && path == QString("/proc/%1/stat").arg(self) && looks++ == goodLooks) closed = true;
        if (closed && path.startsWith("/proc/")) return std::nullopt;
        return FakeProcessRunner::readFile(path);
    }
    QList<qint32> processIds() override {
        // The list of pids is still returned, but the reads that follow it fail, as if /proc
        // vanished between listing the processes and looking at them.
        closed = closed || closeOnListing;
        return FakeProcessRunner::processIds();
    }
};
}  // namespace

TEST(ServerControlStop, AProcessLookThatFailsIsNeverTakenForAllGone) {
    // /proc unreadable: the process may well live on, so the stop reports the look's failure and
    // its cause instead of success.
    const QString before = "Nie można odczytać stanu procesów (%1). Niczego nie zatrzymano.";
    // Used once a TERM has gone out. "Nothing was stopped" would then be untrue, so this text says
    // only that the stop is not confirmed.
    const QString after = "Nie można odczytać stanu procesów (%1). Nie potwierdzono zatrzymania.";
    const QString cause = "nie można odczytać /proc";
    // The numbers follow the looks stop makes: the first at its start, the second just before the
    // TERM, the third after it. With 0 or 1 good looks nothing may be sent; with 2 the TERM is
    // already out. In the last row the process list is what closes /proc, and stop first asks for
    // it when a survivor's descendants are needed, again after the TERM.
    const struct {
        const char* name;
        int goodLooks;  // looks at the program's own entry that answer
        bool closeOnListing;
        QString text;
        QList<FakeProcessRunner::Sent> sent;
    } cases[] = {
        {"/proc unreadable at the start", 0, false, before.arg(cause), {}},
        {"/proc unreadable before the TERM", 1, false, before.arg(cause), {}},
        {"/proc unreadable after the TERM", 2, false, after.arg(cause), {{30, SIGTERM}}},
        {"descendants of a survivor", -1, true, after.arg(cause), {{30, SIGTERM}}},
    };
    for (const auto& c : cases) {
        auto fake = std::make_shared<ClosingProc>();
        const ServerControl control(fake, kControlTools);
        auto stubborn = proc(30, 1, "node server.js");
        stubborn.ignoresTerm = true;
        fake->add(stubborn);
        // Taken before the limits below are set. Otherwise this look would be counted too, and
        // with a limit of 0 there would be no identity to dereference.
        const auto target = *control.identity(30);
        fake->goodLooks = c.goodLooks;
        fake->closeOnListing = c.closeOnListing;
        EXPECT_EQ(control.stop({target}), c.text) << c.name;
        EXPECT_EQ(fake->sent(), c.sent) << c.name;
        // The process does ignore TERM, so reporting success in any of these rows would have been
        // false.
        EXPECT_TRUE(fake->exists(30)) << c.name;
    }

    // No ps is needed at all.
    ControlMachine m;
    m.fake->add(proc(30, 1, "node server.js"));
    const auto target = *m.control.identity(30);
    // Works on the same fake as m.control, so the process stopped through this one is already gone
    // for the last call.
    const ServerControl withoutPs(m.fake, Tools{"/usr/bin/lsof", "", {}, {}});
    EXPECT_EQ(withoutPs.stop({target}), std::nullopt);
    EXPECT_EQ(m.fake->sent(), (QList<FakeProcessRunner::Sent>{{30, SIGTERM}}));
    // A process that is gone is still simply gone.
    EXPECT_EQ(m.control.stop({target}), std::nullopt);
}

TEST(ServerControlPorts, ListenersFromLsofAndTheKernel) {
    ControlMachine m;
    // Ports outside the valid range give an empty answer without starting lsof.
    EXPECT_TRUE(m.control.listeners(0).pids.isEmpty());
    EXPECT_TRUE(m.control.listeners(70000).pids.isEmpty());
    EXPECT_TRUE(m.fake->runs().isEmpty());

    const QString query = "/usr/bin/lsof -w -nP -a -iTCP:%1 -sTCP:LISTEN -t";
    // The kernel lists a socket on every port below but 3001; lsof answers as canned.
    m.fake->hiddenPorts = {3000, 3002, 3003, 3004, 3005, 3006};
    // A process is printed once for each matching socket it holds, so a pid can repeat. 812 must
    // come out once.
    m.fake->can(query.arg(3000), FakeProcessRunner::exited(0, "812\n812\n813\n"));
    // An answer that must not be used: if lsof were asked about 3001, the port would wrongly
    // appear taken by 812.
    m.fake->can(query.arg(3001), FakeProcessRunner::exited(0, "812\n"));
    // lsof exits with 1 both for an error and for finding nothing. Its output tells them apart:
    // text, as here, is an error, while the silent 1 for 3005 means it saw no listener. Other
    // codes, such as the 2 for 3003, are errors even when silent.
    m.fake->can(query.arg(3002), FakeProcessRunner::exited(1, "lsof: status error on /mnt/nfs\n"));
    m.fake->can(query.arg(3003), FakeProcessRunner::exited(2, ""));
    ProcessRun hung;
    hung.outcome = ProcessRun::Outcome::TimedOut;
    m.fake->can(query.arg(3004), hung);
    m.fake->can(query.arg(3005), FakeProcessRunner::exited(1, ""));
    m.fake->can(query.arg(3006), FakeProcessRunner::exited(1, ""));

    EXPECT_EQ(m.control.listeners(3000).pids, (QList<qint32>{812, 813}));
    // A port the kernel does not list is free without asking lsof, whose walk over every
    // descriptor of the machine takes seconds on a busy one.
    const auto free = m.control.listeners(3001);
    EXPECT_FALSE(free.taken());
    EXPECT_FALSE(free.error);
    EXPECT_FALSE(m.fake->runs().contains(query.arg(3001).split(' ')));
    EXPECT_EQ(m.control.listeners(3002).error,
              QString("Nie udało się sprawdzić portu 3002. lsof zgłosił błąd; nie potwierdzono zatrzymania."));
    EXPECT_EQ(m.control.listeners(3003).error,
              QString("Nie można odczytać procesu nasłuchującego na porcie 3003."));
    EXPECT_TRUE(m.control.listeners(3004).error);
    // Another user's socket: lsof does not see it, the kernel does, so the port is not free.
    const auto foreign = m.control.listeners(3005);
    EXPECT_TRUE(foreign.pids.isEmpty());
    // Set when the kernel lists the port but lsof names nobody. There is no pid to stop, yet
    // calling the port free would be false.
    EXPECT_TRUE(foreign.unseenListener);
    EXPECT_TRUE(foreign.taken());
    // Closed between the kernel's answer and lsof's: free.
    m.fake->beforeRun = [&](const QStringList& run) {
        // The socket closes after the first look at the kernel's tables and before lsof's answer.
        // To find the port free, the tables must be read again when lsof names nobody; the first
        // reading alone would report an unseen listener.
        if (run.contains("-iTCP:3006")) m.fake->hiddenPorts.remove(3006);
    };
    EXPECT_FALSE(m.control.listeners(3006).taken());
}

// The kernel's tables cannot be read (no /proc): lsof alone answers.
class NoKernelTables : public FakeProcessRunner {
public:
    std::optional<QByteArray> readFile(const QString& path) override {
        // Only the port tables are withheld; other files still answer.
        if (path.startsWith("/proc/net/")) return std::nullopt;
        return FakeProcessRunner::readFile(path);
    }
};

TEST(ServerControlPorts, WithoutTheKernelsTablesLsofIsAsked) {
    auto fake = std::make_shared<NoKernelTables>();
    const ServerControl control(fake, kTools);
    const QString query = "/usr/bin/lsof -w -nP -a -iTCP:%1 -sTCP:LISTEN -t";
    fake->can(query.arg(3000), FakeProcessRunner::exited(0, "812\n"));
    fake->can(query.arg(3001), FakeProcessRunner::exited(1, ""));
    EXPECT_EQ(control.listeners(3000).pids, (QList<qint32>{812}));
    // With no tables to contradict it, lsof's silent 1 is accepted as a free port. Unreadable
    // tables are not an error here, nor do they count as a list without ports.
    const auto free = control.listeners(3001);
    EXPECT_FALSE(free.taken());
    EXPECT_FALSE(free.error);
    // One run for each port: without the tables the shortcut for unlisted ports must not apply.
    EXPECT_EQ(fake->runsOf("lsof", "-w"), 2);
}

TEST(ServerControlLauncher, WalksUpAtMostEightLaunchersInsideTheProject) {
    ControlMachine m;
    // pid 100 listens; 101..110 are launchers above it, each the parent of the one before.
    m.fake->add(proc(100, 101, "node server.js"));
    // Ten launchers, two more than the limit, and the last one's parent 111 does not exist.
    // Without the limit the walk would end at 110.
    for (qint32 pid = 101; pid <= 110; ++pid) m.fake->add(proc(pid, pid + 1, "npm run dev"));
    // The topmost launcher within reach is the answer, not the nearest: 101 to 108 are eight
    // steps.
    EXPECT_EQ(launcherOf(m.control, 100, "/home/u/app")->pid, 108);
}

TEST(ServerControlLauncher, StopsAtParentsOutsideTheProjectOrOfAnotherUser) {
    ControlMachine m;
    m.fake->add(proc(100, 101, "node server.js"));
    m.fake->add(proc(101, 102, "npm run dev"));
    auto outside = proc(102, 1, "bash -c npm run dev");
    // This folder contains the project but does not lie inside it, so the walk ends below this
    // shell and 101 is the topmost launcher.
    outside.cwd = "/home/u";
    m.fake->add(outside);
    EXPECT_EQ(launcherOf(m.control, 100, "/home/u/app")->pid, 101);
    const auto targets = targetsOf(m.control, 100, "/home/u/app");
    // The launcher comes first and its descendants follow, so the listener is reached through its
    // launcher.
    EXPECT_EQ(pidsOf(targets), (QList<qint32>{101, 100}));

    ControlMachine other;
    other.fake->add(proc(100, 101, "node server.js"));
    other.fake->add(proc(101, 1, "npm run dev", 1001));
    other.fake->uid = 1000;
    EXPECT_FALSE(launcherOf(other.control, 100, "/home/u/app"));
    // A launcher owned by someone else is left out, but the user's own listener below it can still
    // be stopped alone.
    EXPECT_EQ(pidsOf(targetsOf(other.control, 100, "/home/u/app")), QList<qint32>{100});

    // A listener that is not the user's, or works elsewhere, yields no targets at all.
    EXPECT_TRUE(targetsOf(other.control, 101, "/home/u/app").isEmpty());
    EXPECT_TRUE(targetsOf(m.control, 100, "/srv").isEmpty());
}

// What ps would print, read from each process's own files: the effective uid, the kernel's start
// tick, zombies and gone processes missing, the program itself never a target.
TEST(ServerControlKernelIdentities, ReadFromEachProcessesOwnFiles) {
    ControlMachine m;
    auto listener = proc(700, 1, "node a.js", 1000);
    listener.startTicks = 4242;
    m.fake->add(listener);
    auto zombie = proc(701, 1, "node b.js");
    zombie.zombie = true;
    m.fake->add(zombie);
    m.fake->add(proc(702, 1, "node c.js", 1001));
    m.fake->add(proc(m.fake->ownPid(), 1, "tolvane"));
    // 703 does not exist and 700 is asked for twice: neither is an error, and the result, keyed by
    // pid, holds 700 once.
    const auto found = m.control.kernelIdentities({700, 701, 702, 703, m.fake->ownPid(), 700});
    // The tick of 702 is taken from the result because the test sets none for it. For that process
    // the pid and the owner are what is compared.
    const QHash<qint32, ServerControl::Identity> expected{
        {700, {700, 1000, 4242}},
        {702, {702, 1001, found.value(702).started}},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m.fake->runs().size(), 0);
    // The name here is "a) b". Reading from the first closing parenthesis would give 'b' as the
    // state.
    EXPECT_EQ(ServerControl::parseState("42 (a) b) R 1 2"), 'R');
    EXPECT_EQ(ServerControl::parseState("42 (a)"), std::nullopt);
}

// The name is chosen from three sources. A kernel name shorter than 15 bytes is complete and used
// as it is. One of 15 may be cut, so it is lengthened from the command line if the program's file
// name or title begins with it: "uvicorn-dev-ser" becomes "uvicorn-dev-server". "/opt/x/other"
// does not fit "my-long-server-", which therefore stays cut.
TEST(ServerControlNames, ListenersAreNamedByTheKernelNotByLsofsCutColumn) {
    const struct {
        const char* column;
        std::optional<QString> comm;
        const char* commandLine;
        const char* shown;
    } cases[] = {
        {"node", "node", "node server.js", "node"},
        // The kernel keeps 15 bytes; the program's file name or the title it set tells the rest.
        {"uvicorn-d", "uvicorn-dev-ser", "/home/u/.venv/bin/uvicorn-dev-server app:app", "uvicorn-dev-server"},
        {"next\\x20s", "next-server (v1", "next-server (v14.2.3)", "next-server (v14.2.3)"},
        {"python3", "python3", "/usr/bin/python3 -m http.server 8000", "python3"},
        {"my-long-s", "my-long-server-", "/opt/x/other", "my-long-server-"},
        // No name from the kernel: lsof's column with its escapes undone.
        {"next\\x20s", std::nullopt, "", "next s"},
        {"a\\x5cb\\x2", std::nullopt, "", "a\\b\\x2"},
    };
    // In the last row "\x5c" is a whole escape and becomes a backslash, while "\x2" was cut off by
    // the column's width and stays as it stands.
    for (const auto& c : cases)
        EXPECT_EQ(ServerControl::displayName(c.column, c.comm, c.commandLine), QString(c.shown)) << c.column;
}
