/*
 * Holds the mixer's levels and switches as single atomics, and its routing as plain records behind
 * one mutex. Level setters clamp and store a word that readers pick up directly. Routing setters
 * take the mutex, change a record or mask and then raise the routing generation, which tells a
 * reader that copyMixerStructure has something new to fetch. Several compare first and leave the
 * generation alone when nothing changed. Extra-output routes are kept in a table by instrument and
 * copied into the records that use that instrument, so the records can be read without the table.
 */
#include "engine/mixer/MixerState.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {

// State that can be read one word at a time. No order is promised between two words, so a reader
// may see a new volume beside an old pan.
struct MixerWords {
    std::array<std::atomic<float>, kMaxChannels> volume;
    std::array<std::atomic<float>, kMaxChannels> pan;
    std::array<std::atomic<float>, kMaxChannels> width;
    std::array<std::atomic<std::uint8_t>, kMaxChannels> muted;
    std::array<std::atomic<std::uint8_t>, kMaxChannels> soloed;
    std::atomic<int> soloCount { 0 };
    std::atomic<float> masterVolume { 0.2f };
    // Lets a reader tell the start value of 0.2 from one that was handed in through
    // setMasterVolume.
    std::atomic<std::uint8_t> masterVolumeSet { 0 };
    std::atomic<int> channelCount { 16 };
    std::atomic<std::uint64_t> generation { 0 };

    // Neutral start values: unity volume, centre pan, normal width, nothing muted or soloed.
    MixerWords()
    {
        for (int i = 0; i < kMaxChannels; ++i) {
            volume[i].store(1.0f);
            pan[i].store(0.0f);
            width[i].store(1.0f);
            muted[i].store(0);
            soloed[i].store(0);
        }
    }
};

MixerWords& words()
{
    // Built on first use, so it is ready whichever caller comes first.
    static MixerWords w;
    return w;
}

struct ExtraOutputEntry {
    std::int32_t id = 0; // 0 = free
    std::int32_t count = 0;
    std::int32_t targets[31] = {};
};

// Plain data guarded by mixerStateMutex; the functions here that change it hold that mutex while
// they do.
struct MixerStructure {
    std::array<MixerChannelRecord, kMaxChannels> records {};
    std::array<ChannelMask, kMaxChannels> groupMasks {};
    std::array<ExtraOutputEntry, 256> extraOutputs {};
};

/** The channel's copy of its instrument's extra-output targets; caller holds the mutex. */
void refreshExtraOutputs(MixerStructure& st, MixerChannelRecord& r)
{
    // Cleared before the search, so a channel whose instrument has no entry ends up with no routes
    // instead of those of its previous instrument.
    r.extraOutputCount = 0;
    std::fill(std::begin(r.extraOutputTargets), std::end(r.extraOutputTargets), 0);
    if (r.sourceId < 1)
        return;
    for (const ExtraOutputEntry& e : st.extraOutputs)
        if (e.id == r.sourceId) {
            r.extraOutputCount = std::min(e.count, 31);
            std::copy(e.targets, e.targets + r.extraOutputCount, r.extraOutputTargets);
            return;
        }
}

MixerStructure& structure()
{
    static MixerStructure s;
    return s;
}

// The cast turns negative numbers into very large ones, so one comparison checks both ends: -1
// becomes 4294967295 and fails.
bool validChannel(int channel) { return static_cast<unsigned>(channel) <= 127u; }

void bumpGeneration() { words().generation.fetch_add(1, std::memory_order_seq_cst); }

ChannelMask maskFromList(const int* channels, int count)
{
    ChannelMask m;
    if (!channels)
        return m;
    // Numbers outside the range are dropped, and a channel listed twice sets the same bit again.
    for (int i = 0; i < count; ++i)
        if (validChannel(channels[i]))
            m.set(channels[i]);
    return m;
}

} // namespace

// One mutex serves these records and the side tables, so a holder can copy both as one consistent
// state.
std::mutex& mixerStateMutex()
{
    static std::mutex m;
    return m;
}

std::uint64_t routingGeneration() { return words().generation.load(std::memory_order_acquire); }

void bumpRoutingGeneration() { bumpGeneration(); }

ChannelMask groupMaskOf(int channel)
{
    if (!validChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    return structure().groupMasks[channel];
}

void setChannelVolume(int channel, float volume)
{
    if (validChannel(channel))
        words().volume[channel].store(std::clamp(volume, 0.0f, 4.0f), std::memory_order_release);
}

void setChannelPan(int channel, float pan)
{
    if (validChannel(channel))
        words().pan[channel].store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_release);
}

