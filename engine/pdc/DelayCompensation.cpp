/*
 * Plans how long each mixer channel must be delayed so that paths of unequal latency line up, then
 * applies those delays on the audio side through ring buffers. The planner runs from the switch or
 * the periodic tick: it adds up rack, insert and source latencies, carries them along routes and
 * sends, and publishes a new DelayLineSet when the outcome differs. Publishing swaps one atomic
 * pointer and retires the old set. Per block, rtBeginDelayBlock must come first, then the rtDelay
 * functions for each sub-block, then rtEndDelaySubBlock, which advances the cross-fade they share
 * through DelayRuntime.
 */
#include "engine/pdc/DelayCompensation.h"

#include "engine/core/ControlMutex.h"
#include "engine/core/DebugOut.h"
#include "engine/core/ProgramLog.h"
#include "engine/devices/DeviceState.h"
#include "engine/graph/PluginBackend.h"
#include "engine/mixer/EffectRacks.h"
#include "engine/mixer/SideTables.h"
#include "engine/transport/RetireList.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace engine {
namespace {

// Stands in until the first publication, so readers never meet a null pointer. It is not
// heap-allocated, so its address is checked before any set is retired.
const DelayLineSet& staticSet()
{
    static const DelayLineSet s;
    return s;
}

// Being function-local, the pointer is initialised on first use, after staticSet() has been
// constructed.
std::atomic<const DelayLineSet*>& current()
{
    static std::atomic<const DelayLineSet*> p { &staticSet() };
    return p;
}

// The results are separate atomics, so the getters need no lock. Each value is whole, but a reader
// may see channels from two successive plans.
struct PlanState {
    std::atomic<bool> enabled { true };
    std::atomic<std::uint32_t> latency { 0 };
    std::atomic<std::uint32_t> masterLatency { 0 };
    std::array<std::atomic<std::uint32_t>, kMaxChannels> channelLatency {};
    std::array<std::atomic<std::uint32_t>, kMaxChannels> channelDelay {};
    std::array<std::atomic<std::uint32_t>, kRackCount> rackLatency {};
    std::array<std::array<std::atomic<std::int32_t>, 8>, kRackCount> rackChainDelay {};
    // What the periodic tick saw last.
    std::mutex tickMutex;
    // False until the first tick, which therefore plans even if the signature and generation
    // happen to be 0.
    bool seen = false;
    std::uint64_t signature = 0;
    std::uint64_t generation = 0;
    bool seenEnabled = true;
};

PlanState& plan()
{
    static PlanState p;
    return p;
}

// Restores the type that the retire list erases; it pairs with the make_unique in
// publishDelayLines.
void destroySet(const void* p) { delete static_cast<const DelayLineSet*>(p); }

// Rack ids are answered from the table the current plan has just filled, so the racks must be
// computed before any insert list is summed. Ids below 1 count as empty and add nothing.
std::uint32_t latencyOf(std::int32_t id, const std::uint32_t* rackLatency, std::int32_t blockFrames)
{
    if (isRackId(id))
        return rackLatency[id - kRackIdBase];
    if (id < 1)
        return 0;
    return static_cast<std::uint32_t>(pluginLatency(id, true, blockFrames));
}

// Rejecting the channel itself keeps a self-route from raising its own arrival on every pass.
bool validTarget(int t, int self, int v) { return t >= 0 && t < v && t != self; }

} // namespace

// The sum is made in 64 bits so a large delay cannot wrap. For a delay of 1000 and blocks of 512
// the need is 1000 + 2048 + 1 = 3049, which gives 4096 frames.
std::uint32_t delayRingFrames(std::uint32_t delay, std::uint32_t blockFrames)
{
    if (delay == 0)
        return 0;
    const std::uint64_t need = static_cast<std::uint64_t>(delay) + std::max<std::uint32_t>(blockFrames, 2048) + 1;
    std::uint64_t n = 1;
    while (n < need)
        n <<= 1;
    return static_cast<std::uint32_t>(n);
}

// Replans at once instead of waiting for the tick. The next tick still sees the switch differ from
// its remembered value and plans once more.
void setDelayCompensationEnabled(bool on)
{
    plan().enabled.store(on);
    applyDelayCompensation();
}

bool delayCompensationEnabled() { return plan().enabled.load(); }

const DelayLineSet* publishedDelayLines() { return current().load(std::memory_order_acquire); }

