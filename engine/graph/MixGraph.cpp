/*
 * Mixes a block of channels into the master bus. rtBeginMixBlock prepares automation, audibility
 * and channel order, then rtMixSubBlock renders a piece: sources handled outside the graph land in
 * channel inputs first, and runLevels then walks the levels from the deepest feeder towards the
 * master. Within a level processChannel writes buffers owned by its channel or thread, so it may
 * run on workers, while routeChannel adds into other channels' inputs and runs afterwards on the
 * calling thread. Plug-ins found in two channels keep both off the workers. Measured costs decide
 * between serial and parallel runs.
 */
#include "engine/graph/MixGraph.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/graph/ClipChains.h"
#include "engine/graph/MasterInserts.h"
#include "engine/meters/Meters.h"
#include "engine/offline/OfflineRender.h"
#include "engine/graph/PluginSlots.h"
#include "engine/graph/Sidechain.h"
#include "engine/mixer/Audibility.h"
#include "engine/mixer/Automation.h"
#include "engine/mixer/EffectRacks.h"
#include "engine/mixer/SideTables.h"
#include "engine/pdc/DelayCompensation.h"
#include "engine/transport/TransportState.h"
#include "engine/workers/MixWorkers.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

std::atomic<float> g_cost[kMaxChannels] {};
float g_outputLeft[kMaxChannels][kBlockFrames];
float g_outputRight[kMaxChannels][kBlockFrames];
float g_mainLeft[kMaxChannels][kBlockFrames];   // main output when it is delayed beyond the sends
float g_mainRight[kMaxChannels][kBlockFrames];
// Tells routeChannel whether g_mainLeft and g_mainRight hold this block's main output; when 0
// their contents are stale and the plain output pair is used.
std::uint8_t g_hasMain[kMaxChannels] = {};
GraphContext g_context;

struct IdCell {
    std::int32_t id = 0;
    std::int32_t channel = -1;
};

// Open-addressed map from a plug-in id to the first channel that uses it. The size has to stay a
// power of two for the 4095 mask, and id 0 marks a free cell, which works because ids below 1 are
// turned away before the lookup.
struct FlagTable {
    IdCell cells[4096];
    int entered = 0;
    bool overflow = false;
};

// Flags channel k when plug-in x must stay on the main audio thread or is also used by another
// channel. The cell keeps the first channel, so both sides get flagged: x seen in channel 2 and
// later in 5 sets flags 2 and 5, and a further use in 7 sets 7 and 2 again. Two workers therefore
// can't run one instance at the same time.
void noteChannelPlugin(FlagTable& t, std::int32_t x, int k, std::uint8_t* flags)
{
    if (t.overflow || x < 1)
        return;
    if (isOutOfProcessId(x) || isPluginOnMainAudioThread(x))
        flags[k] = 1;
    // Unsigned arithmetic keeps the start cell inside the table.
    std::uint32_t cell = (static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(-1615)) & 4095u;
    // Linear probing ends at the id or at a free cell. The limit of 3072 entries leaves at least
    // 1024 cells free, so the search can't circle a full table.
    for (int probes = 0; probes < 4096; ++probes, cell = (cell + 1) & 4095u) {
        IdCell& c = t.cells[cell];
        if (c.id == x) {
            if (c.channel != k) {
                flags[k] = 1;
                flags[c.channel] = 1;
            }
            return;
        }
        if (c.id == 0) {
            if (t.entered >= 3072) {
                t.overflow = true;
                return;
            }
            c.id = x;
            c.channel = k;
            ++t.entered;
            return;
        }
    }
}

// The aux chain of an instrument runs together with it in renderSource, so its plug-ins tie the
// channel to a thread just as the instrument does.
void noteWithAux(FlagTable& t, std::int32_t id, int k, std::uint8_t* flags, const AuxChain* aux, int auxCount)
{
    noteChannelPlugin(t, id, k, flags);
    for (int i = 0; id >= 1 && i < auxCount; ++i)
        if (aux[i].ownerId == id)
            for (int j = 0; j < aux[i].count && j < 8; ++j)
                noteChannelPlugin(t, aux[i].ids[j], k, flags);
}

// Last wake-up per channel and source: slot 0 is the main source, slots 1 to 8 the extra sources.
struct WakeTable {
    WakeRecord slots[kMaxChannels][9];
    std::atomic<std::uint64_t> count { 0 };
};
WakeTable g_wakes;
std::uint8_t g_wasAudible[kMaxChannels] = {};
float g_lastWidth[kMaxChannels];
bool g_widthInit = false;
ChannelSlotState g_slots[kMaxChannels][128];

// Work buffers of one thread. Pair a starts as the current signal; pair b first receives
// instrument output and later becomes the scratch pair of the inserts, so all sources have to be
// summed before the first insert runs.
struct ThreadScratch {
    MixerChannelRecord record;
    float aL[kBlockFrames], aR[kBlockFrames];
    float bL[kBlockFrames], bR[kBlockFrames];
    float silentL[kBlockFrames], silentR[kBlockFrames];
};
// Indexed by threadIndex, with entry 0 for the thread that runs the graph. Two threads sharing an
// index would overwrite each other's signal.
ThreadScratch g_scratch[kMaxMixWorkers + 1];

// Set when rtRenderMultiOutputInstruments took charge of the channel's main source, so that
// processChannel doesn't render or skip it a second time in the same sub-block.
std::uint8_t g_renderedOutside[kMaxChannels] = {};
std::uint8_t g_outsideRendering[kMaxChannels] = {};
float g_extraLeft[31][kBlockFrames];
float g_extraRight[31][kBlockFrames];
ThreadScratch g_outsideScratch;

// The record is stored before the counter is raised with release order, so a reader that sees the
// new count through wakeCount also sees this record.
void writeWake(int ch, int slot, std::uint64_t clock, std::int32_t id)
{
    g_wakes.slots[ch][slot] = { clock, id };
    g_wakes.count.fetch_add(1, std::memory_order_release);
}

bool excluded(std::int32_t id)
{
    const ChannelActivity& a = channelActivity();
    for (int i = 0; i < a.excludedCount; ++i)
        if (a.excludedPlugins[i] == id)
            return true;
    return false;
}

