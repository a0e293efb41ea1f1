/*
 * Holds the synthesizer's parameter rows and derives its factory presets from short seeds. A
 * preset starts as a copy of the default column, is altered by shapeByCategory according to its
 * category and a hash of its name, and is then clamped to the row ranges. The same name, category
 * and waves therefore give the same values on every run. The numbers that index a patch are
 * positions in kRows, which ties the shaping code to the order of that table.
 */
#include "interchange/stock/SynthPatchTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvsynth {

namespace {

// Row position and id must stay equal: defaultPatch and the clamping go by position, parameterId
// returns the id, and shapeByCategory writes by bare number. Too few rows would still compile,
// leaving zero-filled ones at the end whose range clamps everything to 0.
constexpr ParamRow kRows[kPatchSize] = {
    { 0, "OSC 1 On", "", 0.0f, 1.0f, 1.0f, 1 },
    { 1, "OSC 1 Wave", "", 0.0f, 56.0f, 3.0f, 1 },
    { 2, "OSC 1 Position", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 3, "OSC 1 Pitch", "st", -24.0f, 24.0f, 0.0f, 1 },
    { 4, "OSC 1 Fine", "c", -100.0f, 100.0f, 0.0f, 0 },
    { 5, "OSC 1 Level", "%", 0.0f, 100.0f, 100.0f, 0 },
    { 6, "OSC 1 Unison", "v", 1.0f, 16.0f, 1.0f, 1 },
    { 7, "OSC 1 Detune", "c", 0.0f, 100.0f, 12.0f, 0 },
    { 8, "OSC 1 Spread", "%", 0.0f, 100.0f, 60.0f, 0 },
    { 9, "OSC 2 On", "", 0.0f, 1.0f, 1.0f, 1 },
    { 10, "OSC 2 Wave", "", 0.0f, 56.0f, 0.0f, 1 },
    { 11, "OSC 2 Position", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 12, "OSC 2 Pitch", "st", -24.0f, 24.0f, -12.0f, 1 },
    { 13, "OSC 2 Fine", "c", -100.0f, 100.0f, 0.0f, 0 },
    { 14, "OSC 2 Level", "%", 0.0f, 100.0f, 35.0f, 0 },
    { 15, "OSC 2 Unison", "v", 1.0f, 16.0f, 1.0f, 1 },
    { 16, "OSC 2 Detune", "c", 0.0f, 100.0f, 12.0f, 0 },
    { 17, "OSC 2 Spread", "%", 0.0f, 100.0f, 60.0f, 0 },
    { 18, "FM Depth", "%", 0.0f, 200.0f, 0.0f, 2 },
    { 19, "Filter Type", "", 0.0f, 2.0f, 0.0f, 1 },
    { 20, "Cutoff", "Hz", 20.0f, 20000.0f, 18000.0f, 0 },
    { 21, "Resonance", "%", 0.0f, 100.0f, 10.0f, 0 },
    { 22, "Key Track", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 23, "Filter Env", "oct", -8.0f, 8.0f, 0.0f, 0 },
    { 24, "Vel > Cutoff", "oct", 0.0f, 8.0f, 0.0f, 0 },
    { 25, "Amp Attack", "ms", 0.5f, 8000.0f, 2.0f, 0 },
    { 26, "Amp Decay", "ms", 1.0f, 8000.0f, 250.0f, 0 },
    { 27, "Amp Sustain", "%", 0.0f, 100.0f, 75.0f, 0 },
    { 28, "Amp Release", "ms", 1.0f, 12000.0f, 150.0f, 0 },
    { 29, "Mod Attack", "ms", 0.5f, 8000.0f, 2.0f, 0 },
    { 30, "Mod Decay", "ms", 1.0f, 8000.0f, 250.0f, 0 },
    { 31, "Mod Sustain", "%", 0.0f, 100.0f, 50.0f, 0 },
    { 32, "Mod Release", "ms", 1.0f, 12000.0f, 150.0f, 0 },
    { 33, "LFO 1 Rate", "Hz", 0.01f, 30.0f, 5.0f, 0 },
    { 34, "LFO 1 Shape", "", 0.0f, 5.0f, 0.0f, 1 },
    { 35, "LFO 1 Sync", "", 0.0f, 1.0f, 0.0f, 1 },
    { 36, "LFO 1 Division", "", 0.0f, 17.0f, 9.0f, 1 },
    { 37, "LFO 1 Mode", "", 0.0f, 1.0f, 0.0f, 1 },
    { 38, "LFO 1 Retrigger", "", 0.0f, 1.0f, 1.0f, 1 },
    { 39, "LFO 2 Rate", "Hz", 0.01f, 30.0f, 0.7f, 0 },
    { 40, "LFO 2 Shape", "", 0.0f, 5.0f, 1.0f, 1 },
    { 41, "LFO 2 Sync", "", 0.0f, 1.0f, 0.0f, 1 },
    { 42, "LFO 2 Division", "", 0.0f, 17.0f, 9.0f, 1 },
    { 43, "LFO 2 Mode", "", 0.0f, 1.0f, 0.0f, 1 },
    { 44, "LFO 2 Retrigger", "", 0.0f, 1.0f, 1.0f, 1 },
    { 45, "LFO 1 > Pitch", "st", -24.0f, 24.0f, 0.0f, 0 },
    { 46, "LFO 1 > Wave", "%", -100.0f, 100.0f, 0.0f, 0 },
    { 47, "LFO 1 > Cutoff", "oct", -8.0f, 8.0f, 0.0f, 0 },
    { 48, "LFO 2 > Amp", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 49, "LFO 2 > Pan", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 50, "LFO 2 > Mix", "%", -100.0f, 100.0f, 0.0f, 0 },
    { 51, "Env 2 > Pitch", "st", -24.0f, 24.0f, 0.0f, 0 },
    { 52, "Env 2 > Wave", "%", -100.0f, 100.0f, 0.0f, 0 },
    { 53, "Wheel Dest", "", 0.0f, 8.0f, 7.0f, 1 },
    { 54, "Wheel Depth", "", -100.0f, 100.0f, 0.0f, 0 },
    { 55, "AT Dest", "", 0.0f, 8.0f, 0.0f, 1 },
    { 56, "AT Depth", "", -100.0f, 100.0f, 0.0f, 0 },
    { 57, "Polyphony", "", 1.0f, 32.0f, 16.0f, 1 },
    { 58, "Bend Range", "st", 0.0f, 24.0f, 2.0f, 1 },
    { 59, "Glide", "ms", 0.0f, 2000.0f, 0.0f, 0 },
    { 60, "Glide Mode", "", 0.0f, 1.0f, 0.0f, 1 },
    { 61, "Vel > Amp", "%", 0.0f, 100.0f, 70.0f, 0 },
    { 62, "Output", "dB", -24.0f, 12.0f, -5.0f, 0 },
    { 63, "Noise Level", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 64, "Filter Drive", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 65, "Filter Slope", "", 0.0f, 2.0f, 0.0f, 1 },
    { 66, "Sub Level", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 67, "Osc 1 Filter", "", 0.0f, 1.0f, 0.0f, 1 },
    { 68, "Osc 2 Filter", "", 0.0f, 1.0f, 0.0f, 1 },
    { 69, "Sub Filter", "", 0.0f, 1.0f, 0.0f, 1 },
    { 70, "Noise Filter", "", 0.0f, 1.0f, 0.0f, 1 },
    { 71, "Filter Routing", "", 0.0f, 1.0f, 0.0f, 1 },
    { 72, "Filter 2 Type", "", 0.0f, 2.0f, 0.0f, 1 },
    { 73, "Filter 2 Cutoff", "Hz", 20.0f, 20000.0f, 18000.0f, 0 },
    { 74, "Filter 2 Reso", "%", 0.0f, 100.0f, 10.0f, 0 },
    { 75, "Filter 2 Slope", "", 0.0f, 2.0f, 0.0f, 1 },
    { 76, "Filter 2 Drive", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 77, "Osc 2 Amp Link", "", 0.0f, 1.0f, 1.0f, 1 },
    { 78, "Osc 2 Attack", "ms", 0.5f, 8000.0f, 0.5f, 0 },
    { 79, "Osc 2 Decay", "ms", 1.0f, 8000.0f, 1.0f, 0 },
    { 80, "Osc 2 Sustain", "%", 0.0f, 100.0f, 100.0f, 0 },
    { 81, "Osc 2 Release", "ms", 1.0f, 12000.0f, 12000.0f, 0 },
    { 82, "Chorus", "", 0.0f, 3.0f, 0.0f, 1 },
    { 83, "Chorus Mix", "%", 0.0f, 100.0f, 50.0f, 0 },
    { 84, "OSC 1 Warp", "", 0.0f, 8.0f, 0.0f, 1 },
    { 85, "OSC 1 Warp Amount", "%", 0.0f, 100.0f, 0.0f, 0 },
    { 86, "OSC 2 Warp", "", 0.0f, 8.0f, 0.0f, 1 },
    { 87, "OSC 2 Warp Amount", "%", 0.0f, 100.0f, 0.0f, 0 },
};

struct PresetSeed {
    // Is hashed as well as copied, so renaming a preset also alters its values, unless the
    // category is 0.
    const char* name;
    std::int32_t category;
    // Goes to row 1 (OSC 1 Wave), as wave2 goes to row 10; both rows accept 0 to 56.
    std::int32_t wave1;
    std::int32_t wave2;
    const char* tags;
};

// Seed order is preset order, since Table copies entry i to preset i; inserting a seed in the
// middle shifts the index of those behind it.
constexpr PresetSeed kSeeds[kPresetCount] = {
    { "Init", 0, 3, 0, "" },
    { "Sub Ballast", 1, 2, 4, "" },
    { "Reese Split", 1, 0, 3, "" },
    { "Square Bounce", 1, 1, 1, "" },
    { "Growl Wolf", 1, 4, 2, "" },
    { "FM Knock", 1, 3, 0, "" },
    { "Supersaw Anthem", 2, 2, 4, "" },
    { "Solo Whistle", 2, 0, 3, "" },
    { "Square Hero", 2, 1, 1, "" },
    { "Screamer", 2, 4, 2, "" },
    { "Glass Lead", 2, 3, 0, "" },
    { "Slow Bloom", 3, 2, 4, "" },
    { "Choir Drift", 3, 0, 3, "" },
    { "Glacier", 3, 1, 1, "" },
    { "Warm Analog", 3, 4, 2, "" },
    { "Halo", 3, 3, 0, "" },
    { "Electric Tine", 4, 2, 4, "" },
    { "Clav Bite", 4, 0, 3, "" },
    { "Glass Bells", 4, 1, 1, "" },
    { "House Chord Stab", 4, 4, 2, "" },
    { "Nylon Pick", 5, 3, 0, "" },
    { "Bright Pluck", 5, 2, 4, "" },
    { "Koto", 5, 0, 3, "" },
    { "Marimba", 5, 1, 1, "" },
    { "Riser", 6, 4, 2, "" },
    { "Alien Chatter", 6, 3, 0, "" },
    { "Deep Space Drone", 6, 2, 4, "" },
    { "Siren", 6, 0, 3, "" },
    { "Sync Pulse 1/16", 7, 1, 1, "" },
    { "Wave Runner", 7, 4, 2, "" },
    { "Trance Gate", 7, 3, 0, "" },
    { "Fuzz Guitar", 2, 2, 4, "" },
    { "Drawbar Organ", 4, 0, 3, "" },
    { "Rock Organ", 4, 1, 1, "" },
    { "Synth Brass", 2, 4, 2, "" },
    { "String Machine", 3, 3, 0, "" },
    { "808 Boom", 1, 2, 4, "" },
    { "Wobble Bass", 1, 0, 3, "" },
    { "Hoover Stab", 2, 1, 1, "" },
    { "8-Bit Lead", 2, 4, 2, "" },
    { "Vox Pad", 3, 3, 0, "" },
    { "Arp Pluck", 5, 2, 4, "" },
    { "Deep House Bass", 1, 0, 3, "" },
    { "Trap Bell", 5, 1, 1, "" },
    { "Gated Stab", 7, 4, 2, "" },
    { "Acid Squelch", 1, 3, 0, "" },
    { "Ladder Bass", 1, 2, 4, "" },
    { "Rubber Funk", 1, 0, 3, "" },
    { "Breathy Flute", 2, 1, 1, "" },
    { "Theremin", 2, 4, 2, "" },
    { "Auto-Wah Lead", 2, 3, 0, "" },
    { "Tape Memory", 3, 2, 4, "" },
    { "Underwater", 3, 0, 3, "" },
    { "Frozen Breath", 3, 1, 1, "" },
    { "Vibraphone", 4, 4, 2, "" },
    { "Music Box", 4, 3, 0, "" },
    { "Harpsichord", 4, 2, 4, "" },
    { "Lo-Fi Keys", 4, 0, 3, "" },
    { "Kalimba", 5, 1, 1, "" },
    { "Steel Drum", 5, 4, 2, "" },
    { "Harp", 5, 3, 0, "" },
    { "Wind", 6, 2, 4, "" },
    { "Ocean Waves", 6, 0, 3, "" },
    { "Laser Zap", 6, 1, 1, "" },
    { "Ramp Gate", 7, 4, 2, "" },
    { "S&H Bubbles", 6, 3, 0, "" },
    { "PWM Strings", 3, 2, 4, "" },
    { "Velvet Pad", 3, 0, 3, "" },
    { "Poly Brass", 2, 1, 1, "" },
    { "Bright Arp", 5, 4, 2, "" },
    { "Pulse Bass", 1, 3, 0, "" },
    { "Poly Keys", 4, 2, 4, "" },
    { "Moving Reese", 1, 47, 2, "bass low" },
    { "Growl Machine", 1, 41, 4, "bass low" },
    { "Yoi Yoi", 1, 42, 1, "bass low" },
    { "Tape Sub", 1, 45, 0, "bass low" },
    { "808 Glide", 1, 45, 3, "bass low" },
    { "Rubber Band", 1, 48, 2, "bass low" },
    { "Digital Slap", 1, 25, 4, "bass low" },
    { "Solid State", 1, 12, 1, "bass low" },
    { "Hoover Low", 1, 13, 0, "bass low" },
    { "Metal Teeth", 1, 44, 3, "bass low" },
    { "Deep Organ Bass", 1, 32, 2, "bass low" },
    { "Chip Bass", 1, 24, 4, "bass low" },
    { "Sync Scream", 2, 7, 1, "lead solo" },
    { "Mega Saw", 2, 11, 0, "lead solo" },
    { "West Whistle", 2, 39, 3, "lead solo" },
    { "Talk Lead", 2, 29, 2, "lead solo" },
    { "Pulse Runner", 2, 14, 4, "lead solo" },
    { "Phase Razor", 2, 21, 1, "lead solo" },
    { "Fold Runner", 2, 9, 0, "lead solo" },
    { "Hoover Classic", 2, 13, 3, "lead solo" },
    { "Game Over", 2, 24, 2, "lead solo" },
    { "Brass Fanfare", 2, 37, 4, "lead solo" },
    { "Glass Flute", 2, 39, 1, "lead solo" },
    { "Analog Choir", 3, 28, 0, "pad wide" },
    { "Vector Dream", 3, 26, 3, "pad wide" },
    { "Polar Night", 3, 55, 2, "pad wide" },
    { "Horizon", 3, 49, 4, "pad wide" },
    { "Bowed Light", 3, 38, 1, "pad wide" },
    { "Random Garden", 3, 52, 0, "pad wide" },
    { "Open Fifths", 3, 56, 3, "pad wide" },
    { "Comb Clouds", 3, 51, 2, "pad wide" },
    { "Cathedral", 3, 33, 4, "pad wide" },
    { "Lo-Fi Curtain", 3, 23, 1, "pad wide" },
    { "Neon Rain", 3, 53, 0, "pad wide" },
    { "Neon Tines", 4, 16, 3, "keys chord" },
    { "Stage Tines", 4, 34, 2, "keys chord" },
    { "Digital Bells", 4, 18, 4, "keys chord" },
    { "House Organ Stab", 4, 32, 1, "keys chord" },
    { "Gospel Drawbars", 4, 32, 0, "keys chord" },
    { "Pop Piano Synth", 4, 16, 3, "keys chord" },
    { "Court Harpsichord", 4, 40, 2, "keys chord" },
    { "Toy Keys", 4, 24, 4, "keys chord" },
    { "Reed Piano", 4, 36, 1, "keys chord" },
    { "Funk Clav", 4, 22, 0, "keys chord" },
    { "Space Harp", 4, 35, 3, "keys chord" },
    { "Vocal Keys", 4, 27, 2, "keys chord" },
    { "Future Pluck", 5, 10, 4, "pluck short" },
    { "Sync Pluck", 5, 7, 1, "pluck short" },
    { "Guitar Ghost", 5, 35, 0, "pluck short" },
    { "Marimba Glass", 5, 53, 3, "pluck short" },
    { "Koto Wave", 5, 35, 2, "pluck short" },
    { "Chip Pluck", 5, 24, 4, "pluck short" },
    { "Wood Fold", 5, 9, 1, "pluck short" },
    { "Dulcimer", 5, 35, 0, "pluck short" },
    { "Minimal Tick", 5, 20, 3, "pluck short" },
    { "Octave Climber", 6, 54, 2, "effect motion" },
    { "Robot Talk", 6, 31, 4, "effect motion" },
    { "Broken Radio", 6, 23, 1, "effect motion" },
    { "Metal Rain", 6, 44, 0, "effect motion" },
    { "Throat Singer", 6, 30, 3, "effect motion" },
    { "Power Down", 6, 50, 2, "effect motion" },
    { "Alarm Clock", 6, 19, 4, "effect motion" },
    { "Wave Step 1/16", 7, 25, 1, "rhythm gate" },
    { "Vowel Gate", 7, 27, 0, "rhythm gate" },
    { "Night Drive", 7, 6, 3, "rhythm gate" },
    { "Wobble Third", 7, 41, 2, "rhythm gate" },
    { "Sync Chop", 7, 7, 4, "rhythm gate" },
    { "Bubble Lines", 7, 17, 1, "rhythm gate" },
    { "Organ Pump", 7, 32, 0, "rhythm gate" },
    { "Glass Clockwork", 7, 56, 3, "rhythm gate" },
};

// A small per-name variation so that presets of one category differ.
std::uint32_t nameHash(const char* s)
{
    // This is 32-bit FNV-1a: xor in a byte, multiply by the prime, let the product wrap modulo
    // 2^32. An empty name returns the start value unchanged. The cast to an unsigned byte gives
    // non-ASCII characters the same hash whether char is signed or not.
    std::uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ std::uint8_t(*s)) * 16777619u;
    return h;
}

