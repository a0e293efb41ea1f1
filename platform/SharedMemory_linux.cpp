/*
 * Builds shared memory on POSIX objects: creating and opening share the name check, and each
 * returns either a mapped object or an empty one with the reason in the caller's string, if given.
 * The descriptor is held only until mmap is done, because a mapping survives the closing of its
 * descriptor. One flag decides who removes the name, and a move hands that duty on together with
 * the mapping.
 */
#include "platform/SharedMemory.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

bool validName(const std::string& name)
{
    // The size test turns away a lone "/" and lets through at most 249 characters; the search
    // starts at 1 to skip the leading slash.
    return name.size() > 1 && name.size() < 250 && name[0] == '/' && name.find('/', 1) == std::string::npos;
}

} // namespace

std::string uniqueObjectName(const std::string& prefix)
{
    // Sixteen bytes become 32 digits, so with the underscore the prefix grows by 33 characters and
    // must stay within 216 to pass validName().
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += std::size_t(n);
        else if (errno != EINTR)
            break;
    }
    if (got < sizeof bytes) {
        // No entropy source: fall back to something at least not fixed.
        std::uint64_t mix = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(std::uintptr_t(&got));
        for (auto& b : bytes) {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string name = prefix + "_";
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", unsigned(b));
        name += hex;
    }
    return name;
}

SharedMemory::~SharedMemory()
{
    close();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_name(std::move(other.m_name)), m_ownsName(other.m_ownsName)
{
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_name.clear();
    other.m_ownsName = false;
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    if (this != &other) {
        // The old mapping and name must go before the members are overwritten, or the mapping
        // would leak and an owned name would stay behind.
        close();
        m_data = other.m_data;
        m_size = other.m_size;
        m_name = std::move(other.m_name);
        m_ownsName = other.m_ownsName;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_name.clear();
        other.m_ownsName = false;
    }
    return *this;
}

SharedMemory SharedMemory::create(const std::string& name, std::size_t size, std::string* error)
{
    if (!validName(name)) {
        setError(error, "bad shared memory name: " + name);
        return {};
    }
    if (size == 0) {
        setError(error, name + ": size 0");
        return {};
    }
    UniqueFd fd(::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        setError(error, name + ": shm_open: " + std::strerror(errno));
        return {};
    }
    // Built only after shm_open succeeded: when the name already exists, there is no owner yet
    // whose destructor could remove another creator's name.
    SharedMemory shm;
    shm.m_name = name;
    shm.m_ownsName = true; // removed again by close() if anything below fails
    // Growing the new object fills it with zeros, which SharedEvent::create() relies on for a word
    // that starts not signalled.
    if (::ftruncate(fd.get(), off_t(size)) != 0) {
        setError(error, name + ": ftruncate: " + std::strerror(errno));
        return {};
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED) {
        setError(error, name + ": mmap: " + std::strerror(errno));
        return {};
    }
    shm.m_data = data;
    shm.m_size = size;
    return shm;
}

SharedMemory SharedMemory::open(const std::string& name, std::size_t minimumSize, std::string* error)
{
    if (!validName(name)) {
        setError(error, "bad shared memory name: " + name);
        return {};
    }
    UniqueFd fd(::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (!fd) {
        setError(error, name + ": shm_open: " + std::strerror(errno));
        return {};
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        setError(error, name + ": fstat: " + std::strerror(errno));
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, name + ": owned by another user");
        return {};
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        setError(error, name + ": open to other users");
        return {};
    }
    const std::size_t actual = std::size_t(st.st_size);
    // An object has size 0 between its creator's shm_open and ftruncate, so an opener arriving in
    // that gap is refused even when minimumSize is 0.
    if (actual == 0 || actual < minimumSize) {
        setError(error, name + ": size " + std::to_string(actual) + " below " + std::to_string(minimumSize));
        return {};
    }
    const std::size_t size = minimumSize ? minimumSize : actual;
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED) {
        setError(error, name + ": mmap: " + std::strerror(errno));
        return {};
    }
    // m_ownsName stays false here, so closing an opened object leaves the name to its creator.
    SharedMemory shm;
    shm.m_data = data;
    shm.m_size = size;
    shm.m_name = name;
    return shm;
}

void SharedMemory::unlink()
{
    if (m_ownsName && !m_name.empty())
        ::shm_unlink(m_name.c_str());
    // Cleared so that a later call cannot remove the same name after another process has created
    // it anew.
    m_ownsName = false;
}

void SharedMemory::close()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    // Needs m_name, so it runs before the clear.
    unlink();
    m_name.clear();
}

} // namespace platform
