/*
 * Keeps the routing data that is not tied to one channel record: master inserts, post-effect
 * chains, clip chains, shared instruments and rack settings. The setters tidy the caller's arrays,
 * write the tables under the mixer-state mutex and raise the routing generation; rtCopySideTables
 * then brings the tables into the one copy that rendering reads. Switches, the always-active
 * channels and the list behind isPostFxEffect bypass that path as atomics, so they can be read
 * without the mutex. setEffectRack also makes sure that a rack has its runtime block before the
 * settings become visible.
 */
#include "engine/mixer/SideTables.h"

#include "engine/mixer/EffectRacks.h"
#include "engine/mixer/MixerState.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

// The writers' side of the tables, guarded by the mixer-state mutex. Entries past a count may hold
// old data, so the counts decide what is valid.
struct Tables {
    std::int32_t masterInsertIds[128] = {};
    int masterInsertCount = 0;
    AuxChain aux[kMaxAuxChains] = {};
    int auxCount = 0;
    ClipEffectChain clips[kMaxClipChains] = {};
    int clipCount = 0;
    SharedInstrument shared[kMaxSharedInstruments] = {};
    int sharedCount = 0;
    EffectRackConfig racks[kRackCount] = {};
};

Tables& tables()
{
    static Tables t;
    return t;
}

std::atomic<std::uint8_t> g_ignoreMuteSolo { 0 };
std::atomic<std::uint8_t> g_smartDisable { 0 };
// A count instead of a flag: a reader that remembers the last value notices a new request without
// having to write anything back.
std::atomic<std::uint32_t> g_wakeRequests { 0 };
std::atomic<std::uint64_t> g_alwaysActive[2] {};
std::atomic<std::int32_t> g_liveChannel { -1 };

// Every id of every post-effect chain, twice: the writer fills the buffer that
// is not current, then flips the index; readers take the index, then its buffer.
constexpr int kMaxAuxIds = kMaxAuxChains * 8;
struct AuxIdList {
    std::atomic<std::int32_t> ids[kMaxAuxIds] = {};
    std::atomic<int> count { 0 };
};
AuxIdList g_auxIds[2];
std::atomic<int> g_auxIdsCurrent { 0 };

void publishAuxIds(const AuxChain* chains, int count)
{
    // Its callers hold the mixer-state mutex, so there is one writer at a time and the relaxed
    // load sees the latest index.
    AuxIdList& next = g_auxIds[1 - g_auxIdsCurrent.load(std::memory_order_relaxed)];
    int n = 0;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < chains[i].count && n < kMaxAuxIds; ++j)
            next.ids[n++].store(chains[i].ids[j], std::memory_order_relaxed);
    next.count.store(n, std::memory_order_relaxed);
    // Must come last. The release store makes the ids and the count visible to a reader that loads
    // the new index with acquire.
    g_auxIdsCurrent.store(static_cast<int>(&next - g_auxIds), std::memory_order_release);
}

} // namespace

void setMasterInsertChain(const std::int32_t* ids, int count)
{
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    Tables& t = tables();
    t.masterInsertCount = std::clamp(count, 0, 128);
    // Places past the count are set to zero, and a null list gives zeros throughout.
    for (int i = 0; i < 128; ++i)
        t.masterInsertIds[i] = (i < t.masterInsertCount && ids) ? ids[i] : 0;
    bumpRoutingGeneration();
}

void setAuxChains(const std::int32_t* ownerIds, const std::int32_t* counts, const std::int32_t* ids, int n)
{
    // Built in a local array first, so the lock covers just the comparison and the copy.
    AuxChain candidate[kMaxAuxChains];
    int count = 0;
    if (ownerIds && counts && ids) {
        for (int i = 0; i < n && count < kMaxAuxChains; ++i) {
            AuxChain e;
            e.ownerId = ownerIds[i];
            const int k = std::clamp(counts[i], 0, 8);
            // The ids come in rows of eight, whatever the counts say: chain 2, place 1 is ids[17].
            // Ids of zero or less are squeezed out, so 12, 0, 7 becomes 12, 7 with a count of 2.
            for (int j = 0; j < k; ++j)
                if (ids[8 * i + j] > 0)
                    e.ids[e.count++] = ids[8 * i + j];
            // A chain without an owner or without a usable id takes up no place in the table.
            if (e.ownerId > 0 && e.count > 0)
                candidate[count++] = e;
        }
    }
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    Tables& t = tables();
    // Compares order as well as content, so the same chains in another order count as a change.
    bool same = count == t.auxCount;
    for (int i = 0; same && i < count; ++i)
        same = candidate[i].ownerId == t.aux[i].ownerId && candidate[i].count == t.aux[i].count
            && std::equal(candidate[i].ids, candidate[i].ids + candidate[i].count, t.aux[i].ids);
    if (same)
        return;
    std::copy(candidate, candidate + count, t.aux);
    t.auxCount = count;
    publishAuxIds(t.aux, t.auxCount);
    bumpRoutingGeneration();
}

