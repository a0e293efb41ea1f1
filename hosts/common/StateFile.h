#pragma once
// The state file through which the host program and its parent pass a plug-in's
// state: created anew (mode 0600, never through a symbolic link) and read and
// written whole in pieces of at most 1 MiB. Header only, for both sides.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostproto {

/** Largest piece of one file read or write. */
constexpr std::size_t kStateFilePiece = 1048576;

/** Writes bytes to path, created anew. False on any failure. pieces counts the
    writes. */
inline bool writeStateFile(const std::string& path, const std::vector<std::uint8_t>& bytes, int* pieces = nullptr)
{
    if (pieces != nullptr)
        *pieces = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const std::size_t n = std::min(kStateFilePiece, bytes.size() - done);
        const ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w != static_cast<ssize_t>(n)) {
            ok = false;
            break;
        }
        done += n;
        if (pieces != nullptr)
            ++*pieces;
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

/** Reads path whole; false when missing or unreadable. *fileSize is its size
    (0 when it cannot be opened or sized). */
inline bool readStateFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t* fileSize = nullptr)
{
    out.clear();
    if (fileSize != nullptr)
        *fileSize = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (fileSize != nullptr)
        *fileSize = static_cast<std::uint64_t>(st.st_size);
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    bool ok = true;
    while (done < out.size()) {
        const std::size_t n = std::min(kStateFilePiece, out.size() - done);
        const ssize_t r = ::read(fd, out.data() + done, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace hostproto
