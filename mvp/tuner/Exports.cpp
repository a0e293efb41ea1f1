// The three exports of the tuner library.
#include "mvp/MvpInterface.h"
#include "mvp/tuner/TunerPlugin.h"

#include <cstring>
#include <new>

using namespace morvellan::mvp;

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    // The count is returned even without a buffer, so a caller may ask for it first with null and
    // 0.
    if (out && capacity > 0)
        mvtu::fillDescriptor(out);
    return 1;
}

MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    // The order matters: host is tested before abiVersion is called on it, and id before strcmp
    // reads it.
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id)
        return nullptr;
    if (std::strcmp(id, mvtu::kClassId) != 0)
        return nullptr;
    // A failed allocation returns null and throws nothing across the library boundary.
    return new (std::nothrow) mvtu::TunerPlugin(host);
}
