#pragma once

#include <QtGlobal>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace SockDiag {

// Sends one dump request of the kernel's socket diagnostics (what ss asks) with sequence number
// `seq`; false when it could not be sent. `Request` is the family's request (inet_diag_req_v2,
// unix_diag_req), filled by the caller.
template <typename Request>
bool sendDump(int sock, quint32 seq, const Request& request) {
    struct {
        nlmsghdr header;
        Request request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = seq;
    message.request = request;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(sock, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
}

}  // namespace SockDiag
