#include "platform/DisplayCheck.h"
#include "platform/linux/XcbSupport.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayCheck {
namespace {

bool x11DisplayAnswers(const QByteArray& name) {
    // A server that never answers is no display: the start goes on to say so.
    xcb_connection_t* connection = XcbSupport::openConnection(name.constData());
    if (!connection) return false;
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// A socket file left by a compositor that has gone refuses the connection.
bool waylandSocketAnswers(const QByteArray& path) {
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

}  // namespace

Probes systemProbes() { return {x11DisplayAnswers, waylandSocketAnswers}; }

}  // namespace DisplayCheck
