#pragma once
/*
 * State blobs of in-house plug-ins: a 16-byte header (tag, version, row count,
 * extra word) followed by rows of (int32 parameter id, float plain value), all
 * little-endian. Each plug-in picks its tag, its rows and the extra word's use.
 */

#include <cstdint>

namespace morvellan::mvp {

inline constexpr std::int32_t kStateHeaderBytes = 16;
inline constexpr std::int32_t kStateRowBytes = 8;
inline constexpr std::uint32_t kStateVersion = 1;

struct StateRow {
    std::int32_t id;
    float value;
};

struct StateHeader {
    std::uint32_t tag;
    std::uint32_t version;
    std::int32_t count;       // as stored; may be negative in a damaged blob
    std::int32_t extra;
    std::int32_t rowsToApply; // min(count, whole rows present), never below 0
};

/** Bytes of a blob with rows rows. */
constexpr std::int32_t stateBlobSize(std::int32_t rows)
{
    return kStateHeaderBytes + kStateRowBytes * rows;
}

/** Writes a whole blob; buffer must hold stateBlobSize(count) bytes. [[ any_thread ]] */
void writeStateBlob(std::uint8_t* buffer, std::uint32_t tag, const StateRow* rows, std::int32_t count,
                    std::int32_t extra = 0);

/** Reads and checks a blob's header: false for a null blob, one shorter than the
    header, another tag or a version above maxVersion. [[ any_thread ]] */
bool readStateHeader(const std::uint8_t* data, std::int32_t size, std::uint32_t tag, std::uint32_t maxVersion,
                     StateHeader& out);

/** Row index of a blob whose header was accepted (index < rowsToApply). */
StateRow readStateRow(const std::uint8_t* data, std::int32_t index);

} // namespace morvellan::mvp
