/*
 * Reads and appends 32-bit integers and floats in a QByteArray, floats passing as raw bits through
 * the integer helpers; whoever reads must make sure that four bytes remain at the offset.
 */
#pragma once
// Little-endian field readers shared by the stock-state tests.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

inline std::uint32_t u32At(const QByteArray& b, int at)
{
    return qFromLittleEndian<std::uint32_t>(b.constData() + at);
}

inline float floatAt(const QByteArray& b, int at)
{
    const std::uint32_t bits = u32At(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void appendU32(QByteArray& b, std::uint32_t v)
{
    char w[4];
    qToLittleEndian(v, w);
    b.append(w, 4);
}

inline void appendFloat(QByteArray& b, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    appendU32(b, bits);
}
