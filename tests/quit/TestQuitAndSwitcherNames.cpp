// tolvane-test: display
// Quit protection and the switcher read who made a window through one reader, so they name a
// window alike. The window here, like an xlogo or a Tk window, carries a class but no
// _NET_WM_PID: only the X server can tell its process, whose executable a desktop entry starts.
#include "platform/linux/XcbQuitKeys.h"
#include "platform/linux/XcbSupport.h"
#include "platform/linux/XcbWindowServer.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/TestEnv.h"
#include "windows/LiveAccessibilityWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <mutex>

namespace {

// Remembers what quit protection says of each window that comes to the front; protects none.
class FrontNames : public QuitKeys::Listener {
public:
    bool key(const QuitKeyEvent& event) override {
        if (event.kind == QuitKeyEvent::Kind::ActiveWindowChanged) {
            std::lock_guard lock(m_mutex);
            m_names.insert(event.window, event.desktopId);
        }
        return false;
    }
    qint64 wake() override { return -1; }
    bool wantsEscape() override { return false; }
    std::optional<QString> nameOf(quint64 window) {
        std::lock_guard lock(m_mutex);
        const auto it = m_names.constFind(window);
        return it == m_names.constEnd() ? std::nullopt : std::optional(*it);
    }

private:
    std::mutex m_mutex;
    QHash<quint64, QString> m_names;
};

TEST(QuitAndSwitcherNames, AWindowWithoutItsOwnPidIsNamedByItsExecutableInBoth) {
    // An entry that starts this very program, matched only through the process's executable.
    const QString apps = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("applications");
    QDir().mkpath(apps);
    QFile entry(apps + "/org.example.Twin.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Twin\nExec=" +
                QCoreApplication::applicationFilePath().toUtf8() + "\n");
    entry.close();
    XdgApplicationDirectory directory;

    FrontNames names;
    XcbQuitKeys quitKeys(&directory);
    ASSERT_TRUE(quitKeys.start(&names));

    xcb_window_t root = 0;
    xcb_connection_t* c = XcbSupport::connect(&root);
    ASSERT_TRUE(c);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char wmClass[] = "xlogo\0Xlogo";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, "logo");
    xcb_map_window(c, window);
    xcb_flush(c);

    XcbWindowServer server;
    std::optional<WindowFacts> facts;
    ASSERT_TRUE(waitUntil([&] { return (facts = server.facts(window)).has_value(); }, 10000)) << "never managed";
    ASSERT_TRUE(waitUntil([&] {
        server.activate(window);
        return names.nameOf(window).has_value();
    }, 10000)) << "never came to the front";

    QString switcherName;
    for (const RunningAppDescriptor& app : LiveAccessibilityWindows::applicationsOf({*facts}, &directory))
        switcherName = app.desktopId.value_or(QString());
    EXPECT_EQ(switcherName, QStringLiteral("org.example.Twin"));
    EXPECT_EQ(names.nameOf(window), switcherName);

    quitKeys.stop();
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
}

}  // namespace
