// The dynamic equaliser plug-in object: descriptor, parameter table, presets
// and its "MVDE" state blob.
#include "mvp/MvpState.h"
#include "mvp/dynamiceq/DynEqPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace mvde;
using morvellan::mvp::MvpDescriptor;
using morvellan::mvp::ParameterInfo;

namespace {

// The plug-in is released through its own destroy() rather than by a delete in the test, so
// unique_ptr needs this deleter.
struct PluginDeleter {
    void operator()(DynEqPlugin* p) const { p->destroy(); }
};
using PluginPtr = std::unique_ptr<DynEqPlugin, PluginDeleter>;

PluginPtr makePlugin()
{
    return PluginPtr(new DynEqPlugin(nullptr));
}

// Builds a state blob: tag, version, count and four zero bytes, then rows of 8 bytes, each an
// index followed by a float. The count is passed separately from the rows so tests can make the
// two disagree.
std::vector<std::uint8_t> blob(std::uint32_t version, std::int32_t count, const std::vector<std::pair<std::uint32_t, float>>& rows,
                               const char* tag = "MVDE")
{
    // The vector starts zeroed, which is what fills header bytes 12 to 15; nothing below writes
    // them.
    std::vector<std::uint8_t> b(16 + 8 * rows.size());
    std::memcpy(b.data(), tag, 4);
    std::memcpy(b.data() + 4, &version, 4);
    std::memcpy(b.data() + 8, &count, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::memcpy(b.data() + 16 + 8 * i, &rows[i].first, 4);
        std::memcpy(b.data() + 20 + 8 * i, &rows[i].second, 4);
    }
    return b;
}

// Takes a snapshot of every parameter, so that two states can be compared in one check.
std::vector<float> values(DynEqPlugin& p)
{
    std::vector<float> v;
    for (int i = 0; i < kParamCount; ++i)
        v.push_back(p.getParameter(i));
    return v;
}

} // namespace

TEST(DynEqPlugin, DescribesItselfAndItsParameters)
{
    auto p = makePlugin();
    MvpDescriptor d;
    // Fills the struct with a non-zero pattern first, so a field or string terminator that
    // getDescriptor leaves unwritten shows up.
    std::memset(&d, 0xAB, sizeof d);
    p->getDescriptor(&d);
    EXPECT_STREQ(d.id, "morvellan.dynamiceq");
    EXPECT_STREQ(d.name, "Morvellan Dynamic EQ");
    EXPECT_STREQ(d.vendor, "Morvellan");
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.fixedValue, 100);
    EXPECT_EQ(d.paramCount, 89);
    EXPECT_EQ(d.reserved, 0);
    // The last byte of the id must be zero as well, which shows that the tail of the buffer is
    // cleared and not just terminated after the text.
    EXPECT_EQ(d.id[63], 0);

    ParameterInfo row;
    ASSERT_TRUE(p->getParameterInfo(0, &row));
    EXPECT_STREQ(row.name, "Band 1 On");
    EXPECT_EQ(row.stepped, 1);
    // Indices run band by band, eleven fields each: band 4's frequency is 3 * 11 + 2 = 35, and 87
    // below is 7 * 11 + 10, the last field of band 8.
    ASSERT_TRUE(p->getParameterInfo(bandParam(3, FieldFreq), &row));
    EXPECT_STREQ(row.name, "Band 4 Freq");
    EXPECT_STREQ(row.unit, "Hz");
    EXPECT_EQ(row.defaultValue, 1000.f);
    EXPECT_EQ(row.id, 35);
    ASSERT_TRUE(p->getParameterInfo(87, &row));
    EXPECT_STREQ(row.name, "Band 8 Release");
    EXPECT_STREQ(row.unit, "ms");
    EXPECT_EQ(row.min, 5.f);
    EXPECT_EQ(row.max, 1000.f);
    ASSERT_TRUE(p->getParameterInfo(88, &row));
    EXPECT_STREQ(row.name, "Output");
    EXPECT_EQ(row.stepped, 0);
    EXPECT_FALSE(p->getParameterInfo(89, &row));
    EXPECT_FALSE(p->getParameterInfo(-1, &row));
}

