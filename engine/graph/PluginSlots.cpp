/*
 * Runs plug-in instances on stereo blocks and surrounds them with output gain, wet/dry mixing,
 * sleep on silence and detection of instances that swallow sound. runPostFxChain sends a chain
 * through processSlot, which calls processInstance, which reaches the back end; a smoothed
 * crossfade then blends the slot's dry input with its output. Mix and gain sit in fixed tables of
 * atomics searched by id, so lookups neither lock nor allocate, and id 0 marks a free entry. Slot
 * state belongs to a position and starts over when a different id turns up there.
 */
#include "engine/graph/PluginSlots.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/meters/Meters.h"
#include "engine/transport/TransportState.h"
#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

// When a table is full, the setters return without storing, and the id keeps the default of 1.0.
constexpr int kTableSize = 512;

// mix is the target; mixSmoothed is where the last block's ramp ended and the next one starts.
struct MixEntry {
    std::atomic<std::int32_t> id { 0 };
    std::atomic<float> mix { 1.0f };
    std::atomic<float> mixSmoothed { 1.0f };
};
struct GainEntry {
    std::atomic<std::int32_t> id { 0 };
    std::atomic<float> gain { 1.0f };
};

MixEntry g_mix[kTableSize];
// A high-water mark, not the number of live entries: forgetting an id leaves a hole below it.
std::atomic<int> g_mixCount { 0 };
GainEntry g_gain[kTableSize];
std::atomic<int> g_gainCount { 0 };

std::atomic<std::int32_t> g_silent[256] {};
// May grow past 256, because passDetector increments it before checking for room; code that
// indexes g_silent clamps it first.
std::atomic<int> g_silentCount { 0 };

std::atomic<std::int32_t> g_stallId { 0 };
std::atomic<std::int32_t> g_stallMicros { 0 };

// Indexed by row in the chain table, then by position in the chain.
PostFxSlotState g_postFxSlots[kMaxAuxChains][8];

// Callers rule out ids below 1 first, since 0 would match a freed entry.
MixEntry* findMix(std::int32_t id)
{
    const int n = std::min(g_mixCount.load(std::memory_order_acquire), kTableSize);
    for (int i = 0; i < n; ++i)
        if (g_mix[i].id.load(std::memory_order_acquire) == id)
            return &g_mix[i];
    return nullptr;
}

GainEntry* findGain(std::int32_t id)
{
    const int n = std::min(g_gainCount.load(std::memory_order_acquire), kTableSize);
    for (int i = 0; i < n; ++i)
        if (g_gain[i].id.load(std::memory_order_acquire) == id)
            return &g_gain[i];
    return nullptr;
}

double engineRate()
{
    const int r = sampleRate();
    return r > 0 ? r : 44100.0;
}

} // namespace

std::atomic<std::int32_t> g_instrumentPeakMilli { 0 };

bool perfLogEnabled()
{
    // Read once, on the first call; later changes to the environment have no effect.
    static const bool on = [] {
        const char* v = std::getenv("MORVELLAN_PERFLOG");
        return v && v[0] == '1';
    }();
    return on;
}

void raiseInstrumentPeak(const float* left, const float* right, int frames)
{
    if (!perfLogEnabled())
        return;
    const double m = static_cast<double>(stereoPeak(left, right, frames)) * 1000.0;
    // Limited before the cast, because converting a double beyond the int32 range is undefined. A
    // peak of 0.5 becomes 500.
    const auto milli = static_cast<std::int32_t>(std::min(m, 2147483647.0));
    std::int32_t cur = g_instrumentPeakMilli.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends once this peak is stored or another thread
    // has stored one at least as high.
    while (milli > cur && !g_instrumentPeakMilli.compare_exchange_weak(cur, milli, std::memory_order_relaxed)) {
    }
}

// Reading and resetting are one atomic step, so a peak raised in between is not lost.
std::int32_t takeInstrumentPeakMilli() { return g_instrumentPeakMilli.exchange(0); }

bool offlineRenderRunning() { return transportState().offlineRendering.load(std::memory_order_relaxed); }