/** The record without the instruments the callback renders itself this block. */
const MixerChannelRecord& excludeHandledInstruments(const MixerChannelRecord& r, MixerChannelRecord& scratch)
{
    // The result may refer to scratch, so it holds until the same thread prepares its next
    // channel. The full record is copied only if one of its instruments really is excluded.
    if (channelActivity().excludedCount == 0)
        return r;
    bool any = r.sourceId >= 1 && excluded(r.sourceId);
    for (int i = 0; !any && i < r.extraSourceCount && i < 8; ++i)
        any = excluded(r.extraSourceIds[i]);
    if (!any)
        return r;
    scratch = r;
    if (excluded(scratch.sourceId))
        scratch.sourceId = 0;
    // Closes the gaps left by excluded extras: ids 4, 9, 6 with 9 excluded become 4, 6 and a count
    // of 2. Wake slots for extra sources follow these closed-up positions.
    scratch.extraSourceCount = 0;
    for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
        if (!excluded(r.extraSourceIds[i]))
            scratch.extraSourceIds[scratch.extraSourceCount++] = r.extraSourceIds[i];
    return scratch;
}

// Remembered channel for each position in the excluded list. The id is kept beside it, so a
// position taken over by another instrument starts a new choice.
std::int32_t g_sharedChoiceId[64] = {};
std::int32_t g_sharedChoiceChannel[64];
bool g_sharedInit = false;

void skipChain(const MixerChannelRecord& r)
{
    for (int i = 0; i < r.insertCount && i < 128; ++i) {
        const std::int32_t x = r.insertIds[i];
        if (isRackId(x))
            skipRackBlock(x);
        else if (x >= 1)
            skipPluginBlock(x);
    }
}

/** Instrument (source or extra) into the current pair. */
void renderSource(std::int32_t id, bool wokeUp, ThreadScratch& s, float* curL, float* curR, int n)
{
    std::memset(s.silentL, 0, sizeof(float) * n);
    std::memset(s.silentR, 0, sizeof(float) * n);
    const float* in[2] = { s.silentL, s.silentR };
    float* out[2] = { s.bL, s.bR };
    // On failure the current pair stays as it was. On success the output is added, which lets the
    // channel input, the main source and the extra sources sum in one pair.
    if (!processInstance(id, in, out, n, wokeUp, nullptr, nullptr))
        return;
    const SideTableCopy& tables = sideTableCopy();
    runPostFxChain(tables.auxChains, tables.auxChainCount, id, s.bL, s.bR, n);
    raiseInstrumentPeak(s.bL, s.bR, n);
    for (int i = 0; i < n; ++i) {
        curL[i] += s.bL[i];
        curR[i] += s.bR[i];
    }
}

// Runs a channel and, in measuring blocks, folds its time into a moving average that moves a
// quarter of the way: an old cost of 4000 ns and a new time of 8000 ns give 5000 ns.
void runChannelItem(void* context, int channel, int threadIndex)
{
    auto& ctx = *static_cast<GraphContext*>(context);
    if (!ctx.measureCost) {
        processChannel(ctx, channel, threadIndex);
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    processChannel(ctx, channel, threadIndex);
    const float ns = static_cast<float>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    const float old = channelCostNs(channel);
    setChannelCostNs(channel, old + 0.25f * (ns - old));
}

struct MainListJob {
    GraphContext* ctx;
    const GraphState* g;
};

// The calling thread's share of a parallel level, with scratch index 0. Empty channels still go
// through processChannel, because it clears their done flag; otherwise routeChannel would mix the
// output of an earlier block again.
void renderMainList(void* p)
{
    auto* job = static_cast<MainListJob*>(p);
    for (int i = 0; i < job->g->mainCount; ++i)
        runChannelItem(job->ctx, job->g->mainList[i], 0);
    for (int i = 0; i < job->g->emptyCount; ++i)
        processChannel(*job->ctx, job->g->emptyList[i], 0);
}

// Mirrors the early return in processChannel, but looks at the record before excluded instruments
// are taken out.
bool emptyChannel(const MixerChannelRecord& r, const std::uint8_t* hasInput, int ch)
{
    return r.sourceId < 1 && r.insertCount == 0 && !hasInput[ch];
}

struct BatchJob {
    GraphContext* ctx;
    const GraphState* g;
};

// One level on the calling thread; channels with work are timed when costs are measured.
void runLevelSerially(GraphContext& ctx, const GraphState& g, const MixerChannelRecord* records, int L)
{
    for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i) {
        const int ch = g.order[i];
        // An empty channel returns almost at once. Timing it would drag its average down, and
        // below 2000 ns the live path would keep it off the workers once it has work again.
        if (ctx.measureCost && !emptyChannel(records[ch], ctx.hasInput, ch)) {
            runChannelItem(&ctx, ch, 0);
        } else {
            const bool m = ctx.measureCost;
            ctx.measureCost = false;
            processChannel(ctx, ch, 0);
            ctx.measureCost = m;
        }
    }
}

// A batch is the range of batchMembers between two neighbouring batchStart entries, and its
// channels run one after another on a single thread.
void runBatchItem(void* p, int batch, int threadIndex)
{
    auto* job = static_cast<BatchJob*>(p);
    for (int i = job->g->batchStart[batch]; i < job->g->batchStart[batch + 1]; ++i)
        runChannelItem(job->ctx, job->g->batchMembers[i], threadIndex);
}

// An offline level goes to the workers from this summed cost on, a batch of channels per thread;
// channels not measured yet count as 1 us.
constexpr float kOfflineBatchNs = 20000.0f;
constexpr float kUnmeasuredNs = 1000.0f;

/** Offline levels: no deadline and no timing probes. Channels that may leave the
    audio thread are dealt, largest first, into batches of about equal cost, one
    item per batch; routing stays in order on the callback's thread. */
