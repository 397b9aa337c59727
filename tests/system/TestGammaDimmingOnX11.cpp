// tolvane-test: display
// Dimming without a compositor: the output's RandR gamma ramp, read back from the X server.
#include "platform/linux/RandrDisplayScreens.h"
#include "platform/linux/XcbGammaRamps.h"
#include "support/FakeDefaults.h"
#include "support/FakeDimOverlays.h"
#include "system/dimming/OverlayDisplayDimmer.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

// Checks dimming by gamma ramp, reading the result back from the X server over a connection
// separate from the code under test. A tinted ramp is written first and taken as the original;
// XcbGammaRamps then scales it, directly or on behalf of the dimmer, and has to return it entry
// for entry. That order matters, because the object treats what it finds on the screen as the
// state to restore. The later tests move the state folder to a temporary place and drop a scaling
// object without restoring, to see what the next one makes of the file left there.
struct Ramp {
    QList<quint16> red, green, blue;
    // Equal means all three channels agree in length and in every entry, so "comes back exactly"
    // allows no rounding error.
    bool operator==(const Ramp&) const = default;
};

// gtest picks this up for failure messages, which would otherwise list every entry. An empty ramp
// prints zeros, since value() falls back to 0 outside the list.
void PrintTo(const Ramp& ramp, std::ostream* out) {
    const qsizetype mid = ramp.red.size() / 2;
    *out << ramp.red.size() << " entries, middle " << ramp.red.value(mid) << '/' << ramp.green.value(mid) << '/'
         << ramp.blue.value(mid);
}

// A warm ramp of the size the CRTC takes: not the identity, so putting back "a default" shows.
Ramp tinted(int size) {
    Ramp ramp;
    for (int i = 0; i < size; ++i) {
        // Entry 128 of 256 is 32896, which becomes 31251 red, 27961 green and 23027 blue. Because
        // the channels differ, a mix-up between them shows. A single entry would divide by zero
        // and gets 0 instead.
        const double level = size > 1 ? 65535.0 * i / (size - 1) : 0.0;
        ramp.red << static_cast<quint16>(level * 0.95);
        ramp.green << static_cast<quint16>(level * 0.85);
        ramp.blue << static_cast<quint16>(level * 0.7);
    }
    return ramp;
}

// The ramp as the server holds it, over a connection of the test's own.
class ServerRamps {
public:
    ServerRamps() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~ServerRamps() { xcb_disconnect(m_connection); }