void setPluginMix(std::int32_t id, float mix)
{
    if (id < 1)
        return;
    mix = std::clamp(mix, 0.0f, 1.0f);
    if (MixEntry* e = findMix(id)) {
        e->mix.store(mix, std::memory_order_release);
        return;
    }
    // Fully wet is already the default for unlisted ids, so it takes no entry. A listed id was
    // updated above and can still return to 1.0.
    if (mix >= 0.9995f)
        return;
    const int n = std::min(g_mixCount.load(), kTableSize);
    // Holes are reused before the table grows. With n = 3 and entry 1 freed, i = 1 is taken and
    // the count stays 3; with no hole, i = 3 is taken and the count becomes 4.
    for (int i = 0; i <= n && i < kTableSize; ++i) {
        if (i < n && g_mix[i].id.load() != 0)
            continue;
        g_mix[i].mix.store(mix);
        // Starting at the target means a new entry applies its mix at once, without a ramp.
        g_mix[i].mixSmoothed.store(mix);
        // This release pairs with the acquire in findMix: whoever finds the id also sees both
        // values.
        g_mix[i].id.store(id, std::memory_order_release); // the id goes in last
        if (i == n)
            g_mixCount.store(n + 1, std::memory_order_release);
        return;
    }
}

float pluginMix(std::int32_t id)
{
    const MixEntry* e = id >= 1 ? findMix(id) : nullptr;
    return e ? e->mix.load(std::memory_order_acquire) : 1.0f;
}

void setPluginGain(std::int32_t id, float gain)
{
    if (id < 1)
        return;
    gain = std::clamp(gain, 0.0f, 4.0f);
    if (GainEntry* e = findGain(id)) {
        e->gain.store(gain, std::memory_order_release);
        return;
    }
    // Unity gain is the default, so it is not worth an entry.
    if (std::fabs(gain - 1.0f) < 1e-5f)
        return;
    const int n = std::min(g_gainCount.load(), kTableSize);
    for (int i = 0; i <= n && i < kTableSize; ++i) {
        if (i < n && g_gain[i].id.load() != 0)
            continue;
        g_gain[i].gain.store(gain);
        g_gain[i].id.store(id, std::memory_order_release);
        if (i == n)
            g_gainCount.store(n + 1, std::memory_order_release);
        return;
    }
}

float pluginGain(std::int32_t id)
{
    const GainEntry* e = id >= 1 ? findGain(id) : nullptr;
    return e ? e->gain.load(std::memory_order_acquire) : 1.0f;
}

void forgetPluginMixAndGain(std::int32_t id)
{
    if (id < 1)
        return;
    // Entries are freed in place and never move, so a pointer another thread got from findMix
    // still points into the table.
    if (MixEntry* e = findMix(id))
        e->id.store(0, std::memory_order_release);
    if (GainEntry* e = findGain(id))
        e->id.store(0, std::memory_order_release);
}

void clearAllPluginMixAndGain()
{
    for (auto& e : g_mix)
        e.id.store(0);
    for (auto& e : g_gain)
        e.id.store(0);
    g_mixCount.store(0);
    g_gainCount.store(0);
}

// Ids are only ever added to this list, so one that was recorded stays reported.
bool isPluginSilent(std::int32_t id)
{
    const int n = std::min(g_silentCount.load(std::memory_order_acquire), 256);
    for (int i = 0; i < n; ++i)
        if (g_silent[i].load(std::memory_order_relaxed) == id)
            return true;
    return false;
}

int silentPluginCount() { return g_silentCount.load(); }

void setSimulatedPluginLoad(std::int32_t id, std::int32_t micros)
{
    if (micros <= 0) {
        g_stallId.store(0);
        g_stallMicros.store(0);
        return;
    }
    g_stallMicros.store(micros);
    g_stallId.store(id);
}

// An id below 1 passes zero microseconds, which switches the simulated load off.
void setDebugSlowPlugin(std::int32_t id, std::int32_t ms)
{
    // At most a minute a block, so the microseconds stay in range.
    setSimulatedPluginLoad(id >= 1 ? id : 0, id >= 1 ? std::clamp(ms, 0, 60000) * 1000 : 0);
}

