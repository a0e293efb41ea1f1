// The matchable knob table: curves, defaults, voice settings, archetypes and the identity block.
#include "tools/matching/IdentityBlock.h"
#include "tools/matching/KnobTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Looks a row up by name, so the tests do not depend on table positions. An unknown name records a
// failure and falls back to row 0, which keeps the returned reference valid while the test runs
// on.
const a2ie::ParamSpec& row(const char* name)
{
    for (const a2ie::ParamSpec& r : a2ie::parameterTable())
        if (std::strcmp(r.name, name) == 0)
            return r;
    ADD_FAILURE() << "no row " << name;
    return a2ie::parameterTable()[0];
}

} // namespace

TEST(KnobTable, RowsFillFourIdGroups)
{
    const auto table = a2ie::parameterTable();
    ASSERT_EQ(table.size(), 44u);
    // Ids are handed out in blocks of 32, so id / 32 gives the group: 40 falls in group 1 and 96
    // in group 3. The expected counts 7, 16, 8 and 13 add up to the 44 rows.
    int perGroup[4] = {};
    int previous = -1;
    for (const a2ie::ParamSpec& r : table) {
        // Strictly rising ids rule out duplicates as well as a wrong order. Starting from -1 lets
        // id 0 pass.
        EXPECT_GT(r.id, previous) << r.name;
        previous = r.id;
        ASSERT_LT(r.id, a2ie::kKnobSlots);
        ++perGroup[r.id / 32];
    }
    EXPECT_EQ(perGroup[0], 7);
    EXPECT_EQ(perGroup[1], 16);
    EXPECT_EQ(perGroup[2], 8);
    EXPECT_EQ(perGroup[3], 13);
    // Ids are sparse, so a lookup must go by id and not by row index: 7 lies in the gap after the
    // first group, and 96 is found although only 31 rows belong to the groups before it.
    EXPECT_EQ(a2ie::findParam(7), nullptr);
    EXPECT_STREQ(a2ie::findParam(96)->name, "Synth Level");
}

TEST(KnobTable, CurveEndsAndSpecialPositions)
{
    const auto& drop = row("Pitch Drop");
    EXPECT_EQ(drop.positionOf(0.0), 0.5f);
    EXPECT_EQ(drop.valueAt(0.0f), -24.0);
    EXPECT_EQ(drop.valueAt(1.0f), 24.0);
    EXPECT_DOUBLE_EQ(drop.valueAt(drop.positionOf(-6.0)), -6.0);

    const auto& even = row("Even");
    // Zero lies 40 above the lower end of a range 46 wide, hence 40 / 46 = 0.8696. The way back is
    // compared exactly, although the position was rounded to float and a plain linear mapping
    // could miss zero by a hair.
    EXPECT_EQ(even.positionOf(0.0), static_cast<float>(40.0 / 46.0));
    EXPECT_EQ(even.valueAt(even.positionOf(0.0)), 0.0);

    EXPECT_EQ(row("Tone Level").positionOf(3.0), 1.0f);
    EXPECT_EQ(row("Tone Level").valueAt(1.0f), 0.0);
    // The bottom position means silence, minus infinity, and not merely the low end of the line
    // that gives -24 in the middle.
    EXPECT_EQ(row("Noise Level").valueAt(0.0f), -kInf);
    EXPECT_EQ(row("Noise Level").positionOf(-kInf), 0.0f);
    EXPECT_DOUBLE_EQ(row("Noise Level").valueAt(0.5f), -24.0);

    const auto& sustainDecay = row("Sustain Decay");
    EXPECT_EQ(sustainDecay.valueAt(1.0f), kInf);
    // Only the very end of the knob is infinite. A position just short of it must still give a
    // large finite time.
    const double nearEnd = sustainDecay.valueAt(0.999f);
    EXPECT_TRUE(std::isfinite(nearEnd));
    EXPECT_GT(nearEnd, 290000.0);
    EXPECT_LT(nearEnd, 300000.0);
    EXPECT_EQ(sustainDecay.positionOf(kInf), 1.0f);

    EXPECT_EQ(row("Cutoff").positionOf(20.0), 0.0f);
    EXPECT_EQ(row("Cutoff").positionOf(40000.0), 1.0f);
    // The factor 0.125 is 0.5 cubed, so this row pins a curve of power 3 with 0.004 at the top.
    EXPECT_DOUBLE_EQ(row("Stretch").valueAt(0.5f), 0.004 * 0.125);
}