std::uint32_t pdcLatency() { return plan().latency.load(); }
std::uint32_t masterInsertLatency() { return plan().masterLatency.load(); }
// An out-of-range index gives 0, which looks the same as a channel without latency.
std::uint32_t channelLatencyFrames(int c) { return (c >= 0 && c < kMaxChannels) ? plan().channelLatency[c].load() : 0; }
std::uint32_t channelDelayFrames(int c) { return (c >= 0 && c < kMaxChannels) ? plan().channelDelay[c].load() : 0; }
std::uint32_t rackLatencyFrames(int r) { return (r >= 0 && r < kRackCount) ? plan().rackLatency[r].load() : 0; }
std::int32_t rackChainDelayFrames(int r, int k)
{
    return (r >= 0 && r < kRackCount && k >= 0 && k < 8) ? plan().rackChainDelay[r][k].load() : 0;
}

// Works from the inside out: racks, master inserts, channel sources and inserts, propagation along
// the routing, then delays. The caller must hold neither mixerStateMutex nor controlMutex, because
// both are plain std::mutex objects locked here.
void applyDelayCompensation()
{
    PlanState& st = plan();
    const auto blockFrames = static_cast<std::int32_t>(std::max(effectiveBlockFrames(), 1u));

    // Static scratch shared by all calls, like the record arrays further down, so two calls must
    // not overlap.
    static EffectRackConfig racks[kRackCount];
    {
        // Only the copy is made under the lock; the plug-ins are queried afterwards from the copy.
        std::lock_guard<std::mutex> lock(mixerStateMutex());
        copyRackConfigs(racks);
    }
    std::uint32_t rackLatency[kRackCount] = {};
    for (int r = 0; r < kRackCount; ++r) {
        const EffectRackConfig& cfg = racks[r];
        std::uint32_t chainLatency[8] = {};
        // A disabled rack has no chains to count, so its latency and all eight chain delays are
        // written as 0.
        const int chains = cfg.enabled ? std::clamp(cfg.chainCount, 0, 8) : 0;
        for (int k = 0; k < chains; ++k)
            for (int i = 0; i < cfg.chains[k].count && i < 32; ++i) {
                const std::int32_t id = cfg.chains[k].ids[i];
                // Plug-ins in a chain run in series, so their latencies add. Rack ids inside a
                // chain are skipped, so no rack's result depends on another's.
                if (id >= 1 && !isRackId(id))
                    chainLatency[k] += static_cast<std::uint32_t>(pluginLatency(id, true, blockFrames));
            }
        // Parallel chains are aligned to the slowest one. Chains of 64 and 256 frames give a rack
        // latency of 256 and chain delays of 192 and 0.
        for (int k = 0; k < chains; ++k)
            rackLatency[r] = std::max(rackLatency[r], chainLatency[k]);
        std::int32_t chainDelay[8] = {};
        for (int k = 0; k < chains; ++k)
            chainDelay[k] = static_cast<std::int32_t>(rackLatency[r] - chainLatency[k]);
        st.rackLatency[r].store(rackLatency[r]);
        for (int k = 0; k < 8; ++k)
            st.rackChainDelay[r][k].store(chainDelay[k]);
        setRackDelays(r, rackLatency[r], chainDelay);
    }

    std::int32_t masterIds[128];
    int masterCount = 0;
    {
        std::lock_guard<std::mutex> lock(mixerStateMutex());
        copyMasterInserts(masterIds, masterCount);
    }
    // Only stored for masterInsertLatency(); it does not enter the channel alignment.
    std::uint32_t masterLatency = 0;
    for (int i = 0; i < masterCount && i < 128; ++i)
        masterLatency += latencyOf(masterIds[i], rackLatency, blockFrames);
    st.masterLatency.store(masterLatency);

    const bool enabled = st.enabled.load();
    const int v = std::clamp(channelCount(), 1, kMaxChannels);
    std::uint64_t latency[kMaxChannels] = {};  // at the channel's output, before compensation
    std::uint64_t arrival[kMaxChannels] = {};  // at the channel's input
    std::uint64_t inserts[kMaxChannels] = {};
    bool feedsMaster[kMaxChannels] = {};
    bool feedsChannels[kMaxChannels] = {};
    static MixerChannelRecord records[kMaxChannels];
    static ChannelMask masks[kMaxChannels];
    // With compensation off all channel latencies stay 0, so the common code below arrives at zero
    // delays and publishes them if delays were in force.
    if (enabled) {
        {
            std::lock_guard<std::mutex> lock(mixerStateMutex());
            copyMixerStructure(records, masks);
        }
        std::uint64_t source[kMaxChannels] = {};
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            const MixerChannelRecord& r = records[ch];
            // Layered sources sound in parallel, so the slowest one counts, while the inserts
            // after them are in series and are summed.
            std::int32_t s = r.sourceId >= 1 ? pluginLatency(r.sourceId, false, blockFrames) : 0;
            for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
                if (r.extraSourceIds[i] >= 1)
                    s = std::max(s, pluginLatency(r.extraSourceIds[i], false, blockFrames));
            source[ch] = static_cast<std::uint64_t>(s);
            for (int i = 0; i < r.insertCount && i < 128; ++i)
                inserts[ch] += latencyOf(r.insertIds[i], rackLatency, blockFrames);
        }
        for (int ch = 0; ch < kMaxChannels; ++ch)
            arrival[ch] = source[ch];
        // Additional outputs of a source reach their target channels with that source's latency.
        // Reading source[] rather than arrival[] keeps the result independent of channel order.
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            const MixerChannelRecord& r = records[ch];
            for (int e = 0; e < r.extraOutputCount && e < 31; ++e) {
                const int t = r.extraOutputTargets[e];
                if (t >= 0 && t < kMaxChannels && t != ch)
                    arrival[t] = std::max(arrival[t], source[ch]);
            }
        }
        // Latency also travels along routes and sends: every channel that
        // feeds other channels (and not the master bus directly) is delayed to
        // the latest arrival among the channels it feeds, so a bus or return
        // sums its inputs aligned and its own inserts count downstream.
        for (int ch = 0; ch < v; ++ch) {
            const MixerChannelRecord& r = records[ch];
            // A main output without a valid route target goes to the master bus. Sends alone make
            // a channel feed others without taking it off the master.
            const bool routed = r.mainOutput && validTarget(r.routeTarget, ch, v);
            feedsMaster[ch] = r.mainOutput && !routed;
            feedsChannels[ch] = routed;
            for (int s = 0; s < r.sendCount && s < 8; ++s)
                feedsChannels[ch] = feedsChannels[ch] || validTarget(r.sends[s].target, ch, v);
        }
        // Bounds the growth when routes form a loop. It lies above kLatencyCap, so a channel
        // beyond the cap is still recognised as such below.
        constexpr std::uint64_t kLimit = 2ull * kLatencyCap;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            latency[ch] = std::min(arrival[ch] + inserts[ch], kLimit);
        // Repeats until no arrival moves, since raising one bus can raise the channels after it.
        // The pass limit ends the search when a loop keeps growing.
        for (int pass = 0; pass < 2 * v + 2; ++pass) {
            bool changed = false;
            for (int f = 0; f < v; ++f) {
                if (!feedsChannels[f])
                    continue;
                const MixerChannelRecord& r = records[f];
                std::uint64_t need = latency[f];
                auto visit = [&](int t, bool raise) {
                    if (!validTarget(t, f, v))
                        return;
                    if (!raise) {
                        need = std::max(need, arrival[t]);
                    } else if (arrival[t] < need) {
                        arrival[t] = std::min(need, kLimit);
                        latency[t] = std::min(arrival[t] + inserts[t], kLimit);
                        changed = true;
                    }
                };
                // Step 0 finds the latest time among this channel's own latency and its targets'
                // arrivals; step 1 lifts all its targets to that time. If A (latency 100) and B
                // (latency 0) feed bus C with inserts of 50, C gets arrival 100 and latency 150.
                for (int step = 0; step < 2; ++step) {
                    if (r.mainOutput)
                        visit(r.routeTarget, step == 1);
                    for (int s = 0; s < r.sendCount && s < 8; ++s)
                        visit(r.sends[s].target, step == 1);
                }
            }
            if (!changed)
                break;
        }
    }

    std::uint32_t channelLatency[kMaxChannels];
    std::uint32_t capped[kMaxChannels];
    std::uint32_t overCap = 0;
    std::uint32_t lmax = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        channelLatency[ch] = static_cast<std::uint32_t>(std::min<std::uint64_t>(latency[ch], 0xFFFFFFFFu));
        // Delays are computed from the capped value, so no single delay exceeds kLatencyCap; the
        // uncapped latency is kept for reporting.
        capped[ch] = std::min(channelLatency[ch], kLatencyCap);
        if (channelLatency[ch] > kLatencyCap)
            ++overCap;
        lmax = std::max(lmax, capped[ch]);
    }
    std::uint32_t channelDelay[kMaxChannels];
    // The default aligns a channel with the slowest one at the master: with lmax 300, a latency of
    // 100 gets a delay of 200.
    for (int ch = 0; ch < kMaxChannels; ++ch)
        channelDelay[ch] = lmax - capped[ch];
    if (enabled) {
        // Channels that feed only other channels are aligned at their targets instead, otherwise
        // the target's inserts would be counted twice. In the example of A, B and C above, B gets
        // 100 and A gets 0, not 150 and 50.
        for (int f = 0; f < v; ++f) {
            if (feedsMaster[f] || !feedsChannels[f])
                continue;
            const MixerChannelRecord& r = records[f];
            std::uint64_t need = latency[f];
            if (r.mainOutput && validTarget(r.routeTarget, f, v))
                need = std::max(need, arrival[r.routeTarget]);
            for (int s = 0; s < r.sendCount && s < 8; ++s)
                if (validTarget(r.sends[s].target, f, v))
                    need = std::max(need, arrival[r.sends[s].target]);
            need = std::min<std::uint64_t>(need, kLatencyCap);
            channelDelay[f] = need > capped[f] ? static_cast<std::uint32_t>(need - capped[f]) : 0;
        }
    }
    // A channel that feeds the master bus and sends to returns: its sends are
    // tapped at the returns' arrival, its main output is delayed the rest of
    // the way, so the return's own latency is compensated too.
    std::uint32_t mainExtra[kMaxChannels] = {};
    // Example: a dry channel of latency 0 sends to a return whose inserts take 200. Then lmax and
    // the channel delay are 200, the return's arrival is 0, so tap is 0 and the whole 200 moves to
    // mainExtra.
    if (enabled) {
        for (int f = 0; f < v; ++f) {
            if (!feedsMaster[f] || !feedsChannels[f])
                continue;
            const MixerChannelRecord& r = records[f];
            std::uint64_t need = 0;
            for (int s = 0; s < r.sendCount && s < 8; ++s)
                if (validTarget(r.sends[s].target, f, v))
                    need = std::max(need, arrival[r.sends[s].target]);
            need = std::min<std::uint64_t>(need, kLatencyCap);
            const std::uint32_t tap = need > capped[f] ? static_cast<std::uint32_t>(need - capped[f]) : 0;
            if (tap < channelDelay[f])
                mainExtra[f] = channelDelay[f] - tap;
        }
    }
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        st.channelLatency[ch].store(channelLatency[ch]);
        st.channelDelay[ch].store(channelDelay[ch]);
    }
    const std::uint32_t lanes = static_cast<std::uint32_t>(v);

    if (overCap > 0)
        debugOut(("Morvellan PDC: WARNING " + std::to_string(overCap) + " channel(s) report latency above the "
                  + std::to_string(kLatencyCap) + "-sample cap and will stay misaligned\n")
                     .c_str());
    // Logged before the comparison below, so a plan that changes nothing is logged too.
    logDelayCompensationPlan(lmax, lanes, overCap, channelLatency, channelDelay, static_cast<std::uint32_t>(blockFrames));

    const DelayLineSet* cur = publishedDelayLines();
    // Nothing to delay and nothing published yet: the initial empty set stays in place.
    if (lmax == 0 && (!cur || cur == &staticSet())) {
        st.latency.store(0);
        return;
    }
    // A changed lane count republishes too, so a channel added after a plan is delayed.
    if (cur && cur->maxLatency == lmax && cur->masterDelay == lmax
        && std::equal(channelDelay, channelDelay + kMaxChannels, cur->delays)
        && std::equal(mainExtra, mainExtra + kMaxChannels, cur->mainExtra) && (lmax == 0 || cur->lanes == lanes))
        return;
    // publishDelayLines takes no lock itself, and it reads the old set before replacing it, so the
    // lock spans the whole call.
    std::lock_guard<std::mutex> lock(controlMutex());
    publishDelayLines(lmax, channelDelay, lmax, lanes, overCap, static_cast<std::uint32_t>(blockFrames), mainExtra);
}

