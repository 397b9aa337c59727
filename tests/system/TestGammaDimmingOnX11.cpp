// tolvane-test: display
// Dimming without a compositor: the output's RandR gamma ramp, read back from the X server.
#include "platform/linux/RandrDisplayScreens.h"
#include "platform/linux/XcbGammaRamps.h"
#include "support/FakeDefaults.h"
#include "support/FakeDimOverlays.h"
#include "system/OverlayDisplayDimmer.h"

#include <QList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

struct Ramp {
    QList<quint16> red, green, blue;
    bool operator==(const Ramp&) const = default;
};

// The ramp as the server holds it, over a connection of the test's own.
class ServerRamps {
public:
    ServerRamps() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~ServerRamps() { xcb_disconnect(m_connection); }

    xcb_randr_crtc_t crtcOf(quint32 output) const {
        auto* info = xcb_randr_get_output_info_reply(
            m_connection, xcb_randr_get_output_info(m_connection, output, XCB_CURRENT_TIME), nullptr);
        const xcb_randr_crtc_t crtc = info ? info->crtc : 0;
        std::free(info);
        return crtc;
    }
    Ramp read(xcb_randr_crtc_t crtc) const {
        auto* reply = xcb_randr_get_crtc_gamma_reply(m_connection, xcb_randr_get_crtc_gamma(m_connection, crtc),
                                                     nullptr);
        Ramp ramp;
        if (!reply) return ramp;
        const int size = reply->size;
        const uint16_t* r = xcb_randr_get_crtc_gamma_red(reply);
        const uint16_t* g = xcb_randr_get_crtc_gamma_green(reply);
        const uint16_t* b = xcb_randr_get_crtc_gamma_blue(reply);
        ramp.red = QList<quint16>(r, r + size);
        ramp.green = QList<quint16>(g, g + size);
        ramp.blue = QList<quint16>(b, b + size);
        std::free(reply);
        return ramp;
    }
    void write(xcb_randr_crtc_t crtc, const Ramp& ramp) const {
        xcb_randr_set_crtc_gamma(m_connection, crtc, ramp.red.size(), ramp.red.constData(), ramp.green.constData(),
                                 ramp.blue.constData());
        xcb_flush(m_connection);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
};

TEST(XcbGammaRamps, ScalingMultipliesEveryEntryAndKeepsOutOfRangeFactorsInside) {
    const QList<quint16> ramp{0, 1000, 32768, 65535};
    const struct { double factor; QList<quint16> expected; } cases[] = {
        {1.0, {0, 1000, 32768, 65535}},
        {0.5, {0, 500, 16384, 32768}},
        {0.25, {0, 250, 8192, 16384}},
        {0.0, {0, 0, 0, 0}},
        {1.5, {0, 1000, 32768, 65535}},
        {-1.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(XcbGammaRamps::scaled(ramp, c.factor), c.expected) << c.factor;
}

TEST(GammaDimmingOnX11, TheRampScalesWithTheLevelAndComesBackExactly) {
    RandrDisplayScreens screens;
    ASSERT_FALSE(screens.overlaysBlend()) << "this test needs a server without a compositor";
    const QList<ScreenOutput> list = screens.screens();
    ASSERT_EQ(list.size(), 1);
    const quint32 output = list[0].id;

    ServerRamps server;
    const xcb_randr_crtc_t crtc = server.crtcOf(output);
    ASSERT_NE(crtc, 0u);
    // A ramp that is not the identity, so putting back "a default" would show.
    Ramp original = server.read(crtc);
    ASSERT_FALSE(original.red.isEmpty());
    for (int i = 0; i < original.red.size(); ++i) {
        original.red[i] = static_cast<quint16>(original.red[i] * 0.9);
        original.blue[i] = static_cast<quint16>(original.blue[i] * 0.8);
    }
    server.write(crtc, original);
    ASSERT_EQ(server.read(crtc), original);

    XcbGammaRamps ramps;
    EXPECT_TRUE(ramps.canScale(output));
    EXPECT_FALSE(ramps.canScale(RandrDisplayScreens::idForName("HDMI-9")));
    FakeDefaults defaults;
    QHash<quint32, FakeDimOverlays::Overlay> overlays;
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
    dimmer.setGammaRamps(&ramps);
    dimmer.setTargetMode(DimmingTargetMode::all);

    const auto scaledBy = [&](double factor) {
        return Ramp{XcbGammaRamps::scaled(original.red, factor), XcbGammaRamps::scaled(original.green, factor),
                    XcbGammaRamps::scaled(original.blue, factor)};
    };
    // Each level scales the ramp read before dimming began, never the one already scaled.
    for (double level : {0.5, 0.2, 0.7, 0.5}) {
        dimmer.setDimLevel(level);
        EXPECT_EQ(server.read(crtc), scaledBy(1.0 - level)) << level;
        EXPECT_TRUE(overlays.isEmpty());
    }
    dimmer.setDimLevel(0.0);
    EXPECT_EQ(server.read(crtc), original);

    dimmer.setDimLevel(0.4);
    EXPECT_EQ(server.read(crtc), scaledBy(0.6));
    dimmer.cleanup();
    EXPECT_EQ(server.read(crtc), original);

    {
        OverlayDisplayDimmer quitting(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
        quitting.setGammaRamps(&ramps);
        quitting.setTargetMode(DimmingTargetMode::all);
        quitting.setDimLevel(0.3);
        EXPECT_EQ(server.read(crtc), scaledBy(0.7));
    }
    EXPECT_EQ(server.read(crtc), original);
}

}  // namespace