void runLevelsOffline(GraphContext& ctx, GraphState& g, const MixerChannelRecord* records, MixWorkerPool& pool,
                      int threads)
{
    for (int L = 0; L < g.levelCount; ++L) {
        g.mainCount = g.parallelCount = g.emptyCount = 0;
        float summed = 0.0f;
        for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i) {
            const int ch = g.order[i];
            if (emptyChannel(records[ch], ctx.hasInput, ch))
                g.emptyList[g.emptyCount++] = ch;
            else if (g.mainThreadFlags[ch])
                g.mainList[g.mainCount++] = ch;
            else {
                // There is no lower cost limit here: a channel under 2000 ns, which the live path
                // would leave on the calling thread, still counts as parallel work.
                g.parallelList[g.parallelCount++] = ch;
                summed += std::max(channelCostNs(ch), kUnmeasuredNs);
            }
        }
        // Each batch should carry about 20 us or more. A summed cost of 70000 ns gives 3 batches
        // if there are at least 3 threads and 3 channels; 39000 ns gives 1, and the level runs
        // serially.
        const int batches = std::min({ threads, g.parallelCount, static_cast<int>(summed / kOfflineBatchNs) });
        if (batches >= 2) {
            auto weight = [](int ch) { return std::max(channelCostNs(ch), kUnmeasuredNs); };
            // Insertion sort by falling cost, in place and without allocation. The strict
            // comparison keeps channels of equal cost in graph order.
            for (int i = 1; i < g.parallelCount; ++i) {
                const int ch = g.parallelList[i];
                const float c = weight(ch);
                int j = i - 1;
                while (j >= 0 && weight(g.parallelList[j]) < c) {
                    g.parallelList[j + 1] = g.parallelList[j];
                    --j;
                }
                g.parallelList[j + 1] = ch;
            }
            float load[kMaxMixWorkers + 1] = {};
            int count[kMaxMixWorkers + 2] = {};
            for (int i = 0; i < g.parallelCount; ++i) {
                // Gives the channel to the least loaded batch, the lowest index on a tie. Costs of
                // 20, 15, 10 and 5 us in 2 batches give 20 to batch 0, 15 and 10 to batch 1, then
                // 5 to batch 0, so both carry 25 us.
                int b = 0;
                for (int k = 1; k < batches; ++k)
                    if (load[k] < load[b])
                        b = k;
                load[b] += weight(g.parallelList[i]);
                g.batchOf[i] = b;
                ++count[b + 1];
            }
            g.batchStart[0] = 0;
            for (int b = 0; b < batches; ++b) {
                g.batchStart[b + 1] = g.batchStart[b] + count[b + 1];
                // The size of batch b is no longer needed once its end is known, so the entry
                // becomes its write cursor. Sizes 2 and 2 give starts 0, 2, 4 and cursors 0 and 2,
                // and the loop below fills each range in falling cost order.
                count[b + 1] = g.batchStart[b];
                g.batchIndex[b] = b;
            }
            for (int i = 0; i < g.parallelCount; ++i)
                g.batchMembers[count[g.batchOf[i] + 1]++] = g.parallelList[i];
            MainListJob main { &ctx, &g };
            BatchJob job { &ctx, &g };
            runItemsParallel(pool, runBatchItem, &job, g.batchIndex, batches, renderMainList, &main);
            g.lastLevelParallel[L] = 1;
            ++g.parallelDispatches;
        } else {
            runLevelSerially(ctx, g, records, L);
        }
        // Routing waits for the whole level, then follows graph order. Sums into a shared target
        // thus come in the same order whichever thread finished first.
        for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i)
            routeChannel(ctx, g.order[i]);
    }
}

// Runs all levels in one of three ways: plainly when no worker is active, in batches for offline
// renders with more than one mix thread, or live with a serial or parallel choice per level. In
// each case a level is fully processed and then routed before the next one starts, since the next
// level reads the inputs that routing fills.
void runLevels(GraphContext& ctx, GraphState& g, const MixerChannelRecord* records, int v)
{
    MixWorkerPool& pool = mixWorkerPool();
    const int workers = pool.activeWorkers.load(std::memory_order_acquire);
    std::memset(g.lastLevelParallel, 0, sizeof g.lastLevelParallel);
    if (workers <= 0) {
        ctx.measureCost = false;
        for (int L = 0; L < g.levelCount; ++L) {
            for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i)
                processChannel(ctx, g.order[i], 0);
            for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i)
                routeChannel(ctx, g.order[i]);
        }
        return;
    }
    // Main-thread flags and level timings.
    const std::uint32_t mainGen = mainAudioThreadListGeneration();
    const SideTableCopy& tables = sideTableCopy();
    // The flags depend on the records, the main-thread plug-in list and the channel count, so a
    // change in any of them rebuilds them. Level timings go too, because a level number may now
    // stand for other channels.
    if (g.flagsGeneration != g.seenRoutingGeneration || g.flagsMainList != mainGen || g.flagsChannels != v) {
        markMainThreadChannels(records, v, g.mainThreadFlags, tables.auxChains, tables.auxChainCount);
        g.flagsGeneration = g.seenRoutingGeneration;
        g.flagsMainList = mainGen;
        g.flagsChannels = v;
        std::fill(std::begin(g.levels), std::end(g.levels), LevelTiming {});
    }
    // Parallel timings taken with another number of workers can't be compared with new ones.
    if (g.timingWorkers != workers) {
        g.timingWorkers = workers;
        std::fill(std::begin(g.levels), std::end(g.levels), LevelTiming {});
    }
    // Channels are timed in one sub-block out of 8, which keeps most of them free of clock reads.
    // The setting also applies to the offline path below.
    ctx.measureCost = (g.timingBlockCounter++ % 8) == 0;
    if (rtOfflineMixThreads() > 1) {
        runLevelsOffline(ctx, g, records, pool, workers + 1);
        return;
    }
    const int rate = sampleRate();
    const double blockNs = static_cast<double>(ctx.frames) * 1e9 / (rate > 0 ? rate : 44100);
    for (int L = 0; L < g.levelCount; ++L) {
        g.mainCount = g.parallelCount = g.emptyCount = 0;
        float summed = 0.0f;
        for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i) {
            const int ch = g.order[i];
            if (emptyChannel(records[ch], ctx.hasInput, ch)) {
                g.emptyList[g.emptyCount++] = ch;
                continue;
            }
            // A channel that has no stored cost reads 0 and begins on the main list. It is timed
            // there as well, so it can move to the workers after the next measuring block.
            const float cost = channelCostNs(ch);
            if (g.mainThreadFlags[ch] || cost < 2000.0f)
                g.mainList[g.mainCount++] = ch;
            else
                g.parallelList[g.parallelCount++] = ch;
            summed += cost;
        }
        LevelTiming& t = g.levels[L];
        const std::int32_t counter = ++t.blockCounter;
        bool parallel = false;
        // Tries parallel first, then serial, and compares once both have a timing. Parallel has to
        // win by more than 5 percent: against 100 ns per frame serially, 94 is enough but 96 is
        // not, as 95 is not above 96.
        if (g.parallelCount >= 2) {
            if (!t.hasParallel)
                parallel = true;
            else if (!t.hasSerial)
                parallel = false;
            else
                parallel = 0.95f * t.serialNsPerFrame > t.parallelNsPerFrame;
            // Every 64th run of the level tries the other way, so an old timing can't settle the
            // choice for good. Going back to serial is tried only if the summed cost is under a
            // quarter of the block time: 480 frames at 48000 Hz last 10 ms, so the limit is 2.5
            // ms.
            if (counter % 64 == 0) {
                if (!parallel)
                    parallel = true;
                else if (0.25 * blockNs > summed)
                    parallel = false;
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        if (parallel) {
            // Largest first, so the last item to finish is a short one.
            for (int i = 1; i < g.parallelCount; ++i) {
                const int ch = g.parallelList[i];
                const float c = channelCostNs(ch);
                int j = i - 1;
                while (j >= 0 && channelCostNs(g.parallelList[j]) < c) {
                    g.parallelList[j + 1] = g.parallelList[j];
                    --j;
                }
                g.parallelList[j + 1] = ch;
            }
            MainListJob job { &ctx, &g };
            runItemsParallel(pool, runChannelItem, &ctx, g.parallelList, g.parallelCount, renderMainList, &job);
            g.lastLevelParallel[L] = 1;
            ++g.parallelDispatches;
        } else {
            runLevelSerially(ctx, g, records, L);
        }
        for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i)
            routeChannel(ctx, g.order[i]);
        // The time covers sorting, processing and routing, and is divided by the frames so that
        // blocks of different length compare. Levels with fewer than two parallel channels have no
        // choice to make and aren't recorded.
        if (g.parallelCount >= 2) {
            const float sample = static_cast<float>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count())
                / static_cast<float>(std::max(ctx.frames, 1));
            float& slot = parallel ? t.parallelNsPerFrame : t.serialNsPerFrame;
            std::uint8_t& has = parallel ? t.hasParallel : t.hasSerial;
            // The first sample is taken whole; later ones move the average by 15 percent of the
            // difference, so 100 followed by 200 gives 115.
            slot = has ? slot + 0.15f * (sample - slot) : sample;
            has = 1;
        }
    }
}

} // namespace

