/*
 * Plug-in state is packed to and from bytes at fixed offsets. A reader must have readStateHeader()
 * accept the blob first, then call readStateRow() for indices below rowsToApply, since the row
 * reader checks nothing.
 */
#include "mvp/MvpState.h"

#include <algorithm>
#include <cstring>

namespace morvellan::mvp {

static_assert(sizeof(StateRow) == kStateRowBytes);

namespace {

template <typename T>
void put(std::uint8_t* at, T value)
{
    // Copying bytes avoids misaligned access, as a blob may start at any address.
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

void writeStateBlob(std::uint8_t* buffer, std::uint32_t tag, const StateRow* rows, std::int32_t count,
                    std::int32_t extra)
{
    put(buffer, tag);
    put(buffer + 4, kStateVersion);
    put(buffer + 8, count);
    put(buffer + 12, extra);
    for (std::int32_t i = 0; i < count; ++i) {
        put(buffer + kStateHeaderBytes + i * kStateRowBytes, rows[i].id);
        put(buffer + kStateHeaderBytes + i * kStateRowBytes + 4, rows[i].value);
    }
}

bool readStateHeader(const std::uint8_t* data, std::int32_t size, std::uint32_t tag, std::uint32_t maxVersion,
                     StateHeader& out)
{
    if (!data || size < kStateHeaderBytes)
        return false;
    // The fields are filled before the check, so a rejected blob still changes out.
    out.tag = get<std::uint32_t>(data);
    out.version = get<std::uint32_t>(data + 4);
    out.count = get<std::int32_t>(data + 8);
    out.extra = get<std::int32_t>(data + 12);
    if (out.tag != tag || out.version > maxVersion)
        return false;
    // Division drops a partial last row: 37 bytes leave 21 after the header, which is 2 rows. A
    // negative count ends as 0.
    const std::int32_t present = (size - kStateHeaderBytes) / kStateRowBytes;
    out.rowsToApply = std::max(0, std::min(out.count, present));
    return true;
}

StateRow readStateRow(const std::uint8_t* data, std::int32_t index)
{
    const std::uint8_t* at = data + kStateHeaderBytes + index * kStateRowBytes;
    return { get<std::int32_t>(at), get<float>(at + 4) };
}

} // namespace morvellan::mvp
