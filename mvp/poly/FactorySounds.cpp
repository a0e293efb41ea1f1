/*
 * Turns the row number of a factory sound into a full set of parameter values. Each kRow array
 * lists the values one sound sets for itself, and the table in factorySounds ties row N to kRowN
 * with a name and a kind. factorySoundValues starts from defaultValues and lays the pairs of the
 * row over it, so an index that a row leaves out follows any change to the defaults. The position
 * in the table is the identity of a sound: inserting or reordering rows changes which sound a
 * stored row number brings back.
 */
#include "mvp/poly/FactorySounds.h"

namespace mpoly {

namespace {

// Each pair is a parameter index and its value. The rows keep the indexes rising, which helps
// reading but is not needed: if an index stood twice, the later pair would win. The index is
// unsigned, so a negative literal does not compile here, while one of 73 or more compiles and is
// dropped when the row is read.
constexpr ParamOverride kRow0[] = { { 71, -6.0f } };
// From here on every row sets 32 as well as 71. A new default for 32 therefore reaches only "Init"
// among the factory sounds, and a new default for 71 reaches none of them.
constexpr ParamOverride kRow1[] = { { 2, 1.0f }, { 5, 1.0f }, { 6, 0.6f }, { 32, 0.62f }, { 33, 0.05f }, { 34, 0.12f }, { 37, 0.08f }, { 40, 0.9f }, { 41, 2.0f }, { 42, 0.5f }, { 43, 1.6f }, { 44, 0.55f }, { 45, 1.0f }, { 46, 0.9f }, { 47, 1.6f }, { 51, 0.6f }, { 71, -6.2f } };
constexpr ParamOverride kRow2[] = { { 20, 0.35f }, { 32, 0.68f }, { 34, 0.1f }, { 40, 1.4f }, { 42, 0.6f }, { 44, 1.1f }, { 45, 1.5f }, { 46, 0.85f }, { 47, 2.2f }, { 68, 1.0f }, { 69, 1.0f }, { 71, -5.6f } };
// A pair with the value 0, such as 68 here, is not the same as no pair: leaving it out would give
// the default of that parameter, whatever it is. Remove one only when the default is known to be
// equal.
constexpr ParamOverride kRow3[] = { { 13, 9.0f }, { 16, 1.0f }, { 17, 0.5f }, { 19, 0.7f }, { 32, 0.5f }, { 33, 0.2f }, { 34, 0.18f }, { 40, 1.2f }, { 41, 3.0f }, { 42, 0.4f }, { 43, 2.0f }, { 44, 0.8f }, { 46, 1.0f }, { 47, 2.0f }, { 68, 0.0f }, { 71, -8.9f } };
constexpr ParamOverride kRow4[] = { { 12, 7.0f }, { 14, 1.0f }, { 18, 0.3f }, { 19, 0.8f }, { 24, 0.25f }, { 26, 0.0f }, { 29, 2.0f }, { 32, 0.7f }, { 33, 0.25f }, { 40, 2.5f }, { 41, 4.0f }, { 42, 0.3f }, { 44, 0.7f }, { 46, 0.9f }, { 47, 1.8f }, { 50, 1.0f }, { 51, 0.25f }, { 71, -8.1f } };
constexpr ParamOverride kRow5[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.3f }, { 5, 1.0f }, { 6, 0.4f }, { 22, 0.12f }, { 23, 0.3f }, { 29, 2.0f }, { 32, 0.58f }, { 33, 0.35f }, { 34, 0.0f }, { 44, 0.9f }, { 46, 0.85f }, { 47, 1.8f }, { 51, 0.35f }, { 68, 1.0f }, { 69, 1.0f }, { 71, -10.4f } };
constexpr ParamOverride kRow6[] = { { 13, 5.0f }, { 19, 0.6f }, { 32, 0.35f }, { 33, 0.3f }, { 34, 0.4f }, { 40, 2.9f }, { 41, 5.0f }, { 42, 0.7f }, { 43, 2.0f }, { 44, 0.4f }, { 46, 1.0f }, { 47, 2.5f }, { 71, -6.7f } };
// 58 and 59 are set only here and in kRow20, both times with 57 at 1. The rows that put 57 at 2 or
// 3 leave those two at their defaults.
constexpr ParamOverride kRow7[] = { { 19, 0.4f }, { 32, 0.6f }, { 34, 0.1f }, { 44, 0.6f }, { 46, 0.9f }, { 47, 1.5f }, { 57, 1.0f }, { 58, 8.0f }, { 59, 0.45f }, { 68, 0.0f }, { 71, -10.2f } };
constexpr ParamOverride kRow8[] = { { 13, 7.0f }, { 16, 1.0f }, { 19, 0.75f }, { 30, 1.0f }, { 32, 0.64f }, { 33, 0.05f }, { 34, 0.08f }, { 37, 0.12f }, { 44, 0.3f }, { 46, 0.95f }, { 47, 0.8f }, { 71, -9.2f } };
constexpr ParamOverride kRow9[] = { { 2, 1.0f }, { 5, 1.0f }, { 6, 0.5f }, { 32, 0.6f }, { 34, 0.05f }, { 37, 0.15f }, { 44, 0.45f }, { 46, 0.9f }, { 47, 1.1f }, { 51, 0.9f }, { 69, 1.0f }, { 71, -4.7f } };
constexpr ParamOverride kRow10[] = { { 13, 11.0f }, { 16, 1.0f }, { 17, 0.4f }, { 19, 0.7f }, { 32, 0.55f }, { 34, 0.15f }, { 40, 1.5f }, { 42, 0.6f }, { 44, 1.6f }, { 46, 0.95f }, { 47, 2.4f }, { 51, 5.2f }, { 52, 0.8f }, { 54, 0.18f }, { 71, -9.0f } };
constexpr ParamOverride kRow11[] = { { 13, 8.0f }, { 19, 0.8f }, { 32, 0.42f }, { 33, 0.15f }, { 34, 0.45f }, { 39, 0.4f }, { 40, 0.07f }, { 41, 0.5f }, { 42, 0.55f }, { 43, 0.25f }, { 44, 0.03f }, { 46, 0.9f }, { 47, 0.25f }, { 68, 0.0f }, { 71, -9.4f } };
constexpr ParamOverride kRow12[] = { { 13, 10.0f }, { 16, 1.0f }, { 19, 0.8f }, { 32, 0.38f }, { 33, 0.2f }, { 34, 0.55f }, { 39, 0.5f }, { 40, 0.02f }, { 41, 0.3f }, { 42, 0.2f }, { 43, 0.2f }, { 44, 0.005f }, { 45, 0.35f }, { 46, 0.0f }, { 47, 0.25f }, { 49, 0.3f }, { 68, 0.0f }, { 71, -3.7f } };
constexpr ParamOverride kRow13[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.25f }, { 19, 0.5f }, { 29, 1.0f }, { 32, 0.45f }, { 33, 0.1f }, { 34, 0.3f }, { 40, 0.15f }, { 41, 0.8f }, { 42, 0.5f }, { 44, 0.12f }, { 46, 0.85f }, { 47, 0.4f }, { 71, -7.6f } };
constexpr ParamOverride kRow14[] = { { 1, 0.0f }, { 2, 1.0f }, { 18, 0.5f }, { 20, 0.8f }, { 32, 0.42f }, { 33, 0.05f }, { 34, 0.2f }, { 36, 0.3f }, { 41, 0.3f }, { 42, 0.2f }, { 46, 1.0f }, { 47, 0.12f }, { 57, 3.0f }, { 60, 0.12f }, { 68, 0.0f }, { 71, -0.2f } };
constexpr ParamOverride kRow15[] = { { 20, 0.4f }, { 29, 1.0f }, { 32, 0.3f }, { 33, 0.4f }, { 34, 0.5f }, { 41, 0.25f }, { 42, 0.0f }, { 43, 0.1f }, { 45, 0.5f }, { 46, 0.7f }, { 47, 0.08f }, { 57, 2.0f }, { 68, 0.0f }, { 71, 5.1f } };
constexpr ParamOverride kRow16[] = { { 20, 0.3f }, { 32, 0.28f }, { 33, 0.6f }, { 34, 0.42f }, { 41, 0.18f }, { 42, 0.05f }, { 46, 0.9f }, { 47, 0.1f }, { 57, 3.0f }, { 60, 0.15f }, { 68, 0.0f }, { 71, 1.2f } };
// The only row that names index 0. It is an ordinary index, and the check made when a row is read
// has only an upper bound.
constexpr ParamOverride kRow17[] = { { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f }, { 20, 0.6f }, { 21, 1.0f }, { 32, 0.45f }, { 34, 0.15f }, { 46, 1.0f }, { 47, 0.15f }, { 57, 2.0f }, { 68, 0.0f }, { 71, -1.6f } };
constexpr ParamOverride kRow18[] = { { 12, 12.0f }, { 14, 1.0f }, { 18, 0.2f }, { 19, 0.8f }, { 24, 0.35f }, { 32, 0.5f }, { 33, 0.2f }, { 34, 0.3f }, { 41, 0.35f }, { 42, 0.1f }, { 46, 0.9f }, { 47, 0.1f }, { 57, 2.0f }, { 68, 0.0f }, { 71, 4.2f } };
// The -12 for index 12 is the only negative value in the table outside index 71.
constexpr ParamOverride kRow19[] = { { 12, -12.0f }, { 19, 0.7f }, { 32, 0.35f }, { 33, 0.45f }, { 34, 0.0f }, { 35, 0.55f }, { 46, 1.0f }, { 47, 0.12f }, { 50, 1.0f }, { 51, 3.0f }, { 53, 1.0f }, { 57, 2.0f }, { 68, 0.0f }, { 71, -1.8f } };
constexpr ParamOverride kRow20[] = { { 32, 0.7f }, { 33, 0.15f }, { 34, 0.15f }, { 46, 1.0f }, { 47, 0.25f }, { 51, 5.5f }, { 52, 0.5f }, { 54, 0.15f }, { 57, 1.0f }, { 58, 6.0f }, { 59, 0.35f }, { 60, 0.15f }, { 68, 0.0f }, { 71, -7.9f } };
constexpr ParamOverride kRow21[] = { { 12, 7.0f }, { 14, 1.0f }, { 18, 0.0f }, { 19, 0.9f }, { 24, 0.5f }, { 32, 0.72f }, { 33, 0.1f }, { 34, 0.1f }, { 40, 0.01f }, { 41, 0.8f }, { 42, 0.15f }, { 46, 1.0f }, { 47, 0.2f }, { 57, 3.0f }, { 60, 0.1f }, { 68, 0.0f }, { 71, 2.7f } };
// The 9.2 here is the highest value that 71 gets, and the -12.3 in kRow27 the lowest. Values are
// not clamped when a row is read, so a narrower range for that parameter would have to be checked
// against these two rows.
constexpr ParamOverride kRow22[] = { { 1, 0.0f }, { 3, 1.0f }, { 32, 0.62f }, { 33, 0.82f }, { 34, 0.0f }, { 36, 1.0f }, { 44, 0.05f }, { 46, 1.0f }, { 47, 0.3f }, { 51, 5.0f }, { 52, 0.6f }, { 54, 0.12f }, { 57, 3.0f }, { 60, 0.12f }, { 68, 0.0f }, { 71, 9.2f } };
constexpr ParamOverride kRow23[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.45f }, { 32, 0.68f }, { 34, 0.15f }, { 46, 1.0f }, { 47, 0.2f }, { 51, 5.8f }, { 52, 0.7f }, { 54, 0.16f }, { 57, 2.0f }, { 60, 0.08f }, { 68, 0.0f }, { 71, 0.8f } };
constexpr ParamOverride kRow24[] = { { 12, 19.0f }, { 15, 0.3f }, { 19, 0.4f }, { 32, 0.6f }, { 33, 0.25f }, { 34, 0.3f }, { 41, 0.9f }, { 42, 0.3f }, { 46, 1.0f }, { 47, 0.2f }, { 57, 2.0f }, { 68, 0.0f }, { 71, 0.5f } };
constexpr ParamOverride kRow25[] = { { 2, 1.0f }, { 4, 0.2f }, { 32, 0.36f }, { 34, 0.42f }, { 36, 0.8f }, { 39, 0.5f }, { 41, 1.2f }, { 42, 0.0f }, { 43, 0.4f }, { 45, 2.5f }, { 46, 0.0f }, { 47, 0.4f }, { 49, 0.5f }, { 71, -2.6f } };
constexpr ParamOverride kRow26[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.35f }, { 32, 0.5f }, { 34, 0.25f }, { 41, 0.8f }, { 42, 0.2f }, { 45, 1.8f }, { 46, 0.35f }, { 47, 0.5f }, { 49, 0.4f }, { 69, 1.0f }, { 71, -7.2f } };
// Apart from "Init", the only row that names neither 46 nor 47, so this sound changes when their
// defaults do. It is also the only row that sets 48.
constexpr ParamOverride kRow27[] = { { 1, 0.0f }, { 2, 1.0f }, { 20, 0.6f }, { 32, 0.72f }, { 34, 0.0f }, { 36, 1.0f }, { 48, 1.0f }, { 68, 1.0f }, { 69, 1.0f }, { 71, -12.3f } };
constexpr ParamOverride kRow28[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.8f }, { 32, 0.45f }, { 33, 0.3f }, { 34, 0.45f }, { 37, 0.4f }, { 39, 0.5f }, { 41, 0.35f }, { 42, 0.0f }, { 45, 0.9f }, { 46, 0.0f }, { 47, 0.08f }, { 68, 0.0f }, { 71, -0.9f } };
constexpr ParamOverride kRow29[] = { { 32, 0.3f }, { 33, 0.3f }, { 34, 0.55f }, { 39, 0.3f }, { 41, 0.25f }, { 42, 0.0f }, { 43, 0.25f }, { 45, 0.6f }, { 46, 0.0f }, { 47, 0.3f }, { 71, -1.3f } };
constexpr ParamOverride kRow30[] = { { 12, 12.0f }, { 19, 0.5f }, { 32, 0.35f }, { 33, 0.55f }, { 34, 0.5f }, { 41, 0.3f }, { 42, 0.0f }, { 45, 0.8f }, { 46, 0.0f }, { 47, 0.4f }, { 69, 1.0f }, { 71, -1.3f } };
constexpr ParamOverride kRow31[] = { { 1, 0.0f }, { 3, 1.0f }, { 8, 0.0f }, { 10, 1.0f }, { 12, 24.0f }, { 19, 0.35f }, { 29, 2.0f }, { 32, 0.5f }, { 33, 0.2f }, { 34, 0.35f }, { 41, 0.2f }, { 42, 0.0f }, { 45, 0.7f }, { 46, 0.0f }, { 47, 0.5f }, { 71, -5.0f } };
// This row and the next are the only ones that set anything from 62 to 67. Both leave out 66,
// which therefore comes from the defaults.
constexpr ParamOverride kRow32[] = { { 32, 0.32f }, { 33, 0.35f }, { 34, 0.5f }, { 41, 0.2f }, { 42, 0.0f }, { 45, 0.4f }, { 46, 0.0f }, { 47, 0.2f }, { 62, 1.0f }, { 63, 0.0f }, { 64, 2.0f }, { 65, 3.0f }, { 67, 0.45f }, { 71, 1.7f } };
constexpr ParamOverride kRow33[] = { { 1, 0.0f }, { 2, 1.0f }, { 4, 0.3f }, { 32, 0.45f }, { 34, 0.3f }, { 41, 0.25f }, { 42, 0.1f }, { 46, 0.6f }, { 47, 0.15f }, { 62, 1.0f }, { 63, 2.0f }, { 64, 3.0f }, { 65, 4.0f }, { 67, 0.6f }, { 69, 1.0f }, { 71, -1.5f } };
constexpr ParamOverride kRow34[] = { { 18, 0.0f }, { 22, 0.9f }, { 32, 0.4f }, { 33, 0.7f }, { 34, 0.0f }, { 35, 0.4f }, { 44, 1.5f }, { 46, 1.0f }, { 47, 3.0f }, { 50, 0.0f }, { 51, 0.15f }, { 71, 4.2f } };
constexpr ParamOverride kRow35[] = { { 12, 12.0f }, { 14, 1.0f }, { 18, 0.0f }, { 19, 0.9f }, { 24, 1.0f }, { 32, 0.8f }, { 34, 0.0f }, { 41, 0.4f }, { 42, 0.0f }, { 45, 0.5f }, { 46, 0.0f }, { 47, 0.3f }, { 68, 0.0f }, { 71, -3.5f } };
constexpr ParamOverride kRow36[] = { { 32, 0.5f }, { 33, 0.7f }, { 34, 0.0f }, { 35, 0.35f }, { 46, 1.0f }, { 47, 0.4f }, { 50, 5.0f }, { 51, 7.0f }, { 69, 1.0f }, { 71, -6.7f } };

} // namespace

