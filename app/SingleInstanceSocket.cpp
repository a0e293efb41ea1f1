/*
 * Asks the kernel about a connected Unix socket: who is at the other end, whether written bytes
 * still wait there and whether the peer has closed. A failed query gives -1 or "hung up", which
 * the hand-over treats as a refusal.
 */
#include "app/SingleInstanceSocket.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace projectlaunch::detail {

long peerUid(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    return long(cred.uid);
}

bool peerIsSameUser(int fd)
{
    return peerUid(fd) == long(::geteuid());
}

long unreadBytes(int fd)
{
    int pending = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

bool peerHungUp(int fd)
{
    struct pollfd p { fd, POLLRDHUP, 0 };
    // The zero time-out makes poll return at once; an open, quiet peer leaves revents at 0.
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace projectlaunch::detail
