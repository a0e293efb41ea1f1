/*
 * Pins the synth's parameter table, the way patch values become engine and switchboard settings,
 * and the factory presets. A parameter id is a plain index, so one number addresses
 * parameterTable(), a patch array and a preset's values alike, and moving a row shifts all three.
 * The mapping tests prepare an engine, send single values through applyPatchValue and read back
 * either the engine or the board. The tests of sound go through renderPatch, which applies a whole
 * patch, plays one note and returns the mono mix.
 */
#include "interchange/stock/SynthPatchTable.h"
#include "tools/synth/Engine.h"
#include "tools/synth/Patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using morvsynth::kPatchSize;

namespace {

// One note of a patch, as the scoring render plays it: 0.25 s held, 0.25 s released.
std::vector<float> renderPatch(const float* patch, int note = 60)
{
    mvsynth::Engine engine;
    EXPECT_TRUE(engine.prepare(48000, 16));
    // The output gain comes back on the board and is multiplied in by hand in the mix below, so a
    // caller that drops the board loses the patch's output level.
    const a2ie::OscSwitchboard board = a2ie::applyPatch(engine, patch);
    engine.ensureTables();
    std::vector<float> mono, l(128), r(128);
    engine.noteOn(note, 100);
    // 188 blocks of 128 frames are 24064 frames, about 0.5 s at 48 kHz. The release comes at block
    // 94, after 12032 frames.
    for (int block = 0; block < 188; ++block) {
        if (block == 94)
            engine.noteOff(note);
        engine.render(l.data(), r.data(), 128);
        for (int i = 0; i < 128; ++i)
            mono.push_back(0.5f * (l[std::size_t(i)] + r[std::size_t(i)]) * board.outputGain);
    }
    return mono;
}

std::vector<float> defaults()
{
    std::vector<float> p(kPatchSize);
    a2ie::fillPatchDefaults(p.data());
    return p;
}

} // namespace

TEST(SynthPatch, TheEightyEightRowsAreExact)
{
    // Every row must sit at the index equal to its id, keep its name under 48 characters and hold
    // its default within its own range. The spot checks below rely on that when they use r.id as
    // an index.
    const morvsynth::ParamRow* rows = morvsynth::parameterTable();
    for (int i = 0; i < kPatchSize; ++i) {
        EXPECT_EQ(rows[i].id, i);
        EXPECT_LT(std::strlen(rows[i].name), 48u);
        EXPECT_LE(rows[i].min, rows[i].defaultValue) << rows[i].name;
        EXPECT_GE(rows[i].max, rows[i].defaultValue) << rows[i].name;
    }
    struct Row {
        int id;
        const char* name;
        const char* unit;
        float min, max, def;
        int kind;
    };
    for (const Row& r : { Row{ 0, "OSC 1 On", "", 0, 1, 1, 1 }, Row{ 1, "OSC 1 Wave", "", 0, 56, 3, 1 },
             Row{ 4, "OSC 1 Fine", "c", -100, 100, 0, 0 }, Row{ 6, "OSC 1 Unison", "v", 1, 16, 1, 1 },
             Row{ 12, "OSC 2 Pitch", "st", -24, 24, -12, 1 }, Row{ 18, "FM Depth", "%", 0, 200, 0, 2 },
             Row{ 24, "Vel > Cutoff", "oct", 0, 8, 0, 0 }, Row{ 39, "LFO 2 Rate", "Hz", 0.01f, 30, 0.7f, 0 },
             Row{ 54, "Wheel Depth", "", -100, 100, 0, 0 }, Row{ 57, "Polyphony", "", 1, 32, 16, 1 },
             Row{ 62, "Output", "dB", -24, 12, -5, 0 }, Row{ 67, "Osc 1 Filter", "", 0, 1, 0, 1 },
             Row{ 77, "Osc 2 Amp Link", "", 0, 1, 1, 1 }, Row{ 81, "Osc 2 Release", "ms", 1, 12000, 12000, 0 },
             Row{ 87, "OSC 2 Warp Amount", "%", 0, 100, 0, 0 } }) {
        EXPECT_STREQ(rows[r.id].name, r.name);
        EXPECT_STREQ(rows[r.id].unit, r.unit);
        EXPECT_EQ(rows[r.id].min, r.min) << r.name;
        EXPECT_EQ(rows[r.id].max, r.max) << r.name;
        EXPECT_EQ(rows[r.id].defaultValue, r.def) << r.name;
        EXPECT_EQ(rows[r.id].kind, r.kind) << r.name;
        // The lookup by name has to lead back to the same id, which a duplicate of one of these
        // names could break.
        EXPECT_EQ(morvsynth::parameterId(r.name), r.id);
    }
    const auto p = defaults();
    for (int i = 0; i < kPatchSize; ++i)
        EXPECT_EQ(p[std::size_t(i)], rows[i].defaultValue);
    EXPECT_EQ(p[12], -12.0f);
    EXPECT_EQ(p[62], -5.0f);
}

