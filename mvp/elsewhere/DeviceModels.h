#pragma once
// The eight playback devices Elsewhere imitates: constant models of their
// speakers as a mono fold or narrower image, a filter cascade and a limiter.

#include <array>
#include <cstdint>

namespace mvew {

struct FilterStage {
    std::int32_t type; // designBiquad's types
    double frequency;
    double gain;
    double q;
};

struct DeviceModel {
    const char* name;
    const char* blurb;
    const char* pictureKey;
    const char* noun;
    bool mono;
    double width;
    double limiterDb; // 0 or above: no limiter
    std::int32_t stageCount;
    std::array<FilterStage, 8> stages;
};

inline constexpr int kDeviceCount = 8;
extern const std::array<DeviceModel, kDeviceCount> kDeviceModels;

} // namespace mvew