GraphState& graphState()
{
    static GraphState g;
    return g;
}

float* channelOutputLeft(int channel) { return g_outputLeft[channel]; }
float* channelOutputRight(int channel) { return g_outputRight[channel]; }

// Relaxed order is enough, since the cost is just a scheduling estimate and no other data is
// handed over through it.
float channelCostNs(int ch) { return g_cost[ch].load(std::memory_order_relaxed); }
void setChannelCostNs(int ch, float ns) { g_cost[ch].store(ns, std::memory_order_relaxed); }

const WakeRecord& wakeRecord(int channel, int slot) { return g_wakes.slots[channel][slot]; }
std::uint64_t wakeCount() { return g_wakes.count.load(std::memory_order_acquire); }

// Orders channels so that feeders come before the channels they feed, and cuts the order into
// levels. Depth is the longest path of routes and sends below a channel: with 2 into 1 into 0 into
// the master the depths are 2, 1, 0 and the order is 2, 1, 0 in three levels. Sends count whatever
// their level, so a send that fades in needs no new order.
void computeGraphOrder(GraphState& g, const MixerChannelRecord* records, int v)
{
    v = std::clamp(v, 1, kMaxChannels);
    auto feeds = [&](int i, auto&& fn) {
        const MixerChannelRecord& r = records[i];
        fn(r.routeTarget);
        for (int s = 0; s < r.sendCount && s < 8; ++s)
            fn(r.sends[s].target);
    };
    for (int i = 0; i < v; ++i)
        g.depth[i] = 0;
    // Repeats until no depth grows. A path without a loop is at most v - 1 long, so v passes cover
    // it; in a feedback loop depths would rise forever, and the pass limit together with the cap
    // at v stops them.
    for (int pass = 0; pass < v; ++pass) {
        bool changed = false;
        for (int i = 0; i < v; ++i)
            feeds(i, [&](int t) {
                if (t >= 0 && t < v && t != i && g.depth[i] < g.depth[t] + 1 && g.depth[t] + 1 <= v) {
                    g.depth[i] = g.depth[t] + 1;
                    changed = true;
                }
            });
        if (!changed)
            break;
    }
    int dmax = 0;
    for (int i = 0; i < v; ++i)
        dmax = std::max(dmax, channelNodeDepth(g, i, v));
    g.orderCount = 0;
    for (int d = dmax; d >= 0; --d)
        for (int i = 0; i < v; ++i)
            if (channelNodeDepth(g, i, v) == d)
                g.order[g.orderCount++] = i;
    for (int i = 0; i < v; ++i)
        g.fedByLevel[i] = -1;
    int level = -1;
    for (int k = 0; k < g.orderCount; ++k) {
        const int ch = g.order[k];
        // A new level starts when the depth changes, or when the current level already feeds this
        // channel. The second case arises in feedback loops, where capped channels share depth v;
        // without it a channel could be processed before its feeder is routed.
        if (k == 0 || channelNodeDepth(g, ch, v) != channelNodeDepth(g, g.order[k - 1], v) || g.fedByLevel[ch] == level)
            g.levelStart[++level] = k;
        feeds(ch, [&](int t) {
            if (t >= 0 && t < v && t != ch)
                g.fedByLevel[t] = level;
        });
    }
    g.levelCount = level + 1;
    g.levelStart[g.levelCount] = g.orderCount;
}

int channelNodeDepth(const GraphState& g, int channel, int v) { return std::min(g.depth[channel], v); }