void setClipEffectChains(const std::int32_t* clipIds, const std::int32_t* channels, const std::int32_t* counts,
                         const std::int32_t* ids, int n)
{
    ClipEffectChain candidate[kMaxClipChains];
    int count = 0;
    if (clipIds && channels && counts && ids) {
        for (int i = 0; i < n && count < kMaxClipChains; ++i) {
            ClipEffectChain e;
            e.clipId = clipIds[i];
            e.channel = channels[i];
            const int k = std::clamp(counts[i], 0, 8);
            for (int j = 0; j < k; ++j)
                if (ids[8 * i + j] > 0)
                    e.ids[e.count++] = ids[8 * i + j];
            // Unlike owner ids above, clip ids may be negative; zero alone means no clip.
            if (e.clipId != 0 && e.count > 0)
                candidate[count++] = e;
        }
    }
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    Tables& t = tables();
    // The channel is part of the comparison, so moving a clip's effects to another channel is
    // published even when the ids stay the same.
    bool same = count == t.clipCount;
    for (int i = 0; same && i < count; ++i)
        same = candidate[i].clipId == t.clips[i].clipId && candidate[i].channel == t.clips[i].channel
            && candidate[i].count == t.clips[i].count
            && std::equal(candidate[i].ids, candidate[i].ids + candidate[i].count, t.clips[i].ids);
    if (same)
        return;
    std::copy(candidate, candidate + count, t.clips);
    t.clipCount = count;
    bumpRoutingGeneration();
}

void setSharedInstrumentSpans(const std::int32_t* ids, const std::int32_t* spanCounts, const double* starts,
                              const double* ends, const std::int32_t* channels, int n)
{
    // Static because the array is large for a stack. It is filled before the mutex is taken, so
    // the lock does not protect it.
    static SharedInstrument candidate[kMaxSharedInstruments]; // GUI thread only
    int count = 0;
    if (ids && spanCounts) {
        // The spans of all instruments lie one after another, and p runs through them without
        // restarting. With span counts 2 and 3, the second instrument reads entries 2 to 4.
        std::int64_t p = 0;
        for (int j = 0; j < n && count < kMaxSharedInstruments; ++j) {
            SharedInstrument& e = candidate[count];
            e.instrumentId = ids[j];
            // A rejected instrument leaves its place to the next one, so what it collected has to
            // be cleared here.
            e.spanCount = 0;
            const int spans = std::max(spanCounts[j], 0);
            // p moves on for a dropped span too; otherwise the spans that follow would be read
            // from the wrong place.
            for (int k = 0; k < spans; ++k, ++p)
                if (starts && ends && channels && e.spanCount < 128 && channels[p] >= 0 && channels[p] <= 127)
                    e.spans[e.spanCount++] = { starts[p], ends[p], channels[p] };
            if (e.instrumentId > 0 && e.spanCount > 0)
                ++count;
        }
    }
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    Tables& t = tables();
    bool same = count == t.sharedCount;
    for (int i = 0; same && i < count; ++i) {
        same = candidate[i].instrumentId == t.shared[i].instrumentId && candidate[i].spanCount == t.shared[i].spanCount;
        for (int k = 0; same && k < candidate[i].spanCount; ++k)
            same = candidate[i].spans[k].start == t.shared[i].spans[k].start
                && candidate[i].spans[k].end == t.shared[i].spans[k].end
                && candidate[i].spans[k].channel == t.shared[i].spans[k].channel;
    }
    if (same)
        return;
    // Copies the spans in use instead of the full arrays, which keeps the time under the lock
    // short.
    for (int i = 0; i < count; ++i) {
        t.shared[i].instrumentId = candidate[i].instrumentId;
        t.shared[i].spanCount = candidate[i].spanCount;
        std::copy(candidate[i].spans, candidate[i].spans + candidate[i].spanCount, t.shared[i].spans);
    }
    t.sharedCount = count;
    bumpRoutingGeneration();
}

void setEffectRack(int rackIndex, const EffectRackConfig* config)
{
    if (rackIndex < 0 || rackIndex >= kRackCount)
        return;
    // Done before the lock, which keeps the allocation out of the time the mutex is held, and
    // before the settings are stored, so an enabled rack already has its buffers.
    if (config)
        ensureRackRuntime(rackIndex);
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    EffectRackConfig& r = tables().racks[rackIndex];
    if (config) {
        r = *config;
        // Passing settings is what enables a rack; the caller's own value is overwritten.
        r.enabled = 1;
        r.chainCount = std::clamp(r.chainCount, 0, 8);
        for (int k = 0; k < r.chainCount; ++k)
            r.chains[k].count = std::clamp(r.chains[k].count, 0, 32);
    } else {
        // Null puts the default settings back, while the runtime block stays allocated for later
        // use.
        r = EffectRackConfig {};
    }
    bumpRoutingGeneration();
}

