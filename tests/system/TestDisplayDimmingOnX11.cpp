// tolvane-test: display compositor
// The display dimmer on a real X server: RandR monitors as screens, overlays as windows.
#include "platform/linux/RandrDisplayScreens.h"
#include "platform/linux/XcbGammaRamps.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/FakeDefaults.h"
#include "support/ProgramDriver.h"
#include "support/TestEnv.h"
#include "system/dimming/views/DimOverlayWindows.h"
#include "system/dimming/OverlayDisplayDimmer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

// Runs the overlay dimmer against a live X server and checks the outcome from outside it, through
// xprop, xdotool and a second X connection. RandR monitors become screens, the dimmer turns a
// level into overlay windows for the displays its mode targets, and the tests read a window's
// geometry, opacity and place in the stack. Monitors, gamma ramps and the compositor belong to the
// server and outlast a test, so the fixture removes the monitors it added and the test that kills
// the compositor has to stay at the end. Changes arrive asynchronously, hence the waits before
// results are read.
TEST(RandrDisplayScreens, BuiltInPanelsAreToldByTheirConnector) {
    const struct { const char* connector; bool builtIn; } cases[] = {
        {"eDP-1", true}, {"eDP1", true}, {"LVDS-1", true}, {"DSI-1", true}, {"edp-2", true},
        {"HDMI-1", false}, {"DP-2", false}, {"DVI-I-1", false}, {"screen", false}, {"", false},
    };
    // Case does not matter (edp-2 counts), but the leading e does: DP-2 is external while eDP-1 is
    // a panel. An empty name is external too.
    for (const auto& c : cases)
        EXPECT_EQ(RandrDisplayScreens::isBuiltInConnector(c.connector), c.builtIn) << c.connector;
    // A driver's ConnectorType says it for connectors with other names.
    const struct { const char* connector; const char* type; bool builtIn; } typed[] = {
        {"DP-3", "Panel", true}, {"DP-3", "panel", true}, {"DP-3", "DisplayPort", false},
        {"HDMI-1", "HDMI", false}, {"eDP-1", "DisplayPort", true}, {"DP-3", "", false},
    };
    // Either sign is enough: the type Panel makes DP-3 built in, and eDP-1 stays built in although
    // its type says DisplayPort. With an empty type the name alone decides.
    for (const auto& c : typed)
        EXPECT_EQ(RandrDisplayScreens::isBuiltIn(c.connector, c.type), c.builtIn) << c.connector << " " << c.type;
}

TEST(RandrDisplayScreens, NameDerivedIdsAreStableDistinctAndNeverZero) {
    EXPECT_EQ(RandrDisplayScreens::idForName("HDMI-1"), RandrDisplayScreens::idForName("HDMI-1"));
    EXPECT_NE(RandrDisplayScreens::idForName("HDMI-1"), RandrDisplayScreens::idForName("HDMI-2"));
    // Even an empty name gets a nonzero id, which leaves 0 free to mean "no display found", as the
    // external-only test below uses it.
    EXPECT_NE(RandrDisplayScreens::idForName(""), 0u);
}

// Keeps a list of the RandR monitors a test defines. They live in the X server rather than in this
// process, so one left behind would break the tests that wait for a single screen.
class DimmingOnX11 : public ::testing::Test {
protected:
    // gtest calls this after a failed ASSERT as well, so a test that stops halfway still gives its
    // monitors back.
    void TearDown() override {
        for (const QString& name : added) runTool("/usr/bin/xrandr", {"--delmonitor", name});
    }
    void addMonitor(const QString& name, const QString& geometry) {
        // The geometry is pixels/millimetres for width and height, then the offset:
        // 720/190x900/240+720+0 is 720x900 pixels at x 720. "none" ties the monitor to no output.
        runTool("/usr/bin/xrandr", {"--setmonitor", name, geometry, "none"});
        added << name;
    }
    QStringList added;
};

TEST_F(DimmingOnX11, TheXServersScreenIsListedWithItsOutputIdAndFrame) {
    RandrDisplayScreens screens;
    const QList<ScreenOutput> list = screens.screens();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].frame, QRect(0, 0, 1440, 900));
    // Follows from the connector rule: the name "screen" matches no built-in panel.
    EXPECT_FALSE(list[0].isBuiltIn);
    // Xvfb's one output is called "screen": its id comes from RandR, not from the name.
    EXPECT_NE(list[0].id, RandrDisplayScreens::idForName(QGuiApplication::primaryScreen()->name()));
    EXPECT_NE(list[0].id, 0u);
}

