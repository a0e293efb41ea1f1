#pragma once
/*
 * Dynamic libraries: the stand-in for LoadLibrary / GetProcAddress / FreeLibrary.
 *
 * open() loads with RTLD_NOW | RTLD_LOCAL, so a library with unresolved symbols
 * fails at load (with the loader's text) rather than at its first call, and its
 * symbols never satisfy another library's. Each successful open() takes one
 * reference, released by close() or the destructor; the system unloads the file
 * when the last reference goes (and may keep it mapped for good when it holds
 * unique symbols, so never count on unloading).
 * Errors are the loader's own text (dlerror), which has no error number.
 *
 * Threads: [[ any_thread ]]; the loader serialises itself. An object is used by
 * one thread at a time. Loading runs the library's constructors on the calling
 * thread: guard it (FaultGuard.h) when the library is not trusted.
 */

#include <string>

namespace platform {

class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /** Loads path (closing whatever this object held). False with the loader's
        text in errorText() on failure. */
    bool open(const std::string& path);
    /** The address of an exported symbol, or null with the reason in errorText(). */
    void* symbol(const char* name);
    /** Releases this object's reference. */
    void close();

    bool isOpen() const { return m_handle != nullptr; }
    /** The module handle, as handed to module entry points. */
    void* handle() const { return m_handle; }
    const std::string& path() const { return m_path; }
    /** Text of the last failure of this object; empty after a success. */
    const std::string& errorText() const { return m_error; }

    /** True when path is already loaded in this process (takes no reference). */
    static bool isLoaded(const std::string& path);

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};

} // namespace platform
