/*
 * Holds the process-wide device state in one function-local static and answers the engine's
 * questions about rate and block size from it. Both values are atomics read with relaxed order, so
 * reading them says nothing about the state of other data. startRenderOnly does most of the work:
 * it stores the new rate, moves the transport positions from the old rate to it, then passes rate
 * and block size to the hooks that are installed. The status and result texts are plain strings
 * without a lock, so they belong to the GUI thread.
 */
#include "engine/devices/DeviceState.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceHooks.h"
#include "engine/devices/DeviceStreamState.h"

#include "engine/callback/AudioCallback.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/TransportState.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

namespace {

using audiodev::detail::DeviceStreamState;

DeviceStreamState& dev() { return audiodev::detail::state(); }

// Leading run of decimal digits; a value that does not begin with a digit is absent (0).
int parseLeadingDigits(const char* v)
{
    // isdigit needs a value in the unsigned char range, so a negative char is cast first.
    if (!v || !std::isdigit(static_cast<unsigned char>(*v)))
        return 0;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*v)); ++v) {
        n = n * 10 + (*v - '0');
        if (n > 1000000000)
            break;
    }
    return static_cast<int>(n);
}

} // namespace

namespace audiodev::detail {

DeviceStreamState& state()
{
    static DeviceStreamState s;
    return s;
}

} // namespace audiodev::detail

namespace engine {

int sampleRate() { return dev().sampleRate.load(std::memory_order_relaxed); }
int blockFrames() { return dev().blockFrames.load(std::memory_order_relaxed); }

void setSampleRate(std::int32_t rate)
{
    if (rate > 0)
        dev().sampleRate.store(rate, std::memory_order_relaxed);
}

unsigned effectiveBlockFrames()
{
    // Zero means that no start has set a block size yet, so the environment and the preference
    // decide.
    if (const int b = blockFrames(); b != 0)
        return static_cast<unsigned>(b);
    // Text such as "abc" or "0" parses to 0 and falls through to the preference, while "16" is
    // raised to 64.
    if (const int env = parseLeadingDigits(std::getenv("MORVELLAN_AUDIO_BLOCK")); env != 0)
        return static_cast<unsigned>(std::clamp(env, 64, 2048));
    const int preferred = dev().preferredBlockSize;
    if (preferred <= 0)
        return 512;
    return static_cast<unsigned>(std::clamp(preferred, 64, 2048));
}

void rescalePositions(int oldRate, int newRate)
{
    // Equal rates leave before the step position is reset, and a zero old rate would divide by
    // zero.
    if (oldRate <= 0 || newRate <= 0 || oldRate == newRate)
        return;
    auto& t = transportState();
    const double ratio = static_cast<double>(newRate) / oldRate;
    // Adding 0.5 rounds to the nearest frame: from 44100 to 48000, frame 1000 becomes 1088.435 and
    // is stored as 1088.
    auto scale = [ratio](std::uint64_t v) { return static_cast<std::uint64_t>(static_cast<double>(v) * ratio + 0.5); };
    const std::uint64_t song = scale(t.songFrame.load());
    const std::uint64_t pattern = scale(t.patternFrame.load());
    t.songFrame.store(song);
    t.patternFrame.store(pattern);
    t.stepClockFrame.store(scale(t.stepClockFrame.load()));
    t.publishedSongFrame.store(song);
    t.publishedPatternFrame.store(pattern);
    // Runs last because the step position has to follow the moved positions.
    resetStepPosition();
}

} // namespace engine

namespace audiodev {

void setPreferredBlockSize(int frames)
{
    dev().preferredBlockSize = frames <= 0 ? 0 : std::clamp(frames, 64, 2048);
}

std::string startRenderOnly(int rate, int block)
{
    auto& d = dev();
    // Checked before the first write, so a refused start leaves the state as it was.
    if (hasDeviceStream())
        return "Audio Engine Already Running";
    d.renderOnly.store(true);
    const int newRate = (rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000) ? rate : 44100;
    // The old rate must be read before the store below, since rescalePositions needs both rates.
    const int oldRate = d.sampleRate.load();
    d.sampleRate.store(newRate);
    engine::rescalePositions(oldRate, newRate);
    if (deviceHooks().prepareMetronome)
        deviceHooks().prepareMetronome(newRate);
    // Filled once: a second start at another rate keeps the first prepared rate.
    if (d.preparedRate == 0)
        d.preparedRate = newRate;
    if (block <= 0)
        block = 1024;
    // A request of 16 gives 64 and one of 4096 gives 2048; the default of 1024 passes unchanged.
    block = std::clamp(block, 64, 2048);
    d.blockFrames.store(block);
    engine::setCurrentBlockLength(static_cast<std::uint32_t>(block));
    const DeviceHooks& hooks = deviceHooks();
    if (hooks.setBackEndBlockSize)
        hooks.setBackEndBlockSize(block);
    if (hooks.raiseClapMaxBlock)
        hooks.raiseClapMaxBlock(block);
    if (hooks.applyDelayCompensation)
        hooks.applyDelayCompensation();
    d.statusText = "no device (render only)";
    d.resultText = "Audio Engine Started - no device (render only) @ " + std::to_string(newRate) + " Hz, "
        + std::to_string(block) + " smp";
    return d.resultText;
}

bool isRenderOnly() { return dev().renderOnly.load(); }
std::string statusText() { return dev().statusText; }
std::string resultText() { return dev().resultText; }
bool hasDeviceStream() { return dev().streamOpen.load(); }

} // namespace audiodev
