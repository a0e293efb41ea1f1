#pragma once
/*
 * Shared memory: the stand-in for named file mappings between the program and
 * its plug-in host programs.
 *
 * The parent creates a POSIX shared-memory object (O_CREAT | O_EXCL, mode 0600,
 * sized with ftruncate) and maps it; the child opens the same name, checks that
 * the object belongs to our uid, is closed to other users and is at least the size
 * it expects (so touching the mapping cannot raise SIGBUS), and maps it.
 * uniqueObjectName() builds names that cannot be guessed in advance, so no other
 * process can take a name first.
 *
 * Ownership: the object that created a name removes it (shm_unlink) when it is
 * destroyed or on unlink(); POSIX objects outlive crashed processes, unlike
 * Windows mappings. The mapping itself lives as long as the SharedMemory object.
 * Access to the bytes is the callers' business (fixed offsets, atomics); the
 * layout must not depend on the pointer width, since a 32-bit child may map what
 * a 64-bit parent created.
 *
 * Threads: [[ any_thread ]]; create/open/close on one thread, the mapped bytes
 * from any.
 */

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

/** prefix + "_" + 32 random hex digits, for shared-memory and event names. prefix
    must start with '/' and contain no other '/'. */
std::string uniqueObjectName(const std::string& prefix);

class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    /** Creates the object name ("/Name", no other '/') of size bytes, zero-filled,
        and maps it read-write. Fails when the name exists. The new object owns the
        name. Invalid object on failure, with the reason in *error. */
    static SharedMemory create(const std::string& name, std::size_t size, std::string* error = nullptr);

    /** Opens and maps an existing object created by a process of our uid. Fails
        when it is smaller than minimumSize or open to other users. The mapping
        covers minimumSize bytes (the whole object when minimumSize is 0). */
    static SharedMemory open(const std::string& name, std::size_t minimumSize, std::string* error = nullptr);

    bool isValid() const { return m_data != nullptr; }
    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    const std::string& name() const { return m_name; }
    bool ownsName() const { return m_ownsName; }

    /** Removes the name now when this object created it (the mapping stays); later
        opens fail. */
    void unlink();
    /** Unmaps, and removes the name when this object created it. */
    void close();

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_name;
    bool m_ownsName = false;
};

} // namespace platform