TEST_F(DimmingOnX11, ExternalOnlyDimsTheOtherMonitorAndItsOverlayGoesWithIt) {
    RandrDisplayScreens screens;
    // The compositor starts on its own schedule. The dimmer is built after it is up, so that
    // dimming goes to overlays from the beginning.
    ASSERT_TRUE(waitUntil([&] { return screens.overlaysBlend(); }, 10000)) << "the compositor never came up";
    addMonitor("eDP-1", "720/190x900/240+0+0");
    addMonitor("HDMI-1", "720/190x900/240+720+0");
    const auto names = [&] {
        QStringList list;
        for (const ScreenOutput& s : screens.screens()) list << s.name;
        return list;
    };
    // Both monitors have to be listed before the dimmer is built, since the ids below are looked
    // up once from its displays.
    ASSERT_TRUE(waitUntil([&] { return names().contains("eDP-1") && names().contains("HDMI-1"); }, 10000))
        << names().join(", ").toStdString();

    FakeDefaults defaults;
    auto overlays = std::make_unique<DimOverlayWindows>();
    // The dimmer takes ownership of the overlays on the next line. This plain pointer is for
    // looking inside and is good only while the dimmer lives.
    DimOverlayWindows* windows = overlays.get();
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::move(overlays));
    quint32 builtIn = 0, external = 0;
    for (const DimmableDisplay& d : dimmer.displays()) {
        if (d.name == "eDP-1") builtIn = d.id;
        if (d.name == "HDMI-1") external = d.id;
    }
    // Both ids start at 0, so this fails if either name is missing from the dimmer's displays. It
    // relies on real ids never being 0.
    ASSERT_TRUE(builtIn && external);
    // No mode is set, so the default applies: external displays follow the level and the built-in
    // one does not.
    dimmer.setDimLevel(0.5);

    ASSERT_NE(windows->window(external), nullptr);
    EXPECT_EQ(windows->window(builtIn), nullptr);
    DimOverlayWindow* overlay = windows->window(external);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    // The overlay has exactly the monitor's frame, the right half of the 1440 pixel wide screen.
    EXPECT_EQ(overlay->geometry(), QRect(720, 0, 720, 900));
    const QString id = QString::number(overlay->winId());
    const auto opacity = [&] {
        bool ok = false;
        const double value = runTool("/usr/bin/xprop", {"-id", id, "_NET_WM_WINDOW_OPACITY"})
                                 .section('=', 1).trimmed().toDouble(&ok);
        // A failed read gives -1, which is 1.5 away from the expected 0.5 and so can't pass. Eight
        // bits hold 0.5 as 127/255 or 128/255, both about 0.002 off and within the tolerance of
        // 1/255, about 0.004.
        return ok ? value / 4294967295.0 : -1.0;
    };
    EXPECT_TRUE(waitUntil([&] { return std::abs(opacity() - 0.5) < 1.0 / 255; })) << opacity();

    runTool("/usr/bin/xrandr", {"--delmonitor", "HDMI-1"});
    // Already removed by the test itself, so TearDown must not ask for it again.
    added.removeAll("HDMI-1");
    // From here on the overlay pointer may dangle. The check asks the collection by id and doesn't
    // touch the window.
    EXPECT_TRUE(waitUntil([&] { return windows->window(external) == nullptr; }, 10000));
    EXPECT_FALSE(dimmer.levels().contains(external));
    // Xvfb's own monitor "screen" stays, external and dimmed; the built-in one never was.
    EXPECT_EQ(windows->window(builtIn), nullptr);
    // The fallback of -1 tells a display without an entry from one that is listed at level 0.
    EXPECT_DOUBLE_EQ(dimmer.levels().value(builtIn, -1), 0.0);
}

