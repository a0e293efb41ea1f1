#pragma once

// The OS side of the single-instance hand-over: whose peers are let in.
// Plain C++, Linux only. The socket itself sits in the user's private runtime
// folder (platform/PrivateFolder.h), so another account can neither squat the
// name nor connect; on top of that both ends check the peer's uid with
// SO_PEERCRED.


namespace projectlaunch::detail {

/** The uid of the process at the other end of a connected Unix socket, or
    -1 when it cannot be told. */
long peerUid(int fd);

/** True when the peer runs as this process's effective user. */
bool peerIsSameUser(int fd);

/** Bytes written to the socket that the peer has not read yet, or -1. */
long unreadBytes(int fd);

/** True when the peer has closed its end. Does not block. */
bool peerHungUp(int fd);

} // namespace projectlaunch::detail
