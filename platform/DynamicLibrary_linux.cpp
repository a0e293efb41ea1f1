#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace platform {
namespace {

std::string takeDlError(const char* fallback)
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string(fallback);
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& path)
{
    close();
    m_error.clear();
    if (path.empty()) {
        m_error = "empty library path";
        return false;
    }
    ::dlerror(); // drop a stale message
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = takeDlError("cannot load library");
        return false;
    }
    m_path = path;
    return true;
}

void* DynamicLibrary::symbol(const char* name)
{
    m_error.clear();
    if (!m_handle || !name) {
        m_error = "no library loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        m_error = takeDlError("symbol has a null address");
    return address;
}

void DynamicLibrary::close()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

bool DynamicLibrary::isLoaded(const std::string& path)
{
    if (path.empty())
        return false;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle); // RTLD_NOLOAD still took a reference
    return true;
}

} // namespace platform
