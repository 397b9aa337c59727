// The GSettings reading and the session bus: dconf follows changes on GIO's shared session
// connection, which by default sends the process SIGTERM when the bus goes. A bus that ends alone
// must not end the program.
#include "platform/linux/GSettingsListing.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<bool> g_busClosed{false};
}  // namespace

// Run in a process of its own, on the bus the test below kills: reads the window manager's
// settings through dconf, then waits until the shared connection has handled the bus's end (after
// GIO's own handler, which would have raised SIGTERM).
TEST(GSettingsBusEndChild, ReadsAndOutlivesTheBus) {
    GSettingsListing::list({"org.gnome.mutter", "org.gnome.desktop.wm.keybindings"});
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);  // the shared one
    ASSERT_NE(bus, nullptr);
    g_signal_connect_after(
        bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) { g_busClosed = true; }), nullptr);
    std::puts("ready");
    std::fflush(stdout);
    while (!g_busClosed) g_main_context_iteration(nullptr, TRUE);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(GSettingsBusEnd, TheReaderKeepsRunningWhenTheSessionBusGoes) {
    QTemporaryDir folder;
    QProcess bus;
    bus.start("dbus-daemon",
              {"--session", "--nofork", "--nopidfile", "--print-address=1", "--address=unix:dir=" + folder.path()});
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(scaledWaitMs(30000))) address += bus.readAllStandardOutput();
    ASSERT_FALSE(address.trimmed().isEmpty()) << "no bus";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
    environment.insert("GSETTINGS_BACKEND", "dconf");
    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=GSettingsBusEndChild.*"});
    QByteArray said;
    while (!said.contains("ready\n") && reader.waitForReadyRead(scaledWaitMs(30000)))
        said += reader.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready\n")) << said.constData() << reader.readAllStandardError().constData();

    bus.kill();
    ASSERT_TRUE(bus.waitForFinished(scaledWaitMs(10000)));
    ASSERT_TRUE(reader.waitForFinished(scaledWaitMs(30000)));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit)
        << "ended by a signal: " << reader.readAllStandardError().constData();
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardOutput().constData();
}
