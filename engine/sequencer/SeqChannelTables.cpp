/*
 * Keeps what the sequencer publication says about channels and instruments apart from the
 * snapshots. The pattern flag, the followed channel and the channel bit sets are atomics that a
 * reader can test without a lock, while the span, glide and effect-chain tables share g_spanMutex.
 * The span and chain setters read flattened arrays, build a complete table in a local map and swap
 * it in under the lock when it differs, raising a change counter. Readers get copies of the lists,
 * so nothing they hold points into a table that may be replaced.
 */
#include "engine/sequencer/SeqChannelTables.h"

#include "engine/instances/PluginInstances.h"
#include "engine/mixer/SideTables.h"
#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace engine {

namespace {

constexpr int kChannels = 128;
constexpr int kMaxIds = 64;
constexpr int kMaxSpans = 128;
constexpr int kMaxRegionEffects = 8;

// A set of 128 channels in two 64-bit words: channel 70 is bit 6 of word 1. A reader sees a word
// either before or after a store, but the two words are published one after the other, not as one
// step.
struct Bits {
    std::atomic<std::uint64_t> words[2] = {0, 0};
    // Builds both words locally before publishing them, so a reader doesn't see a set half cleared
    // within a word. A null list gives an empty set, and channels outside 0..127 are skipped.
    void store(const int* channels, int count)
    {
        std::uint64_t w[2] = {0, 0};
        for (int i = 0; channels && i < count; ++i) {
            const int c = channels[i];
            if (c >= 0 && c < kChannels)
                w[c / 64] |= std::uint64_t(1) << (c % 64);
        }
        words[0].store(w[0], std::memory_order_release);
        words[1].store(w[1], std::memory_order_release);
    }
    bool test(int c) const
    {
        return c >= 0 && c < kChannels && (words[c / 64].load(std::memory_order_acquire) >> (c % 64)) & 1u;
    }
    void clear() { store(nullptr, 0); }
};

std::atomic<bool> g_patternMode{false};
Bits g_sampleChannels;
std::atomic<int> g_followedChannel{-1};
Bits g_feeds[kChannels];
std::atomic<std::uint64_t> g_feedChanges{0};

std::mutex g_spanMutex;
std::map<std::int32_t, std::vector<PluginChannelSpan>> g_spans;
std::uint64_t g_spanChanges = 0;
// Holds the refusals only, so an id that was never set takes glides.
std::set<std::int32_t> g_noGlides;
std::map<std::int32_t, std::vector<std::int32_t>> g_regionChains;
std::uint64_t g_regionChainChanges = 0;

} // namespace

void storePatternModeFlag(bool pattern) { g_patternMode.store(pattern, std::memory_order_release); }
bool patternModeFlag() { return g_patternMode.load(std::memory_order_acquire); }

void setSampleChannels(int followedChannel, const int* channels, int count)
{
    g_sampleChannels.store(channels, count);
    g_followedChannel.store(followedChannel >= 0 && followedChannel < kChannels ? followedChannel : -1,
                            std::memory_order_release);
}

bool sampleChannelUsed(int channel) { return g_sampleChannels.test(channel); }
int followedSampleChannel() { return g_followedChannel.load(std::memory_order_acquire); }

// The starts, ends and channels of all ids lie end to end, with counts giving each id's share.
// With counts {2, 3} the first id owns rows 0..1 and the second rows 2..4.
void setPluginChannelSpans(const std::int32_t* ids, const int* counts, const double* starts, const double* ends,
                           const int* channels, int count)
{
    std::map<std::int32_t, std::vector<PluginChannelSpan>> table;
    int offset = 0;
    for (int i = 0; ids && counts && i < count; ++i) {
        const int n = std::max(0, counts[i]);
        if (int(table.size()) < kMaxIds) {
            // An id that appears twice gets both groups in one list, up to the span limit.
            std::vector<PluginChannelSpan>& list = table[ids[i]];
            for (int k = 0; k < n && int(list.size()) < kMaxSpans; ++k) {
                const int c = channels[offset + k];
                if (c >= 0 && c < kChannels)
                    list.push_back({starts[offset + k], ends[offset + k], c});
            }
            // An id left without a usable span gets no entry, so it looks the same as one that was
            // not passed and makes no difference in the comparison below.
            if (list.empty())
                table.erase(ids[i]);
        }
        // Moves past the whole group even when the id or some of its rows were dropped; otherwise
        // the next id would read rows that aren't its own.
        offset += n;
    }
    std::lock_guard<std::mutex> lock(g_spanMutex);
    if (table != g_spans) {
        g_spans = std::move(table);
        ++g_spanChanges;
    }
}