// Restart requests are handled before the signature is read, so a latency change they cause is
// picked up in the same tick.
void refreshDelayCompensation()
{
    PlanState& st = plan();
    handlePluginRestartRequests();
    const std::uint64_t sig = pluginLatencySignature();
    const std::uint64_t gen = routingGeneration();
    const bool enabled = st.enabled.load();
    {
        // The lock covers only the remembered values and is released before planning, which takes
        // other mutexes.
        std::lock_guard<std::mutex> lock(st.tickMutex);
        if (st.seen && sig == st.signature && gen == st.generation && enabled == st.seenEnabled)
            return;
        st.seen = true;
        st.signature = sig;
        st.generation = gen;
        st.seenEnabled = enabled;
    }
    applyDelayCompensation();
}

// Builds the complete set privately and swaps it in as the last step, so the audio side never sees
// a half-filled one. Both input arrays must hold kMaxChannels entries.
void publishDelayLines(std::uint32_t maxLatency, const std::uint32_t* delays, std::uint32_t masterDelay,
                       std::uint32_t lanes, std::uint32_t overCap, std::uint32_t blockFrames,
                       const std::uint32_t* mainExtra)
{
    const DelayLineSet* old = publishedDelayLines();
    auto set = std::make_unique<DelayLineSet>();
    // The audio side restarts its fade when this number changes. The initial set has version 0,
    // equal to the runtime's starting lastVersion, so it triggers no fade.
    set->version = (old ? old->version : 0) + 1;
    std::copy(delays, delays + kMaxChannels, set->delays);
    // Limiting the extra part to the whole delay keeps the unsigned subtraction in rtDelayChannel
    // from wrapping.
    if (mainExtra)
        for (int ch = 0; ch < kMaxChannels; ++ch)
            set->mainExtra[ch] = std::min(mainExtra[ch], set->delays[ch]);
    set->maxLatency = maxLatency;
    set->masterDelay = masterDelay;
    set->overCap = overCap;
    set->lanes = std::clamp<std::uint32_t>(lanes, 1, kMaxChannels);
    // Without latency no buffer is allocated and ringFrames stays 0, which makes the audio side
    // pass its signals through.
    if (maxLatency != 0) {
        // Each lane's ring covers its own delay and the one it fades from, so
        // a lane without delay costs no memory.
        std::uint64_t offset = 0;
        // The bound is inclusive because the master lane follows the last channel lane.
        for (std::uint32_t l = 0; l <= set->lanes; ++l) {
            const bool master = l == set->lanes;
            std::uint32_t d = master ? masterDelay : set->delays[l];
            // A fade still reads at the old delay, so a ring sized only for a shorter new delay
            // could be too small for it.
            if (old && old != &staticSet())
                d = std::max(d, master ? old->masterDelay : (l < kMaxChannels ? old->delays[l] : 0));
            set->laneFrames[l] = delayRingFrames(d, blockFrames);
            set->laneOffset[l] = offset;
            // Left and right rings lie back to back: a lane of 4096 frames takes 8192 floats.
            offset += 2ull * set->laneFrames[l];
            set->ringFrames = std::max(set->ringFrames, set->laneFrames[l]);
        }
        // The main-output rings share the same buffer and start where the lane rings end.
        for (std::uint32_t ch = 0; ch < set->lanes; ++ch) {
            std::uint32_t d = set->mainExtra[ch];
            if (old && old != &staticSet())
                d = std::max(d, old->mainExtra[ch]);
            set->extraFrames[ch] = delayRingFrames(d, blockFrames);
            set->extraOffset[ch] = offset;
            offset += 2ull * set->extraFrames[ch];
        }
        set->buffer.assign(offset, 0.0f);
        set->data = set->buffer.empty() ? nullptr : set->buffer.data();
        // Carries over the audio still in flight. Frames are found by position modulo ring length,
        // so a copy fits only between rings of equal length; the lane counts must match because
        // they decide which lane is the master. Other rings start as zeros.
        if (old && old->data && old->lanes == set->lanes && set->data) {
            for (std::uint32_t l = 0; l <= set->lanes; ++l) {
                if (old->laneFrames[l] == 0 || old->laneFrames[l] != set->laneFrames[l])
                    continue;
                // The audio side may still write the old rings: read them atomically.
                float* src = const_cast<float*>(old->data) + old->laneOffset[l];
                float* dst = set->data + set->laneOffset[l];
                for (std::uint64_t i = 0; i < 2ull * set->laneFrames[l]; ++i)
                    dst[i] = std::atomic_ref<float>(src[i]).load(std::memory_order_relaxed);
            }
            for (std::uint32_t ch = 0; ch < set->lanes; ++ch) {
                if (old->extraFrames[ch] == 0 || old->extraFrames[ch] != set->extraFrames[ch])
                    continue;
                float* src = const_cast<float*>(old->data) + old->extraOffset[ch];
                float* dst = set->data + set->extraOffset[ch];
                for (std::uint64_t i = 0; i < 2ull * set->extraFrames[ch]; ++i)
                    dst[i] = std::atomic_ref<float>(src[i]).load(std::memory_order_relaxed);
            }
        }
    }
    // The release half makes the filled set visible together with its pointer. The old set goes to
    // the retire list instead of being deleted here, as the audio side may still be using it for
    // its current block.
    const DelayLineSet* replaced = current().exchange(set.release(), std::memory_order_acq_rel);
    if (replaced && replaced != &staticSet())
        retireSnapshot(replaced, destroySet);
    collectRetired();
    plan().latency.store(maxLatency);
}

