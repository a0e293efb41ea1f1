/*
 * Builds connected sockets from either end by the same sequence: check the path and its folder,
 * set up the descriptor, read the peer's credentials from the kernel, and hand out a LocalSocket
 * only once they pass. Failures return a default object and put the reason in *error when the
 * caller gave one. A LocalServer keeps its path from a successful bind until close(), and that
 * non-empty path is what marks the socket file as its own to remove.
 */
#include "platform/LocalSocket.h"

#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// "/run/x/a.sock" gives "/run/x" and "/a.sock" gives "/"; a path without a slash gives an empty
// string.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Checks the path and its folder, and fills addr.
bool prepareAddress(const std::string& path, sockaddr_un* addr, std::string* error)
{
    if (path.empty() || path[0] != '/') {
        setError(error, "socket path is not absolute: " + path);
        return false;
    }
    // The limit leaves one byte of sun_path for the final NUL, which the memset below supplies
    // because memcpy copies only the path's own bytes. A longer path would write past the array.
    if (path.size() > kMaxLocalSocketPath) {
        setError(error, "socket path too long (" + std::to_string(path.size()) + " bytes): " + path);
        return false;
    }
    // The folder is checked before any socket exists, for connecting and listening alike, so
    // neither end uses a path in a folder that others can change.
    const std::string problem = checkPrivateFolder(folderOf(path));
    if (!problem.empty()) {
        setError(error, "socket folder refused: " + problem);
        return false;
    }
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

} // namespace

bool readPeerCredentials(int fd, PeerCredentials* out)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // A length other than the structure's size counts as failure, so no partly filled credentials
    // are passed on.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    if (out) {
        out->pid = std::int32_t(cred.pid);
        out->uid = std::uint32_t(cred.uid);
        out->gid = std::uint32_t(cred.gid);
    }
    return true;
}

std::string checkPeer(const PeerCredentials& peer, std::uint32_t expectedUid, std::int32_t expectedPid)
{
    if (peer.uid != expectedUid)
        return "peer uid " + std::to_string(peer.uid) + " is not " + std::to_string(expectedUid);
    if (expectedPid > 0 && peer.pid != expectedPid)
        return "peer pid " + std::to_string(peer.pid) + " is not " + std::to_string(expectedPid);
    return {};
}

LocalSocket LocalSocket::connectTo(const std::string& path, std::string* error)
{
    sockaddr_un addr;
    if (!prepareAddress(path, &addr, error))
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        setError(error, std::string("socket: ") + std::strerror(errno));
        return {};
    }
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        setError(error, path + ": " + std::strerror(errno));
        return {};
    }
    // The listener is checked before the socket is returned, so the caller cannot send a byte to a
    // refused one. No pid is expected at this end, only our effective uid.
    PeerCredentials peer;
    if (!readPeerCredentials(fd.get(), &peer)) {
        setError(error, std::string("SO_PEERCRED: ") + std::strerror(errno));
        return {};
    }
    const std::string problem = checkPeer(peer, std::uint32_t(::geteuid()));
    if (!problem.empty()) {
        setError(error, "listener refused: " + problem);
        return {};
    }
    return LocalSocket(std::move(fd), peer);
}

// One send may take only part of the data: of 10 bytes it may accept 6, then p moves on by 6 and
// the loop sends the remaining 4. After false, an unknown part may already have reached the peer,
// so the same block can't simply be repeated on this stream. A size of 0 succeeds without a call.
bool LocalSocket::sendAll(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(m_fd.get(), p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

long LocalSocket::bytesAvailable() const
{
    int count = 0;
    if (::ioctl(m_fd.get(), FIONREAD, &count) != 0)
        return -1;
    return count;
}

LocalSocket::Wait LocalSocket::waitReadable(int timeoutMs) const
{
    if (!m_fd)
        return Wait::Broken;
    // POLLRDHUP also reports a peer that has shut down only its sending side. The error and
    // hang-up bits tested below are reported by poll without being asked for.
    pollfd p{m_fd.get(), short(POLLIN | POLLRDHUP), 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue; // a signal shortens the wait; good enough for the callers' polling loops
        if (rc < 0)
            return Wait::Broken;
        if (rc == 0)
            return Wait::TimedOut;
        break;
    }
    // The break is tested before POLLIN because an end of stream also sets POLLIN, which would
    // look like data. With 5 bytes left after the peer closed the result is Readable; once they
    // are read the count is 0 and the result is Broken. A failed count, -1, is Broken too.
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return bytesAvailable() > 0 ? Wait::Readable : Wait::Broken; // bytes first, then the break
    return (p.revents & POLLIN) ? Wait::Readable : Wait::Broken;
}

long LocalSocket::receive(void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(m_fd.get(), buffer, size, 0);
        if (n >= 0)
            return long(n);
        if (errno == EINTR)
            continue;
        // A reset or vanished connection is folded into the same 0 that recv gives for an orderly
        // close, so callers have one case for a peer that is gone.
        if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN)
            return 0;
        return -1;
    }
}

