#pragma once
// Parameter tables of the equaliser, utility, auto-pan and drum machine. Each is
// built once, thread-safely, on first use and never changes; the functions
// return the first row. [[ any_thread ]]

#include "interchange/stock/ParameterInfo.h"

#include <cstdint>

inline constexpr int kStockUtilityRowCount = 10;
inline constexpr int kStockEqRowCount = 43;
inline constexpr int kStockAutoPanRowCount = 31;
inline constexpr int kStockDrumMachineRowCount = 162;
inline constexpr int kStockEqBandCount = 7;

/** One equaliser band. */
struct EqBand {
    const char* shortName;
    const char* longName;
    float frequency;
    float q;
    std::int32_t shape;     // 0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut
    std::uint8_t flags[4];  // flags[3]: a cut band
    std::uint32_t colour;   // 0xRRGGBB
};

/** The seven bands, LC to HC. */
const EqBand* stockEqBands();

/** Rows 0..9: Input, DC Filter, Invert L/R, Channel, Width, Mono Bass, Mono Below, Pan, Output. */
const ParameterInfo* stockUtilityParams();
/** Rows 6b..6b+5 per band b (On, Freq, Gain, Q, Shape, Slope), row 42 Output. */
const ParameterInfo* stockEqBandTable();
/** 15 controls then Step 1..16. */
const ParameterInfo* stockAutoPanParams();
/** Ten rows per pad (ids 16p..16p+9), then Volume (256) and Velocity (257);
    defaults are the "808" kit's values. */
const ParameterInfo* stockDrumMachineParams();
/** The drum machine row with that id, or null (ids above 257, ids 16p+10..16p+15). */
const ParameterInfo* stockDrumMachineRow(std::uint32_t id);