// Marks the channels that may not go to a worker. It covers main and extra sources with their aux
// chains, plain inserts, and the plug-ins inside racks, since a rack renders on the thread of its
// channel.
void markMainThreadChannels(const MixerChannelRecord* records, int v, std::uint8_t* flags, const AuxChain* aux,
                            int auxCount)
{
    static FlagTable table; // audio thread only
    std::memset(flags, 0, kMaxChannels);
    std::fill(std::begin(table.cells), std::end(table.cells), IdCell {});
    table.entered = 0;
    table.overflow = false;
    const SideTableCopy& tables = sideTableCopy();
    for (int k = 0; k < v; ++k) {
        const MixerChannelRecord& r = records[k];
        noteWithAux(table, r.sourceId, k, flags, aux, auxCount);
        for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
            noteWithAux(table, r.extraSourceIds[i], k, flags, aux, auxCount);
        for (int i = 0; i < r.insertCount && i < 128; ++i) {
            const std::int32_t x = r.insertIds[i];
            if (!isRackId(x)) {
                noteChannelPlugin(table, x, k, flags);
                continue;
            }
            // A rack id is an offset into the rack table, valid here because isRackId was checked
            // above.
            const EffectRackConfig& rack = tables.racks[x - kRackIdBase];
            for (int c = 0; c < rack.chainCount && c < 8; ++c)
                for (int j = 0; j < rack.chains[c].count && j < 32; ++j)
                    noteChannelPlugin(table, rack.chains[c].ids[j], k, flags);
        }
    }
    // With an incomplete table shared plug-ins could go unnoticed, so every channel stays on the
    // calling thread instead.
    if (table.overflow)
        std::memset(flags, 1, kMaxChannels);
}

// An inaudible channel still has to run if it has an instrument, isn't muted and is linked to an
// audible channel. Without an instrument, or when muted, it is dropped.
bool channelNeedsProcessing(const MixerChannelRecord& r, int ch)
{
    if (isChannelAudible(ch))
        return true;
    if (channelMutedNow(ch) || (r.sourceId < 1 && r.extraSourceCount == 0))
        return false;
    for (int c = 0; c < kMaxChannels; ++c)
        if (c != ch && r.linkedMask.test(c) && isChannelAudible(c))
            return true;
    return false;
}

/** True when every sample is +0. */
bool allZeroBits(const float* x, int n)
{
    // Working on bits rather than values tells -0 from +0: its sign bit survives the OR, so a
    // block holding -0 does not count as zero.
    std::uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= std::bit_cast<std::uint32_t>(x[i]);
    return any == 0;
}