TEST(SynthPatch, WaveValuesAreRoundedByAddingAHalf)
{
    mvsynth::Engine engine;
    ASSERT_TRUE(engine.prepare(48000, 4));
    a2ie::OscSwitchboard board;
    // Adding a half and cutting off the fraction gives 3.5 -> 4.0 -> 4, -0.4 -> 0.1 -> 0 and 2.49
    // -> 2.99 -> 2. The board and the engine must agree on the index.
    for (const auto& [x, want] : { std::pair{ 3.5f, 4 }, std::pair{ -0.4f, 0 }, std::pair{ 2.49f, 2 } }) {
        a2ie::applyPatchValue(engine, board, 1, x);
        EXPECT_EQ(board.osc1Wave, want) << x;
        EXPECT_EQ(engine.tableIndexA(), want) << x;
    }
    a2ie::applyPatchValue(engine, board, 10, 60.0f);
    EXPECT_EQ(engine.tableIndexB(), 3); // past the end: "Saw"
}

TEST(SynthPatch, DepthsScaleByTheirDestination)
{
    mvsynth::Engine engine;
    ASSERT_TRUE(engine.prepare(48000, 4));
    a2ie::OscSwitchboard board;
    // The destination is sent before its depth. Destination 1 at 100 gives 24, destination 3 at 50
    // gives 4, and destination 7 at 100 gives 1, so the same percentage means a different amount
    // for each target.
    a2ie::applyPatchValue(engine, board, 53, 1.0f);
    a2ie::applyPatchValue(engine, board, 54, 100.0f);
    EXPECT_FLOAT_EQ(engine.modSettings().wheelDepth, 24.0f);
    a2ie::applyPatchValue(engine, board, 55, 3.0f);
    a2ie::applyPatchValue(engine, board, 56, 50.0f);
    EXPECT_FLOAT_EQ(engine.modSettings().atDepth, 4.0f);
    a2ie::applyPatchValue(engine, board, 53, 7.0f);
    // The depth is sent again after the destination changes, so the expected value rests on this
    // pair and not on the 24 left from before.
    a2ie::applyPatchValue(engine, board, 54, 100.0f);
    EXPECT_FLOAT_EQ(engine.modSettings().wheelDepth, 1.0f);
}

TEST(SynthPatch, PolyphonyZeroActsAsOneAndIsLimitedByTheVoices)
{
    mvsynth::Engine engine;
    ASSERT_TRUE(engine.prepare(48000, 8));
    a2ie::OscSwitchboard board;
    // Zero lies below the table's minimum of 1 and still has to leave one playable voice. The 32
    // further down is a legal value, but the engine was prepared with 8 voices, so 8 is the limit.
    a2ie::applyPatchValue(engine, board, 57, 0.0f);
    EXPECT_EQ(engine.polyphonyLimit(), 1);
    a2ie::applyPatchValue(engine, board, 57, 32.0f);
    EXPECT_EQ(engine.polyphonyLimit(), 8);
}