void setTrackWidth(int channel, float width)
{
    if (validChannel(channel))
        words().width[channel].store(std::clamp(width, 0.0f, 2.0f), std::memory_order_release);
}

void setChannelMuted(int channel, bool muted)
{
    if (validChannel(channel))
        words().muted[channel].store(muted ? 1 : 0, std::memory_order_release);
}

void setChannelSoloed(int channel, bool soloed)
{
    if (!validChannel(channel))
        return;
    auto& w = words();
    const std::uint8_t now = soloed ? 1 : 0;
    // The exchange returns the old flag, and the count moves only on a real flip. Soloing channel
    // 3 twice adds one, and clearing it once brings the count back.
    const std::uint8_t old = w.soloed[channel].exchange(now);
    if (old != now)
        w.soloCount.fetch_add(now ? 1 : -1);
}

void setMasterVolume(float volume)
{
    auto& w = words();
    w.masterVolumeSet.store(1);
    w.masterVolume.store(std::clamp(volume, 0.0f, 2.0f), std::memory_order_release);
}

void setChannelCount(int count)
{
    words().channelCount.store(std::clamp(count, 1, kMaxChannels));
    // The count is an atomic outside the records, so no mutex is needed, but the audio side still
    // has to hear of the change.
    bumpGeneration();
}

void setChannelSourceAndInserts(int channel, int sourceId, const int* insertIds, int count)
{
    if (!validChannel(channel))
        return;
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerChannelRecord& r = structure().records[channel];
    r.sourceId = sourceId;
    r.insertCount = std::clamp(count, 0, 128);
    // Writes the full array, so ids from a longer earlier chain do not linger. A null list with
    // count 3 gives three zero ids.
    for (int i = 0; i < 128; ++i)
        r.insertIds[i] = (i < r.insertCount && insertIds) ? insertIds[i] : 0;
    // Routes may have been stored before the channel got this instrument, so they are fetched from
    // the table now.
    refreshExtraOutputs(structure(), r);
    bumpGeneration();
}

void setChannelExtraSources(int channel, const int* ids, int count)
{
    if (!validChannel(channel))
        return;
    std::int32_t collected[8] = {};
    int n = 0;
    // Ids of zero or less are left out and the rest close up; those after the eighth are dropped.
    // Gathering happens before the lock to keep it short.
    for (int i = 0; ids && i < count && n < 8; ++i)
        if (ids[i] > 0)
            collected[n++] = ids[i];
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerChannelRecord& r = structure().records[channel];
    // An identical list leaves the generation alone, which spares the audio side a needless copy.
    if (n == r.extraSourceCount && std::equal(collected, collected + n, r.extraSourceIds))
        return;
    r.extraSourceCount = n;
    std::copy(collected, collected + 8, r.extraSourceIds);
    bumpGeneration();
}

void setChannelRoute(int channel, int target, int groupDepth)
{
    if (!validChannel(channel))
        return;
    // A channel that would feed itself, or a target outside the range, goes to the master bus
    // instead.
    if (target == channel || target >= kMaxChannels || target < 0)
        target = -1;
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerChannelRecord& r = structure().records[channel];
    r.routeTarget = target;
    r.groupDepth = std::clamp(groupDepth, 0, 128);
    bumpGeneration();
}

void setChannelSends(int channel, const int* targets, const float* levels, const std::uint8_t* preFaderFlags,
                     int count, int mainOutput)
{
    if (!validChannel(channel))
        return;
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerChannelRecord& r = structure().records[channel];
    r.sendCount = 0;
    // A rejected target uses up no slot, while level and flag are still read at the caller's
    // index. On channel 0, targets 5, -1, 9 fill slots 0 and 1, and slot 1 takes levels[2].
    for (int i = 0; i < count && r.sendCount < 8; ++i) {
        if (!targets)
            break;
        const int t = targets[i];
        if (t < 0 || t > 127 || t == channel)
            continue;
        r.sends[r.sendCount++] = { t, levels ? levels[i] : 1.0f,
                                   static_cast<std::uint8_t>(preFaderFlags && preFaderFlags[i] != 0) };
    }
    // Unused slots return to the free state, so no old target remains behind sendCount.
    for (int i = r.sendCount; i < 8; ++i)
        r.sends[i] = ChannelSend {};
    r.mainOutput = mainOutput != 0 ? 1 : 0;
    bumpGeneration();
}