// Channels with neither latency nor delay are left out to keep the line short. The total is summed
// in 64 bits; for a channel that feeds the master and stays under the cap it equals L_max.
void logDelayCompensationPlan(std::uint32_t maxLatency, std::uint32_t lanes, std::uint32_t overCap,
                              const std::uint32_t* channelLatency, const std::uint32_t* channelDelay,
                              std::uint32_t blockFrames)
{
    std::string line = "PDC plan  L_max=" + std::to_string(maxLatency) + " lanes=" + std::to_string(lanes)
        + " block=" + std::to_string(blockFrames) + " over_cap=" + std::to_string(overCap)
        + " enabled=" + (plan().enabled.load() ? "1" : "0");
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        if (channelLatency[ch] == 0 && channelDelay[ch] == 0)
            continue;
        line += "  [ch" + std::to_string(ch) + " latency=" + std::to_string(channelLatency[ch])
            + " delay=" + std::to_string(channelDelay[ch])
            + " total=" + std::to_string(static_cast<std::uint64_t>(channelLatency[ch]) + channelDelay[ch]) + "]";
    }
    line += "\n";
    debugOut(("Morvellan " + line).c_str());
    appendProgramLog("pdc_log.txt", line);
}

// State that lasts between blocks on the audio side: the set in use, the fade countdown and the
// delays being faded from.
DelayRuntime& delayRuntime()
{
    static DelayRuntime r;
    return r;
}