LocalServer::~LocalServer()
{
    close();
}

LocalServer::LocalServer(LocalServer&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_path(std::move(other.m_path))
{
    // A moved-from string has no guaranteed content. Were the path left in other, its destructor
    // would remove the socket file that this object now owns.
    other.m_path.clear();
}

LocalServer& LocalServer::operator=(LocalServer&& other) noexcept
{
    if (this != &other) {
        // Our own socket file must be removed while m_path still names it, before the other path
        // is taken over. The self-assignment test keeps this close() from ending the very server
        // being assigned.
        close();
        m_fd = std::move(other.m_fd);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

LocalServer LocalServer::listenAt(const std::string& path, std::string* error)
{
    sockaddr_un addr;
    if (!prepareAddress(path, &addr, error))
        return {};
    // bind fails when the name already exists, so an old socket has to go first. lstat looks at
    // the entry itself: a link is not a socket and is refused, even when it points to one.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
            setError(error, path + ": exists and is not a socket of ours");
            return {};
        }
        ::unlink(path.c_str()); // stale socket of an earlier run
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        setError(error, std::string("socket: ") + std::strerror(errno));
        return {};
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        setError(error, path + ": bind: " + std::strerror(errno));
        return {};
    }
    // The path is recorded only after bind succeeded, so a failed bind leaves whatever is at that
    // name alone. If listen fails, the local server is destroyed on return and its close() removes
    // the new file.
    LocalServer server;
    server.m_path = path; // from here on the file is ours to remove
    if (::listen(fd.get(), 1) != 0) {
        setError(error, path + ": listen: " + std::strerror(errno));
        return {};
    }
    server.m_fd = std::move(fd);
    return server;
}

LocalSocket LocalServer::accept(int timeoutMs, std::int32_t expectedPid, std::string* error)
{
    if (!m_fd) {
        setError(error, "not listening");
        return {};
    }
    pollfd p{m_fd.get(), POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        setError(error, "timed out");
        return {};
    }
    if (rc < 0) {
        setError(error, std::string("poll: ") + std::strerror(errno));
        return {};
    }
    // Until the checks below pass, the connection belongs to this local object, so each early
    // return also drops the peer.
    UniqueFd fd;
    do {
        fd.reset(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    } while (!fd && errno == EINTR);
    if (!fd) {
        setError(error, std::string("accept: ") + std::strerror(errno));
        return {};
    }
    PeerCredentials peer;
    if (!readPeerCredentials(fd.get(), &peer)) {
        setError(error, std::string("SO_PEERCRED: ") + std::strerror(errno));
        return {};
    }
    // With expectedPid 0 any process of our effective uid passes; with 1234 the peer's pid has to
    // be 1234 as well.
    const std::string problem = checkPeer(peer, std::uint32_t(::geteuid()), expectedPid);
    if (!problem.empty()) {
        setError(error, "peer refused: " + problem);
        return {};
    }
    return LocalSocket(std::move(fd), peer);
}

// Clearing the path and resetting the descriptor make a second call do nothing, which matters
// because the destructor calls this again after an explicit close.
void LocalServer::close()
{
    if (!m_path.empty()) {
        // Only remove the file when it is still the socket we bound.
        struct stat st{};
        if (::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(m_path.c_str());
        m_path.clear();
    }
    m_fd.reset();
}

} // namespace platform