float vary(std::uint32_t h, int shift, float lo, float hi)
{
    // Maps eight hash bits linearly onto lo..hi, both ends included. With bits of 128, lo 20 and
    // hi 60 the result is 20 + 40 * 128 / 255, about 40.1. The shift must not exceed 24, or fewer
    // than eight bits remain and hi is out of reach. Calls whose shifts lie less than 8 apart
    // share bits, so their results are related.
    return lo + (hi - lo) * float((h >> shift) & 0xFF) / 255.0f;
}

// Overwrites selected rows only, so v must already hold a full default patch of 88 values. The
// result depends on nothing but the seed and those defaults.
void shapeByCategory(float* v, const PresetSeed& s)
{
    const std::uint32_t h = nameHash(s.name);
    v[1] = float(s.wave1);
    v[10] = float(s.wave2);
    switch (s.category) {
    case 1: // bass
        v[12] = -12.0f;
        v[14] = vary(h, 0, 20, 60);
        v[20] = vary(h, 8, 300, 2400);
        v[21] = vary(h, 16, 5, 45);
        v[23] = vary(h, 24, 0, 3);
        v[27] = 80.0f;
        v[28] = 90.0f;
        v[57] = 1.0f;
        // Shift 4 takes the upper half of the byte behind the OSC 2 level and the lower half of
        // the one behind the cutoff, so the sub level is partly tied to both.
        v[66] = vary(h, 4, 0, 50);
        // The remainder gives 0, 1 or 2, exactly the range of Filter Slope.
        v[65] = float((h >> 12) % 3);
        break;
    case 2: // leads
        // Unison of 1 to 5 voices; a hash of 7 leaves 7 % 5 = 2 and so 3 voices.
        v[6] = float(1 + (h % 5));
        v[7] = vary(h, 8, 8, 25);
        // Yields -12, 0 or 12 semitones. The cast to int matters: in unsigned arithmetic 0 * 12 -
        // 12 would wrap to 4294967284, which the clamp would then turn into 24.
        v[12] = float(int((h >> 4) % 3) * 12 - 12);
        v[20] = vary(h, 16, 2500, 9000);
        // LFO 1 moves the pitch by 0.15 semitones at the default rate of 5 Hz, since leads leave
        // row 33 alone.
        v[45] = 0.15f;
        v[53] = 1.0f;
        v[54] = 100.0f;
        v[57] = 1.0f;
        v[59] = vary(h, 20, 20, 90);
        v[60] = 1.0f;
        break;
    case 3: // pads
        v[6] = float(3 + (h % 6));
        v[7] = vary(h, 4, 10, 30);
        v[20] = vary(h, 8, 1200, 6000);
        // Attack of 0.3 to 1.8 seconds; together with the long release below it makes pads swell
        // and fade slowly.
        v[25] = vary(h, 12, 300, 1800);
        v[27] = 85.0f;
        v[28] = vary(h, 16, 800, 3000);
        v[46] = vary(h, 20, 0, 30);
        // Slows LFO 1 from its default 5 Hz to between 0.1 and 1 Hz, which also sets the pace of
        // the wave movement in row 46.
        v[33] = vary(h, 24, 0.1f, 1.0f);
        v[11] = vary(h, 2, 0, 60);
        break;
    case 4: // keys
        v[20] = vary(h, 0, 2000, 8000);
        v[23] = vary(h, 8, 0, 2.5f);
        v[26] = vary(h, 16, 500, 1800);
        // A sustain of 20 to 60 % lies below the default of 75, so held keys drop further during
        // the decay.
        v[27] = vary(h, 20, 20, 60);
        v[28] = vary(h, 24, 200, 600);
        v[61] = 80.0f;
        break;
    case 5: // plucks
        v[20] = vary(h, 0, 1500, 5000);
        v[23] = vary(h, 8, 1.5f, 4);
        v[26] = vary(h, 16, 150, 600);
        // With the sustain at 0 a held note dies away over this decay, 150 to 600 ms, so the
        // release matters only for notes let go earlier.
        v[27] = 0.0f;
        v[28] = vary(h, 24, 150, 450);
        v[30] = vary(h, 4, 100, 300);
        v[31] = 0.0f;
        break;
    case 6: // effects
        // The range is signed: low hash bytes give a downward pitch amount, high ones an upward
        // one, by at most an octave.
        v[51] = vary(h, 0, -12, 12);
        v[29] = vary(h, 8, 200, 2000);
        v[45] = vary(h, 16, 0, 5);
        v[33] = vary(h, 20, 0.2f, 8);
        // The top byte modulo 6 covers LFO 1 Shape's whole range of 0 to 5.
        v[34] = float((h >> 24) % 6);
        v[63] = vary(h, 4, 0, 40);
        v[28] = 1200.0f;
        break;
    case 7: // rhythmic
        v[35] = 1.0f;
        // Picks division 12, 13, 14 or 15, inside the row's range of 0 to 17.
        v[36] = float(12 + (h % 4));
        v[34] = 3.0f;
        v[47] = vary(h, 8, 1, 4);
        v[20] = vary(h, 16, 600, 3000);
        v[21] = vary(h, 24, 20, 60);
        break;
    // Category 0 lands here with just its waves written. For "Init" these are 3 and 0, the
    // defaults of rows 1 and 10, so that preset equals the default patch.
    default:
        break;
    }
}

