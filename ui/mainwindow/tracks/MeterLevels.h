#pragma once
// The levels the window shows on the track headers and the output cell, per
// mixer channel and for the master (linear), taken from the engine each frame.

#include <array>

struct MeterLevels
{
    static constexpr int kChannels = 128;
    std::array<float, kChannels> left {}, right {}, holdLeft {}, holdRight {};
    float masterLeft = 0, masterRight = 0, masterHoldLeft = 0, masterHoldRight = 0;
};
