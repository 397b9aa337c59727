// An X server that takes a connection and never answers its setup (seen through a proxy in front
// of a display): no caller waits past the connect's bound, so the GUI thread goes back to its
// event loop (and to SIGTERM), and a later connect, waiting for the stuck one, fails in turn.
#include "platform/KeyCodes.h"
#include "platform/linux/XcbHotKeys.h"
#include "platform/linux/XcbKeyTap.h"
#include "platform/linux/XcbSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Listens on 127.0.0.1 at an X display's port and never accepts: the kernel completes each
// connection and the setup request waits unread. Closing resets the connections.
class SilentServer {
public:
    SilentServer() {
        for (int display = 150; display < 250 && m_display < 0; ++display) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(quint16(6000 + display));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0) {
                m_fd = fd;
                m_display = display;
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentServer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    QByteArray name() const { return "127.0.0.1:" + QByteArray::number(m_display); }
    bool listening() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    int m_display = -1;
};

struct ScopedDisplay {
    explicit ScopedDisplay(const QByteArray& name)
        : before(qgetenv("DISPLAY")), had(qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("DISPLAY", name);
        XcbSupport::setConnectBound(300);
    }
    ~ScopedDisplay() {
        if (had) qputenv("DISPLAY", before);
        else qunsetenv("DISPLAY");
        XcbSupport::setConnectBound(XcbSupport::kConnectBoundMs);
    }
    QByteArray before;
    bool had;
};
}  // namespace

TEST(XcbConnectBound, AServerThatNeverAnswersHoldsNoCallerPastTheBound) {
    SilentServer server;
    ASSERT_TRUE(server.listening());
    ScopedDisplay display(server.name());
    xcb_window_t root = 0;
    // The first connect waits for its answer; every later one waits for the first, and all end.
    EXPECT_EQ(XcbSupport::connect(&root), nullptr);
    EXPECT_EQ(XcbSupport::openConnection(server.name().constData()), nullptr);
    XcbKeyTap tap;
    ASSERT_TRUE(tap.isAvailable());
    EXPECT_EQ(tap.start(
                  48, KeyCodes::kCommand, KeyCodes::kCommand, [](const KeyTapEvent&) { return false; }, [] {}),
              KeyTap::Status::Unavailable);
    EXPECT_FALSE(tap.isRunning());
    XcbHotKeys hotKeys;
    EXPECT_FALSE(hotKeys.isAvailable());
}