// The root's children bottom to top, over a connection of the test's own; `topLevelOf` climbs
// from a window to the root's child that holds it (the window manager's frame).
class RootStacking {
public:
    // Null arguments take the display from the environment, the same server the dimmer talks to.
    RootStacking() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~RootStacking() { xcb_disconnect(m_c); }
    QList<quint32> children(xcb_window_t* root = nullptr) const {
        xcb_window_t top = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        // Filled in before the query, so a caller gets the root window even when the tree reply
        // fails and the list comes back empty.
        if (root) *root = top;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, top), nullptr);
        QList<quint32> list;
        if (!tree) return list;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) list << kids[i];
        // xcb hands replies over as malloc'ed memory owned by the caller; the ids have been copied
        // out by now.
        std::free(tree);
        return list;
    }
    quint32 topLevelOf(quint32 window) const {
        xcb_window_t root = 0;
        children(&root);
        // With a client inside a frame, the first round finds the frame as parent and the second
        // finds the root above it, so the frame is returned. The depth limit ends a climb that
        // never meets the root; a window of 0, or one that has gone, gives 0.
        for (int depth = 0; depth < 16 && window; ++depth) {
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
            if (!tree) return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root) return window;
            window = parent;
        }
        return 0;
    }

    // An unmanaged window over the whole screen, mapped on top (a game, a video player).
    quint32 mapCover(bool white = false) const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        // xcb reads the values in the order of their mask bits, background pixel before
        // override-redirect. The 1 keeps the window manager from framing or restacking the window.
        const quint32 values[] = {white ? screen->white_pixel : screen->black_pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        // Requests wait in a client-side buffer. Without the flush the cover might not reach the
        // server while the test waits for it. The window then stays until this object's connection
        // closes.
        xcb_flush(m_c);
        return window;
    }

    // The colour the screen shows at a point (0xRRGGBB on Xvfb's 24-bit screen), as drawn.
    quint32 pixelAt(int x, int y) const {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        auto* image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(x), qint16(y), 1, 1, ~0u), nullptr);
        // Real answers are masked to 24 bits, so none can equal this value.
        quint32 pixel = 0xdeadbeef;  // no answer: never taken for a colour
        if (image && xcb_get_image_data_length(image) >= 4)
            pixel = *reinterpret_cast<const quint32*>(xcb_get_image_data(image)) & 0xffffff;
        std::free(image);
        return pixel;
    }
    // Ends the compositing manager's connection, as a crash of it would.
    bool killCompositor() const {
        // The compositing manager of screen 0 owns this selection, and the owner window leads to
        // its connection.
        const xcb_atom_t selection = XcbSupport::intern(m_c, "_NET_WM_CM_S0");
        auto* owner = xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr);
        const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(owner);
        // Besides reporting that no compositor runs, this keeps 0 out of the kill request, where
        // the X protocol reads it as all temporary clients.
        if (window == XCB_WINDOW_NONE) return false;
        xcb_kill_client(m_c, window);
        xcb_flush(m_c);
        return true;
    }
    // The red channel of an output's gamma ramp; `write` sets all three to it.
    QList<quint16> redRamp(quint32 output) const {
        // RandR keeps gamma on the CRTC that drives an output, not on the output. An output
        // without a CRTC gives no reply and so an empty list.
        auto* reply = xcb_randr_get_crtc_gamma_reply(m_c, xcb_randr_get_crtc_gamma(m_c, crtcOf(output)), nullptr);
        QList<quint16> red;
        if (reply)
            for (int i = 0; i < xcb_randr_get_crtc_gamma_red_length(reply); ++i)
                red << xcb_randr_get_crtc_gamma_red(reply)[i];
        std::free(reply);
        return red;
    }
    void writeRamp(quint32 output, const QList<quint16>& ramp) const {
        xcb_randr_set_crtc_gamma(m_c, crtcOf(output), quint16(ramp.size()), ramp.constData(), ramp.constData(),
                                 ramp.constData());
        // A round trip: the server handles one connection's requests in order, so once this reply
        // is here the ramp is set and other connections read the new one.
        XcbSupport::Reply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_randr_crtc_t crtcOf(quint32 output) const {
        auto* info = xcb_randr_get_output_info_reply(m_c, xcb_randr_get_output_info(m_c, output, XCB_CURRENT_TIME),
                                                     nullptr);
        const xcb_randr_crtc_t crtc = info ? info->crtc : 0;
        std::free(info);
        return crtc;
    }

    xcb_connection_t* m_c;
};