// The ring length must be a power of two, because positions are wrapped with a mask. The position
// comes from the caller, so the ring needs no write index of its own.
void delayStep(float* ring, std::uint32_t n2, std::uint64_t p, std::uint32_t delay, std::uint32_t previousDelay,
               std::uint32_t fadeFrames, float* signal, int n)
{
    const std::uint64_t mask = n2 - 1;
    // An old delay longer than the ring would wrap onto unrelated frames; using the new delay
    // turns the fade into a plain read.
    if (previousDelay >= n2)
        previousDelay = delay;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t pos = p + static_cast<std::uint64_t>(i);
        // Writing before reading lets a delay of 0 return the current sample. The store is atomic
        // because publishDelayLines may be copying this ring at the same time.
        std::atomic_ref<float>(ring[pos & mask]).store(signal[i], std::memory_order_relaxed);
        // The unsigned subtraction may wrap early on, and the mask still gives the right slot:
        // position 10 with delay 100 in 4096 frames reads slot 4006.
        const float now = ring[(pos - delay) & mask];
        if (static_cast<std::uint32_t>(i) < fadeFrames) {
            const float old = ring[(pos - previousDelay) & mask];
            // The gain follows the frames left of 256, so it continues across sub-blocks: it
            // starts at 0 with 256 left and at 0.25 with 192 left.
            const float g = 1.0f - static_cast<float>(fadeFrames - static_cast<std::uint32_t>(i)) / 256.0f;
            signal[i] = g * (now - old) + old;
        } else {
            signal[i] = now;
        }
    }
}

