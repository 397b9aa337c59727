// tolvane-test: display
// tolvane-test: managers mutter
// The one reader of who made a window, over real windows: the X server tells the process of each
// (this test's own, X-Resource), and what the windows say of themselves is trusted only as far
// as they say they come from this host.
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowIdentity.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

const QString kHost = QStringLiteral("devbox.lan");

struct IdentityCase {
    const char* name;
    std::optional<quint32> netWmPid;
    QByteArray machine;  // empty: not set
    bool serverTells;    // the window of another host: nothing of the server counts either
    qint32 namedProcess;
};

TEST(XcbWindowIdentity, ReadsEachFactUnderTheHostRule) {
    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    ASSERT_TRUE(c);
    const XcbWindowIdentity reader(c, kHost);
    const qint32 self = qint32(QCoreApplication::applicationPid());
    const xcb_atom_t pidAtom = XcbSupport::intern(c, "_NET_WM_PID");
    const IdentityCase cases[] = {
        {"this host, own pid", 4242u, "devbox.lan", true, 4242},
        {"this host by its short name", 4242u, "DEVBOX", true, 4242},
        {"another host (ssh -X)", 4242u, "buildhost.lan", false, 0},
        {"no host: the window's pid is not trusted", 4242u, {}, true, 0},
        {"this host, no pid", std::nullopt, "devbox.lan", true, 0},
        {"nothing said: the server alone", std::nullopt, {}, true, 0},
    };
    for (const IdentityCase& k : cases) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (k.netWmPid) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &*k.netWmPid);
        if (!k.machine.isEmpty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                                quint32(k.machine.size()), k.machine.constData());
        const WindowIdentity identity = reader.read(w);
        WindowIdentity expected;
        expected.window = w;
        expected.client = w & ~xcb_get_setup(c)->resource_id_mask;
        expected.process = k.serverTells ? self : 0;
        expected.serverProcess = k.serverTells ? self : 0;
        expected.namedProcess = k.namedProcess;
        EXPECT_EQ(identity, expected) << k.name << ": process " << identity.process << ", named "
                                      << identity.namedProcess << ", server " << identity.serverProcess;
        xcb_destroy_window(c, w);
    }
    // Questions asked together are answered in their own order.
    const xcb_window_t a = xcb_generate_id(c), b = xcb_generate_id(c);
    for (xcb_window_t w : {a, b})
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    const quint32 pid = 777;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, b, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, b, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, 6, "devbox");
    const auto qa = reader.ask(a), qb = reader.ask(b);
    EXPECT_EQ(reader.answer(qb).namedProcess, 777);
    EXPECT_EQ(reader.answer(qa).namedProcess, 0);
    xcb_destroy_window(c, a);
    xcb_destroy_window(c, b);
    xcb_disconnect(c);
}

}  // namespace