struct Table {
    Preset presets[kPresetCount];
    Table()
    {
        for (int i = 0; i < kPresetCount; ++i) {
            Preset& p = presets[i];
            const PresetSeed& s = kSeeds[i];
            // Name and tags are pointers to string literals, which live as long as the program;
            // nothing is owned or freed.
            p.name = s.name;
            p.category = s.category;
            p.tags = s.tags;
            // Must come before the shaping, which leaves many rows untouched; the other way round
            // it would wipe the shaped values.
            defaultPatch(p.values);
            shapeByCategory(p.values, s);
            // Enforces the row ranges but does not round, so shapeByCategory has to supply whole
            // numbers for stepped rows.
            for (int k = 0; k < kPatchSize; ++k)
                p.values[k] = std::clamp(p.values[k], kRows[k].min, kRows[k].max);
        }
    }
};

} // namespace

const ParamRow* parameterTable() { return kRows; }

int parameterId(const char* name)
{
    if (!name)
        return -1;
    // The comparison is case-sensitive and the table mixes spellings: "OSC 2 Level" gives 14 and
    // "Osc 2 Attack" gives 78, but "Osc 2 Level" gives -1.
    for (const ParamRow& r : kRows)
        if (std::strcmp(r.name, name) == 0)
            return r.id;
    return -1;
}

// The buffer must have room for kPatchSize floats, as no length is passed.
void defaultPatch(float* values)
{
    for (int i = 0; i < kPatchSize; ++i)
        values[i] = kRows[i].defaultValue;
}

const Preset* factoryPresets()
{
    // The language guarantees that concurrent first callers wait for a single construction; later
    // calls just return the pointer, which stays valid until the program ends.
    static const Table table;
    return table.presets;
}

} // namespace morvsynth