TEST_F(DimmingOnX11, AFullScreenWindowComingToTheFrontDoesNotCoverTheOverlay) {
    RandrDisplayScreens screens;
    ASSERT_TRUE(waitUntil([&] { return screens.overlaysBlend(); }, 10000)) << "the compositor never came up";
    // Monitors added by other tests are gone.
    ASSERT_TRUE(waitUntil([&] { return screens.screens().size() == 1; }, 10000));
    XcbWindowServer windowServer;
    FakeDefaults defaults;
    auto overlays = std::make_unique<DimOverlayWindows>();
    DimOverlayWindows* windows = overlays.get();
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::move(overlays));
    // Tells the dimmer about stacking changes, which it needs in order to raise its overlay again.
    dimmer.setStackingSource(&windowServer);
    dimmer.setTargetMode(DimmingTargetMode::all);
    ASSERT_EQ(dimmer.displays().size(), 1);
    const quint32 display = dimmer.displays()[0].id;
    dimmer.setDimLevel(0.4);
    DimOverlayWindow* overlay = windows->window(display);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    const quint32 overlayId = overlay->winId();

    RootStacking stacking;
    const auto above = [&](quint32 frame) {
        const QList<quint32> order = stacking.children();
        // A vanished overlay has index -1 and therefore never counts as above.
        return order.indexOf(overlayId) > order.indexOf(frame);
    };
    const QString title = "tolvane-fullscreen-cover";
    QProcess xterm;
    xterm.start("/usr/bin/xterm", {"-fullscreen", "-title", title});
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        window = runTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", title}).trimmed();
        return !window.isEmpty();
    }, 10000));
    // The search can print several ids, one per line, and the first is taken. The window manager
    // may have put the client inside a frame, and it is the frame that stands among the root's
    // children, so the overlay is compared with that.
    const quint32 frame = stacking.topLevelOf(window.section('\n', 0, 0).toUInt());
    ASSERT_NE(frame, 0u);
    // Brought to the front again, as a person clicking it in a task bar would.
    runTool("/usr/bin/xdotool", {"windowactivate", "--sync", window.section('\n', 0, 0)});
    runTool("/usr/bin/xdotool", {"windowraise", window.section('\n', 0, 0)});
    EXPECT_TRUE(waitUntil([&] { return above(frame); }, 5000)) << stacking.children().indexOf(overlayId);
    // An unmanaged full-screen window maps above everything; the overlay comes back over it.
    const quint32 cover = stacking.mapCover();
    EXPECT_TRUE(waitUntil([&] { return above(cover); }, 5000));

    xterm.kill();
    xterm.waitForFinished(scaledWaitMs(5000));
}

// Runs last: it ends the compositor the run started, and its own one goes with it.
TEST_F(DimmingOnX11, TheCompositorGoingWhileDimmedHandsOverToTheRampNotABlackScreen) {
    RandrDisplayScreens screens;
    ASSERT_TRUE(waitUntil([&] { return screens.overlaysBlend(); }, 10000)) << "the compositor never came up";
    ASSERT_TRUE(waitUntil([&] { return screens.screens().size() == 1; }, 10000));
    RootStacking server;
    const quint32 output = screens.screens()[0].id;
    // Xvfb starts with a ramp of zeros, which scaling leaves as it is: start from a straight one.
    QList<quint16> straight;
    const qsizetype size = server.redRamp(output).size();
    ASSERT_GT(size, 1);
    // Rises evenly from 0 to 65535; with 256 entries, entry 128 is 65535 * 128 / 255 = 32896. The
    // size check above rules out a division by zero.
    for (qsizetype i = 0; i < size; ++i) straight << quint16(65535 * i / (size - 1));
    server.writeRamp(output, straight);
    server.mapCover(true);  // white under the overlay: what the screen shows is told from black

    XcbGammaRamps ramps;
    FakeDefaults defaults;
    auto overlays = std::make_unique<DimOverlayWindows>();
    DimOverlayWindows* windows = overlays.get();
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::move(overlays));
    // The fallback for a screen without blending, where a half-opaque black overlay would show as
    // solid black.
    dimmer.setGammaRamps(&ramps);
    dimmer.setTargetMode(DimmingTargetMode::all);
    dimmer.setDimLevel(0.5);
    DimOverlayWindow* overlay = windows->window(output);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));

    ASSERT_TRUE(server.killCompositor());
    const int x = 720, y = 450;
    EXPECT_TRUE(waitUntil([&] { return !dimmer.overlayShown(output) && !overlay->isVisible(); }, 10000));
    // Gamma acts after the frame buffer, so the white cover reads as full white although the ramp
    // is halved. A black overlay left in place would read 0.
    EXPECT_TRUE(waitUntil([&] { return server.pixelAt(x, y) == 0xffffff; }, 10000))
        << std::hex << server.pixelAt(x, y);
    // The factor is one minus the level, here 0.5 as well. The ramp is scaled from the one written
    // above.
    EXPECT_EQ(server.redRamp(output), XcbGammaRamps::scaled(straight, 0.5));
    EXPECT_TRUE(dimmer.isDimmingActive());

    QProcess compositor;
    compositor.start("/usr/bin/xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted(scaledWaitMs(5000)));
    EXPECT_TRUE(waitUntil([&] { return dimmer.overlayShown(output) && overlay->isVisible(); }, 10000));
    // With blending back, the overlay takes over and the ramp has to return in full; both at once
    // would dim twice.
    EXPECT_EQ(server.redRamp(output), straight);
    EXPECT_FALSE(dimmer.rampScaled(output));
    // Ends the dimming before this compositor goes, so that its end does not set off another
    // handover to the ramp.
    dimmer.cleanup();
    compositor.kill();
    compositor.waitForFinished(scaledWaitMs(5000));
}

}  // namespace
