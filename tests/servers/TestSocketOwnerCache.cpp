// Finding which processes hold the listening sockets, and keeping what was found.
#include "servers/SocketOwnerCache.h"
#include "support/FakeKernelSockets.h"

#include <gtest/gtest.h>

namespace {

using Holder = SocketOwnerCache::Holder;

// A desktop: an old browser with many sockets of its own, a shell, and whatever a test adds.
struct Desktop {
    FakeKernelSockets kernel;
    SocketOwnerCache cache;

    Desktop() {
        QMap<int, quint64> browserSockets;
        for (int fd = 3; fd < 200; ++fd) browserSockets.insert(fd, 90000 + fd);
        kernel.addProcess(100, 1, 10, "firefox-esr", browserSockets);
        kernel.addProcess(400, 100, 800, "bash");
        kernel.takeTableReads();
    }
    QHash<quint64, QList<Holder>> scan() {
        QList<KernelSockets::Listener> listeners = *kernel.listeningTcp();
        return cache.holders(kernel, listeners, kernel.uid);
    }
};

}  // namespace

TEST(SocketOwners, NewSocketIsFoundWithoutReadingOlderProcessesAndKeptAfterwards) {
    Desktop d;
    d.kernel.addProcess(500, 400, 900, "node", {{3, 11}, {4, 12}});
    d.kernel.listen(11, 5173);
    d.kernel.listen(12, 5173, true);
    const auto first = d.scan();
    EXPECT_EQ(first.value(11), QList<Holder>({{500, 3, 900}}));
    EXPECT_EQ(first.value(12), QList<Holder>({{500, 4, 900}}));
    const auto reads = d.kernel.takeTableReads();
    EXPECT_FALSE(reads.contains(100)) << "the browser's table was read";
    EXPECT_EQ(reads.value(500), 1);

    // Nothing new: no descriptor table is read at all.
    EXPECT_EQ(d.scan(), first);
    EXPECT_TRUE(d.kernel.takeTableReads().isEmpty());
}

TEST(SocketOwners, EveryProcessOfAForkedFamilySharingTheSocketIsAHolder) {
    Desktop d;
    // A master and its workers share one socket; a newer unrelated process holds none.
    d.kernel.addProcess(500, 400, 900, "gunicorn", {{5, 11}});
    d.kernel.addProcess(501, 500, 901, "gunicorn", {{5, 11}});
    d.kernel.addProcess(502, 500, 902, "gunicorn", {{5, 11}, {7, 11}});
    d.kernel.addProcess(510, 502, 903, "sh");  // a helper the worker ran
    d.kernel.addProcess(600, 400, 950, "vim");
    d.kernel.listen(11, 8000);
    auto holders = d.scan().value(11);
    std::sort(holders.begin(), holders.end(),
              [](const Holder& a, const Holder& b) { return a.pid != b.pid ? a.pid < b.pid : a.fd < b.fd; });
    EXPECT_EQ(holders, QList<Holder>({{500, 5, 900}, {501, 5, 901}, {502, 5, 902}, {502, 7, 902}}));
    EXPECT_FALSE(d.kernel.takeTableReads().contains(100));

    // A worker forked later joins without a new search.
    d.kernel.addProcess(503, 500, 990, "gunicorn", {{5, 11}});
    EXPECT_EQ(d.scan().value(11).size(), 5);
    EXPECT_EQ(d.kernel.takeTableReads(), (QHash<qint32, int>{{503, 1}}));
}