    xcb_randr_crtc_t crtcOf(quint32 output) const {
        auto* info = xcb_randr_get_output_info_reply(
            m_connection, xcb_randr_get_output_info(m_connection, output, XCB_CURRENT_TIME), nullptr);
        // 0 stands for a failed query as well as for an output that no CRTC drives.
        const xcb_randr_crtc_t crtc = info ? info->crtc : 0;
        std::free(info);
        return crtc;
    }
    Ramp read(xcb_randr_crtc_t crtc) const {
        auto* reply = xcb_randr_get_crtc_gamma_reply(m_connection, xcb_randr_get_crtc_gamma(m_connection, crtc),
                                                     nullptr);
        Ramp ramp;
        // An empty ramp reports the failure; callers notice it through their size checks or by
        // comparing.
        if (!reply) return ramp;
        const int size = reply->size;
        const uint16_t* r = xcb_randr_get_crtc_gamma_red(reply);
        const uint16_t* g = xcb_randr_get_crtc_gamma_green(reply);
        const uint16_t* b = xcb_randr_get_crtc_gamma_blue(reply);
        // Copies the entries out, since the three pointers lead into the reply that is freed
        // below.
        ramp.red = QList<quint16>(r, r + size);
        ramp.green = QList<quint16>(g, g + size);
        ramp.blue = QList<quint16>(b, b + size);
        std::free(reply);
        return ramp;
    }
    void write(xcb_randr_crtc_t crtc, const Ramp& ramp) const {
        // One size serves all three channels, so they must be equally long and match the CRTC's
        // own ramp size. Callers ensure it by building from a ramp read earlier.
        xcb_randr_set_crtc_gamma(m_connection, crtc, ramp.red.size(), ramp.red.constData(), ramp.green.constData(),
                                 ramp.blue.constData());
        xcb_flush(m_connection);
        // Waits for the server to answer a later request on the same connection; by then the ramp
        // is set, and code on another connection finds it.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
};

TEST(XcbGammaRamps, ScalingMultipliesEveryEntryAndKeepsOutOfRangeFactorsInside) {
    // Results are rounded and not cut: 65535 * 0.5 is 32767.5 and gives 32768. Factors beyond the
    // ends act as 0 or 1, so 1.5 leaves the ramp unchanged and nothing wraps past 65535.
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
    // With a compositor the dimmer would use overlays and leave the ramp alone, and every check
    // below would be about the wrong path.
    ASSERT_FALSE(screens.overlaysBlend()) << "this test needs a server without a compositor";
    const QList<ScreenOutput> list = screens.screens();
    ASSERT_EQ(list.size(), 1);
    const quint32 output = list[0].id;

    ServerRamps server;
    const xcb_randr_crtc_t crtc = server.crtcOf(output);
    ASSERT_NE(crtc, 0u);
    // Xvfb starts with a ramp of zeros, which every scale leaves as it is: start from a tinted one.
    const Ramp original = tinted(server.read(crtc).red.size());
    ASSERT_GT(original.red.size(), 1);
    server.write(crtc, original);
    ASSERT_EQ(server.read(crtc), original);

    XcbGammaRamps ramps;
    EXPECT_TRUE(ramps.canScale(output));
    // An id made from a name is no RandR output, so there is no ramp behind it to scale.
    EXPECT_FALSE(ramps.canScale(RandrDisplayScreens::idForName("HDMI-9")));
    FakeDefaults defaults;
    QHash<quint32, FakeDimOverlays::Overlay> overlays;
    OverlayDisplayDimmer dimmer(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
    dimmer.setGammaRamps(&ramps);
    dimmer.setTargetMode(DimmingTargetMode::all);

    const auto scaledBy = [&](double factor) {
        // Uses the same scaling function as the code under test, so the comparison is about which
        // ramp and factor were used; the arithmetic has its own test above.
        return Ramp{XcbGammaRamps::scaled(original.red, factor), XcbGammaRamps::scaled(original.green, factor),
                    XcbGammaRamps::scaled(original.blue, factor)};
    };
    // Each level scales the ramp read before dimming began, never the one already scaled.
    for (double level : {0.5, 0.2, 0.7, 0.5}) {
        // Going from 0.5 to 0.2 has to give 0.8 of the original. Scaling the ramp already on the
        // screen would give 0.5 * 0.8 = 0.4.
        dimmer.setDimLevel(level);
        EXPECT_EQ(server.read(crtc), scaledBy(1.0 - level)) << level;
        // The ramp does the whole job here; an overlay that can't blend would black out the
        // screen.
        EXPECT_TRUE(overlays.isEmpty());
    }
    dimmer.setDimLevel(0.0);
    EXPECT_EQ(server.read(crtc), original);

    dimmer.setDimLevel(0.4);
    EXPECT_EQ(server.read(crtc), scaledBy(0.6));
    // Restores while the dimmer object still exists, which leaves the screen in its original state
    // for the second dimmer below.
    dimmer.cleanup();
    EXPECT_EQ(server.read(crtc), original);

    {
        // Never cleaned up by hand: leaving the block while dimmed has to restore the ramp through
        // the destructor.
        OverlayDisplayDimmer quitting(&defaults, &screens, std::make_unique<FakeDimOverlays>(&overlays));
        quitting.setGammaRamps(&ramps);
        quitting.setTargetMode(DimmingTargetMode::all);
        quitting.setDimLevel(0.3);
        EXPECT_EQ(server.read(crtc), scaledBy(0.7));
    }
    EXPECT_EQ(server.read(crtc), original);
}

// A run killed while it dims leaves its screen dark; the next run puts the original back from
// the state file, but only when the screen still shows what the killed run set.
class GammaLeftovers : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_state.isValid());
        m_previousState = qgetenv("XDG_STATE_HOME");
        // Set before a test creates any XcbGammaRamps, so files are looked for and written in the
        // temporary folder and not in the user's own.
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        const QList<ScreenOutput> list = m_screens.screens();
        ASSERT_EQ(list.size(), 1);
        m_output = list[0].id;
        m_crtc = m_server.crtcOf(m_output);
        ASSERT_NE(m_crtc, 0u);
        m_original = tinted(m_server.read(m_crtc).red.size());
        ASSERT_GT(m_original.red.size(), 1);
        m_server.write(m_crtc, m_original);
        // Confirms that the server took the ramp, as everything later is compared with it.
        ASSERT_EQ(m_server.read(m_crtc), m_original);
    }
    void TearDown() override { qputenv("XDG_STATE_HOME", m_previousState); }

    Ramp scaledBy(double factor) const {
        return Ramp{XcbGammaRamps::scaled(m_original.red, factor), XcbGammaRamps::scaled(m_original.green, factor),
                    XcbGammaRamps::scaled(m_original.blue, factor)};
    }
    QString folder() const { return m_state.path() + "/Tolvane"; }
    QStringList rampFiles() const { return QDir(folder()).entryList({"gamma-*.ramp"}, QDir::Files); }
    // Scales through the factors, then drops everything as a kill would.
    void killWhileDimmed(const QList<double>& factors) {
        // After the abandon call the destructor leaves both the dimmed screen and the file in
        // place, as a process that was killed would.
        XcbGammaRamps ramps;
        for (double factor : factors) ASSERT_TRUE(ramps.scale(m_output, factor));
        ramps.abandonForTesting();
    }

    QTemporaryDir m_state;
    QByteArray m_previousState;
    RandrDisplayScreens m_screens;
    ServerRamps m_server;
    quint32 m_output = 0;
    xcb_randr_crtc_t m_crtc = 0;
    Ramp m_original;
};