TEST(KnobTable, PositionsOutsideTheRangeClamp)
{
    for (const a2ie::ParamSpec& r : a2ie::parameterTable()) {
        // The ends may be infinite, as for Noise Level and Sustain Decay. Exact equality still
        // works there, because infinity equals itself.
        const double top = r.valueAt(1.0f), bottom = r.valueAt(0.0f);
        EXPECT_EQ(r.valueAt(1.7f), top) << r.name;
        EXPECT_EQ(r.valueAt(-0.3f), bottom) << r.name;
    }
}

TEST(KnobTable, DefaultPositions)
{
    // Positions are written with four decimals, so each may be off by up to 0.00005. The tolerance
    // of 0.00006 below just covers that rounding.
    const struct {
        const char* name;
        float position;
    } expected[] = {
        {"Pitch Drop", 0.5f},    {"Pitch Time", 0.5473f}, {"Vibrato", 0.0f},       {"Tremolo", 0.0f},
        {"LFO Rate", 0.7196f},   {"LFO Fade", 0.0f},      {"Release", 0.5927f},    {"Tone Level", 1.0f},
        {"Tilt", 0.4f},          {"Even", 0.8696f},       {"Fundamental", 0.6667f}, {"Formant", 0.5420f},
        {"Formant Gain", 0.4286f}, {"Formant Width", 0.5f}, {"Stretch", 0.0f},     {"Attack", 0.1594f},
        {"Swell", 0.0f},         {"Decay", 0.5349f},      {"Damping", 0.3333f},    {"Sustain", 0.0f},
        {"Sustain Decay", 1.0f}, {"Ring", 0.0f},          {"Ring Freq", 0.5790f},  {"Noise Level", 0.0f},
        {"Noise Freq", 0.7003f}, {"Noise Shape", 0.5f},   {"Noise Q", 0.3158f},    {"Noise Sweep", 0.5f},
        {"Noise Attack", 0.0836f}, {"Noise Decay", 0.4853f}, {"Noise Sustain", 0.0f}, {"Synth Level", 0.0f},
        {"Shape", 0.4f},         {"Spread", 0.0f},        {"Sub", 0.0f},           {"Cutoff", 1.0f},
        {"Resonance", 0.0f},     {"Filter Shape", 0.0f},  {"Filter Env", 0.5f},    {"Env Decay", 0.5927f},
        {"Wobble", 0.5f},        {"Synth Attack", 0.0797f}, {"Synth Decay", 0.6059f}, {"Synth Sustain", 1.0f},
    };
    ASSERT_EQ(std::size(expected), a2ie::parameterTable().size());
    a2ie::KnobVector knobs;
    // A value that fits none of the expected defaults goes in first, so a slot that
    // fillDefaultPositions leaves unwritten shows up, whether or not it belongs to a row.
    knobs.fill(0.25f);
    a2ie::fillDefaultPositions(knobs);
    for (const auto& e : expected)
        EXPECT_NEAR(knobs[row(e.name).id], e.position, 0.00006) << e.name;
    // These slots border the id groups and belong to no row: 7, 48, 72 and 109 follow the groups'
    // ends, 31, 63 and 95 precede the next block. They must be 0 and not keep the 0.25.
    for (int slot : {7, 31, 48, 63, 72, 95, 109, 191})
        EXPECT_EQ(knobs[slot], 0.0f) << slot;
}

TEST(VoiceSettings, ConvertsUnits)
{
    a2ie::KnobVector knobs = a2ie::defaultKnobs();
    a2ie::VoiceSettings v = a2ie::voiceSettingsFromKnobs(knobs);
    // Times leave the table in milliseconds and arrive in seconds: the default pitch time of 60
    // becomes 0.06. Levels turn from decibels into linear gain, so 0 dB gives 1 and minus infinity
    // gives exactly 0.
    EXPECT_NEAR(v.pitchTime, 0.06, 1e-7);
    EXPECT_NEAR(v.release, 0.3, 1e-6);
    EXPECT_NEAR(v.lfoRate, 5.5, 1e-4);
    EXPECT_EQ(v.sustainDecay, kInf);
    EXPECT_EQ(v.toneLevel, 1.0);
    EXPECT_EQ(v.noiseLevel, 0.0);
    EXPECT_EQ(v.synthLevel, 0.0);
    EXPECT_NEAR(v.cutoff, 18000.0, 1e-6);

    // 32, 64 and 96 are the tone, noise and synth levels. At position 0 each gain must be exactly
    // 0, not just very small.
    for (int id : {32, 64, 96})
        knobs[id] = 0.0f;
    knobs[40] = 1.0f;
    v = a2ie::voiceSettingsFromKnobs(knobs);
    EXPECT_EQ(v.toneLevel, 0.0);
    EXPECT_EQ(v.noiseLevel, 0.0);
    EXPECT_EQ(v.synthLevel, 0.0);
    EXPECT_DOUBLE_EQ(v.attack, 3.0);

    for (int id : {32, 64, 96})
        knobs[id] = 1.0f;
    // -12 dB is 10^(-12/20), about 0.251. The tolerance is needed because the value passes through
    // a float position on its way.
    a2ie::setKnobValue(knobs, 96, -12.0);
    v = a2ie::voiceSettingsFromKnobs(knobs);
    EXPECT_EQ(v.toneLevel, 1.0);
    EXPECT_EQ(v.noiseLevel, 1.0);
    EXPECT_NEAR(v.synthLevel, std::pow(10.0, -12.0 / 20.0), 1e-6);
}

