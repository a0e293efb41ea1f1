/*
 * Holds the constant table that DeviceChain::configure reads to set up its filters, stereo image
 * and limiter. A row's position is its device number, so reordering rows changes which device a
 * stored number selects.
 */
#include "mvp/elsewhere/DeviceModels.h"

namespace mvew {

namespace {
constexpr double kB4a = 0.541196100146197;  // fourth-order Butterworth, first section
constexpr double kB4b = 1.3065629648763766; // and second
constexpr double kB2 = 0.7071067811865476;  // second-order Butterworth
constexpr std::int32_t Bell = 0, LowShelf = 1, HighShelf = 2, HighPass = 3, LowPass = 4;
} // namespace

// The number before each stage list must equal the stages listed, at most 8: a smaller one drops
// the last filters, a larger one runs zero-filled stages. In the first row, true folds to mono,
// which leaves the width of 0.0 unused, -6.0 sets the limiter ceiling to about 0.501, and 6 stages
// follow.
const std::array<DeviceModel, kDeviceCount> kDeviceModels { {
    { "Phone speaker", "Held 40 cm away, at full volume", "phone", "phone", true, 0.0, -6.0, 6,
      { { { HighPass, 330, 0, kB4a }, { HighPass, 330, 0, kB4b }, { Bell, 2700, 5, 1.6 }, { Bell, 7200, 3, 3.0 },
          { LowPass, 12000, 0, kB4a }, { LowPass, 12000, 0, kB4b } } } },
    { "Earbuds", "The cheap wired kind that come in the box", "earbuds", "earbuds", false, 1.0, 0.0, 5,
      { { { HighPass, 70, 0, kB2 }, { LowShelf, 180, -3, 0.7 }, { Bell, 3200, 4, 1.4 }, { Bell, 8500, -4, 2.0 },
          { LowPass, 15000, 0, kB2 } } } },
    { "Laptop", "Its own speakers, at arm's length", "laptop", "laptop", false, 0.5, -4.0, 6,
      { { { HighPass, 220, 0, kB4a }, { HighPass, 220, 0, kB4b }, { Bell, 900, 3, 1.0 }, { Bell, 4200, 4, 1.5 },
          { LowPass, 14000, 0, kB4a }, { LowPass, 14000, 0, kB4b } } } },
    { "Car", "From the driver's seat", "car", "car", false, 0.8, 0.0, 5,
      { { { HighPass, 32, 0, kB2 }, { LowShelf, 90, 6, 0.7 }, { Bell, 280, -3, 1.2 }, { Bell, 1600, -2, 1.0 },
          { HighShelf, 7000, -4, 0.7 } } } },
    { "TV", "Its own speakers, from the sofa", "tv", "TV", false, 0.7, -3.0, 5,
      { { { HighPass, 130, 0, kB4a }, { HighPass, 130, 0, kB4b }, { Bell, 2800, 3, 1.2 }, { LowPass, 13000, 0, kB4a },
          { LowPass, 13000, 0, kB4b } } } },
    { "Bluetooth speaker", "A small one on a table", "speaker", "speaker", true, 0.0, -3.0, 6,
      { { { HighPass, 75, 0, kB4a }, { HighPass, 75, 0, kB4b }, { Bell, 125, 5, 1.4 }, { Bell, 2500, 2, 1.0 },
          { LowPass, 13000, 0, kB4a }, { LowPass, 13000, 0, kB4b } } } },
    { "Club PA", "Standing near the dance floor", "pa", "PA", false, 1.0, 0.0, 4,
      { { { HighPass, 35, 0, kB2 }, { LowShelf, 90, 4, 0.7 }, { Bell, 3000, 2, 1.0 }, { HighShelf, 10000, -3, 0.7 } } } },
    { "Headphones", "Ordinary closed headphones", "headphones", "headphones", false, 1.0, 0.0, 3,
      { { { LowShelf, 110, 3, 0.7 }, { Bell, 3000, 2, 1.2 }, { Bell, 6500, -3, 2.0 } } } },
} };

} // namespace mvew
