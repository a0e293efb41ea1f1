/*
 * Turns a block of stereo audio into the mix of a rack's plug-in chains, in place. renderRack
 * takes the settings from the audio side's side-table copy, and its buffers, filters and delay
 * lines from a runtime block that ensureRackRuntime must have published first; without one the
 * audio passes unchanged. A sounding chain runs through the split, its plug-in slots, its delay
 * line and the sum, and the total is then decoded and blended with the delayed input. Delay
 * lengths arrive through atomics of their own, so rendering takes no lock for them.
 */
#include "engine/mixer/EffectRacks.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/graph/Sidechain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace engine {
namespace {

// Length of each work buffer below; renderRack leaves longer blocks untouched, so nothing writes
// past them.
constexpr int kFrames = 2048;

/** Second-order Butterworth low-pass, one per band edge; the band above is
    the input minus the low-pass, so the bands always sum to the input. */
struct LowPass {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double zl1 = 0, zl2 = 0, zr1 = 0, zr2 = 0;
    // The start values match no real call, since splitBands passes a rate above zero; the first
    // design therefore computes the coefficients.
    float designedFor = -1.0f;
    double designedRate = 0.0;

    void design(float hz, double rate)
    {
        // Called for each block, so the sine and cosine are worked out again only when the edge or
        // the rate changes. The z memory is kept across a redesign.
        if (hz == designedFor && rate == designedRate)
            return;
        designedFor = hz;
        designedRate = rate;
        // Keeps the edge below half the sample rate, where the formula still gives a stable
        // filter: at 44100 Hz the highest edge is 19845 Hz.
        const double f = std::clamp<double>(hz, 10.0, rate * 0.45);
        const double w = 2.0 * M_PI * f / rate;
        const double alpha = std::sin(w) / (2.0 * M_SQRT1_2);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 - c) / 2.0 / a0;
        b1 = (1.0 - c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }
    static float step(double x, double& z1, double& z2, const LowPass& p)
    {
        const double y = p.b0 * x + z1;
        // z1 needs the old z2, so it has to be updated before z2 is.
        z1 = p.b1 * x - p.a1 * y + z2;
        z2 = p.b2 * x - p.a2 * y;
        return static_cast<float>(y);
    }
};

// One rack's memory. The slots, delay lines and edge filters carry state from block to block,
// while the sum, work, dry and band buffers are filled anew before they are read. Being shared by
// a rack's chains, the work buffers allow one render of a rack at a time.
struct RackRuntime {
    ChannelSlotState slots[8 * 32];
    StereoDelayLine chainDelay[8];
    StereoDelayLine dryDelay;
    float sumL[kFrames] = {}, sumR[kFrames] = {};
    float workL[kFrames] = {}, workR[kFrames] = {};
    float scratchL[kFrames] = {}, scratchR[kFrames] = {};
    float dryL[kFrames] = {}, dryR[kFrames] = {};
    // Bands mode: up to three bands of the input.
    float bandL[3][kFrames] = {}, bandR[3][kFrames] = {};
    LowPass edges[2];
};

// Null until a rack is first configured. The release store and the acquire loads make sure that a
// reader who sees the pointer also sees the initialised block.
std::atomic<RackRuntime*> g_runtime[kRackCount] {};
std::atomic<std::uint32_t> g_dryDelay[kRackCount] {};
std::atomic<std::int32_t> g_chainDelay[kRackCount][8] {};

void splitBands(RackRuntime& rt, const EffectRackConfig& cfg, const float* inL, const float* inR, int frames,
                int bands)
{
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    // The upper edge is raised to the lower one when they are given the wrong way round, so the
    // middle band is never asked for a negative range.
    const float edgesHz[2] = { cfg.splitLow, std::max(cfg.splitHigh, cfg.splitLow) };
    // rest starts as the input; each edge takes its low part off the rest.
    std::memcpy(rt.bandL[bands - 1], inL, sizeof(float) * frames);
    std::memcpy(rt.bandR[bands - 1], inR, sizeof(float) * frames);
    // Expects two or three bands. With three, an input sample of 1.0 whose first low part is 0.3
    // leaves 0.7; if the second edge takes 0.5 of that, 0.2 stays in the last band, and 0.3 + 0.5
    // + 0.2 is 1.0 again.
    for (int e = 0; e < bands - 1; ++e) {
        LowPass& lp = rt.edges[e];
        lp.design(edgesHz[e], rate);
        float* restL = rt.bandL[bands - 1];
        float* restR = rt.bandR[bands - 1];
        for (int i = 0; i < frames; ++i) {
            const float lowL = LowPass::step(restL[i], lp.zl1, lp.zl2, lp);
            const float lowR = LowPass::step(restR[i], lp.zr1, lp.zr2, lp);
            rt.bandL[e][i] = lowL;
            rt.bandR[e][i] = lowR;
            restL[i] -= lowL;
            restR[i] -= lowR;
        }
    }
}

} // namespace

