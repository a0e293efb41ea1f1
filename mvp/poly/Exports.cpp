// The three exports of the MorvPoly library.
#include "mvp/MvpInterface.h"
#include "mvp/poly/PolyPlugin.h"

#include <cstring>
#include <new>

using namespace morvellan::mvp;

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    // The count is returned even for a null out or no capacity, so a caller can ask for it before
    // providing room.
    if (out && capacity >= 1)
        mpoly::fillDescriptor(out);
    return 1;
}

MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    // The order matters: host is tested before it is called, and id before strcmp reads it.
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id)
        return nullptr;
    if (std::strcmp(id, mpoly::kClassId) != 0)
        return nullptr;
    // Running out of memory gives null, like the refusals above.
    return new (std::nothrow) mpoly::PolyPlugin(host);
}
