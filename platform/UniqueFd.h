#pragma once
/*
 * UniqueFd: sole owner of one file descriptor, closed on destruction. Move-only.
 * The stand-in for a Windows HANDLE owner in the platform layer. Not thread-safe:
 * one owner at a time. [[ any_thread ]]
 */

#include <unistd.h>
#include <utility>

namespace platform {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    /** Gives up ownership without closing. */
    int release() { return std::exchange(m_fd, -1); }
    /** Closes the held descriptor (if any) and takes fd. */
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace platform