void delayLineProcess(StereoDelayLine& line, float* left, float* right, int frames, std::int64_t delay)
{
    // The upper limit equals the index mask, which works because the line length is a power of
    // two.
    const auto d = static_cast<std::uint32_t>(std::clamp<std::int64_t>(delay, 0, kRackDelayFrames - 1));
    if (d == 0)
        return;
    constexpr std::uint32_t mask = kRackDelayFrames - 1;
    std::uint32_t w = line.writePos;
    for (int i = 0; i < frames; ++i) {
        // The new sample goes in before the old one is read, since both share the caller's buffers
        // and the output overwrites the input.
        line.left[w] = left[i];
        line.right[w] = right[i];
        // Unsigned wrap-around plus the mask finds the slot behind the start: with w = 5 and d =
        // 10 the read index is 32763.
        const std::uint32_t r = (w - d) & mask;
        left[i] = line.left[r];
        right[i] = line.right[r];
        w = (w + 1) & mask;
    }
    line.writePos = w;
}

void ensureRackRuntime(int rackIndex)
{
    // The check and the store below are separate steps, so this relies on a single calling thread;
    // two callers at once could each allocate a block.
    if (rackIndex < 0 || rackIndex >= kRackCount || g_runtime[rackIndex].load(std::memory_order_acquire))
        return;
    g_runtime[rackIndex].store(new RackRuntime, std::memory_order_release); // lives until the process ends
}

bool hasRackRuntime(int rackIndex)
{
    return rackIndex >= 0 && rackIndex < kRackCount && g_runtime[rackIndex].load(std::memory_order_acquire);
}

void setRackDelays(int rackIndex, std::uint32_t dryDelay, const std::int32_t* chainDelays)
{
    if (rackIndex < 0 || rackIndex >= kRackCount)
        return;
    g_dryDelay[rackIndex].store(dryDelay, std::memory_order_relaxed);
    // A null array sets the eight chain delays to zero.
    for (int k = 0; k < 8; ++k)
        g_chainDelay[rackIndex][k].store(chainDelays ? chainDelays[k] : 0, std::memory_order_relaxed);
}

void splitRackInput(int mode, int chain, const float* inL, const float* inR, float* outL, float* outR, int frames)
{
    const bool even = (chain & 1) == 0;
    // Mode 2 feeds even chains the mid signal and odd chains the side signal, on both channels. L
    // = 0.8 and R = 0.2 give mid 0.5 and side 0.3, which decodeMidSide turns back into 0.8 and
    // 0.2.
    if (mode == 2) {
        for (int i = 0; i < frames; ++i)
            outL[i] = outR[i] = even ? (inL[i] + inR[i]) * 0.5f : (inL[i] - inR[i]) * 0.5f;
    } else if (mode == 3) {
        const float* src = even ? inL : inR;
        std::memcpy(outL, src, sizeof(float) * frames);
        std::memcpy(outR, src, sizeof(float) * frames);
    } else {
        std::memcpy(outL, inL, sizeof(float) * frames);
        std::memcpy(outR, inR, sizeof(float) * frames);
    }
}