std::int32_t simulatedLoadPlugin() { return g_stallId.load(std::memory_order_relaxed); }
std::int32_t simulatedLoadMicros() { return g_stallMicros.load(std::memory_order_relaxed); }

float stereoPeak(const float* left, const float* right, int frames)
{
    float m = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float a = std::fabs(left[i]);
        const float b = std::fabs(right[i]);
        m = std::max(m, std::max(a, b));
    }
    return m;
}

// Zeroes NaN, infinities and magnitudes under 1e-18, so neither bad samples nor values decaying
// towards the denormal range (about 1.2e-38) enter the chain.
void sanitize(float* data, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(data[i]) || std::fabs(data[i]) < 1e-18f)
            data[i] = 0.0f;
}

// On false the four gains are left unset, so read them only after true.
bool outputGainRamp(std::int32_t id, std::int32_t frames, float& startLeft, float& startRight, float& endLeft,
                    float& endRight)
{
    // Controller volume and pan have no per-instance state in this engine
    // yet, so the ramp is the gain table's alone.
    (void)frames;
    const GainEntry* e = id >= 1 ? findGain(id) : nullptr;
    if (!e)
        return false;
    const float g = e->gain.load(std::memory_order_acquire);
    if (g == 1.0f)
        return false;
    startLeft = startRight = endLeft = endRight = g;
    return true;
}

