#pragma once
// Saved states of the stock effects. Layout (little-endian): tag, u32 version 1,
// u32 count, u32 0, then count pairs {u32 index, float value} in ascending index
// order. The reverb keeps a dense form instead: "MVVR", 2, 27, 0xffffffff, then
// its 27 values in row order.

#include "interchange/stock/ParameterInfo.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace stockstate {

/** The four letters as the u32 whose little-endian bytes spell them. */
constexpr std::uint32_t tag(const char (&letters)[5])
{
    return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8
        | std::uint32_t(std::uint8_t(letters[2])) << 16 | std::uint32_t(std::uint8_t(letters[3])) << 24;
}

struct StockParam {
    std::uint32_t index = 0;
    float value = 0.0f;
};

/** Pairs in the order they were added; an index may occur more than once. */
using StockParamList = QList<StockParam>;

/** Appends (index, value) with the value clamped to the range of rows[index];
    NaN passes unchanged. The index must lie inside the table. */
void addParam(StockParamList& list, const ParameterInfo* rows, std::uint32_t index, double value);

/** The pair blob: for a repeated index the last value wins. */
QByteArray fromParams(std::uint32_t tag, const StockParamList& list);

/** The dense reverb blob: every row's default, overwritten by the pairs (last
    wins); pairs with an index outside the 27 rows are dropped. */
QByteArray reverbFromParams(const StockParamList& list);

/** True when the blob is a readable utility state that changes nothing but the
    level; gainDb then holds Input + Output. gainDb is untouched on false. */
bool readUtility(const QByteArray& blob, double& gainDb);

} // namespace stockstate
