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
    // Cut to one byte less than the field holds, so that the zeroed last byte still ends the name.
    // A longer path would be bound under its shortened name.
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // On success the caller owns the descriptor and closes it; -1 tells it that nothing is
        // listening, which the tests assert before going on.
        return -1;
    }
    ::listen(fd, 1);
    return fd;
}

TEST(SessionBusCheck, TheBusIsTheAddressGivenOrTheUsersSocketAndNothingElse) {
    QTemporaryDir withSocket, withFile, empty;
    const int fd = listenAt(withSocket.filePath("bus"));
    ASSERT_GE(fd, 0);
    // A plain file under the name the socket would have, to show that the name alone is not
    // enough.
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
        // Kept in a variable of its own because the pointer handed to ScopedVariable points into
        // it; a temporary would be gone after that statement.
        const QByteArray folder = QFile::encodeName(c.runtime);
        // A null array passes nullptr, for a variable that is not set, while "" is empty but not
        // null and passes an empty string. The cases expect both to fall back to the socket in the
        // runtime folder.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", c.given.isNull() ? nullptr : c.given.constData());
        ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime.isNull() ? nullptr : folder.constData());
        // The given address comes back as it is although its runtime folder is empty, so an
        // address that is set wins without a look for the user's socket.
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
        // In a block of its own, so this setting has ended before the same variable is given a bus
        // address below.
        ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EXPECT_FALSE(SessionBusCheck::preventAutolaunch());
        // Read from the environment itself, since that is what started programs inherit. The false
        // result above says that no bus was found.
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    }
    ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    EXPECT_TRUE(SessionBusCheck::preventAutolaunch());
    // The runtime folder is still the empty one, so the true result rests on the given address
    // alone, and that address must not be rewritten.
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/user/1000/bus"));
}

}  // namespace

// Two addresses lead to one bus when they name one socket, however written; no bus reaches none.
TEST(SessionBusCheck, TwoAddressesAreOneBusWhenTheyNameOneSocket) {
    QTemporaryDir dir;
    const int fd = listenAt(dir.filePath("bus"));
    ASSERT_GE(fd, 0);
    // A second name for the same socket, so comparing the address texts would call them different
    // where the file they lead to is one.
    ASSERT_TRUE(QFile::link(dir.filePath("bus"), dir.filePath("link")));
    const QByteArray socket = QFile::encodeName(dir.filePath("bus"));
    const QByteArray link = QFile::encodeName(dir.filePath("link"));
    // Options such as guid are left out of the comparison, and in a list one matching entry is
    // enough. Abstract names have no file and are told apart by name. An address without a bus
    // matches nothing, so even two empty ones are not the same bus.
    const struct {
        const char* name;
        QByteArray first, second;
        bool same;
    } cases[] = {
        {"one path", "unix:path=" + socket, "unix:path=" + socket, true},
        {"a guid aside", "unix:path=" + socket + ",guid=0123", "unix:path=" + socket, true},
        {"a link to the socket", "unix:path=" + link, "unix:path=" + socket, true},
        {"one of a list", "unix:abstract=/tmp/dbus-x;unix:path=" + socket, "unix:path=" + socket, true},
        {"one abstract socket", "unix:abstract=/tmp/dbus-a,guid=1", "unix:abstract=/tmp/dbus-a,guid=1", true},
        {"two abstract sockets", "unix:abstract=/tmp/dbus-a,guid=1", "unix:abstract=/tmp/dbus-b,guid=2", false},
        {"another path", "unix:path=" + socket, "unix:path=/run/user/0/no-such-bus", false},
        {"no bus here", "unix:path=" + socket, "disabled:", false},
        {"no bus there", "", "unix:path=" + socket, false},
        {"no bus at all", "", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionBusCheck::sameBus(c.first, c.second), c.same) << c.name;
        // Asked both ways round, since some cases put the list, the link or the missing bus on one
        // side only.
        EXPECT_EQ(SessionBusCheck::sameBus(c.second, c.first), c.same) << c.name << " (turned round)";
    }
    ::close(fd);
}