TEST(Archetypes, ChangeOnlyTheirKnobs)
{
    struct Change {
        int id;
        double value;
    };
    // Each archetype is given as its differences from the default knobs, in the knobs' own units.
    // With synthOnly the tone and noise levels are also at 0 and the synth level at full, while
    // "tone + synth" keeps the default tone and only brings the synth in at -12 dB.
    const struct {
        const char* name;
        bool synthOnly;
        std::vector<Change> changes;
    } expected[] = {
        {"synth saw", true, {}},
        {"synth pluck", true, {{100, 600}, {103, 3}, {104, 250}, {108, 0}, {107, 400}}},
        {"synth pad", true, {{98, 0.5}, {100, 3000}, {106, 300}, {6, 800}}},
        {"synth square", true, {{97, 0.6}, {100, 4000}}},
        {"synth wobble", true, {{100, 1500}, {101, 0.5}, {105, 2}, {4, 4}}},
        {"tone + synth", false, {{96, -12}}},
    };
    const auto list = a2ie::archetypes();
    ASSERT_EQ(list.size(), std::size(expected));
    const a2ie::KnobVector defaults = a2ie::defaultKnobs();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = expected[i];
        const auto& a = list[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(a.name, e.name);
        a2ie::KnobVector want = defaults;
        if (e.synthOnly) {
            want[32] = 0.0f;
            want[64] = 0.0f;
            want[96] = 1.0f;
        }
        for (const Change& c : e.changes) {
            // The tolerance grows with the value, because a float position cannot hit each value
            // exactly: 3000 may be off by about 3, and 0 by 0.001.
            EXPECT_NEAR(a2ie::findParam(c.id)->valueAt(a.knobs[c.id]), c.value, 1e-3 * (1.0 + std::abs(c.value))) << c.id;
            // Once its value has been checked, the archetype's own position is taken over. The
            // exact comparison of the slots below then catches changes to knobs that are not
            // listed.
            want[c.id] = a.knobs[c.id];
        }
        for (int slot = 0; slot < a2ie::kKnobSlots; ++slot)
            EXPECT_EQ(a.knobs[slot], want[slot]) << slot;
    }
    // Rebuilt identically.
    const auto again = a2ie::archetypes();
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(again[i].knobs, list[i].knobs);
}

TEST(Archetypes, SetKnobValueIgnoresUnknownIds)
{
    a2ie::KnobVector knobs = a2ie::defaultKnobs();
    const a2ie::KnobVector before = knobs;
    // Neither id has a row, so both calls must leave the whole vector as it was.
    a2ie::setKnobValue(knobs, 7, 3.0);
    a2ie::setKnobValue(knobs, 300, 3.0);
    EXPECT_EQ(knobs, before);
    a2ie::setKnobValue(knobs, 0, 12.0);
    // The curve is a square on each side of the middle: 12 is half of 24, its root is about 0.707,
    // and so the position is 0.5 + 0.5 * 0.707 = 0.854.
    EXPECT_FLOAT_EQ(knobs[0], 0.5f + 0.5f * std::sqrt(0.5f));
}