// Hands out one shared table by reference. It is built no more than once and is constant, so
// references, names and spans taken from it stay valid while the program runs.
const std::array<FactorySound, kFactorySoundCount>& factorySounds()
{
    // The spans point at the kRow arrays and copy nothing, which works because those arrays live
    // as long as the program. The array size is fixed at kFactorySoundCount: one row too many does
    // not compile, but one too few does, and leaves a last entry with null texts and no overrides.
    // Change the count together with the rows.
    static const std::array<FactorySound, kFactorySoundCount> rows = { {
        { "Init", "Init", kRow0 },
        { "Warm Pad", "Pads", kRow1 },
        { "Shimmer Pad", "Pads", kRow2 },
        { "Dark Pad", "Pads", kRow3 },
        { "Sync Pad", "Pads", kRow4 },
        { "Airy Choir", "Pads", kRow5 },
        { "Slow Bloom", "Pads", kRow6 },
        { "Wide Unison Pad", "Pads", kRow7 },
        { "Poly Strings", "Strings", kRow8 },
        { "Ensemble Strings", "Strings", kRow9 },
        { "Slow Strings", "Strings", kRow10 },
        { "Poly Brass", "Brass", kRow11 },
        { "Brass Stab", "Brass", kRow12 },
        { "Soft Horns", "Brass", kRow13 },
        { "Sub Bass", "Bass", kRow14 },
        { "Punch Bass", "Bass", kRow15 },
        { "Rubber Bass", "Bass", kRow16 },
        { "Square Sub", "Bass", kRow17 },
        { "Sync Bass", "Bass", kRow18 },
        { "Wobble Bass", "Bass", kRow19 },
        { "Unison Lead", "Leads", kRow20 },
        { "Sync Lead", "Leads", kRow21 },
        { "Whistle Lead", "Leads", kRow22 },
        { "Square Lead", "Leads", kRow23 },
        { "Cross Mod Lead", "Leads", kRow24 },
        { "Analog Piano", "Keys", kRow25 },
        { "Poly Keys", "Keys", kRow26 },
        { "Poly Organ", "Keys", kRow27 },
        { "Poly Clav", "Keys", kRow28 },
        { "Poly Pluck", "Plucks", kRow29 },
        { "Glass Pluck", "Plucks", kRow30 },
        { "Mallet Pluck", "Plucks", kRow31 },
        { "Arp Sequence", "Arps", kRow32 },
        { "Up Down Arp", "Arps", kRow33 },
        { "Noise Sweep", "Effects", kRow34 },
        { "Laser Sync", "Effects", kRow35 },
        { "Sample Hold Bloops", "Effects", kRow36 },
    } };
    return rows;
}

// Works on its own copy of the defaults, so the caller can alter the result without touching the
// table. For row 15, 14 pairs replace 14 of the defaults, the other 59 values stay, and index 71
// ends at 5.1.
std::array<float, kParamCount> factorySoundValues(int row)
{
    std::array<float, kParamCount> values = defaultValues();
    // Tested while row is still signed, because -1 cast to std::size_t would be a huge subscript.
    // The result for a refused row differs from "Init": row 0 sets 71 to -6, a refused row keeps
    // its default.
    if (row < 0 || row >= kFactorySoundCount)
        return values;
    // The bound check is needed because the array subscript has none of its own; 72 is the last
    // index let through. Values are stored just as the row gives them.
    for (const ParamOverride& o : factorySounds()[std::size_t(row)].overrides)
        if (o.index < unsigned(kParamCount))
            values[o.index] = o.value;
    return values;
}

} // namespace mpoly
