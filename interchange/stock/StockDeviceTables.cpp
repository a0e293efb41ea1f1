/*
 * Builds the parameter tables of the stock devices as contiguous ParameterInfo arrays and hands
 * out a pointer to the first row. A table is filled on the first request and then lives until the
 * program ends, so callers keep the pointer but do not free it. In the utility, equalizer and
 * auto-pan tables a row's position equals its id. The drum machine's ids have gaps, so
 * stockDrumMachineRow translates an id through an index built from that table. Equalizer defaults
 * come from kBands and drum defaults from the first factory kit.
 */
#include "interchange/stock/StockDeviceTables.h"

#include "interchange/stock/DrumFmStates.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

ParameterInfo row(std::int32_t id, const char* name, const char* unit, float min, float max,
                  float defaultValue, std::int32_t stepped)
{
    // Zeroing first leaves the bytes behind the short texts at 0. snprintf then cuts a name to 47
    // characters and a unit to 15, with the terminator kept.
    ParameterInfo r{};
    r.id = id;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.unit, sizeof r.unit, "%s", unit);
    r.min = min;
    r.max = max;
    r.defaultValue = defaultValue;
    r.stepped = stepped;
    return r;
}

// Frequency, q and shape become row defaults, and a nonzero fourth flag makes the band start
// switched off. The order fixes the parameter ids, since band b owns 6 * b to 6 * b + 5; moving an
// entry would renumber them.
constexpr EqBand kBands[kStockEqBandCount] = {
    {"LC", "Low Cut", 75.0f, 0.707f, 3, {0, 0, 0, 1}, 0xe74d3d},
    {"LF", "Low", 110.0f, 1.0f, 1, {1, 1, 1, 0}, 0xdb5119},
    {"LMF", "Low Mid", 500.0f, 1.0f, 0, {1, 1, 0, 0}, 0xf1c40f},
    {"MF", "Mid", 2000.0f, 1.0f, 0, {1, 1, 0, 0}, 0x2dcc70},
    {"HMF", "High Mid", 5000.0f, 1.0f, 0, {1, 1, 0, 0}, 0x1bbc9c},
    {"HF", "High", 11000.0f, 1.0f, 2, {1, 1, 1, 0}, 0x3598db},
    {"HC", "High Cut", 20000.0f, 0.707f, 4, {0, 0, 0, 1}, 0x9a59b5},
};

} // namespace

const EqBand* stockEqBands()
{
    return kBands;
}

// Function-local statics: built once, safe when first asked from several threads.

const ParameterInfo* stockUtilityParams()
{
    static const std::array<ParameterInfo, kStockUtilityRowCount> rows = {
        row(0, "Input", "dB", -24, 24, 0, 0),
        row(1, "DC Filter", "", 0, 1, 0, 1),
        row(2, "Invert L", "", 0, 1, 0, 1),
        row(3, "Invert R", "", 0, 1, 0, 1),
        row(4, "Channel", "", 0, 5, 0, 1),
        row(5, "Width", "%", 0, 200, 100, 0),
        row(6, "Mono Bass", "", 0, 1, 0, 1),
        row(7, "Mono Below", "Hz", 20, 500, 120, 0),
        row(8, "Pan", "%", -100, 100, 0, 0),
        row(9, "Output", "dB", -24, 24, 0, 0),
    };
    return rows.data();
}

const ParameterInfo* stockEqBandTable()
{
    static const auto rows = [] {
        std::array<ParameterInfo, kStockEqRowCount> r{};
        for (int b = 0; b < kStockEqBandCount; ++b) {
            const EqBand& band = kBands[b];
            const bool cut = band.flags[3] != 0;
            char name[48];
            // The returned pointer refers to the one shared buffer, which works because row copies
            // the text before the next call overwrites it.
            auto named = [&](const char* word) {
                std::snprintf(name, sizeof name, "%s %s", band.shortName, word);
                return name;
            };
            // Six rows per band, in the same order for each: the Q of "HF", band 5, is row and id
            // 33.
            r[6 * b] = row(6 * b, named("On"), "", 0, 1, cut ? 0.0f : 1.0f, 1);
            r[6 * b + 1] = row(6 * b + 1, named("Freq"), "Hz", 20, 20000, band.frequency, 0);
            r[6 * b + 2] = row(6 * b + 2, named("Gain"), "dB", -24, 24, 0, 0);
            r[6 * b + 3] = row(6 * b + 3, named("Q"), "", 0.1f, 10, band.q, 0);
            r[6 * b + 4] = row(6 * b + 4, named("Shape"), "", 0, 4, float(band.shape), 1);
            r[6 * b + 5] = row(6 * b + 5, named("Slope"), "", 0, 3, 0, 1);
        }
        // The first id after the bands, 7 * 6 = 42.
        r[42] = row(42, "Output", "dB", -24, 24, 0, 0);
        return r;
    }();
    return rows.data();
}