// Renders one channel from its input to its output buffers: sources, inserts, sidechain copy,
// delay, width, then fader and pan. It leaves other channels' inputs alone and sets done at the
// very end, so an empty or inaudible channel is passed over by routeChannel.
void processChannel(GraphContext& ctx, int ch, int threadIndex)
{
    ctx.done[ch] = 0;
    const MixerChannelRecord& r = excludeHandledInstruments(ctx.channels[ch], g_scratch[threadIndex].record);
    if (r.sourceId < 1 && r.insertCount == 0 && !ctx.hasInput[ch])
        return;
    const bool audible = channelNeedsProcessing(r, ch);
    const bool wokeUp = audible && !g_wasAudible[ch];
    g_wasAudible[ch] = audible ? 1 : 0;
    const bool outside = g_renderedOutside[ch] != 0;
    if (!audible) {
        // Plug-ins of an inaudible channel are told about the skipped block instead of being run.
        // A source handled outside the graph has already had its call.
        if (r.sourceId >= 1 && !outside)
            skipPluginBlock(r.sourceId);
        for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
            skipPluginBlock(r.extraSourceIds[i]);
        skipChain(r);
        return;
    }
    if (wokeUp) {
        if (r.sourceId >= 1 && !outside)
            writeWake(ch, 0, ctx.blockClock, r.sourceId);
        for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
            if (r.extraSourceIds[i] >= 1)
                writeWake(ch, i + 1, ctx.blockClock, r.extraSourceIds[i]);
    }
    const int n = ctx.frames;
    ThreadScratch& s = g_scratch[threadIndex];
    float* curL = s.aL;
    float* curR = s.aR;
    // The input is copied before anything is rendered, which frees the channel's own input buffers
    // for the pre-fader copy further down.
    std::memcpy(curL, channelInputLeft(ch), sizeof(float) * n);
    std::memcpy(curR, channelInputRight(ch), sizeof(float) * n);
    if (r.sourceId >= 1 && !outside)
        renderSource(r.sourceId, wokeUp, s, curL, curR, n);
    for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
        if (r.extraSourceIds[i] >= 1)
            renderSource(r.extraSourceIds[i], wokeUp, s, curL, curR, n);

    if (r.insertCount > 0) {
        sanitize(curL, n);
        sanitize(curR, n);
    }
    float* scrL = s.bL;
    float* scrR = s.bR;
    for (int i = 0; i < r.insertCount && i < 128; ++i) {
        const std::int32_t x = r.insertIds[i];
        if (x < 1)
            continue;
        if (isRackId(x)) {
            renderRack(x, curL, curR, n, ch, ctx.sidechainSet);
            continue;
        }
        const float* sc[2] = { nullptr, nullptr };
        const float* const* sidechain = nullptr;
        // The plug-in gets a sidechain only if its source is a different channel in range and
        // sidechainInput delivers a signal; in all other cases it receives a null pointer.
        const int source = pluginSidechainChannel(x);
        if (source >= 0 && source < 128 && source != ch && sidechainInput(ctx.sidechainSet, source, n, sc))
            sidechain = sc;
        // Taken before processSlot, which may exchange the pairs, so that wetDryStage can still
        // find the dry signal. Unlike the master chain, this stage also runs when the slot wasn't
        // processed.
        float* dryL = curL;
        float* dryR = curR;
        const bool processed = processSlot(g_slots[ch][i], x, curL, curR, scrL, scrR, n, sidechain);
        wetDryStage(processed, x, n, curL, curR, dryL, dryR);
    }
    // Published before rtDelayChannel and the fader, so a sidechain follows the signal after the
    // inserts, whatever the channel's volume or pan.
    if (n <= kBlockFrames)
        publishSidechain(ctx.sidechainSet, ch, curL, curR, n);
    rtDelayChannel(ch, curL, curR, n, ctx.delayWritePos);
    rtCaptureChannel(ch, curL, curR, n);

    // Width.
    const BlockAutomation& automation = blockAutomation();
    // The width ramp starts from the last value used and ends at the automated value for the end
    // of this sub-block. At offset 256 with 256 of 1024 frames, reach is 0.5, so half the
    // automation change has been made by then.
    const float reach = std::min(1.0f, static_cast<float>(ctx.blockOffset + n) * ctx.inverseBlockFrames);
    const float w1 = (automation.automationActive && automation.widthAutomated[ch])
        ? automation.widthStart[ch] + (automation.widthEnd[ch] - automation.widthStart[ch]) * reach
        : channelWidth(ch);
    const float w0 = g_lastWidth[ch];
    // Width scales the difference of the sides. Left 0.8 and right 0.2 have mid 0.5 and side 0.3;
    // width 0.5 gives 0.65 and 0.35, width 0 gives 0.5 on both. A steady width of 1 changes
    // nothing and skips the loop.
    if (w0 != 1.0f || w1 != 1.0f) {
        for (int i = 0; i < n; ++i) {
            const float w = w0 + static_cast<float>(i + 1) * (w1 - w0) / static_cast<float>(n);
            const float mid = (curL[i] + curR[i]) * 0.5f;
            const float side = (curL[i] - curR[i]) * 0.5f * w;
            curL[i] = mid + side;
            curR[i] = mid - side;
        }
    }
    g_lastWidth[ch] = w1;

    // Pre-fader copy for the first pre-fader send in use.
    for (int k = 0; k < r.sendCount && k < 8; ++k) {
        const ChannelSend& send = r.sends[k];
        if (send.target < 0 || send.target >= ctx.channelCount || send.target == ch || !send.preFader)
            continue;
        // The channel's input buffers now carry the signal after width and before the fader, and
        // routeChannel reads them for every pre-fader send, so one copy is enough.
        if (send.level > 0.0f || automation.sendRamp(ch, send.target)) {
            std::memcpy(channelInputLeft(ch), curL, sizeof(float) * n);
            std::memcpy(channelInputRight(ch), curR, sizeof(float) * n);
            break;
        }
    }

    // Fader, group volumes and pan.
    const ChannelActivity& a = channelActivity();
    const float vs = channelVolumeAt(ch, 0.0f);
    const float ve = channelVolumeAt(ch, 1.0f);
    float groupStart[kMaxChannels];
    float groupEnd[kMaxChannels];
    int groups = 0;
    // Each group channel that holds this channel multiplies its own volume ramp into the gain.
    // Ramp ends are fetched once here, so the sample loop just interpolates.
    if (a.anyGroupMask)
        for (int gch = 0; gch < kMaxChannels; ++gch)
            if (a.groupMasks[ch].test(gch)) {
                groupStart[groups] = channelVolumeAt(gch, 0.0f);
                groupEnd[groups++] = channelVolumeAt(gch, 1.0f);
            }
    float* outL = channelOutputLeft(ch);
    float* outR = channelOutputRight(ch);
    BlockPeaks& peaks = blockPeaks();
    const float psl = a.panStartLeft[ch], pel = a.panEndLeft[ch];
    const float psr = a.panStartRight[ch], per = a.panEndRight[ch];
    // Silence through finite, non-negative gains stays +0: no loop, the meters unchanged.
    const auto plain = [](float g) { return std::isfinite(g) && g >= 0.0f; };
    // Negative gains would turn +0 into -0, and infinite or NaN gains would turn it into NaN, so
    // those take the full loop. Group gains aren't tested here, hence the condition that there are
    // none.
    if (groups == 0 && plain(vs) && plain(ve) && plain(psl) && plain(pel) && plain(psr) && plain(per)
        && allZeroBits(curL, n) && allZeroBits(curR, n)) {
        std::memset(outL, 0, sizeof(float) * static_cast<std::size_t>(n));
        std::memset(outR, 0, sizeof(float) * static_cast<std::size_t>(n));
    } else {
        for (int i = 0; i < n; ++i) {
            // Position within the whole block, not the sub-block, because the ramp ends belong to
            // the whole block. Frame 0 of a sub-block at offset 256 of 1024 has u = 0.25, so a
            // fader going from 0 to 1 begins there at 0.25.
            const float u = static_cast<float>(ctx.blockOffset + static_cast<std::uint64_t>(i)) * ctx.inverseBlockFrames;
            float gain = vs + (ve - vs) * u;
            for (int k = 0; k < groups; ++k)
                gain *= groupStart[k] + (groupEnd[k] - groupStart[k]) * u;
            const float l = (psl + (pel - psl) * u) * gain * curL[i];
            const float rr = (psr + (per - psr) * u) * gain * curR[i];
            outL[i] = l;
            outR[i] = rr;
            peaks.raise(ch, l, rr);
        }
    }
    g_hasMain[ch] = rtDelayMainOutput(ch, outL, outR, g_mainLeft[ch], g_mainRight[ch], n, ctx.delayWritePos) ? 1 : 0;
    ctx.done[ch] = 1;
}

