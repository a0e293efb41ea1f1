// A stand-in for the Drum Machine module: an in-house module with the three
// exports that offers one class and creates no instances. Its resources (the
// recorded drums) register when the module is loaded.
#include "mvp/MvpInterface.h"

#include <cstdio>
#include <cstring>

using namespace morvellan::mvp;

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return kAbiVersion;
}

MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    if (out && capacity > 0) {
        std::memset(out, 0, sizeof *out);
        std::snprintf(out->id, sizeof out->id, "test.drumlib");
        std::snprintf(out->name, sizeof out->name, "Drum Library");
        std::snprintf(out->vendor, sizeof out->vendor, "Tests");
        out->kind = 1;
        out->fixedValue = 100;
    }
    return 1;
}

MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost*, const char*, std::uint32_t)
{
    return nullptr;
}