TEST(SocketOwners, AHolderThatChangedIsLookedUpAgain) {
    const struct {
        const char* name;
        std::function<void(FakeKernelSockets&)> change;
        QList<Holder> expected;
    } cases[] = {
        {"the parent exited, its child keeps the socket", [](FakeKernelSockets& k) { k.removeProcess(500); },
         {{501, 3, 901}}},
        {"the pid now belongs to a new process",
         [](FakeKernelSockets& k) {
             k.removeProcess(500);
             k.removeProcess(501);
             k.addProcess(500, 400, 970, "node", {{6, 11}});
         },
         {{500, 6, 970}}},
        {"the parent closed its descriptor", [](FakeKernelSockets& k) { k.setSockets(500, {}); }, {{501, 3, 901}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.kernel.addProcess(500, 400, 900, "node", {{3, 11}});
        d.kernel.addProcess(501, 500, 901, "node", {{3, 11}});
        d.kernel.listen(11, 3000);
        ASSERT_EQ(d.scan().value(11).size(), 2);
        c.change(d.kernel);
        EXPECT_EQ(d.scan().value(11), c.expected);
    }
}

TEST(SocketOwners, ALoneHolderIsTrustedWhileItRunsAndItsDescriptorLookedAtNowAndThen) {
    Desktop d;
    d.kernel.addProcess(500, 400, 900, "node", {{3, 11}});
    d.kernel.addProcess(600, 400, 950, "python3", {{4, 12}});
    d.kernel.addProcess(601, 600, 951, "python3", {{4, 12}});
    d.kernel.listen(11, 3000);
    d.kernel.listen(12, 8000);
    d.scan();
    d.kernel.takeDescriptorLooks();

    // Steady passes: the lone holder's descriptor is left alone, the shared socket's looked at.
    for (int pass = 2; pass < SocketOwnerCache::kLoneHolderLookEvery; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(d.scan().value(11), QList<Holder>({{500, 3, 900}}));
        EXPECT_EQ(d.kernel.takeDescriptorLooks(), 2);
    }
    // The lone holder hands its socket to another process and closes its own copy: seen at the
    // next look at its descriptor, at the latest after kLoneHolderLookEvery passes.
    d.kernel.setSockets(400, {{9, 11}});
    d.kernel.setSockets(500, {});
    EXPECT_EQ(d.scan().value(11), QList<Holder>({{400, 9, 800}}));
    // A holder that ended is seen at once.
    d.kernel.removeProcess(400);
    d.kernel.addProcess(700, 1, 990, "node", {{3, 11}});
    EXPECT_EQ(d.scan().value(11), QList<Holder>({{700, 3, 990}}));
}

TEST(SocketOwners, TheProcessListIsWalkedOnlyWhenAProcessStartedOrASocketNeedsAHolder) {
    Desktop d;
    d.kernel.addProcess(500, 400, 900, "node", {{3, 11}});
    d.kernel.listen(11, 3000);
    d.scan();
    d.kernel.takeProcessListings();
    for (int pass = 0; pass < 3; ++pass) d.scan();
    EXPECT_EQ(d.kernel.takeProcessListings(), 0) << "listed while nothing started";

    // A process that exited starts nothing; a worker forked meanwhile is listed and joins.
    d.kernel.removeProcess(400);
    d.scan();
    EXPECT_EQ(d.kernel.takeProcessListings(), 0);
    d.kernel.addProcess(501, 500, 950, "node", {{3, 11}});
    EXPECT_EQ(d.scan().value(11), QList<Holder>({{500, 3, 900}, {501, 3, 950}}));
    EXPECT_EQ(d.kernel.takeProcessListings(), 1);

    // A new socket is searched for at once, started process or not.
    d.kernel.setSockets(500, {{3, 11}, {4, 12}});
    d.kernel.listen(12, 3001);
    EXPECT_EQ(d.scan().value(12), QList<Holder>({{500, 4, 900}}));
}

TEST(SocketOwners, SocketsNoVisibleProcessHoldsAreSearchedOnceAndClosedOnesForgotten) {
    Desktop d;
    d.kernel.addProcess(300, 1, 500, "sshd", {{3, 21}}, 0);  // another user's: its table is closed to us
    d.kernel.listen(21, 22, false, 0);
    EXPECT_EQ(d.scan().value(21), QList<Holder>());
    EXPECT_TRUE(d.kernel.takeTableReads().contains(100));  // the first search reads everything
    EXPECT_TRUE(d.scan().value(21).isEmpty());
    EXPECT_TRUE(d.kernel.takeTableReads().isEmpty());

    // Root sees every table.
    Desktop root;
    root.kernel.uid = 0;
    root.kernel.addProcess(300, 1, 500, "sshd", {{3, 21}}, 0);
    root.kernel.listen(21, 22, false, 0);
    EXPECT_EQ(root.scan().value(21), QList<Holder>({{300, 3, 500}}));

    d.kernel.close(21);
    EXPECT_TRUE(d.scan().isEmpty());
    // The same inode later is a new socket.
    d.kernel.addProcess(510, 400, 999, "node", {{3, 21}});
    d.kernel.listen(21, 3000);
    EXPECT_EQ(d.scan().value(21), QList<Holder>({{510, 3, 999}}));
}

TEST(SocketOwners, ASocketClosedDuringTheSearchDoesNotMakeItReadEveryTable) {
    Desktop d;
    for (qint32 pid = 600; pid < 700; ++pid) d.kernel.addProcess(pid, 400, quint64(pid) * 10, "sleep");
    d.kernel.listen(11, 3000);
    const auto listed = *d.kernel.listeningTcp();
    d.kernel.close(11);  // its process ended between the listing and the search
    EXPECT_TRUE(d.cache.holders(d.kernel, listed, d.kernel.uid).value(11).isEmpty());
    const auto reads = d.kernel.takeTableReads();
    EXPECT_FALSE(reads.contains(100)) << "the browser's table was read";
    EXPECT_LT(reads.size(), 40);
}

// Where the kernel tells a process's children, processes started elsewhere (a build) cost
// nothing: only the holders' children are looked at, and a new one sharing a socket joins its
// holders at the next pass, its own new children with it. A child started by another thread
// of a holder is found at the pass that looks at every thread.
TEST(SocketOwners, WhereTheKernelTellsChildrenOnlyTheHoldersChildrenAreLookedAt) {
    Desktop d;
    d.kernel.tellsChildren = true;
    d.kernel.addProcess(500, 400, 900, "node", {{3, 11}});
    d.kernel.listen(11, 3000);
    d.scan();
    d.kernel.takeProcessListings();
    d.kernel.takeTableReads();
    d.kernel.takeChildLooks();

    qint32 nextPid = 2000;
    auto buildStep = [&] {  // a compiler started and gone, as a build does every moment
        d.kernel.addProcess(nextPid, 400, 1000 + quint64(nextPid), "cc1plus", {{5, 70000 + quint64(nextPid)}});
        ++nextPid;
    };
    for (int pass = 0; pass < 3; ++pass) {
        buildStep();
        EXPECT_EQ(d.scan().value(11), QList<Holder>({{500, 3, 900}}));
    }
    EXPECT_EQ(d.kernel.takeProcessListings(), 0);
    EXPECT_EQ(d.kernel.takeTableReads(), (QHash<qint32, int>{}));
    EXPECT_EQ(d.kernel.takeChildLooks(), 3);  // the one holder, once a pass

    // A worker, its own worker started in the same moment, and a helper that shares nothing.
    d.kernel.addProcess(501, 500, 950, "node", {{3, 11}});
    d.kernel.addProcess(502, 501, 951, "node", {{3, 11}});
    d.kernel.addProcess(503, 500, 952, "esbuild");
    EXPECT_EQ(d.scan().value(11), QList<Holder>({{500, 3, 900}, {501, 3, 950}, {502, 3, 951}}));
    EXPECT_EQ(d.kernel.takeTableReads(), (QHash<qint32, int>{{501, 1}, {502, 1}, {503, 1}}));
    buildStep();
    EXPECT_EQ(d.scan().value(11).size(), 3);
    EXPECT_EQ(d.kernel.takeTableReads(), (QHash<qint32, int>{})) << "the helper is read once";

    // Started by another thread of the holder: found by the look at every thread.
    d.kernel.addProcessByOtherThread(504, 500, 960, "node", {{3, 11}});
    int passes = 0;
    while (passes < SocketOwnerCache::kLoneHolderLookEvery && d.scan().value(11).size() == 3) {
        buildStep();
        ++passes;
    }
    EXPECT_LT(passes, SocketOwnerCache::kLoneHolderLookEvery);
    EXPECT_TRUE(d.scan().value(11).contains(Holder{504, 3, 960}));
    EXPECT_EQ(d.kernel.takeProcessListings(), 0);

    // Without children from the kernel the process list is the way, as before.
    d.kernel.tellsChildren = false;
    d.kernel.addProcess(505, 500, 970, "node", {{3, 11}});
    EXPECT_TRUE(d.scan().value(11).contains(Holder{505, 3, 970}));
    EXPECT_EQ(d.kernel.takeProcessListings(), 1);
}
