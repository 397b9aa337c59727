// Where the session bus is, told before anything uses it, and what is done where there is none.
#include "platform/SessionBusCheck.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening socket at `path`, as the user's bus daemon keeps one.
int listenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::listen(fd, 1);
    return fd;
}

TEST(SessionBusCheck, TheBusIsTheAddressGivenOrTheUsersSocketAndNothingElse) {
    QTemporaryDir withSocket, withFile, empty;
    const int fd = listenAt(withSocket.filePath("bus"));
    ASSERT_GE(fd, 0);
    QFile file(withFile.filePath("bus"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char* name;
        QByteArray given;  // null: unset
        QString runtime;
        QByteArray expected;
    } cases[] = {
        {"given", "unix:path=/run/user/1000/bus", empty.path(), "unix:path=/run/user/1000/bus"},
        {"the user's socket", QByteArray(), withSocket.path(),
         "unix:path=" + QFile::encodeName(withSocket.filePath("bus"))},
        {"given empty: the socket", "", withSocket.path(),
         "unix:path=" + QFile::encodeName(withSocket.filePath("bus"))},
        {"a file named bus is none", QByteArray(), withFile.path(), QByteArray()},
        {"no socket", QByteArray(), empty.path(), QByteArray()},
        {"no runtime folder", QByteArray(), QString(), QByteArray()},
    };
    for (const auto& c : cases) {
        const QByteArray folder = QFile::encodeName(c.runtime);
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.given.isNull() ? nullptr : c.given.constData());
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime.isNull() ? nullptr : folder.constData());
        EXPECT_EQ(SessionBusCheck::address(), c.expected) << c.name;
    }
    ::close(fd);
}

// Where there is none, the program and what it starts get an address both D-Bus libraries refuse
// rather than one they would start a bus for; a bus that is there is left as it is.
TEST(SessionBusCheck, WithoutABusNoneCanBeStarted) {
    QTemporaryDir empty;
    const QByteArray folder = QFile::encodeName(empty.path());
    ScopedVariable runtime("XDG_RUNTIME_DIR", folder.constData());
    {
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EXPECT_FALSE(SessionBusCheck::preventAutolaunch());
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    }
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    EXPECT_TRUE(SessionBusCheck::preventAutolaunch());
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/user/1000/bus"));
}

}  // namespace