namespace {

// Builds the 32-byte identity block field by field, with values that match this build as defaults.
// A test changes single fields and keeps the rest valid, so a refusal can be traced to the changed
// field.
struct IdentityFields {
    char magic[5] = "A2IE";
    std::uint32_t layout = 1;
    std::uint32_t spec = a2ie::kEngineSpecVersion;
    std::int32_t knobs = 44;
    std::uint32_t metric = a2ie::kMetricVersion;
    std::uint32_t reserved = 0;
    std::uint64_t hash = a2ie::engineSpecHash();

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> b(32);
        std::memcpy(b.data(), magic, 4);
        // Writes the low n bytes of v, lowest byte first, whatever the byte order of the machine:
        // layout 1 becomes 01 00 00 00.
        const auto put = [&b](int at, std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        put(4, layout, 4);
        put(8, spec, 4);
        put(12, static_cast<std::uint32_t>(knobs), 4);
        put(16, metric, 4);
        put(20, reserved, 4);
        put(24, hash, 8);
        return b;
    }
};

// Returns the message of the check, or "untouched" if none was written. The size is separate from
// the buffer, so a short block can be claimed while the 32 bytes stay readable. Success must leave
// the message alone, and failure must set it.
std::string check(const IdentityFields& f, std::size_t size = 32)
{
    const auto b = f.bytes();
    std::string message = "untouched";
    const bool ok = a2ie::checkIdentityBlock(b.data(), size, &message);
    EXPECT_EQ(ok, message == "untouched");
    return message;
}

std::string hex(std::uint64_t v)
{
    // Sixteen digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

TEST(IdentityBlock, Messages)
{
    const std::string own = hex(a2ie::engineSpecHash());
    IdentityFields good;
    EXPECT_EQ(check(good), "untouched");
    EXPECT_EQ(check(good, 31), "too short to carry the engine's identity block");
    EXPECT_FALSE(a2ie::checkIdentityBlock(nullptr, 32));

    IdentityFields f = good;
    std::memcpy(f.magic, "A2IN", 4);
    EXPECT_EQ(check(f), "not made for the matchable engine (no A2IE identity block)");

    f = good;
    f.layout = 2;
    // The spec is wrong as well, yet the layout message must win: with an unknown layout the later
    // fields cannot be relied on to mean the same.
    f.spec = 9;
    EXPECT_EQ(check(f), "an identity block of an unknown layout");
    f = good;
    f.reserved = 1;
    EXPECT_EQ(check(f), "an identity block of an unknown layout");

    f = good;
    f.spec = 1;
    f.hash = 0x00ab;
    f.knobs = 40;
    // The metric differs too, but the spec mismatch is reported first. The small hash also shows
    // that the message pads to sixteen digits.
    f.metric = 2;
    EXPECT_EQ(check(f), "made for engine spec v1 (hash 00000000000000ab, 40 knobs); this build's engine is spec v2 (hash " +
                            own + ", 44 knobs) -- regenerate it for this engine");
    f = good;
    // The knob count alone is enough for a refusal, even with equal version and hash.
    f.knobs = 43;
    EXPECT_EQ(check(f), "made for engine spec v2 (hash " + own + ", 43 knobs); this build's engine is spec v2 (hash " + own +
                            ", 44 knobs) -- regenerate it for this engine");

    f = good;
    f.metric = 2;
    EXPECT_EQ(check(f), "made under metric v2; this build scores with metric v3 -- regenerate it under v3");
    const auto b = f.bytes();
    // The message pointer may be left out; the refusal stays the same.
    EXPECT_FALSE(a2ie::checkIdentityBlock(b.data(), b.size()));
}

TEST(IdentityBlock, HashFollowsEveryNumericField)
{
    const auto table = a2ie::parameterTable();
    // A copy, since the tests below edit rows and hash the edited list through the overload that
    // takes rows.
    const std::vector<a2ie::ParamSpec> rows(table.begin(), table.end());
    const std::uint64_t base = a2ie::engineSpecHash(rows);
    EXPECT_EQ(base, a2ie::engineSpecHash());

    auto renamed = rows;
    // Name and unit are only for display and stay out of the hash, so renaming a knob does not
    // invalidate existing files.
    renamed[3].name = "Other";
    renamed[3].unit = "x";
    EXPECT_EQ(a2ie::engineSpecHash(renamed), base);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        // Changes one field of one row at a time. The tiny steps of 1e-6 and 1e-9 show that the
        // hash sees the full double and not a rounded form.
        for (int field = 0; field < 6; ++field) {
            auto changed = rows;
            a2ie::ParamSpec& r = changed[i];
            switch (field) {
            case 0: r.id += 1; break;
            case 1: r.curve = static_cast<std::uint8_t>(r.curve ^ 1); break;
            case 2: r.minimum += 0.5; break;
            case 3: r.maximum += 1e-6; break;
            case 4: r.power += 1.0; break;
            // Adding to infinity would change nothing and the hash would rightly stay equal, so an
            // infinite default is replaced by 0.
            default: r.defaultValue = std::isinf(r.defaultValue) ? 0.0 : r.defaultValue + 1e-9; break;
            }
            EXPECT_NE(a2ie::engineSpecHash(changed), base) << field;
        }
    }
    auto swapped = rows;
    // The same rows in another order, and a list one row shorter, must hash differently too.
    std::swap(swapped[0], swapped[1]);
    EXPECT_NE(a2ie::engineSpecHash(swapped), base);
    auto shorter = rows;
    shorter.pop_back();
    EXPECT_NE(a2ie::engineSpecHash(shorter), base);
}