bool processInstance(std::int32_t id, const float* const* inputs, float* const* outputs, std::int32_t frames,
                     bool firstBlock, const float* const* sidechain, const ExtraOutputs* extra)
{
    if (id < 1 || frames < 1)
        return false;
    PluginCallTimer timer;
    timer.pluginId = id;
    if (id == g_stallId.load(std::memory_order_relaxed)) {
        const auto until = timer.start + std::chrono::microseconds(g_stallMicros.load(std::memory_order_relaxed));
        // Spins instead of sleeping, so the thread stays busy as it would in a slow plug-in.
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    const PluginBackend* b = backendFor(id);
    bool produced = false;
    if (b && b->process) {
        const bool oopVst3 = id >= 200000 && id <= 699999;
        produced = b->process(b->user, id, inputs, outputs, frames, firstBlock, oopVst3 ? nullptr : sidechain,
                              oopVst3 ? nullptr : extra);
    }
    if (produced) {
        float sl, sr, el, er;
        if (outputGainRamp(id, frames, sl, sr, el, er)) {
            // Dividing by frames leaves the last sample one step short of the end value, where a
            // following block would start. The check at the top rules out zero frames.
            const float dl = (el - sl) / static_cast<float>(frames);
            const float dr = (er - sr) / static_cast<float>(frames);
            for (int i = 0; i < frames; ++i) {
                outputs[0][i] *= sl + static_cast<float>(i) * dl;
                outputs[1][i] *= sr + static_cast<float>(i) * dr;
            }
        }
    }
    raiseSlowestCall(timer);
    return produced;
}

// Moves value towards target by the share of a 5 ms span that the block covers, and returns it. At
// 48000 Hz that span is 240 frames: a block of 120 goes half the remaining way, 1.0 to 0.5 for
// target 0, and one of 240 or more arrives.
float smoothTowards(float& value, float target, std::int32_t frames, double rate)
{
    target = std::clamp(target, 0.0f, 1.0f);
    // Snapping ends the endless approach, so callers can detect that the ramp has settled.
    if (std::fabs(target - value) < 1e-6f) {
        value = target;
        return value;
    }
    const double k = rate * 0.005;
    const double f = (k > 1.0 && frames > 0) ? std::min(1.0, frames / k) : 1.0;
    value = static_cast<float>(value + (target - value) * f);
    return value;
}

// out may be the same buffer as wet, because each sample is read before it is written. Five frames
// from 0 to 1 use 0, 0.25, 0.5, 0.75 and 1; a single frame uses from.
void crossfadeRamp(const float* dry, const float* wet, float* out, std::int32_t frames, float from, float to)
{
    const float step = frames < 2 ? 0.0f : (to - from) / static_cast<float>(frames - 1);
    for (int i = 0; i < frames; ++i) {
        const float g = from + static_cast<float>(i) * step;
        out[i] = (1.0f - g) * dry[i] + g * wet[i];
    }
}

void wetDryStage(bool processed, std::int32_t id, std::int32_t frames, float* wetL, float* wetR, const float* dryL,
                 const float* dryR)
{
    if (!processed)
        return;
    MixEntry* e = id >= 1 ? findMix(id) : nullptr;
    ControllerState* c = id >= 1 ? findControllerState(id) : nullptr;
    if (!e && !c)
        return; // no mix entry and no controller level: fully wet
    const float mix = e ? e->mix.load(std::memory_order_acquire) : 1.0f;
    const float level = c ? c->level.load(std::memory_order_relaxed) : 1.0f;
    const float target = mix * level;
    // Without a mix entry the ramp position lives in the controller state, which is non-null here
    // after the return above.
    float smoothed = e ? e->mixSmoothed.load(std::memory_order_relaxed) : c->levelSmoothed.load(std::memory_order_relaxed);
    // Both must be at 1 to skip. A smoothed value still at 1 with target 0.5 has to ramp, and a
    // settled 0.5 still needs blending.
    if (std::fabs(target - smoothed) < 1e-6f && std::fabs(smoothed - 1.0f) < 1e-6f)
        return;
    const float old = smoothed;
    const float now = smoothTowards(smoothed, target, frames, engineRate());
    if (e)
        e->mixSmoothed.store(smoothed, std::memory_order_relaxed);
    else
        c->levelSmoothed.store(smoothed, std::memory_order_relaxed);
    crossfadeRamp(dryL, wetL, wetL, frames, old, now);
    crossfadeRamp(dryR, wetR, wetR, frames, old, now);
}

// Decides once per slot whether the plug-in lets sound through: passState 0 is undecided, 1 means
// output was heard, 2 means it stayed silent.
void passDetector(ChannelSlotState& slot, std::int32_t id, float inputPeak, const float* outL, const float* outR,
                  std::int32_t frames)
{
    // Input below 0.003, about -50 dB, proves nothing, so such blocks do not count towards the
    // verdict.
    if (inputPeak < 0.003f)
        return;
    if (stereoPeak(outL, outR, frames) > 1e-7f) {
        slot.passState = 1;
        return;
    }
    // Sums only blocks with audible input, which need not be adjacent. At 48000 Hz the limit is
    // 144000 frames, reached in the 282nd such block of 512.
    slot.silentFrames += frames;
    if (slot.silentFrames < static_cast<std::int32_t>(3.0 * engineRate()))
        return;
    slot.passState = 2;
    // The same id may have been recorded already through another slot.
    const int n = g_silentCount.load(std::memory_order_acquire);
    for (int i = 0; i < std::min(n, 256); ++i)
        if (g_silent[i].load(std::memory_order_relaxed) == id)
            return;
    // Claiming the index atomically gives each thread its own entry. Beyond 256 the id is not
    // listed, though the slot keeps its verdict.
    const int at = g_silentCount.fetch_add(1, std::memory_order_acq_rel);
    if (at < 256)
        g_silent[at].store(id, std::memory_order_release);
}

// On true the pointers have been swapped: cur holds the output and scr the untouched input, which
// callers use as the dry signal. On false cur still points at the input, so the signal passes the
// slot unchanged.
bool processSlot(ChannelSlotState& slot, std::int32_t id, float*& curL, float*& curR, float*& scrL, float*& scrR,
                 std::int32_t frames, const float* const* sidechain)
{
    // Must come before passState is read, or the previous plug-in's verdict would apply to the new
    // one.
    if (id != slot.pluginId)
        slot.reset(id);
    const bool detect = slot.passState == 0 && id < 900000;
    const float* in[2] = { curL, curR };
    float* out[2] = { scrL, scrR };
    // With smart disable off, or in an offline render, sleep is ignored and the instance runs on
    // each block.
    if (!smartDisable() || offlineRenderRunning()) {
        const float inPeak = detect ? stereoPeak(curL, curR, frames) : 0.0f;
        if (!processInstance(id, in, out, frames, false, sidechain, nullptr))
            return false;
        std::swap(curL, scrL);
        std::swap(curR, scrR);
        if (detect)
            passDetector(slot, id, inPeak, curL, curR, frames);
        return true;
    }
    const float inPeak = stereoPeak(curL, curR, frames);
    if (slot.sleepEnabled) {
        // Loud input wakes the slot before processing, so the block that wakes it is already
        // rendered.
        if (inPeak > kSleepLevel) {
            slot.asleep = 0;
            slot.silentBlocks = 0;
        } else if (slot.asleep) {
            return false;
        }
    }
    if (!processInstance(id, in, out, frames, false, sidechain, nullptr))
        return false;
    std::swap(curL, scrL);
    std::swap(curR, scrR);
    if (detect)
        passDetector(slot, id, inPeak, curL, curR, frames);
    // Measured on the output, so a ringing tail keeps the slot awake after its input stops. With
    // sleepAfterBlocks at 3, the third silent block in a row sets asleep, and the next quiet block
    // is skipped.
    if (slot.sleepEnabled && !slot.asleep) {
        if (stereoPeak(curL, curR, frames) > kSleepLevel) {
            slot.silentBlocks = 0;
        } else if (++slot.silentBlocks >= slot.sleepAfterBlocks) {
            slot.asleep = 1;
            slot.silentBlocks = 0;
        }
    }
    return true;
}

void runPostFxChain(const AuxChain* table, int count, std::int32_t owner, float* left, float* right,
                    std::int32_t frames)
{
    // 2048 is the size of the scratch buffers below.
    if (!table || count <= 0 || owner < 1 || frames < 1 || frames > 2048)
        return;
    int entry = -1;
    for (int i = 0; i < count && i < kMaxAuxChains; ++i)
        if (table[i].ownerId == owner) {
            entry = i;
            break;
        }
    if (entry < 0)
        return;
    sanitize(left, frames);
    sanitize(right, frames);
    float scratchL[2048];
    float scratchR[2048];
    float* curL = left;
    float* curR = right;
    float* scrL = scratchL;
    float* scrR = scratchR;
    const AuxChain& chain = table[entry];
    for (int i = 0; i < chain.count && i < 8; ++i) {
        const std::int32_t x = chain.ids[i];
        PostFxSlotState& s = g_postFxSlots[entry][i];
        // A new plug-in in this position fades in from dry, as its ramp starts at 0.
        if (x != s.slotPluginId) {
            s.smoothedWet = 0.0f;
            s.slotPluginId = x;
        }
        // Kept before the call, because processSlot swaps the pointers; afterwards these still
        // lead to the slot's input.
        float* dryL = curL;
        float* dryR = curR;
        // Skipping the blend leaves smoothedWet where it was, so the ramp resumes there when
        // output returns.
        if (!processSlot(s, x, curL, curR, scrL, scrR, frames, nullptr))
            continue;
        const ControllerState* c = findControllerState(x);
        const float wet = pluginMix(x) * (c ? c->level.load(std::memory_order_relaxed) : 1.0f);
        if (std::fabs(wet - 1.0f) < 1e-6f && std::fabs(s.smoothedWet - 1.0f) < 1e-6f)
            continue;
        const float old = s.smoothedWet;
        const float now = smoothTowards(s.smoothedWet, wet, frames, engineRate());
        crossfadeRamp(dryL, curL, curL, frames, old, now);
        crossfadeRamp(dryR, curR, curR, frames, old, now);
    }
    // Each slot that ran swapped the buffers once, so after an odd number the result lies in
    // scratch and must be copied back. Left and right swap together, so one test covers both.
    if (curL != left) {
        std::memcpy(left, curL, sizeof(float) * static_cast<std::size_t>(frames));
        std::memcpy(right, curR, sizeof(float) * static_cast<std::size_t>(frames));
    }
}

} // namespace engine