void sumRackChain(int mode, int chain, const float* chainL, const float* chainR, float gain, float pan, float* sumL,
                  float* sumR, int frames)
{
    // In these modes the sum buffers hold mid and side, or left and right, instead of a stereo
    // image. The chain is folded to mono into its own half and pan has no effect.
    if (mode == 2 || mode == 3) {
        float* target = (chain & 1) == 0 ? sumL : sumR;
        for (int i = 0; i < frames; ++i)
            target[i] += (chainL[i] + chainR[i]) * 0.5f * gain;
        return;
    }
    float gL = gain;
    float gR = gain;
    if (pan != 0.0f) {
        // Constant-power pan scaled so that the centre is unity: pan 0.5 gives about 0.54 left and
        // 1.31 right, and pan 1 gives 0 and 1.41, each times the gain.
        const double a = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * M_PI / 4.0;
        gL = static_cast<float>(std::sqrt(2.0) * std::cos(a) * gain);
        gR = static_cast<float>(std::sqrt(2.0) * std::sin(a) * gain);
    }
    if (gL == 1.0f && gR == 1.0f) {
        for (int i = 0; i < frames; ++i) {
            sumL[i] += chainL[i];
            sumR[i] += chainR[i];
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        sumL[i] += gL * chainL[i];
        sumR[i] += gR * chainR[i];
    }
}

void decodeMidSide(int mode, float* sumL, float* sumR, int frames)
{
    if (mode != 2)
        return;
    for (int i = 0; i < frames; ++i) {
        const float mid = sumL[i];
        const float side = sumR[i];
        sumL[i] = mid + side;
        sumR[i] = mid - side;
    }
}

void renderRack(std::int32_t rackId, float* left, float* right, int frames, int channel, int sidechainSet)
{
    if (!isRackId(rackId) || frames < 1 || frames > kFrames)
        return;
    const int index = rackId - kRackIdBase;
    const EffectRackConfig& cfg = sideTableCopy().racks[index];
    RackRuntime* rt = g_runtime[index].load(std::memory_order_acquire);
    if (!cfg.enabled || !rt)
        return;
    // "Bands" splits the input at the rack's band edges; chain k takes band
    // k modulo the band count, so the bands of a rack sum back to the input.
    const int mode = cfg.mode;
    const int bands = std::clamp(cfg.splitBands, 1, 3);
    std::memset(rt->sumL, 0, sizeof(float) * frames);
    std::memset(rt->sumR, 0, sizeof(float) * frames);
    const float mix = std::clamp(cfg.mix, 0.0f, 1.0f);
    // The dry signal is saved before left and right are overwritten at the end. Its delay line
    // also runs at full mix, so its history is current when the mix is lowered.
    std::memcpy(rt->dryL, left, sizeof(float) * frames);
    std::memcpy(rt->dryR, right, sizeof(float) * frames);
    delayLineProcess(rt->dryDelay, rt->dryL, rt->dryR, frames, g_dryDelay[index].load(std::memory_order_relaxed));
    if (mode == 1 && bands > 1)
        splitBands(*rt, cfg, left, right, frames, bands);

    // Solo counts within the rack: one soloed chain silences those that are not soloed, and mute
    // wins over solo.
    bool anySolo = false;
    for (int k = 0; k < cfg.chainCount && k < 8; ++k)
        anySolo = anySolo || cfg.chains[k].solo;
    for (int k = 0; k < cfg.chainCount && k < 8; ++k) {
        const RackChainConfig& chain = cfg.chains[k];
        if (chain.mute || (anySolo && !chain.solo)) {
            for (int i = 0; i < chain.count && i < 32; ++i)
                if (chain.ids[i] >= 1 && !isRackId(chain.ids[i]))
                    skipPluginBlock(chain.ids[i]);
            continue;
        }
        if (mode == 1 && bands > 1)
            splitRackInput(0, k, rt->bandL[k % bands], rt->bandR[k % bands], rt->workL, rt->workR, frames);
        else
            splitRackInput(mode, k, left, right, rt->workL, rt->workR, frames);
        float* curL = rt->workL;
        float* curR = rt->workR;
        float* scrL = rt->scratchL;
        float* scrR = rt->scratchR;
        for (int i = 0; i < chain.count && i < 32; ++i) {
            const std::int32_t x = chain.ids[i];
            // Rack ids inside a chain are passed over, so a rack cannot render itself or another
            // rack recursively.
            if (x < 1 || isRackId(x))
                continue;
            const float* sc[2] = { nullptr, nullptr };
            const float* const* sidechain = nullptr;
            if (sidechainSet >= 0) {
                const int s = pluginSidechainChannel(x);
                // A channel cannot be its own sidechain. On the master chain channel is -1, so
                // this test excludes no source there.
                if (s >= 0 && s < 128 && s != channel && sidechainInput(sidechainSet, s, frames, sc))
                    sidechain = sc;
            }
            float* dryL = curL;
            float* dryR = curR;
            // Slot state belongs to the position, not to the plug-in: chain 2, place 5 uses slot
            // 69. The input pointers were kept above because wetDryStage takes them beside the
            // current ones.
            const bool processed = processSlot(rt->slots[k * 32 + i], x, curL, curR, scrL, scrR, frames, sidechain);
            wetDryStage(processed, x, frames, curL, curR, dryL, dryR);
        }
        // Delayed after the last plug-in and before the sum, so that the chains meet in time.
        delayLineProcess(rt->chainDelay[k], curL, curR, frames, g_chainDelay[index][k].load(std::memory_order_relaxed));
        sumRackChain(mode == 1 ? 0 : mode, k, curL, curR, chain.gain, chain.pan, rt->sumL, rt->sumR, frames);
    }
    decodeMidSide(mode, rt->sumL, rt->sumR, frames);
    if (mix == 1.0f) {
        std::memcpy(left, rt->sumL, sizeof(float) * frames);
        std::memcpy(right, rt->sumR, sizeof(float) * frames);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        left[i] = (1.0f - mix) * rt->dryL[i] + mix * rt->sumL[i];
        right[i] = (1.0f - mix) * rt->dryR[i] + mix * rt->sumR[i];
    }
}

// Covers muted and sounding chains alike, with the same limits and id tests as renderRack, so both
// reach the same plug-ins.
void skipRackBlock(std::int32_t rackId)
{
    if (!isRackId(rackId))
        return;
    const EffectRackConfig& cfg = sideTableCopy().racks[rackId - kRackIdBase];
    for (int k = 0; k < cfg.chainCount && k < 8; ++k)
        for (int i = 0; i < cfg.chains[k].count && i < 32; ++i)
            if (cfg.chains[k].ids[i] >= 1 && !isRackId(cfg.chains[k].ids[i]))
                skipPluginBlock(cfg.chains[k].ids[i]);
}

void rtWakeRackSlots()
{
    // Racks that have no runtime block yet are passed over.
    for (auto& p : g_runtime)
        if (RackRuntime* rt = p.load(std::memory_order_acquire))
            for (auto& s : rt->slots) {
                s.asleep = 0;
                s.silentBlocks = 0;
            }
}

} // namespace engine
