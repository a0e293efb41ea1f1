#include "plugins/PluginStateEntries.h"

#include "plugins/mvphost/InHousePluginHost.h"

#include <cstring>
#include <vector>

namespace engine {

namespace {

using morvellan::plugins::InHousePluginHost;

// GUI thread only.
std::int32_t gCachedId = 0;
std::vector<std::uint8_t> gCachedBlob;

// Reads the state from the instance's back end; false on failure.
// Only the in-house range has a back end here so far.
bool readState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    if (id >= InHousePluginHost::kFirstId)
        return InHousePluginHost::instance().getState(id, out);
    return false;
}

} // namespace

std::int32_t getPluginState(std::int32_t id, std::uint8_t* buffer, std::int32_t capacity)
{
    if (id == gCachedId && !gCachedBlob.empty()) {
        const auto size = std::int32_t(gCachedBlob.size());
        if (!buffer || capacity < size)
            return size;
        std::memcpy(buffer, gCachedBlob.data(), gCachedBlob.size());
        std::vector<std::uint8_t>().swap(gCachedBlob);
        gCachedId = 0;
        return size;
    }
    std::vector<std::uint8_t>().swap(gCachedBlob);
    gCachedId = 0;

    std::vector<std::uint8_t> blob;
    if (!readState(id, blob))
        return -1;
    if (blob.empty())
        return 0;
    const auto size = std::int32_t(blob.size());
    if (buffer && capacity >= size) {
        std::memcpy(buffer, blob.data(), blob.size());
        return size;
    }
    gCachedBlob = std::move(blob);
    gCachedId = id;
    return size;
}

bool applyPluginState(std::int32_t id, const std::uint8_t* bytes, std::int32_t length)
{
    if (id >= InHousePluginHost::kFirstId) {
        if (!bytes || length < 1)
            return false;
        return InHousePluginHost::instance().setState(id, std::vector<std::uint8_t>(bytes, bytes + length));
    }
    return false;
}

} // namespace engine