TEST(DynEqPlugin, FreshStateIsTheDefaultBlob)
{
    auto p = makePlugin();
    // A null buffer asks for the size: 16 header bytes plus 89 rows of 8 bytes make 728.
    EXPECT_EQ(p->getState(nullptr, 0), 728);
    std::vector<std::uint8_t> small(727, 0x5A);
    // One byte short, the call still returns the size it needs but writes nothing, not even a
    // partial header.
    EXPECT_EQ(p->getState(small.data(), 727), 728);
    EXPECT_EQ(small, std::vector<std::uint8_t>(727, 0x5A));

    std::vector<std::uint8_t> b(728);
    ASSERT_EQ(p->getState(b.data(), 728), 728);
    // The tag, then version 1, count 0x59 = 89 and four zero bytes, with the integers stored
    // lowest byte first.
    const std::uint8_t header[16] = { 0x4d, 0x56, 0x44, 0x45, 1, 0, 0, 0, 0x59, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(b.data(), header, 16), 0);
    // Band 1 is checked against literal numbers, so a change to the default table cannot pass
    // unnoticed there. The other rows are compared with the table.
    const float firstBand[11] = { 0, 0, 80, 0, 1, 1, 0, -24, -6, 5, 120 };
    for (int i = 0; i < kParamCount; ++i) {
        std::uint32_t index;
        float value;
        std::memcpy(&index, b.data() + 16 + 8 * i, 4);
        std::memcpy(&value, b.data() + 20 + 8 * i, 4);
        EXPECT_EQ(index, std::uint32_t(i));
        EXPECT_EQ(value, i < 11 ? firstBand[i] : parameterTable()[std::size_t(i)].defaultValue) << i;
    }
}

TEST(DynEqPlugin, StateRoundTrips)
{
    auto a = makePlugin();
    a->setParameter(bandParam(2, FieldOn), 1.f);
    a->setParameter(bandParam(2, FieldGain), -7.5f);
    a->setParameter(bandParam(5, FieldQ), 3.25f);
    a->setParameter(kOutputParam, 2.f);
    // The usual two calls: the first returns the size, the second fills a buffer of exactly that
    // size.
    std::vector<std::uint8_t> b(std::size_t(a->getState(nullptr, 0)));
    a->getState(b.data(), std::int32_t(b.size()));

    auto c = makePlugin();
    // Differs from the saved state on purpose; loading has to switch this band off again for the
    // snapshots to match.
    c->setParameter(bandParam(0, FieldOn), 1.f);
    ASSERT_TRUE(c->setState(b.data(), std::int32_t(b.size())));
    EXPECT_EQ(values(*c), values(*a));
}

