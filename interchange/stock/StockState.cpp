/*
 * Writes parameter lists into saved-state blobs and reads a utility state back as one gain figure.
 * addParam collects clamped pairs, then fromParams or reverbFromParams turns the list into bytes.
 * The two writers differ over absent rows: the sparse form leaves them out, the dense form stores
 * their defaults. readUtility goes the other way, starting from the defaults and applying the
 * stored pairs.
 */
#include "interchange/stock/StockState.h"
#include "interchange/stock/BlobBytes.h"

#include "interchange/stock/StockDeviceTables.h"
#include "interchange/stock/StockEffectTables.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

namespace stockstate {

namespace {

using stockbytes::bitsOf;
using stockbytes::putFloat;
using stockbytes::putU32;

// Does no bounds check, so callers must have verified that at + 4 lies within the blob.
std::uint32_t u32At(const QByteArray& blob, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(blob.constData() + at);
}

} // namespace

void addParam(StockParamList& list, const ParameterInfo* rows, std::uint32_t index, double value)
{
    const double max = rows[index].max;
    const double min = rows[index].min;
    const double v = value > max ? max : value < min ? min : value;
    list.append({index, float(v)});
}

QByteArray fromParams(std::uint32_t tag, const StockParamList& list)
{
    // The map sorts the pairs and merges repeats, so the count written below is that of distinct
    // indexes: 3, 1, 3 gives two pairs and 32 bytes.
    std::map<std::uint32_t, std::uint32_t> pairs;
    for (const StockParam& p : list)
        pairs[p.index] = bitsOf(p.value);
    QByteArray out;
    out.reserve(16 + 8 * qsizetype(pairs.size()));
    putU32(out, tag);
    putU32(out, 1);
    putU32(out, std::uint32_t(pairs.size()));
    putU32(out, 0);
    for (const auto& [index, bits] : pairs) {
        putU32(out, index);
        putU32(out, bits);
    }
    return out;
}

QByteArray reverbFromParams(const StockParamList& list)
{
    constexpr std::uint32_t kRows = std::size(stockReverbParams);
    float values[kRows];
    for (std::uint32_t i = 0; i < kRows; ++i)
        values[i] = stockReverbParams[i].defaultValue;
    for (const StockParam& p : list)
        if (p.index < kRows)
            values[p.index] = p.value;
    QByteArray out;
    out.reserve(16 + 4 * kRows);
    putU32(out, tag("MVVR"));
    putU32(out, 2);
    putU32(out, kRows);
    putU32(out, 0xffffffffu);
    for (float v : values)
        putU32(out, bitsOf(v));
    return out;
}

bool readUtility(const QByteArray& blob, double& gainDb)
{
    if (blob.size() < 16 || u32At(blob, 0) != tag("MVTL") || u32At(blob, 4) > 1)
        return false;
    // Dividing the space avoids a product that could overflow: a 40-byte blob has room for 24 / 8
    // = 3 pairs, so a count of 4 is refused.
    const std::uint32_t count = u32At(blob, 8);
    if (std::uint64_t(blob.size() - 16) / 8 < count)
        return false;
    const ParameterInfo* rows = stockUtilityParams();
    double v[kStockUtilityRowCount];
    for (int i = 0; i < kStockUtilityRowCount; ++i)
        v[i] = rows[i].defaultValue;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t index = u32At(blob, 16 + 8 * qsizetype(k));
        // Skipped before the value is looked at, so a non-finite value under an unknown index does
        // not refuse the blob.
        if (index >= std::uint32_t(kStockUtilityRowCount))
            continue;
        const std::uint32_t bits = u32At(blob, 20 + 8 * qsizetype(k));
        float value;
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value))
            return false;
        v[index] = value < rows[index].min ? rows[index].min
                 : value > rows[index].max ? rows[index].max
                                           : value;
    }
    enum { Input, DcFilter, InvertL, InvertR, Channel, Width, MonoBass, MonoBelow, Pan, Output };
    // Mono Below may hold any value, as Mono Bass has to be off here.
    const bool plainGain = v[DcFilter] < 0.5 && v[InvertL] < 0.5 && v[InvertR] < 0.5
        && v[Channel] < 0.5 && v[MonoBass] < 0.5 && v[Width] == 100.0 && v[Pan] == 0.0;
    if (!plainGain)
        return false;
    gainDb = v[Output] + v[Input];
    return true;
}

} // namespace stockstate