// Adds a processed channel to its sends and its main destination. A route target that is out of
// range or the channel itself falls back to the master bus; a send with such a target is ignored.
void routeChannel(GraphContext& ctx, int ch)
{
    if (!ctx.done[ch])
        return;
    const MixerChannelRecord& r = ctx.channels[ch];
    const int n = ctx.frames;
    const bool toChannel = r.routeTarget >= 0 && r.routeTarget < ctx.channelCount && r.routeTarget != ch;
    float* destL = toChannel ? channelInputLeft(r.routeTarget) : ctx.masterLeft;
    float* destR = toChannel ? channelInputRight(r.routeTarget) : ctx.masterRight;
    const float* outL = channelOutputLeft(ch);
    const float* outR = channelOutputRight(ch);
    const BlockAutomation& automation = blockAutomation();

    struct Post {
        float* l;
        float* r;
        float level;
        float step;
    } post[8];
    int posts = 0;
    // Send ramps are cut to this sub-block. A ramp from 0 to 1 at offset 256 with 256 of 1024
    // frames starts at 0.25 and rises by 0.25 / 256 per frame, reaching 0.5 where the next
    // sub-block begins.
    const float u0 = static_cast<float>(ctx.blockOffset) * ctx.inverseBlockFrames;
    const float u1 = std::min(1.0f, static_cast<float>(ctx.blockOffset + n) * ctx.inverseBlockFrames);
    for (int k = 0; k < r.sendCount && k < 8; ++k) {
        const ChannelSend& send = r.sends[k];
        const int t = send.target;
        if (t < 0 || t >= ctx.channelCount || t == ch)
            continue;
        float level;
        float step = 0.0f;
        // A ramp takes precedence over the stored level, so a send stored at 0 can still sound
        // while it is automated.
        if (const SendRamp* ramp = automation.sendRamp(ch, t)) {
            level = ramp->start + (ramp->end - ramp->start) * u0;
            step = (ramp->start + (ramp->end - ramp->start) * u1 - level) / static_cast<float>(n);
        } else if (send.level > 0.0f) {
            level = send.level;
        } else {
            continue;
        }
        float* tl = channelInputLeft(t);
        float* tr = channelInputRight(t);
        if (send.preFader) {
            // These are the channel's own input buffers, which processChannel has overwritten with
            // the pre-fader signal.
            const float* pl = channelInputLeft(ch);
            const float* pr = channelInputRight(ch);
            float g = level;
            for (int i = 0; i < n; ++i, g += step) {
                tl[i] += g * pl[i];
                tr[i] += g * pr[i];
            }
        } else {
            post[posts++] = { tl, tr, level, step };
        }
    }
    if (r.mainOutput) {
        // Only the main path uses the extra delayed copy; post-fader sends keep reading the output
        // pair.
        const float* mainL = g_hasMain[ch] ? g_mainLeft[ch] : outL;
        const float* mainR = g_hasMain[ch] ? g_mainRight[ch] : outR;
        for (int i = 0; i < n; ++i) {
            destL[i] += mainL[i];
            destR[i] += mainR[i];
            for (int k = 0; k < posts; ++k) {
                post[k].l[i] += post[k].level * outL[i];
                post[k].r[i] += post[k].level * outR[i];
                post[k].level += post[k].step;
            }
        }
    } else {
        for (int k = 0; k < posts; ++k)
            for (int i = 0; i < n; ++i) {
                post[k].l[i] += post[k].level * outL[i];
                post[k].r[i] += post[k].level * outR[i];
                post[k].level += post[k].step;
            }
    }
}

// Renders each excluded instrument that has a shared entry once and adds it to a single channel's
// input. It has to run before the graph, where excludeHandledInstruments removes the same ids from
// the records.
void rtRenderSharedInstruments(int n)
{
    ChannelActivity& a = channelActivity();
    const SideTableCopy& tables = sideTableCopy();
    if (!g_sharedInit) {
        std::fill(std::begin(g_sharedChoiceChannel), std::end(g_sharedChoiceChannel), -1);
        g_sharedInit = true;
    }
    const TransportState& t = transportState();
    const bool pattern = t.patternMode.load(std::memory_order_relaxed);
    const int rate = sampleRate();
    const double w = static_cast<double>(t.songFrame.load(std::memory_order_relaxed)) / (rate >= 1 ? rate : 44100);
    for (int j = 0; j < a.excludedCount; ++j) {
        const std::int32_t id = a.excludedPlugins[j];
        const SharedInstrument* rec = nullptr;
        for (int e = 0; e < tables.sharedCount && !rec; ++e)
            if (tables.shared[e].instrumentId == id)
                rec = &tables.shared[e];
        if (!rec)
            continue;
        if (g_sharedChoiceId[j] != id) {
            g_sharedChoiceId[j] = id;
            g_sharedChoiceChannel[j] = -1;
        }
        int& choice = g_sharedChoiceChannel[j];
        // Outside pattern mode the channel follows the song position; in pattern mode a choice
        // once made is kept.
        if (!pattern || choice == -1) {
            int containing = -1;
            double containingStart = 0.0;
            bool currentContained = false;
            int started = -1;
            double startedAt = 0.0;
            // Finds the latest-starting span that contains the position, and the latest that has
            // started at all. With channel 3 from 0 to 8 s and channel 5 from 4 to 12 s, playing
            // from the start picks 3 and keeps it at 6 s, since its span still holds; at 9 s it
            // moves to 5. A first choice at 6 s would be 5.
            for (int k = 0; k < rec->spanCount && k < 128; ++k) {
                const InstrumentSpan& sp = rec->spans[k];
                if (sp.start > w)
                    continue;
                if (started < 0 || sp.start > startedAt) {
                    started = sp.channel;
                    startedAt = sp.start;
                }
                if (w < sp.end) {
                    if (containing < 0 || sp.start > containingStart) {
                        containing = sp.channel;
                        containingStart = sp.start;
                    }
                    currentContained = currentContained || sp.channel == choice;
                }
            }
            if (!currentContained) {
                // In a gap between spans the old choice stays. Only when there is none does the
                // last started span decide, or the first span if none has started.
                if (containing >= 0)
                    choice = containing;
                else if (choice == -1)
                    choice = started >= 0 ? started : rec->spans[0].channel;
            }
        }
        const int target = choice;
        if (target < 0 || target >= a.usedChannels || !a.hasInput[target])
            continue;
        ThreadScratch& s = g_outsideScratch;
        std::memset(s.silentL, 0, sizeof(float) * n);
        std::memset(s.silentR, 0, sizeof(float) * n);
        const float* in[2] = { s.silentL, s.silentR };
        float* out[2] = { s.bL, s.bR };
        if (!processInstance(id, in, out, n, false, nullptr, nullptr))
            continue;
        runPostFxChain(tables.auxChains, tables.auxChainCount, id, s.bL, s.bR, n);
        raiseInstrumentPeak(s.bL, s.bR, n);
        float* tl = channelInputLeft(target);
        float* tr = channelInputRight(target);
        for (int i = 0; i < n; ++i) {
            tl[i] += s.bL[i];
            tr[i] += s.bR[i];
        }
    }
}

int sharedInstrumentChannel(int position) { return (position >= 0 && position < 64 && g_sharedInit) ? g_sharedChoiceChannel[position] : -1; }