TEST(DynEqPlugin, BadBlobsAreRefusedAndChangeNothing)
{
    auto p = makePlugin();
    // Moves one value off its default, so that a refused blob which had already reset the
    // parameters would be caught.
    p->setParameter(bandParam(1, FieldGain), 5.f);
    const auto before = values(*p);
    const auto good = blob(1, 1, { { 3, 2.f } });
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool useNull;
    } cases[] = {
        { "null", {}, true },
        { "shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 15), false },
        { "another tag", blob(1, 1, { { 3, 2.f } }, "MVPY"), false },
        { "tag in reverse", blob(1, 1, { { 3, 2.f } }, "EDVM"), false },
        { "version 2", blob(2, 1, { { 3, 2.f } }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Null is passed explicitly because data() of an empty vector need not be null.
        EXPECT_FALSE(p->setState(c.useNull ? nullptr : c.bytes.data(), std::int32_t(c.bytes.size())));
        EXPECT_EQ(values(*p), before);
    }
}

TEST(DynEqPlugin, AcceptedBlobsResetThenApplyWhatTheyHold)
{
    auto p = makePlugin();
    const auto& table = parameterTable();

    p->setParameter(bandParam(1, FieldGain), 5.f);
    const auto headerOnly = blob(1, 89, {});
    // The header claims 89 rows, but only its own 16 bytes are passed. That is still accepted, and
    // since no row follows, every parameter goes back to its default.
    ASSERT_TRUE(p->setState(headerOnly.data(), 16));
    EXPECT_EQ(p->getParameter(bandParam(1, FieldGain)), 0.f);

    // Version 0 is accepted; rows are clamped, unknown indices skipped, stepped
    // values stored unrounded.
    const auto rows = blob(0, 4, { { 5, 2.6f }, { 3, 40.f }, { 200, 1.f }, { 88, -3.f } });
    ASSERT_TRUE(p->setState(rows.data(), std::int32_t(rows.size())));
    EXPECT_FLOAT_EQ(p->getParameter(5), 2.6f);
    // 40 is clamped to 24. The row with index 200 is skipped without ending the load, so the -3 in
    // the row after it still arrives.
    EXPECT_EQ(p->getParameter(3), 24.f);
    EXPECT_EQ(p->getParameter(88), -3.f);

    // The count is honoured, and so is a blob shorter than its count says.
    const auto fewer = blob(1, 1, { { 3, 1.f }, { 88, 4.f } });
    // The count of 1 stops the load after the first row; the second is present but ignored, and
    // the output keeps its default.
    ASSERT_TRUE(p->setState(fewer.data(), std::int32_t(fewer.size())));
    EXPECT_EQ(p->getParameter(3), 1.f);
    EXPECT_EQ(p->getParameter(88), 0.f);
    const auto cut = blob(1, 89, { { 3, 2.f }, { 88, 4.f } });
    // Dropping 4 bytes leaves 28: the header, one whole row and the index of a second row without
    // its value. Only whole rows are applied.
    ASSERT_TRUE(p->setState(cut.data(), std::int32_t(cut.size()) - 4));
    EXPECT_EQ(p->getParameter(3), 2.f);
    EXPECT_EQ(p->getParameter(88), 0.f);
    const auto negative = blob(1, -1, { { 3, 2.f } });
    // A negative count means no rows. The blob is accepted and the reset still takes place.
    ASSERT_TRUE(p->setState(negative.data(), std::int32_t(negative.size())));
    EXPECT_EQ(p->getParameter(3), table[3].defaultValue);
}

TEST(DynEqPlugin, FactoryPresetsAreFullRows)
{
    const auto& presets = factoryPresetRows();
    const char* names[] = { "Init", "Vocal: tame harsh S", "Vocal: de-box", "Bass: tighten the low end",
                            "Mix: smooth the top", "Drums: soften the cymbals", "Vocal: lift when dull" };
    for (int i = 0; i < kFactoryPresetCount; ++i)
        EXPECT_STREQ(presets[std::size_t(i)].name, names[i]);

    // A preset holds a value for every parameter, indexed like the parameter table. A band it
    // leaves off, such as the third one here, still carries its settings.
    const auto& s = presets[1].values;
    EXPECT_EQ(s[bandParam(0, FieldOn)], 1.f);
    EXPECT_EQ(s[bandParam(0, FieldType)], 3.f);
    EXPECT_EQ(s[bandParam(0, FieldFreq)], 80.f);
    EXPECT_EQ(s[bandParam(1, FieldType)], 0.f);
    EXPECT_EQ(s[bandParam(1, FieldFreq)], 6500.f);
    EXPECT_FLOAT_EQ(s[bandParam(1, FieldQ)], 2.4f);
    EXPECT_EQ(s[bandParam(1, FieldDynamic)], 1.f);
    EXPECT_EQ(s[bandParam(1, FieldThreshold)], -32.f);
    EXPECT_EQ(s[bandParam(1, FieldRange)], -9.f);
    EXPECT_EQ(s[bandParam(1, FieldAttack)], 1.f);
    EXPECT_EQ(s[bandParam(1, FieldRelease)], 60.f);
    EXPECT_EQ(s[bandParam(2, FieldOn)], 0.f);
    EXPECT_EQ(s[bandParam(2, FieldFreq)], 500.f);
    // A positive range makes the band boost as the level passes the threshold, where the -9 above
    // makes it cut.
    EXPECT_EQ(presets[6].values[bandParam(0, FieldRange)], 4.f);

    // Applying "Init" switches every band off and resets the output.
    auto p = makePlugin();
    p->setParameter(bandParam(4, FieldOn), 1.f);
    p->setParameter(kOutputParam, -4.f);
    // A preset is applied by sending every value through setParameter, so nothing from the earlier
    // settings remains.
    for (int i = 0; i < kParamCount; ++i)
        p->setParameter(i, presets[0].values[std::size_t(i)]);
    for (int b = 0; b < kBandCount; ++b)
        EXPECT_EQ(p->getParameter(bandParam(b, FieldOn)), 0.f);
    EXPECT_EQ(p->getParameter(kOutputParam), 0.f);
}

TEST(DynEqPlugin, PreparingAtTheSameRateOnlyClearsState)
{
    auto p = makePlugin();
    p->prepare(44100.0, 2048);
    EXPECT_EQ(p->engine().sampleRate(), 44100.0);
    p->setParameter(kOutputParam, 6.f);
    std::vector<float> l(64, 0.5f), o(64);
    float* in[2] = { l.data(), nullptr };
    float* out[2] = { o.data(), nullptr };
    // Leaves an input peak of 0.5 unread. Preparing again at the same rate must clear it, or the
    // read below would return 0.5.
    p->process(in, out, 64);
    p->prepare(44100.0, 2048);
    EXPECT_EQ(p->engine().takePeaks().inputLeft, 0.f);
    // A rate of zero makes the engine use 48000. It does not keep the earlier 44100, and it
    // differs from the 44100 that designBiquad falls back to.
    p->prepare(0.0, 2048);
    EXPECT_EQ(p->engine().sampleRate(), 48000.0);
}
