/*
 * Copies descriptor lists from the in-house and CLAP hosts into flat caller arrays. Both listings
 * walk their host's rows, stop at count, and place row n at byte n * len of each text array
 * through one shared helper that skips null arrays.
 */
#include "plugins/router/EngineListings.h"

#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace engine {

namespace {

void copySlot(char* array, int slot, int len, const std::string& text)
{
    if (!array)
        return;
    // With len 64, slot 2 starts at byte 128 and holds at most 63 bytes of text plus the
    // terminator. The cut counts bytes, so it can split a multi-byte character.
    char* out = array + std::size_t(slot) * std::size_t(len);
    const std::size_t n = std::min(text.size(), std::size_t(len - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

int listInHousePluginDescriptors(char* ids, char* names, char* paths, int* kinds, int len, int count)
{
    // A len of at least 2 keeps len - 1 positive in copySlot.
    if (len < 2 || count < 1)
        return 0;
    int filled = 0;
    for (const auto& row : morvellan::plugins::InHousePluginHost::instance().listDescriptors()) {
        if (filled >= count)
            break;
        const auto& d = row.descriptor;
        // strnlen bounds the read to the field, so an id filling its whole array without a
        // terminator is still copied correctly.
        copySlot(ids, filled, len, std::string(d.id, strnlen(d.id, sizeof d.id)));
        copySlot(names, filled, len, std::string(d.name, strnlen(d.name, sizeof d.name)));
        copySlot(paths, filled, len, row.modulePath);
        if (kinds)
            kinds[filled] = d.kind == 1 ? 1 : 0;
        ++filled;
    }
    return filled;
}

int listClapPluginDescriptors(char* ids, char* names, char* paths, char* vendors, int* instrumentFlags, int len,
                              int count)
{
    if (len < 2 || count < 1)
        return 0;
    std::vector<morvellan::plugins::ClapDescriptorInfo> list;
    morvellan::plugins::ClapHost::listPluginDescriptors(list);
    int filled = 0;
    for (const auto& d : list) {
        if (filled >= count)
            break;
        copySlot(ids, filled, len, d.id);
        copySlot(names, filled, len, d.name);
        copySlot(paths, filled, len, d.modulePath);
        copySlot(vendors, filled, len, d.vendor);
        if (instrumentFlags)
            instrumentFlags[filled] = d.isInstrument ? 1 : 0;
        ++filled;
    }
    return filled;
}

} // namespace engine