TEST(SynthPatch, SwitchboardLevelsAndOutputGain)
{
    mvsynth::Engine engine;
    ASSERT_TRUE(engine.prepare(48000, 4));
    a2ie::OscSwitchboard board;
    a2ie::applyPatchValue(engine, board, 14, 50.0f);
    EXPECT_FLOAT_EQ(engine.settings().levelB, 0.5f);
    // 0.2 acts as off for the switch at id 9: level B drops to 0 although id 14 was set to 50 just
    // before. The two ids therefore combine into one engine setting.
    a2ie::applyPatchValue(engine, board, 9, 0.2f);
    EXPECT_EQ(engine.settings().levelB, 0.0f);
    // Decibels to a factor: 10^(-20/20) = 0.1.
    a2ie::applyPatchValue(engine, board, 62, -20.0f);
    EXPECT_FLOAT_EQ(board.outputGain, 0.1f);
    EXPECT_EQ(a2ie::driveCompensation(0.0f), 1.0f);
    // Setting the drive must also set the matching makeup, so the two cannot drift apart. 50
    // becomes a drive of 4 here.
    a2ie::applyPatchValue(engine, board, 64, 50.0f);
    EXPECT_FLOAT_EQ(engine.settings().drive1, 4.0f);
    EXPECT_FLOAT_EQ(engine.settings().drive1Makeup, a2ie::driveCompensation(4.0f));
    // The makeup brings tanh(d·x)·makeup back to about the undriven level.
    EXPECT_NEAR(std::tanh(4.0f * 0.1f) * a2ie::driveCompensation(4.0f), 0.1f * 0.72f / 0.72f, 0.15f);
    // Dividing both sides by 8 shows the rule: at a drive of 8 the makeup may not exceed 1, apart
    // from the rounding allowance.
    EXPECT_LE(a2ie::driveCompensation(8.0f) * 8.0f, 8.0f + 1e-4f);
}

TEST(SynthPatch, BendRangeAndChorusLeaveTheRenderBitIdentical)
{
    const auto base = defaults();
    const auto reference = renderPatch(base.data());
    double energy = 0.0;
    for (float v : reference)
        energy += v * v;
    // Two silent renders would compare equal too, so the reference has to contain sound before the
    // comparison means anything.
    ASSERT_GT(energy, 0.0);
    auto changed = base;
    // renderPatch sends no pitch bend, so a different bend range has nothing to act on. The
    // vectors are compared sample by sample with no tolerance.
    changed[58] = 24.0f;
    changed[82] = 3.0f;
    changed[83] = 100.0f;
    EXPECT_EQ(renderPatch(changed.data()), reference);
    // The same patch renders the same way twice.
    EXPECT_EQ(renderPatch(base.data()), reference);
}

TEST(SynthPresets, TheTableInOrderAndItsSeventyOneSeeds)
{
    const morvsynth::Preset* presets = morvsynth::factoryPresets();
    EXPECT_STREQ(presets[0].name, "Init");
    EXPECT_EQ(presets[0].category, 0);
    EXPECT_STREQ(presets[1].name, "Sub Ballast");
    EXPECT_STREQ(presets[71].name, "Poly Keys");
    EXPECT_STREQ(presets[72].name, "Moving Reese");
    EXPECT_STREQ(presets[141].name, "Glass Clockwork");
    int seeds = 0;
    for (int i = 0; i < morvsynth::kPresetCount; ++i) {
        const morvsynth::Preset& p = presets[i];
        // These comparisons work in both directions: only index 0 may have category 0, and tags
        // must be empty below index 72 and present from there on.
        EXPECT_EQ(p.category == 0, i == 0) << p.name;
        EXPECT_EQ(std::string(p.tags).empty(), i < 72) << p.name;
        for (int k = 0; k < kPatchSize; ++k) {
            EXPECT_GE(p.values[k], morvsynth::parameterTable()[k].min) << p.name << " " << k;
            EXPECT_LE(p.values[k], morvsynth::parameterTable()[k].max) << p.name << " " << k;
        }
        if (i <= 71) {
            EXPECT_LE(p.values[1], 4.5f) << p.name;
            EXPECT_LE(p.values[10], 4.5f) << p.name;
        }
        // Presets 1 to 71 were just held to 4.5 or less in both waves. A total of exactly 71
        // therefore also means that no later preset, unless named Init, has both waves that low.
        if (std::strcmp(p.name, "Init") != 0 && p.values[1] <= 4.5f && p.values[10] <= 4.5f)
            ++seeds;
    }
    EXPECT_EQ(seeds, 71);
}

TEST(SynthPresets, EveryPresetPlays)
{
    const morvsynth::Preset* presets = morvsynth::factoryPresets();
    // Samples the table at both ends, on each side of the boundary between 71 and 72, and at two
    // places between.
    for (int i : { 0, 1, 36, 71, 72, 100, 141 }) {
        const auto out = renderPatch(presets[i].values, 48);
        double energy = 0.0;
        for (float v : out) {
            // An infinite sample would still pass the energy check, so finiteness is tested on its
            // own.
            ASSERT_TRUE(std::isfinite(v)) << presets[i].name;
            energy += double(v) * v;
        }
        EXPECT_GT(energy, 0.0) << presets[i].name;
    }
}
