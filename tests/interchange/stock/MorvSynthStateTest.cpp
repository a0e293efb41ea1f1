/*
 * Checks how applyPatchToState writes 88 patch values into a saved synth state. A state is a
 * 12-byte header of magic, version and count, followed by the values as floats. A usable state
 * keeps its header and whatever lies past the patch; an unusable one is replaced by a new 364-byte
 * blob. The helpers build such states and read them back.
 */
#include "interchange/stock/MorvSynthState.h"
#include "interchange/stock/SynthPatchTable.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::uint32_t word(const QByteArray& b, int at) { return qFromLittleEndian<std::uint32_t>(b.constData() + at); }

float value(const QByteArray& b, int i)
{
    const std::uint32_t bits = word(b, 12 + 4 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

QByteArray blob(const char* magic, std::uint32_t version, std::uint32_t count, int length)
{
    QByteArray b(length, '\0');
    std::memcpy(b.data(), magic, 4);
    qToLittleEndian(version, b.data() + 4);
    qToLittleEndian(count, b.data() + 8);
    // Fills in only whole floats: a length of 300 holds 72 of them. Values from 1000 up cannot be
    // mistaken for those of patch(), so a test can see which side a value came from.
    for (int i = 0; 12 + 4 * i + 4 <= length; ++i) {
        const float f = 1000.0f + float(i);
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        qToLittleEndian(bits, b.data() + 12 + 4 * i);
    }
    return b;
}

std::vector<float> patch()
{
    std::vector<float> p(morvsynth::kPatchSize);
    // Steps of 0.5 are exact in a float, so the tests can compare for equality.
    for (int i = 0; i < morvsynth::kPatchSize; ++i)
        p[std::size_t(i)] = float(i) * 0.5f - 3.0f;
    return p;
}

// Returns void because the ASSERT macros need that. A failed one leaves only this function, not
// the calling test.
void expectNewBlob(const QByteArray& out, const std::vector<float>& p)
{
    ASSERT_EQ(out.size(), 364);
    EXPECT_EQ(std::memcmp(out.constData(), "MSY2", 4), 0);
    EXPECT_EQ(word(out, 4), 3u);
    EXPECT_EQ(word(out, 8), 88u);
    for (int i = 0; i < 88; ++i)
        EXPECT_EQ(value(out, i), p[std::size_t(i)]);
}

} // namespace

TEST(MorvSynthState, AnEmptyStateGivesANewBlob)
{
    const auto p = patch();
    expectNewBlob(morvsynth::applyPatchToState(QByteArray(), p.data()), p);
}

TEST(MorvSynthState, ALongerStateKeepsItsVersionCountAndExtraValues)
{
    const auto p = patch();
    // 100 values need 12 + 400 = 412 bytes, so this state is complete and has 12 values more than
    // the patch.
    const QByteArray in = blob("MSY2", 7, 100, 412);
    const QByteArray copy = in;
    const QByteArray out = morvsynth::applyPatchToState(in, p.data());
    EXPECT_EQ(in, copy);
    ASSERT_EQ(out.size(), 412);
    EXPECT_EQ(word(out, 4), 7u);
    EXPECT_EQ(word(out, 8), 100u);
    for (int i = 0; i < 88; ++i)
        EXPECT_EQ(value(out, i), p[std::size_t(i)]);
    // Values 88 to 99 lie past the patch and must still be the ones that blob() wrote.
    for (int i = 88; i < 100; ++i)
        EXPECT_EQ(value(out, i), 1000.0f + float(i));
}

TEST(MorvSynthState, UnusableStatesAreReplaced)
{
    const auto p = patch();
    struct Case {
        const char* what;
        QByteArray state;
    };
    // Each state breaks one condition: the magic, a count of at least 88, or enough bytes for the
    // count. Count 88 needs 364 bytes, not 300. The count 0x40000001 times 4 wraps to 4 in 32
    // bits, so a check in that width would accept it for 412 bytes.
    for (const Case& c : { Case{ "count 88 cut short", blob("MSY2", 3, 88, 300) },
             Case{ "count 87", blob("MSY2", 3, 87, 364) }, Case{ "another magic", blob("MSY1", 3, 88, 364) },
             Case{ "another magic, long", blob("XXXX", 3, 100, 2000) },
             Case{ "count past the length", blob("MSY2", 3, 1000, 412) },
             Case{ "count overflowing 32 bits", blob("MSY2", 3, 0x40000001u, 412) },
             Case{ "header only", blob("MSY2", 3, 88, 11) } }) {
        SCOPED_TRACE(c.what);
        expectNewBlob(morvsynth::applyPatchToState(c.state, p.data()), p);
    }
}
