// The initial state that the engine's and the back ends' module objects have
// before anything runs (each case is a fresh process).
#include "engine/devices/DeviceState.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/MixerState.h"
#include "engine/pads/PadSampler.h"
#include "engine/transport/TempoMeterMap.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

// Checks engine and plug-in host state through the accessors the program itself uses. The first
// test walks a table of labelled predicates covering the result text, capture rings, channel
// volumes and widths, metre list, pad command queue and VST2 host records. The second writes one
// mixer channel and reads back the clamped values. Both touch process-wide state, so the first
// must see it before the second has changed channel 7.
bool allZero(const engine::ScopeCell* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i].load(std::memory_order_relaxed) != 0.0f)
            return false;
    return true;
}

TEST(InitialStates, ModuleObjectsStartAsTheProgramReliesOnThem)
{
    // Each row pairs a failure message with a predicate, and the loop below calls them in table
    // order.
    const struct
    {
        const char* what;
        std::function<bool()> holds;
    } rows[] = {
        { "the engine's result text is \"Audio Engine Ready\"",
          [] { return audiodev::resultText() == "Audio Engine Ready"; } },
        { "two capture rings of 4,096 zeroed samples aligned to 32 bytes",
          [] {
              const engine::ScopeCell* mid = engine::scopeMidRing();
              const engine::ScopeCell* side = engine::scopeSideRing();
              return engine::kScopeLength == 4096 && allZero(mid, 4096) && allZero(side, 4096)
                  && reinterpret_cast<std::uintptr_t>(mid) % 32 == 0
                  && reinterpret_cast<std::uintptr_t>(side) % 32 == 0;
          } },
        { "128 channel volumes of 1.0",
          [] {
              for (int k = 0; k < engine::kMaxChannels; ++k)
                  if (engine::channelVolume(k) != 1.0f)
                      return false;
              // The loop follows kMaxChannels whatever its value, so this comparison is what pins
              // the count to 128.
              return engine::kMaxChannels == 128;
          } },
        { "128 channel widths of 1.0",
          [] {
              for (int k = 0; k < engine::kMaxChannels; ++k)
                  if (engine::channelWidth(k) != 1.0f)
                      return false;
              return true;
          } },
        { "the default metre list: one 4/4 entry at 0 with its other fields zero",
          [] {
              const engine::TempoMeterMap* map = engine::publishedTempoMap();
              // Null and size are ruled out first, because front() on an empty list would be
              // undefined.
              if (!map || map->meter.segments.size() != 1)
                  return false;
              const auto& s = map->meter.segments.front();
              return s.startBeats == 0.0 && s.numerator == 4 && s.denominator == 4 && s.firstBar == 0
                  && s.firstMetreBeat == 0;
          } },
        { "the pad voice command queue holds 256 commands",
          [] {
              // A negative result means refused. Calls 0 to 255 must be accepted; they leave the
              // queue full, which no later row depends on.
              for (int i = 0; i < 256; ++i)
                  if (engine::resetPadVoices() < 0)
                      return false;
              return engine::resetPadVoices() < 0; // nobody drains it here: the 257th is refused
          } },
        { "one x64 VST2 host record, then eight x86 ones, all idle",
          [] {
              const auto processes = morvellan::plugins::vst2Processes();
              if (!processes[0] || processes[0]->arch() != 2)
                  return false;
              // Slot 0 was the x64 record (arch 2); slots 1 to 8 must be x86 (arch 1). These null
              // checks also cover the dereferences in the next loop.
              for (int i = 1; i < 9; ++i)
                  if (!processes[std::size_t(i)] || processes[std::size_t(i)]->arch() != 1)
                      return false;
              for (auto* p : processes)
                  if (p->isHostAlive())
                      return false;
              return true;
          } },
    };
    // EXPECT lets the remaining rows run after one fails.
    for (const auto& row : rows)
        EXPECT_TRUE(row.holds()) << row.what;
}

TEST(InitialStates, TheMixerTablesClampWhatTheirSettersAreGiven)
{
    // Volume is limited to 0..4 and width to 0..2: 9.0 gives 4.0 and 2.0, -1.0 gives 0.0 for both,
    // and 1.5 passes through unchanged.
    const struct { float given; float volume; float width; } cases[] = {
        { 9.0f, 4.0f, 2.0f }, { -1.0f, 0.0f, 0.0f }, { 1.5f, 1.5f, 1.5f },
    };
    for (const auto& c : cases) {
        engine::setChannelVolume(7, c.given);
        engine::setTrackWidth(7, c.given);
        EXPECT_EQ(engine::channelVolume(7), c.volume) << c.given;
        EXPECT_EQ(engine::channelWidth(7), c.width) << c.given;
    }
}

} // namespace