TEST_F(GammaLeftovers, TheNextRunPutsBackOnlyAScreenStillAsTheKilledRunLeftIt) {
    using Change = std::function<void(GammaLeftovers&, const QString& file)>;
    // Reads the whole file, closes it and writes the changed bytes over it. Truncating matters for
    // the cases that shorten it, or the old tail would remain.
    const auto rewrite = [](const QString& path, const std::function<QByteArray(QByteArray)>& change) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = change(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // putBack says whether the next run restores the original, fileKept whether the file is still
    // there afterwards, and factors are the scalings before the kill. Two by default, so the file
    // has been through a change of level.
    const struct {
        const char* name;
        Change afterKill;
        bool putBack;
        bool fileKept = false;
        QList<double> factors = {0.5, 0.3};
    } cases[] = {
        {"killed while dim", [](GammaLeftovers&, const QString&) {}, true},
        // The file already holds the new level; the screen still the one before.
        {"killed between recording a level and setting it",
         [](GammaLeftovers& t, const QString&) { t.m_server.write(t.m_crtc, t.scaledBy(0.5)); }, true},
        {"ramp changed by another program since",
         [](GammaLeftovers& t, const QString&) { t.m_server.write(t.m_crtc, t.scaledBy(0.9)); }, false},
        {"truncated file",
         [&](GammaLeftovers&, const QString& f) { rewrite(f, [](QByteArray b) { return b.left(b.size() / 2); }); },
         false},
        // Fully dark, any ramp scales to what the screen shows: only the checksum tells.
        {"one ramp byte changed",
         [&](GammaLeftovers&, const QString& f) {
             rewrite(f, [](QByteArray b) {
                 // Flipping one bit guarantees a different byte, whatever the file holds at that
                 // place.
                 b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x40);
                 return b;
             });
         },
         false, false, {0.5, 0.0}},
        {"checksum cut short",
         [&](GammaLeftovers&, const QString& f) { rewrite(f, [](QByteArray b) { return b.chopped(1); }); }, false},
        {"empty file", [&](GammaLeftovers&, const QString& f) { rewrite(f, [](QByteArray) { return QByteArray(); }); },
         false},
        {"text", [&](GammaLeftovers&, const QString& f) { rewrite(f, [](QByteArray) { return "gamma 1:1:1"; }); },
         false},
        // A file of another X display is that display's business.
        {"file of another display",
         [](GammaLeftovers& t, const QString& f) {
             // Same CRTC but another display in the name, so the name is all that tells the next
             // run to leave the file alone.
             const QString other = t.folder() + QString("/gamma-elsewhere_9-%1.ramp").arg(t.m_crtc);
             ASSERT_TRUE(QFile::rename(f, other));
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.write(m_crtc, m_original);
        // Has to happen before the next scaling object is created, because that object would act
        // on a file left by the previous case.
        for (const QString& name : rampFiles()) QFile::remove(folder() + '/' + name);

        killWhileDimmed(c.factors);
        EXPECT_EQ(m_server.read(m_crtc), scaledBy(c.factors.last()));
        const QStringList left = rampFiles();
        // Two scalings leave one file: the record is kept up to date and not added to.
        ASSERT_EQ(left.size(), 1);
        c.afterKill(*this, folder() + '/' + left[0]);
        // Taken after the case's change, so "not put back" means that the next run does not touch
        // what is on the screen at that moment.
        const Ramp before = m_server.read(m_crtc);

        // The recovery happens in this constructor; no further call is needed.
        XcbGammaRamps next;
        EXPECT_EQ(m_server.read(m_crtc), c.putBack ? m_original : before);
        // A leftover is removed even when it was of no use, so it can't be applied at some later
        // start. The other display's file is the exception.
        EXPECT_EQ(rampFiles().size(), c.fileKept ? 1 : 0);

        // The next dimming starts from what the screen shows now, never from the leftover.
        const Ramp now = m_server.read(m_crtc);
        ASSERT_TRUE(next.scale(m_output, 0.5));
        EXPECT_EQ(m_server.read(m_crtc), (Ramp{XcbGammaRamps::scaled(now.red, 0.5),
                                               XcbGammaRamps::scaled(now.green, 0.5),
                                               XcbGammaRamps::scaled(now.blue, 0.5)}));
        next.restore(m_output);
        EXPECT_EQ(m_server.read(m_crtc), now);
    }
}

TEST_F(GammaLeftovers, TheFileLastsWhileTheScreenIsDimAndGoesWithEveryRestore) {
    {
        XcbGammaRamps ramps;
        // Creating the object writes nothing; the file appears with the first scaling.
        EXPECT_TRUE(rampFiles().isEmpty());
        ASSERT_TRUE(ramps.scale(m_output, 0.6));
        EXPECT_EQ(rampFiles().size(), 1);
        ramps.restore(m_output);
        EXPECT_EQ(m_server.read(m_crtc), m_original);
        EXPECT_TRUE(rampFiles().isEmpty());

        // Dimming again after a restore has to write the file anew.
        ASSERT_TRUE(ramps.scale(m_output, 0.4));
        EXPECT_EQ(rampFiles().size(), 1);
    }
    // Quitting restores through the destructor.
    EXPECT_EQ(m_server.read(m_crtc), m_original);
    EXPECT_TRUE(rampFiles().isEmpty());
}

TEST_F(GammaLeftovers, ASecondCopyLeavesTheFilesOfOneThatIsRunningAlone) {
    XcbGammaRamps running;
    ASSERT_TRUE(running.scale(m_output, 0.4));
    {
        // Started twice: this copy is about to find the first one and quit.
        XcbGammaRamps second;
        // The screen matches the file exactly, just as after a kill, yet the second copy must not
        // restore it while the first one is still running.
        EXPECT_EQ(m_server.read(m_crtc), scaledBy(0.4));
        EXPECT_EQ(rampFiles().size(), 1);
    }
    // The second copy's destructor must not restore either, as it has scaled nothing itself.
    EXPECT_EQ(m_server.read(m_crtc), scaledBy(0.4));
    // The running copy's file still serves a kill.
    running.abandonForTesting();
    // The first object still exists here, but having been abandoned it no longer holds its file
    // back, and the next copy may use it.
    XcbGammaRamps next;
    EXPECT_EQ(m_server.read(m_crtc), m_original);
    EXPECT_TRUE(rampFiles().isEmpty());
}

TEST_F(GammaLeftovers, DimmingWorksWhenTheStateFolderCannotBeMade) {
    // A file where the folder should be.
    QFile blocker(folder());
    // Opening for writing creates the plain file, and no folder can then be made under the same
    // name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    XcbGammaRamps ramps;
    // Scaling reports success although nothing can be recorded; what is lost is the recovery after
    // a kill, not the dimming.
    ASSERT_TRUE(ramps.scale(m_output, 0.5));
    EXPECT_EQ(m_server.read(m_crtc), scaledBy(0.5));
    // 0.2 of the original and not of the halved ramp, so the original is held in memory and
    // doesn't depend on the file.
    ASSERT_TRUE(ramps.scale(m_output, 0.2));
    EXPECT_EQ(m_server.read(m_crtc), scaledBy(0.2));
    ramps.restore(m_output);
    EXPECT_EQ(m_server.read(m_crtc), m_original);
}

}  // namespace
