#pragma once
/*
 * Local sockets: the stand-in for the named pipes between the program and its
 * plug-in host programs.
 *
 * A pipe is a Unix-domain stream socket whose file lives in a per-user private
 * folder (see PrivateFolder.h); both ends refuse a folder that is not private.
 * The listening end (LocalServer) accepts one peer at a time and rejects a peer
 * whose uid is not the effective uid of this process (SO_PEERCRED), and, when a
 * process id is expected, a peer with another pid. The connecting end checks the
 * listener's uid the same way. Bytes travel in both directions as a stream.
 *
 * Ownership: each object owns its descriptor; LocalServer also owns its socket
 * file and removes it when destroyed. Writes never raise SIGPIPE (MSG_NOSIGNAL);
 * a peer that went away shows as Broken.
 *
 * Threads: [[ any_thread ]]; one object is used by one thread at a time, except
 * that one thread may write while another waits or reads.
 */

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/** What SO_PEERCRED reports about the other end of a connected socket. */
struct PeerCredentials
{
    std::int32_t pid = 0;  ///< peer process id at connect time
    std::uint32_t uid = 0; ///< peer effective user id
    std::uint32_t gid = 0; ///< peer effective group id
};

/** Reads the peer's credentials of a connected Unix-domain socket. */
bool readPeerCredentials(int fd, PeerCredentials* out);

/** Empty when peer may talk to us: its uid is expectedUid and, when expectedPid is
    above 0, its pid is expectedPid. Otherwise the reason. */
std::string checkPeer(const PeerCredentials& peer, std::uint32_t expectedUid, std::int32_t expectedPid = 0);

/** Longest socket path that fits a Unix-domain address (without the final NUL). */
constexpr std::size_t kMaxLocalSocketPath = 107;

class LocalSocket
{
public:
    enum class Wait { Readable, TimedOut, Broken };

    LocalSocket() = default;
    explicit LocalSocket(UniqueFd fd, PeerCredentials peer = {}) : m_fd(std::move(fd)), m_peer(peer) {}

    /** One attempt to connect to the listener at path. Refuses a path whose folder
        is not private and a listener of another uid. Invalid socket on failure,
        with the reason in *error. */
    static LocalSocket connectTo(const std::string& path, std::string* error = nullptr);

    bool isOpen() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }
    const PeerCredentials& peer() const { return m_peer; }
    void close() { m_fd.reset(); }

    /** Writes all size bytes, blocking while the peer's buffer is full. False when
        the peer went away or the socket failed. */
    bool sendAll(const void* data, std::size_t size);

    /** Bytes waiting to be read (FIONREAD); -1 when the socket failed. */
    long bytesAvailable() const;

    /** Waits up to timeoutMs (negative: no limit) for bytes or for the peer to go.
        A peer that closed with bytes still unread gives Readable until they are
        read, then Broken. */
    Wait waitReadable(int timeoutMs) const;

    /** Reads up to size bytes, blocking until at least one arrives. Returns the
        count, 0 when the peer went away (closed or reset: the broken pipe), -1 on
        any other error. */
    long receive(void* buffer, std::size_t size);

private:
    UniqueFd m_fd;
    PeerCredentials m_peer;
};

class LocalServer
{
public:
    LocalServer() = default;
    ~LocalServer();
    LocalServer(LocalServer&& other) noexcept;
    LocalServer& operator=(LocalServer&& other) noexcept;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /** Listens at path (backlog 1). Refuses a folder that is not private and a path
        that is too long; replaces a stale socket file of ours, refuses any other
        file there. Invalid server on failure, with the reason in *error. */
    static LocalServer listenAt(const std::string& path, std::string* error = nullptr);

    bool isListening() const { return m_fd.valid(); }
    const std::string& path() const { return m_path; }
    int fd() const { return m_fd.get(); }

    /** Waits up to timeoutMs (negative: no limit) for a peer and accepts it when it
        passes checkPeer (our uid, and expectedPid when above 0). A rejected peer is
        disconnected and the call returns an invalid socket with the reason. */
    LocalSocket accept(int timeoutMs, std::int32_t expectedPid = 0, std::string* error = nullptr);

    /** Stops listening and removes the socket file. Accepted sockets stay open. */
    void close();

private:
    UniqueFd m_fd;
    std::string m_path;
};

} // namespace platform
