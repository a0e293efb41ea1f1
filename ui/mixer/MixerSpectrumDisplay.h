#pragma once
// The data of the mixer's spectrum display: curves A and B and two extra curves
// of up to 128 bands each.

#include <array>

struct MixerSpectrumDisplay {
    static constexpr int kBands = 128;
    std::array<std::array<float, kBands>, 4> curves {}; // A, B, extra 1, extra 2
    bool hasMain = false;   // curves A and B present
    bool hasExtra = false;  // both extra curves present
};
