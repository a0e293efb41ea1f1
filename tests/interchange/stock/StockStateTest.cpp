/*
 * Checks the parameter blobs of the stock effects in both directions. addParam collects clamped
 * values in a list, and fromParams turns a list into a 16-byte header and sorted index and value
 * pairs. The reverb instead stores a full row of values without indices. readUtility goes the
 * other way and accepts a utility blob only if it amounts to a plain gain change.
 */
#include "BlobReading.h"

#include "interchange/stock/StockDeviceTables.h"
#include "interchange/stock/StockEffectTables.h"
#include "interchange/stock/StockState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

using namespace stockstate;

namespace {

constexpr float kA = 1.5f, kB = -2.25f, kC = 7.0f;

// A utility blob: header with the given tag, version and count, then the pairs.
QByteArray utilityBlob(std::initializer_list<std::pair<std::uint32_t, float>> pairs,
                       std::uint32_t version = 1, const char (&letters)[5] = "MVTL", int count = -1)
{
    // Writes the header and pairs by hand, not through fromParams, so that a test can also give a
    // wrong version, tag or count.
    QByteArray b;
    appendU32(b, tag(letters));
    appendU32(b, version);
    // A negative count means the real number of pairs. Any other value is written as it is, so the
    // header can claim more pairs than follow.
    appendU32(b, count < 0 ? std::uint32_t(pairs.size()) : std::uint32_t(count));
    appendU32(b, 0);
    for (const auto& [index, value] : pairs) {
        appendU32(b, index);
        appendFloat(b, value);
    }
    return b;
}

} // namespace

TEST(StockStateBlob, LastPairWinsAndPairsAreSorted)
{
    // Index 5 comes twice and out of order. The blob must hold two pairs, index 2 first, and index
    // 5 with kC, the later value.
    StockParamList list{{5, kA}, {2, kB}, {5, kC}};
    const QByteArray blob = fromParams(tag("MVDL"), list);
    ASSERT_EQ(blob.size(), 16 + 2 * 8);
    EXPECT_EQ(blob.left(4), "MVDL");
    EXPECT_EQ(u32At(blob, 4), 1u);
    EXPECT_EQ(u32At(blob, 8), 2u);
    EXPECT_EQ(u32At(blob, 12), 0u);
    EXPECT_EQ(u32At(blob, 16), 2u);
    EXPECT_EQ(floatAt(blob, 20), kB);
    EXPECT_EQ(u32At(blob, 24), 5u);
    EXPECT_EQ(floatAt(blob, 28), kC);
}

TEST(StockStateBlob, EmptyListIsHeaderOnly)
{
    const QByteArray blob = fromParams(tag("MVEQ"), {});
    ASSERT_EQ(blob.size(), 16);
    EXPECT_EQ(blob.left(4), "MVEQ");
    EXPECT_EQ(u32At(blob, 4), 1u);
    EXPECT_EQ(u32At(blob, 8), 0u);
    EXPECT_EQ(u32At(blob, 12), 0u);
}

TEST(StockStateBlob, AddParamClampsToTheRowRange)
{
    StockParamList list;
    // Row 0 of the utility table runs from -24 to 24, so 30 and -30 end at its limits and 3.5
    // passes unchanged. NaN is kept as NaN, neither clamped nor dropped.
    addParam(list, stockUtilityParams(), 0, 30.0);
    addParam(list, stockUtilityParams(), 0, -30.0);
    addParam(list, stockUtilityParams(), 0, 3.5);
    addParam(list, stockUtilityParams(), 0, std::numeric_limits<double>::quiet_NaN());
    // Each call appends an entry, even for an index already in the list; it is fromParams that
    // reduces such repeats to the last one.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].value, 24.0f);
    EXPECT_EQ(list[1].value, -24.0f);
    EXPECT_EQ(list[2].value, 3.5f);
    EXPECT_TRUE(std::isnan(list[3].value));
    for (const StockParam& p : list)
        EXPECT_EQ(p.index, 0u);
}