void setIgnoreMuteSolo(bool on) { g_ignoreMuteSolo.store(on ? 1 : 0, std::memory_order_release); }

void setSmartDisable(bool on)
{
    // The exchange yields the previous state, so a wake request is counted on the change from on
    // to off and not when off is set again.
    const std::uint8_t old = g_smartDisable.exchange(on ? 1 : 0);
    // The audio side clears the sleep state itself at its next block entry:
    // the slot cells are its own.
    if (old && !on)
        g_wakeRequests.fetch_add(1, std::memory_order_acq_rel);
}

void setAlwaysActiveChannels(int liveChannel, const std::int32_t* channels, int count)
{
    ChannelMask m;
    for (int i = 0; channels && i < count; ++i)
        if (channels[i] >= 0 && channels[i] < kMaxChannels)
            m.set(channels[i]);
    // The set is replaced as a whole; a null list leaves it empty.
    g_alwaysActive[0].store(m.words[0]);
    g_alwaysActive[1].store(m.words[1]);
    g_liveChannel.store(static_cast<unsigned>(liveChannel) < 128u ? liveChannel : -1);
}

void resetSideTables()
{
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    Tables& t = tables();
    t.masterInsertCount = 0;
    std::fill(std::begin(t.masterInsertIds), std::end(t.masterInsertIds), 0);
    t.auxCount = 0;
    // The chain entries stay as they are, but publishing a count of zero makes isPostFxEffect
    // answer false for ids that were listed before.
    publishAuxIds(t.aux, 0);
    t.clipCount = 0;
    t.sharedCount = 0;
    // Rack settings, the switches and the always-active channels are not part of this reset.
    bumpRoutingGeneration();
}

ChannelMask alwaysActiveChannels()
{
    ChannelMask m;
    m.words[0] = g_alwaysActive[0].load(std::memory_order_relaxed);
    m.words[1] = g_alwaysActive[1].load(std::memory_order_relaxed);
    return m;
}

bool isPostFxEffect(std::int32_t id)
{
    if (id < 1)
        return false;
    // The acquire load pairs with the release store in publishAuxIds, which is why the relaxed
    // loads below see the ids that belong to this index.
    const AuxIdList& list = g_auxIds[g_auxIdsCurrent.load(std::memory_order_acquire)];
    const int n = list.count.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (list.ids[i].load(std::memory_order_relaxed) == id)
            return true;
    return false;
}

int liveChannel() { return g_liveChannel.load(std::memory_order_relaxed); }

bool ignoreMuteSolo() { return g_ignoreMuteSolo.load(std::memory_order_acquire) != 0; }
bool smartDisable() { return g_smartDisable.load(std::memory_order_acquire) != 0; }
std::uint32_t sleepWakeRequests() { return g_wakeRequests.load(std::memory_order_acquire); }

// Takes no lock, so the result is consistent only while the caller holds the mixer-state mutex.
// The destination needs room for kRackCount entries.
void copyRackConfigs(EffectRackConfig* out) { std::copy(tables().racks, tables().racks + kRackCount, out); }

void copyMasterInserts(std::int32_t* ids, int& count)
{
    std::copy(tables().masterInsertIds, tables().masterInsertIds + 128, ids);
    count = tables().masterInsertCount;
}

SideTableCopy& sideTableCopy()
{
    // The single instance that renderRack and skipRackBlock read without a lock, so it must not be
    // refreshed while a rack is rendering.
    static SideTableCopy c;
    return c;
}

void rtCopySideTables()
{
    // Also takes no lock, so the caller has to hold the mixer-state mutex here. It fills storage
    // that already exists and allocates nothing.
    SideTableCopy& c = sideTableCopy();
    const Tables& t = tables();
    std::copy(t.masterInsertIds, t.masterInsertIds + 128, c.masterInsertIds);
    c.masterInsertCount = t.masterInsertCount;
    std::copy(t.aux, t.aux + kMaxAuxChains, c.auxChains);
    c.auxChainCount = t.auxCount;
    std::copy(t.clips, t.clips + kMaxClipChains, c.clipChains);
    c.clipChainCount = t.clipCount;
    // Just the used instruments and spans are copied; the rest of the copy keeps old data, which
    // the counts hide.
    for (int i = 0; i < t.sharedCount; ++i) {
        c.shared[i].instrumentId = t.shared[i].instrumentId;
        c.shared[i].spanCount = t.shared[i].spanCount;
        std::copy(t.shared[i].spans, t.shared[i].spans + t.shared[i].spanCount, c.shared[i].spans);
    }
    c.sharedCount = t.sharedCount;
    std::copy(t.racks, t.racks + kRackCount, c.racks);
}

} // namespace engine