void setChannelLinkedMask(int channel, const int* channels, int count)
{
    if (!validChannel(channel))
        return;
    const ChannelMask m = maskFromList(channels, count);
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerChannelRecord& r = structure().records[channel];
    if (r.linkedMask == m)
        return;
    r.linkedMask = m;
    bumpGeneration();
}

void setChannelGroupMask(int channel, const int* channels, int count)
{
    if (!validChannel(channel))
        return;
    ChannelMask m = maskFromList(channels, count);
    // A channel is not a member of its own group mask; the linked mask above has no such step.
    m.clear(channel);
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    ChannelMask& stored = structure().groupMasks[channel];
    if (stored == m)
        return;
    stored = m;
    bumpGeneration();
}

void storeExtraOutputRoutes(int id, const int* targets, int count)
{
    if (id < 1)
        return;
    count = std::clamp(count, 0, 31);
    std::int32_t t[31];
    bool any = false;
    for (int k = 0; k < count; ++k) {
        // The position in the list is the bus, so an invalid target becomes -1 in place instead of
        // being removed. Targets 4, 200, 7 are stored as 4, -1, 7.
        t[k] = (targets && targets[k] >= 0 && targets[k] <= 127) ? targets[k] : -1;
        any = any || t[k] >= 0;
    }
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    MixerStructure& st = structure();
    ExtraOutputEntry* entry = nullptr;
    ExtraOutputEntry* firstFree = nullptr;
    // The search goes on after a free slot is found, because the instrument's entry may lie behind
    // a gap left by a removed one. Stopping early could give an id two entries.
    for (ExtraOutputEntry& e : st.extraOutputs) {
        if (e.id == id) {
            entry = &e;
            break;
        }
        if (e.id == 0 && !firstFree)
            firstFree = &e;
    }
    // With no valid target left, the entry is emptied and its slot can serve another instrument.
    if (any) {
        if (!entry)
            entry = firstFree;
        if (!entry)
            return; // table full: the instrument's outputs stay unrouted here
        entry->id = id;
        entry->count = count;
        std::copy(t, t + count, entry->targets);
    } else if (entry) {
        *entry = ExtraOutputEntry {};
    }
    // Several channels may play the same instrument, so the whole list is searched and each match
    // gets the new routes.
    for (MixerChannelRecord& r : st.records)
        if (r.sourceId == id)
            refreshExtraOutputs(st, r);
    bumpGeneration();
}

int extraOutputRoutesOf(int id, int* out, int max)
{
    if (id < 1 || !out || max < 1)
        return 0;
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    for (const ExtraOutputEntry& e : structure().extraOutputs) {
        if (e.id != id)
            continue;
        // Limited by the stored count and by the caller's buffer, so out needs room for max values
        // at most.
        const int n = std::min({ e.count, max, 31 });
        std::copy(e.targets, e.targets + n, out);
        return n;
    }
    return 0;
}

// Flags and count are reset together, because setChannelSoloed adjusts the count from the flag it
// finds.
void resetMuteSolo()
{
    auto& w = words();
    for (int i = 0; i < kMaxChannels; ++i) {
        w.muted[i].store(0);
        w.soloed[i].store(0);
    }
    w.soloCount.store(0);
}

// Outside the range the readers answer with neutral values, so a caller with no channel gets unity
// volume, centre pan, normal width and no mute or solo.
float channelVolume(int channel) { return validChannel(channel) ? words().volume[channel].load(std::memory_order_acquire) : 1.0f; }
float channelPan(int channel) { return validChannel(channel) ? words().pan[channel].load(std::memory_order_acquire) : 0.0f; }
float channelWidth(int channel) { return validChannel(channel) ? words().width[channel].load(std::memory_order_acquire) : 1.0f; }
bool channelMutedFlag(int channel) { return validChannel(channel) && words().muted[channel].load(std::memory_order_acquire); }
bool channelSoloedFlag(int channel) { return validChannel(channel) && words().soloed[channel].load(std::memory_order_acquire); }
int soloCount() { return words().soloCount.load(); }
float masterVolume() { return words().masterVolume.load(std::memory_order_acquire); }
bool masterVolumeSet() { return words().masterVolumeSet.load() != 0; }
int channelCount() { return words().channelCount.load(); }

void copyMixerStructure(MixerChannelRecord* records, ChannelMask* groupMasks)
{
    // Takes no lock itself. Both destinations need room for kMaxChannels elements.
    const auto& s = structure();
    std::copy(s.records.begin(), s.records.end(), records);
    std::copy(s.groupMasks.begin(), s.groupMasks.end(), groupMasks);
}

} // namespace engine
