#pragma once
// Little-endian writers shared by the stock devices' state blobs.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace stockbytes {

inline void putU32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline std::uint32_t bitsOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

inline void putFloat(QByteArray& out, float v) { putU32(out, bitsOf(v)); }

} // namespace stockbytes
