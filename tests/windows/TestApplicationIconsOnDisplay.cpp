// tolvane-test: display
// A GTK client's own icon reaches the switcher's icon store through _NET_WM_ICON: the size picked
// is the one xprop reports (the smallest at least as large as asked for) and the colours are the
// client's.
#include "platform/Platform.h"
#include "platform/linux/XcbWindowServer.h"
#include "support/TestEnv.h"
#include "support/WindowClients.h"
#include "windows/views/ApplicationIconStore.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two icon sizes, filled with one colour each; prints the window's id.
constexpr char kGtkClient[] = R"(import sys, gi
gi.require_version('Gtk', '3.0'); gi.require_version('GdkX11', '3.0')
from gi.repository import Gtk, GdkPixbuf, GdkX11
def icon(size, rgba):
    pix = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, size, size)
    pix.fill(rgba)
    return pix
w = Gtk.Window(title=sys.argv[1])
w.set_icon_list([icon(32, 0xd03020ff), icon(96, 0x20a040ff)])
w.set_default_size(300, 200)
w.show_all()
print(w.get_window().get_xid(), flush=True)
Gtk.main()
)";

TEST(IconsOnDisplay, GtkClientIconComesFromItsWindowProperty) {
    QTemporaryDir dir;
    const QString script = dir.filePath("client.py");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kGtkClient);
    file.close();

    QProcess client;
    client.start("/usr/bin/python3", {script, "Icon client"});
    ASSERT_TRUE(client.waitForReadyRead(scaledWaitMs(20000))) << client.readAllStandardError().toStdString();
    const quint64 window = client.readLine().trimmed().toULongLong();
    ASSERT_NE(window, 0u);

    const QString xprop = runTool("xprop", {"-id", QString::number(window), "_NET_WM_ICON"});
    QList<int> reported;
    for (const auto& m : QRegularExpression(R"(Icon \((\d+) x (\d+)\))").globalMatch(xprop))
        reported << m.captured(1).toInt();
    ASSERT_EQ(reported.size(), 2) << xprop.left(200).toStdString();

    XcbWindowServer server;
    Platform platform;
    platform.windows = &server;
    Platform::install(platform);
    ApplicationIconStore store;
    const std::optional<QImage> image = store.icon(ApplicationKey::ofProcess(qint32(client.processId())), std::nullopt, window);
    Platform::install({});
    client.kill();
    client.waitForFinished(scaledWaitMs(5000));

    ASSERT_TRUE(image);
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (QList<int>{32, 96}));
    EXPECT_EQ(image->width(), 96);
    EXPECT_EQ(image->height(), 96);
    EXPECT_EQ(image->pixelColor(48, 48), QColor(0x20, 0xa0, 0x40));
}

}  // namespace