// Loading the pointer once makes all lanes of a block use the same set, even if a new one is
// published meanwhile.
void rtBeginDelayBlock(std::uint64_t engineClock)
{
    DelayRuntime& rt = delayRuntime();
    rt.set = publishedDelayLines();
    rt.active = rt.set && rt.set->ringFrames != 0 && rt.set->data;
    rt.writePos = engineClock;
    if (rt.set && rt.set->version != rt.lastVersion) {
        rt.fadeFrames = 256;
        rt.lastVersion = rt.set->version;
    }
}

// Applies the part of the delay that the sends share with the main output. With a delay of 200 of
// which 150 is extra, this step delays by 50.
void rtDelayChannel(int ch, float* left, float* right, int n, std::uint64_t writePos)
{
    const DelayRuntime& rt = delayRuntime();
    if (!rt.active || ch < 0 || static_cast<std::uint32_t>(ch) >= rt.set->lanes)
        return;
    const std::uint32_t len = rt.set->laneFrames[ch];
    if (len == 0)
        return;
    float* ring = rt.set->data + rt.set->laneOffset[ch];
    // The main output's extra delay comes after the fader (rtDelayMainOutput).
    const std::uint32_t d = rt.set->delays[ch] - rt.set->mainExtra[ch];
    // The subtrahend is limited so the unsigned difference cannot drop below 0.
    const std::uint32_t d0 = rt.previousDelays[ch] - std::min(rt.previousMainExtra[ch], rt.previousDelays[ch]);
    if (d == 0 && d0 == 0)
        return;
    delayStep(ring, len, writePos, d, d0, rt.fadeFrames, left, n);
    delayStep(ring + len, len, writePos, d, d0, rt.fadeFrames, right, n);
}