std::vector<PluginChannelSpan> pluginChannelSpans(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    const auto it = g_spans.find(id);
    return it != g_spans.end() ? it->second : std::vector<PluginChannelSpan>{};
}

std::uint64_t pluginChannelSpanChanges()
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    return g_spanChanges;
}

// Unlike the span table this doesn't compare first: the change counter goes up with every call for
// a valid host channel, even when the set stays the same.
void setChannelFeeds(int hostChannel, const int* channels, int count)
{
    if (hostChannel < 0 || hostChannel >= kChannels)
        return;
    g_feeds[hostChannel].store(channels, count);
    g_feedChanges.fetch_add(1, std::memory_order_relaxed);
}

bool channelFeeds(int hostChannel, int channel)
{
    return hostChannel >= 0 && hostChannel < kChannels && g_feeds[hostChannel].test(channel);
}

std::uint64_t channelFeedChanges() { return g_feedChanges.load(std::memory_order_relaxed); }

// Reads the same flattened layout as the spans. A chain keeps the first eight distinct positive
// effect ids in the order given.
void setPatternFxRegionChains(const std::int32_t* instruments, const int* counts, const std::int32_t* effects,
                              int count)
{
    std::map<std::int32_t, std::vector<std::int32_t>> table;
    int offset = 0;
    for (int i = 0; instruments && counts && i < count; ++i) {
        const int n = std::max(0, counts[i]);
        std::vector<std::int32_t>& list = table[instruments[i]];
        for (int k = 0; effects && k < n; ++k) {
            const std::int32_t id = effects[offset + k];
            if (int(list.size()) < kMaxRegionEffects && id > 0 && std::find(list.begin(), list.end(), id) == list.end())
                list.push_back(id);
        }
        if (list.empty())
            table.erase(instruments[i]);
        offset += n;
    }
    // The chains play as the instruments' post-effect chains; pushed every time, so
    // a mixer rebuild that emptied that table gets them back with the next publication.
    std::vector<std::int32_t> owners, sizes, rows;
    owners.reserve(table.size());
    sizes.reserve(table.size());
    rows.reserve(table.size() * kMaxRegionEffects);
    for (const auto& [instrument, list] : table) {
        owners.push_back(instrument);
        sizes.push_back(std::int32_t(list.size()));
        // Pads each chain to eight entries with zeros, so chain i begins at row i * 8 whatever its
        // size: effects {5, 9} become 5, 9 and six zeros.
        for (int k = 0; k < kMaxRegionEffects; ++k)
            rows.push_back(k < int(list.size()) ? list[std::size_t(k)] : 0);
    }
    setAuxChains(owners.data(), sizes.data(), rows.data(), int(owners.size()));
    std::lock_guard<std::mutex> lock(g_spanMutex);
    if (table != g_regionChains) {
        g_regionChains = std::move(table);
        ++g_regionChainChanges;
    }
}

std::vector<std::int32_t> patternFxRegionChain(std::int32_t instrument)
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    const auto it = g_regionChains.find(instrument);
    return it != g_regionChains.end() ? it->second : std::vector<std::int32_t>{};
}

std::uint64_t patternFxRegionChainChanges()
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    return g_regionChainChanges;
}

// The remainder keeps the sign of the tuning: 250 cents gives 50, and -130 gives -30.
std::int32_t subSemitoneTuning() { return globalTuningCents() % 100; }

// Ids above 99999 are accepted without a lookup; those from 1 to 99999 must exist and must not
// have refused. pluginExists runs with g_spanMutex held, so it must not call back into the tables
// behind that mutex.
bool allowsGlideBends(PluginId id)
{
    if (id < 1)
        return false;
    if (id > 99999)
        return true;
    std::lock_guard<std::mutex> lock(g_spanMutex);
    return pluginExists(id) && !g_noGlides.count(id);
}

void setAcceptsGlideBends(PluginId id, bool accepts)
{
    std::lock_guard<std::mutex> lock(g_spanMutex);
    if (accepts)
        g_noGlides.erase(id);
    else
        g_noGlides.insert(id);
}

// Also empties the mixer's auxiliary chains, which setPatternFxRegionChains filled. The change
// counters keep their values.
void resetSeqChannelTables()
{
    g_patternMode.store(false);
    g_sampleChannels.clear();
    g_followedChannel.store(-1);
    for (Bits& b : g_feeds)
        b.clear();
    setAuxChains(nullptr, nullptr, nullptr, 0);
    std::lock_guard<std::mutex> lock(g_spanMutex);
    g_spans.clear();
    g_noGlides.clear();
    g_regionChains.clear();
}

} // namespace engine