const ParameterInfo* stockAutoPanParams()
{
    static const auto rows = [] {
        std::array<ParameterInfo, kStockAutoPanRowCount> r{};
        r[0] = row(0, "Mode", "", 0, 1, 0, 1);
        r[1] = row(1, "Depth", "%", 0, 100, 60, 0);
        r[2] = row(2, "Follow Tempo", "", 0, 1, 1, 1);
        r[3] = row(3, "Division", "", 0, 21, 12, 1);
        r[4] = row(4, "Rate", "Hz", 0.01f, 60, 1, 0);
        r[5] = row(5, "Wave", "", 0, 8, 0, 1);
        r[6] = row(6, "Shape", "%", -100, 100, 0, 0);
        r[7] = row(7, "Skew", "%", -100, 100, 0, 0);
        r[8] = row(8, "Stereo Phase", "deg", 0, 360, 180, 0);
        r[9] = row(9, "Start", "deg", 0, 360, 0, 0);
        r[10] = row(10, "Spin", "%", 0, 50, 0, 0);
        r[11] = row(11, "Invert", "", 0, 1, 0, 1);
        r[12] = row(12, "Smooth", "ms", 0, 50, 1, 0);
        r[13] = row(13, "Pan Law", "", 0, 3, 0, 1);
        r[14] = row(14, "Output", "dB", -24, 12, 0, 0);
        // Steps 1 to 16 take rows and ids 15 to 30. Odd steps default to 100 and even ones to 0,
        // which gives an alternating pattern.
        for (int n = 1; n <= 16; ++n) {
            char name[48];
            std::snprintf(name, sizeof name, "Step %d", n);
            r[14 + n] = row(14 + n, name, "%", 0, 100, n % 2 ? 100.0f : 0.0f, 0);
        }
        return r;
    }();
    return rows.data();
}

// Rows are packed ten to a pad, but ids advance by 16 per pad: "Pad 2 Tune" (p = 1, k = 3) is row
// 13 with id 19. Use stockDrumMachineRow to get from an id to its row.
const ParameterInfo* stockDrumMachineParams()
{
    struct Word {
        const char* word;
        const char* unit;
        float min, max;
        std::int32_t stepped;
    };
    // The order must match the second index of DrumKit::pads, because the same k picks both the
    // word and the default value.
    static constexpr Word kWords[standin::kDrumPadParamCount] = {
        {"Sound", "", 0, 15, 1}, {"Level", "dB", -60, 6, 0}, {"Pan", "", -1, 1, 0},
        {"Tune", "st", -24, 24, 0}, {"Decay", "", 0, 1, 0}, {"Tone", "", 0, 1, 0},
        {"Snap", "", 0, 1, 0}, {"Drive", "", 0, 1, 0}, {"Filter", "", -1, 1, 0},
        {"Choke", "", 0, 4, 1},
    };
    static const auto rows = [] {
        std::array<ParameterInfo, kStockDrumMachineRowCount> r{};
        const standin::DrumKit& kit = standin::drumKits()[0];
        for (unsigned p = 0; p < 16; ++p)
            for (int k = 0; k < standin::kDrumPadParamCount; ++k) {
                char name[48];
                std::snprintf(name, sizeof name, "Pad %u %s", p + 1, kWords[k].word);
                r[10 * p + k] = row(std::int32_t(16 * p + k), name, kWords[k].unit, kWords[k].min,
                                    kWords[k].max, kit.pads[p][k], kWords[k].stepped);
            }
        // The pads end at row 159 with id 249; the two global rows follow directly in the array
        // but have ids 256 and 257.
        r[160] = row(256, "Volume", "dB", -60, 6, kit.volume, 0);
        r[161] = row(257, "Velocity", "", 0, 1, 0.75f, 0);
        return r;
    }();
    return rows.data();
}

const ParameterInfo* stockDrumMachineRow(std::uint32_t id)
{
    static const auto index = [] {
        // Sized for the highest id, 257. Ids that no row uses, such as 10 to 15, keep the -1 and
        // lead to null.
        std::array<int, 258> at;
        at.fill(-1);
        const ParameterInfo* rows = stockDrumMachineParams();
        for (int i = 0; i < kStockDrumMachineRowCount; ++i)
            at[std::size_t(rows[i].id)] = i;
        return at;
    }();
    // The range test has to come first, as it keeps the array access within bounds: id 258 stops
    // there, id 10 at the second test.
    if (id >= index.size() || index[id] < 0)
        return nullptr;
    return stockDrumMachineParams() + index[id];
}