TEST(StockStateBlob, DenseReverbTakesDefaultsAndPairs)
{
    const QByteArray blob = reverbFromParams({{3, 5.0f}, {3, 6.0f}, {40, 1.0f}});
    // The size is fixed at 27 floats, 124 bytes with the header, whatever pairs are given. Index
    // 40 lies past the last value, 26, and adds nothing.
    ASSERT_EQ(blob.size(), 16 + 27 * 4);
    EXPECT_EQ(blob.left(4), "MVVR");
    EXPECT_EQ(u32At(blob, 4), 2u);
    EXPECT_EQ(u32At(blob, 8), 27u);
    // Byte 12 holds all ones here, where the blobs made by fromParams hold 0.
    EXPECT_EQ(u32At(blob, 12), 0xffffffffu);
    EXPECT_EQ(floatAt(blob, 16), 9.0f);            // Room Width default
    EXPECT_EQ(floatAt(blob, 16 + 3 * 4), 6.0f);    // Decay, last pair wins
    EXPECT_EQ(floatAt(blob, 16 + 26 * 4), 1.0f);   // Bass Decay default
}

TEST(StockUtilityReading, PlainGainChanges)
{
    struct Case {
        QByteArray blob;
        double gain;
    };
    // The gain is the sum of values 0 and 9: 3 - 1 = 2. An input of 40 is first clamped to 24, so
    // 24 - 1.5 = 22.5. A blob without pairs gives 0, and version 0 is accepted.
    const Case cases[] = {
        {utilityBlob({{0, 3.0f}, {9, -1.0f}}), 2.0},
        {utilityBlob({{0, 3.0f}, {12, 50.0f}, {9, -1.0f}}), 2.0},  // index 12 ignored
        {utilityBlob({{0, 40.0f}, {9, -1.5f}}), 22.5},             // Input clamped to 24
        {utilityBlob({{7, 400.0f}}), 0.0},                         // Mono Below does not matter
        {utilityBlob({}, 0), 0.0},
    };
    for (const Case& c : cases) {
        // The mark of -99 proves that the function stores a gain even where the result is 0.
        double gain = -99.0;
        EXPECT_TRUE(readUtility(c.blob, gain)) << c.blob.toHex().constData();
        EXPECT_DOUBLE_EQ(gain, c.gain) << c.blob.toHex().constData();
    }
}

TEST(StockUtilityReading, AnythingElseIsFalseAndLeavesTheGain)
{
    // The header claims three pairs, which would need 24 bytes, but only two with 16 bytes follow.
    QByteArray shortPairs = utilityBlob({{0, 1.0f}, {9, 1.0f}}, 1, "MVTL", 3);
    // A setting that changes more than the gain makes the blob unusable, as do a wrong version,
    // tag or length. Infinity and NaN are refused too, although a finite value such as the 40
    // above is clamped.
    const QByteArray cases[] = {
        utilityBlob({{5, 150.0f}}),                       // Width
        utilityBlob({{8, 10.0f}}),                        // Pan
        utilityBlob({{4, 1.0f}}),                         // Channel mono
        utilityBlob({{1, 1.0f}}),                         // DC Filter
        utilityBlob({{3, 0.6f}}),                         // Invert R
        utilityBlob({{6, 1.0f}}),                         // Mono Bass
        utilityBlob({{0, 3.0f}}, 2),                      // version 2
        utilityBlob({{0, 3.0f}}, 1, "MVEQ"),              // another device
        shortPairs,                                       // count 3, 16 bytes of pairs
        utilityBlob({{9, std::numeric_limits<float>::infinity()}}),
        utilityBlob({{0, std::numeric_limits<float>::quiet_NaN()}}),
        QByteArray("MVTL\1\0\0\0\0\0\0", 11),             // shorter than a header
    };
    for (const QByteArray& blob : cases) {
        double gain = -99.0;
        EXPECT_FALSE(readUtility(blob, gain)) << blob.toHex().constData();
        // On false the caller's gain must still be what it was before the call.
        EXPECT_EQ(gain, -99.0);
    }
}
