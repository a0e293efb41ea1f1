// The three exports of the Elsewhere library.
#include "mvp/MvpInterface.h"
#include "mvp/elsewhere/ElsewherePlugin.h"

#include <cstring>
#include <new>

using namespace morvellan::mvp;

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

// Returns 1 even for a null buffer or zero capacity, so a caller can ask for the count first.
MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    if (out && capacity > 0)
        mvew::fillDescriptor(out);
    return 1;
}

// Each mismatch, like a failed allocation, yields null. The instance is freed through its destroy
// method.
MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id)
        return nullptr;
    if (std::strcmp(id, mvew::kClassId) != 0)
        return nullptr;
    return new (std::nothrow) mvew::ElsewherePlugin(host);
}