// Renders instruments with extra outputs before the graph, because their outputs feed several
// channels and those inputs must be complete before any of the channels is processed. Instruments
// without a usable extra target are left to processChannel.
void rtRenderMultiOutputInstruments(int n, std::uint64_t clock)
{
    ChannelActivity& a = channelActivity();
    const int v = a.usedChannels;
    const SideTableCopy& tables = sideTableCopy();
    for (int y = 0; y < v; ++y) {
        g_renderedOutside[y] = 0;
        const MixerChannelRecord& r = a.records[y];
        if (r.sourceId < 1)
            continue;
        if (r.extraOutputCount >= 1 && n <= kBlockFrames) {
            // One audible receiver is enough: the instrument also runs when its own channel is
            // silent but a channel fed by an extra output can be heard.
            bool needed = channelNeedsProcessing(r, y);
            bool targets = false;
            const int count = std::min(r.extraOutputCount, 31);
            for (int i = 0; i < count; ++i) {
                const int t = r.extraOutputTargets[i];
                if (t >= 0 && t < v && t != y) {
                    targets = true;
                    needed = needed || isChannelAudible(t);
                }
            }
            if (targets) {
                g_renderedOutside[y] = 1;
                if (!needed) {
                    skipPluginBlock(r.sourceId);
                    g_outsideRendering[y] = 0;
                    continue;
                }
                const bool wake = !g_outsideRendering[y];
                if (wake)
                    writeWake(y, 0, clock, r.sourceId);
                g_outsideRendering[y] = 1;
                float* extraL[31];
                float* extraR[31];
                // The extra buffers are shared by all channels in this loop, so they are cleared
                // first; an output the instrument doesn't write then adds silence rather than
                // another instrument's audio.
                for (int i = 0; i < count; ++i) {
                    std::memset(g_extraLeft[i], 0, sizeof(float) * n);
                    std::memset(g_extraRight[i], 0, sizeof(float) * n);
                    extraL[i] = g_extraLeft[i];
                    extraR[i] = g_extraRight[i];
                }
                ThreadScratch& s = g_outsideScratch;
                std::memset(s.silentL, 0, sizeof(float) * n);
                std::memset(s.silentR, 0, sizeof(float) * n);
                const float* in[2] = { s.silentL, s.silentR };
                float* out[2] = { s.bL, s.bR };
                ExtraOutputs extra { count, extraL, extraR };
                if (!processInstance(r.sourceId, in, out, n, wake, nullptr, &extra))
                    continue;
                runPostFxChain(tables.auxChains, tables.auxChainCount, r.sourceId, s.bL, s.bR, n);
                raiseInstrumentPeak(s.bL, s.bR, n);
                float* yl = channelInputLeft(y);
                float* yr = channelInputRight(y);
                for (int i = 0; i < n; ++i) {
                    yl[i] += s.bL[i];
                    yr[i] += s.bR[i];
                }
                for (int k = 0; k < count; ++k) {
                    const int t = r.extraOutputTargets[k];
                    if (t < 0 || t >= v || t == y)
                        continue;
                    float* tl = channelInputLeft(t);
                    float* tr = channelInputRight(t);
                    for (int i = 0; i < n; ++i) {
                        tl[i] += g_extraLeft[k][i];
                        tr[i] += g_extraRight[k][i];
                    }
                }
                continue;
            }
        }
        // Keeps the state current for instruments rendered inside the graph, so one that gains an
        // extra target while already sounding isn't reported as woken again.
        g_outsideRendering[y] = channelNeedsProcessing(r, y) ? 1 : 0;
    }
}

// Prepares a block and has to run before its first rtMixSubBlock. Automation is applied before
// audibility is built, and the channel order is computed from the same records the sub-blocks will
// use.
void rtBeginMixBlock(int usedChannels, std::uint64_t engineClock, double startSeconds, double endSeconds)
{
    GraphState& g = graphState();
    ChannelActivity& a = channelActivity();
    if (!g_widthInit) {
        std::fill(std::begin(g_lastWidth), std::end(g_lastWidth), 1.0f);
        g_widthInit = true;
    }
    const std::uint32_t wake = sleepWakeRequests();
    // Requests are noticed by comparing a counter with the last value seen, so several requests
    // between two blocks lead to one reset of the channel, master and rack slots.
    if (wake != g.seenWakeRequests) {
        g.seenWakeRequests = wake;
        for (auto& row : g_slots)
            for (auto& s : row) {
                s.asleep = 0;
                s.silentBlocks = 0;
            }
        rtWakeMasterSlots();
        rtWakeRackSlots();
    }
    applyBlockAutomation(publishedAutomation(), startSeconds, endSeconds);
    buildAudibility(a.records, usedChannels);
    rtBeginDelayBlock(engineClock);
    // runLevels compares this generation with the one its main-thread flags were built for.
    g.seenRoutingGeneration = a.copiedGeneration;
    computeGraphOrder(g, a.records, usedChannels);
}

// Mixes frames that start at offset done within a block of frameCount. The order matters:
// rtDelayMaster acts on what the free-standing passes put on the master before channels are added,
// everything that feeds channel inputs comes before the graph, and the master inserts come last,
// when the sum is complete.
void rtMixSubBlock(const float* directLeft, const float* directRight, float* masterLeft, float* masterRight,
                   std::uint32_t frames, std::uint32_t done, std::uint32_t frameCount, std::uint64_t blockClock)
{
    ChannelActivity& a = channelActivity();
    const int n = static_cast<int>(frames);
    rtRunFreeStandingPasses(directLeft, directRight, masterLeft, masterRight, n, a.processList, a.processCount);
    const std::uint64_t writePos = delayRuntime().writePos + done;
    rtDelayMaster(masterLeft, masterRight, n, writePos);
    const int v = a.usedChannels;
    rtRenderSharedInstruments(n);
    rtRunClipChains(n, v);
    rtRenderMultiOutputInstruments(n, blockClock + done);
    const int set = rtFlipSidechainSets(n, v);
    // Without any channel input the graph is left out, but the master inserts still process what
    // is already on the bus.
    if (a.anyHasInput) {
        GraphContext& ctx = g_context;
        ctx.channels = a.records;
        ctx.hasInput = a.hasInput;
        ctx.masterLeft = masterLeft;
        ctx.masterRight = masterRight;
        ctx.sidechainSet = set;
        ctx.channelCount = v;
        ctx.frames = n;
        ctx.blockOffset = done;
        // Scales a frame offset to 0..1 across the whole block; an empty block gets 0 rather than
        // a division by zero.
        ctx.inverseBlockFrames = frameCount > 0 ? 1.0f / static_cast<float>(frameCount) : 0.0f;
        ctx.delayWritePos = writePos;
        ctx.blockClock = blockClock + done;
        runLevels(ctx, graphState(), a.records, v);
    }
    rtMasterInsertChain(masterLeft, masterRight, n);
    rtEndDelaySubBlock(n);
}

} // namespace engine