// On false the outputs are left untouched, so the caller must go on with the input signal. The
// output buffers must not overlap the inputs, because they are filled with memcpy.
bool rtDelayMainOutput(int ch, const float* inL, const float* inR, float* left, float* right, int n,
                       std::uint64_t writePos)
{
    const DelayRuntime& rt = delayRuntime();
    if (!rt.active || ch < 0 || static_cast<std::uint32_t>(ch) >= rt.set->lanes)
        return false;
    const std::uint32_t len = rt.set->extraFrames[ch];
    const std::uint32_t d = rt.set->mainExtra[ch];
    const std::uint32_t d0 = rt.previousMainExtra[ch];
    if (len == 0 || (d == 0 && d0 == 0))
        return false;
    float* ring = rt.set->data + rt.set->extraOffset[ch];
    std::memcpy(left, inL, sizeof(float) * static_cast<std::size_t>(n));
    std::memcpy(right, inR, sizeof(float) * static_cast<std::size_t>(n));
    delayStep(ring, len, writePos, d, d0, rt.fadeFrames, left, n);
    delayStep(ring + len, len, writePos, d, d0, rt.fadeFrames, right, n);
    return true;
}

// Uses the lane after the last channel, with its own delay and its own previous delay.
void rtDelayMaster(float* left, float* right, int n, std::uint64_t writePos)
{
    const DelayRuntime& rt = delayRuntime();
    if (!rt.active)
        return;
    const std::uint32_t lane = rt.set->lanes;
    const std::uint32_t len = rt.set->laneFrames[lane];
    if (len == 0)
        return;
    float* ring = rt.set->data + rt.set->laneOffset[lane];
    delayStep(ring, len, writePos, rt.set->masterDelay, rt.previousMasterDelay, rt.fadeFrames, left, n);
    delayStep(ring + len, len, writePos, rt.set->masterDelay, rt.previousMasterDelay, rt.fadeFrames, right, n);
}

// Call it once per sub-block, after all lanes have run; calling it between lanes would give them
// different fade gains.
void rtEndDelaySubBlock(int n)
{
    DelayRuntime& rt = delayRuntime();
    if (!rt.active || rt.fadeFrames == 0)
        return;
    // The previous delays are replaced only when the fade is complete, so all its sub-blocks start
    // from the same old delay. With 64-frame sub-blocks the countdown runs 256, 192, 128, 64 and
    // ends with the fourth.
    if (static_cast<std::uint32_t>(n) >= rt.fadeFrames) {
        rt.fadeFrames = 0;
        std::copy(rt.set->delays, rt.set->delays + kMaxChannels, rt.previousDelays);
        std::copy(rt.set->mainExtra, rt.set->mainExtra + kMaxChannels, rt.previousMainExtra);
        rt.previousMasterDelay = rt.set->masterDelay;
    } else {
        rt.fadeFrames -= static_cast<std::uint32_t>(n);
    }
}

} // namespace engine
