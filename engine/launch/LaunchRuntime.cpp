/*
 * Loops launched slots against the engine clock and mixes the audio ones into the block. Control
 * calls publish slot contents as immutable snapshots and post commands; applyLaunchCommand turns
 * these into voices with a start and end clock, which renderLaunchAudio plays and
 * expireLaunchVoices frees. Changes to voices are followed by publishVoices, which copies them
 * into a mirror guarded by a sequence counter. The state queries read that mirror and not the live
 * voices. Replaced snapshots wait in a retire list, because the audio side reads slot contents
 * through raw pointers without a lock.
 */
#include "engine/launch/LaunchRuntime.h"

#include "engine/core/ControlMutex.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace launchrt {
namespace {

// A replaced snapshot with the processed block count read just after its replacement; sweepLocked
// compares the two counts before letting it go.
struct RetiredSnapshot {
    std::shared_ptr<const Snapshot> snapshot;
    std::uint64_t stamp;
};

struct LaunchModule {
    std::mutex mutex; // current snapshot and retire list
    std::shared_ptr<const Snapshot> current;
    // Points into the slot array of `current`, so it is valid only while that snapshot sits in
    // `current` or `retired`.
    std::atomic<const std::shared_ptr<const Content>*> audioSlots { nullptr };
    std::vector<RetiredSnapshot> retired;

    LaunchVoice voices[kLaunchVoices];
    // One past the highest voice in use, so free voices may lie below it. It bounds the loop in
    // renderLaunchAudio.
    int voiceCount = 0;
    // Last id handed out. A voice with id 0 is free, and slotTiming takes the highest id of a slot
    // as its newest voice.
    std::int32_t idCounter = 0;
    std::atomic<std::uint64_t> overflow { 0 };

    // Mirror, written by whoever applies commands and by the audio side.
    std::atomic<std::uint32_t> sequence { 0 };
    LaunchVoice mirrorVoices[kLaunchVoices];
    std::atomic<std::uint8_t> mirrorPending[kLaunchSlots] {};
    std::atomic<std::uint64_t> publications { 0 };
    // Blocks of lead that commandLookahead adds to a command's time.
    std::atomic<std::uint64_t> lead { 4 };
};

LaunchModule g_launch;

double engineRate()
{
    // The fallback keeps divisions by the rate defined before a device has set one.
    const int r = engine::sampleRate();
    return r < 1 ? 44100.0 : static_cast<double>(r);
}

void clearVoice(LaunchVoice& v) { v = LaunchVoice {}; }
bool inUse(const LaunchVoice& v) { return v.id != 0; }

// The caller holds the mutex. While blocks are being processed, a snapshot stamped at block 10 is
// dropped once the count reaches 12, so a block that was under way at the swap has ended. With
// neither stream nor offline render running, the whole list is dropped.
void sweepLocked()
{
    const auto& t = engine::transportState();
    const bool running = t.streamRunning.load() || t.offlineRendering.load();
    const std::uint64_t blocks = t.processedBlocks.load(std::memory_order_acquire);
    auto& r = g_launch.retired;
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const RetiredSnapshot& e) { return !running || blocks >= e.stamp + 2; }),
            r.end());
}

void publishLocked(std::shared_ptr<const Snapshot> next)
{
    std::shared_ptr<const Snapshot> old = std::move(g_launch.current);
    g_launch.current = std::move(next);
    // The release store pairs with the acquire in contentOf, so a reader sees filled slots. It
    // must come before the old snapshot is stamped and retired; otherwise the audio side could
    // still pick up a pointer whose waiting time has already begun.
    g_launch.audioSlots.store(g_launch.current ? g_launch.current->slots : nullptr, std::memory_order_release);
    if (old)
        g_launch.retired.push_back({ std::move(old), engine::transportState().processedBlocks.load() });
    sweepLocked();
}

// Copies the slot pointers, changes one and publishes the copy, so the audio side sees the old set
// or the new one and never a half-changed array. Null content empties the slot. The caller holds
// the mutex.
void setSlotContentLocked(int slot, std::shared_ptr<const Content> content)
{
    auto next = std::make_shared<Snapshot>();
    if (g_launch.current)
        *next = *g_launch.current;
    next->slots[slot] = std::move(content);
    publishLocked(std::move(next));
}

// Takes no lock and no ownership. The pointer must not be kept beyond the current block, since the
// snapshot behind it may be retired at any time.
const Content* contentOf(int slot)
{
    const std::shared_ptr<const Content>* slots = g_launch.audioSlots.load(std::memory_order_acquire);
    if (!slots || slot < 0 || slot >= kLaunchSlots)
        return nullptr;
    return slots[slot].get();
}

// Cycle index of clock x, -1 before the start or without a period.
std::int64_t cycleAt(const LaunchVoice& v, std::uint64_t x)
{
    if (x < v.startClock || v.lengthFrames <= 0.0)
        return -1;
    // The quotient is only an estimate, because cycle starts are rounded to whole frames. With
    // length 100.4 and start 0, cycle 1 starts at frame 100, but 100 / 100.4 truncates to 0; the
    // second loop raises it to 1.
    auto n = static_cast<std::int64_t>(static_cast<double>(x - v.startClock) / v.lengthFrames);
    while (n > 0 && v.startClock + static_cast<std::uint64_t>(std::llround(static_cast<double>(n) * v.lengthFrames)) > x)
        --n;
    while (v.startClock + static_cast<std::uint64_t>(std::llround(static_cast<double>(n + 1) * v.lengthFrames)) <= x)
        ++n;
    return n;
}

// Rounds the whole distance from the voice start, so rounding errors do not add up: with length
// 100.4, cycle 5 starts 502 frames in, not 500.
std::uint64_t cycleStart(const LaunchVoice& v, std::int64_t n)
{
    return v.startClock + static_cast<std::uint64_t>(std::llround(static_cast<double>(n) * v.lengthFrames));
}

// A voice that would start at or after `time` is freed outright; one already started gets the
// earlier end, and an end is never moved later. Time 0 therefore frees every matching voice.
// Returns whether anything changed, and the caller publishes.
template <typename Match>
bool stopMatching(std::uint64_t time, Match match)
{
    bool changed = false;
    for (LaunchVoice& v : g_launch.voices) {
        if (!inUse(v) || !match(v))
            continue;
        if (v.startClock >= time) {
            clearVoice(v);
            changed = true;
        } else if (v.endClock > time) {
            v.endClock = time;
            changed = true;
        }
    }
    return changed;
}

// Lead 4 with 512-frame blocks gives 5 * 512 = 2560 frames. Blocks under 64 frames count as 64.
std::uint64_t commandLookahead()
{
    const int block = std::max(engine::blockFrames(), 64);
    return (g_launch.lead.load() + 1) * static_cast<std::uint64_t>(block);
}

// Clock, position and lookahead for a command; false while stopped or in pattern mode.
bool commandTime(std::uint64_t& clock, std::uint64_t& position, std::uint64_t& lookahead)
{
    const auto& t = engine::transportState();
    if (t.patternMode.load())
        return false;
    // A scheduled start takes precedence over running playback. Commands are then timed from the
    // start point itself, without lookahead, so a voice can begin on the first frame played.
    if (t.startScheduled.load()) {
        clock = t.scheduledStartClock.load();
        position = t.scheduledStartFrame.load();
        lookahead = 0;
        return true;
    }
    if (t.playing.load()) {
        clock = t.engineClock.load();
        position = t.songFrame.load();
        lookahead = commandLookahead();
        return true;
    }
    return false;
}

} // namespace

bool defineAudioSlot(int slot, int group, double lengthBeats, std::shared_ptr<const std::vector<std::int16_t>> audio,
                     int channels, int sampleRate, float gain)
{
    if (slot < 0 || slot >= kLaunchSlots || channels <= 0 || sampleRate <= 0 || !audio || audio->empty()
        || audio->size() % static_cast<std::size_t>(channels) != 0)
        return false;
    auto c = std::make_shared<Content>();
    c->kind = 1;
    // -1 means no group: such a voice stops no other group member and plays into the direct
    // outputs.
    c->group = group >= 0 && group <= 127 ? group : -1;
    // Zero, negative and NaN lengths fail the comparison and become 4 beats.
    c->length = lengthBeats > 0.0 ? lengthBeats : 4.0;
    c->channels = channels;
    c->sampleRate = sampleRate;
    c->frames = audio->size() / static_cast<std::size_t>(channels);
    c->audio = std::move(audio);
    // NaN is caught first because clamp would pass it through.
    c->gain = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 16.0f);
    std::lock_guard<std::mutex> lock(g_launch.mutex);
    setSlotContentLocked(slot, std::move(c));
    return true;
}

// Notes and hits are copied, so the caller's arrays may go away afterwards. A slot with neither is
// still valid and can be launched.
bool defineMidiSlot(int slot, int group, double lengthBeats, const LaunchNote* notes, int noteCount,
                    const LaunchHit* hits, int hitCount)
{
    if (slot < 0 || slot >= kLaunchSlots)
        return false;
    auto c = std::make_shared<Content>();
    c->kind = 2;
    c->group = group >= 0 && group <= 127 ? group : -1;
    c->length = lengthBeats > 0.0 ? lengthBeats : 4.0;
    if (notes && noteCount > 0)
        c->notes.assign(notes, notes + noteCount);
    if (hits && hitCount > 0)
        c->hits.assign(hits, hits + hitCount);
    std::lock_guard<std::mutex> lock(g_launch.mutex);
    setSlotContentLocked(slot, std::move(c));
    return true;
}

// The returned pointer keeps the snapshot alive for as long as the caller holds it, whatever the
// retire list does.
std::shared_ptr<const Snapshot> currentSnapshot()
{
    std::lock_guard<std::mutex> lock(g_launch.mutex);
    return g_launch.current;
}

void clearSlot(int slot)
{
    if (slot < 0 || slot >= kLaunchSlots)
        return;
    // Emptying the slot alone would silence its voice, since renderLaunchAudio finds content
    // through the slot, but would leave the voice in use. The command ends the voice itself.
    postCommand(static_cast<int>(engine::TransportCommandKind::StopSlot), slot, 0);
    std::lock_guard<std::mutex> lock(g_launch.mutex);
    setSlotContentLocked(slot, nullptr);
}

void clearAll()
{
    postCommand(static_cast<int>(engine::TransportCommandKind::StopAllSlots), -1, 0);
    std::lock_guard<std::mutex> lock(g_launch.mutex);
    publishLocked(std::make_shared<Snapshot>());
}

// Posting under the control mutex serialises callers on different threads. A command takes effect
// only when applyLaunchCommand runs.
void postCommand(int kind, int target, int quantizeBars)
{
    engine::TransportCommand c;
    c.kind = static_cast<std::uint8_t>(kind);
    c.target = target;
    c.quantizeBars = quantizeBars;
    std::lock_guard<std::mutex> lock(engine::controlMutex());
    engine::postTransportCommand(c);
}

bool launchSlot(int slot, int quantizeBars)
{
    if (slot < 0 || slot >= kLaunchSlots)
        return false;
    {
        // The scope ends before postCommand, so this mutex and the control mutex are not held
        // together. startVoice checks the content again, as the slot may be emptied before the
        // command is applied.
        std::lock_guard<std::mutex> lock(g_launch.mutex);
        if (!g_launch.current || !g_launch.current->slots[slot] || g_launch.current->slots[slot]->kind == 0)
            return false;
    }
    postCommand(static_cast<int>(engine::TransportCommandKind::LaunchSlot), slot, std::max(quantizeBars, 0));
    return true;
}

void stopSlot(int slot, int q) { postCommand(static_cast<int>(engine::TransportCommandKind::StopSlot), slot, std::max(q, 0)); }
void stopGroup(int group, int q) { postCommand(static_cast<int>(engine::TransportCommandKind::StopGroup), group, std::max(q, 0)); }
void stopAll(int q) { postCommand(static_cast<int>(engine::TransportCommandKind::StopAllSlots), -1, std::max(q, 0)); }

void setSequencerLead(std::uint64_t blocks) { g_launch.lead.store(std::max<std::uint64_t>(blocks, 1)); }
std::uint64_t voiceOverflowCount() { return g_launch.overflow.load(); }
std::uint64_t publicationCount() { return g_launch.publications.load(); }

// Returns the start, in seconds, of the next bar whose number is a multiple of `bars`; a position
// already on such a bar returns that bar. Zero or fewer bars means no quantizing.
double nextBarBoundary(const TempoMap& tempo, const MeterMap& meter, double seconds, int bars)
{
    if (bars <= 0)
        return seconds;
    const double b = tempo.beatsAt(std::max(seconds, 0.0));
    const ::BarInfo bar = meter.barAt(b);
    // A position past the bar's start counts as the next bar, with 1e-7 beats of tolerance for
    // rounding.
    std::int64_t index = bar.number + (b - bar.startBeats > 1e-7 ? 1 : 0);
    // Rounds up to a multiple: inside bar 5 with bars = 4, index is 6, k is 9 and the target is 8.
    // Exactly on bar 8, k is 11 and the target stays 8.
    const std::int64_t k = std::max<std::int64_t>(index, 0) + bars - 1;
    const std::int64_t target = k - k % bars;
    return tempo.secondsAt(meter.barBounds(target).startBeats);
}

// Turns a bar boundary in the song into an engine clock. At rate 48000, clock 100000 and position
// 40000, a boundary at 2 s is frame 96000, so 56000 frames ahead, giving clock 156000. `tempo`,
// when given, receives the clamped tempo at the boundary.
std::uint64_t launchTime(std::uint64_t clock, std::uint64_t position, std::uint64_t lookahead, int bars, double* tempo)
{
    const double rate = engineRate();
    const engine::TempoMeterMap& map = *engine::publishedTempoMap();
    const double t = nextBarBoundary(map.tempo, map.meter, static_cast<double>(position + lookahead) / rate, bars);
    // The difference is taken in double because it can be negative, which would wrap in unsigned
    // arithmetic.
    const double d = std::floor(t * rate + 0.5) - static_cast<double>(position);
    const std::uint64_t time = d <= 0.0 ? clock : clock + static_cast<std::uint64_t>(d);
    if (tempo)
        *tempo = std::clamp(map.tempo.bpmAt(t), 20.0, 999.0);
    // Neither rounding nor the fallback to `clock` may give a time inside the lookahead.
    return std::max(time, clock + lookahead);
}

// Does nothing for a slot without content. Leaves publishing to the caller.
void startVoice(int slot, int bars, std::uint64_t clock, std::uint64_t position, std::uint64_t lookahead)
{
    const Content* c = contentOf(slot);
    if (!c || c->kind == 0)
        return;
    double tempo = 120.0;
    const std::uint64_t start = launchTime(clock, position, lookahead, bars, &tempo);
    // The slot's own voices and those of its group end exactly where the new one starts. This runs
    // before the search for a free voice, so a queued voice it clears can be reused at once.
    stopSlotOrGroupAt(start, slot, c->group);
    LaunchVoice* free = nullptr;
    int index = 0;
    for (; index < kLaunchVoices; ++index)
        if (!inUse(g_launch.voices[index])) {
            free = &g_launch.voices[index];
            break;
        }
    if (!free) {
        g_launch.overflow.fetch_add(1);
        return;
    }
    g_launch.idCounter = g_launch.idCounter == -1 ? 1 : g_launch.idCounter + 1;
    free->id = g_launch.idCounter;
    free->slot = slot;
    free->group = c->group;
    free->startClock = start;
    free->endClock = kNoEnd;
    // Worked out once at launch: 120 bpm at 48000 gives 24000 frames per beat, so 4 beats loop
    // every 96000 frames. The minimum of 64 keeps each cycle longer than zero, which the cycle
    // loops rely on to move forward.
    free->framesPerBeat = 60.0 / tempo * engineRate();
    free->lengthFrames = std::max(free->framesPerBeat * c->length, 64.0);
    free->stoppedByTransport = 0;
    // Can only grow here; publishVoices recounts it and may lower it.
    g_launch.voiceCount = std::max(g_launch.voiceCount, index + 1);
}

bool stopSlotAt(std::uint64_t time, int slot)
{
    return stopMatching(time, [&](const LaunchVoice& v) { return v.slot == slot; });
}
bool stopGroupAt(std::uint64_t time, int group)
{
    return stopMatching(time, [&](const LaunchVoice& v) { return v.group == group; });
}
bool stopAllAt(std::uint64_t time)
{
    return stopMatching(time, [](const LaunchVoice&) { return true; });
}
bool stopSlotOrGroupAt(std::uint64_t time, int slot, int group)
{
    // Without the group >= 0 test, voices that have no group would stop one another.
    return stopMatching(time, [&](const LaunchVoice& v) { return v.slot == slot || (group >= 0 && v.group == group); });
}

// Starts the launches that were waiting for the transport, timed from its scheduled start or
// current position with no lookahead. They stay pending while it is stopped or in pattern mode.
void firePendingLaunches()
{
    const auto& t = engine::transportState();
    if (t.patternMode.load())
        return;
    std::uint64_t clock, position;
    if (t.startScheduled.load()) {
        clock = t.scheduledStartClock.load();
        position = t.scheduledStartFrame.load();
    } else if (t.playing.load()) {
        clock = t.engineClock.load();
        position = t.songFrame.load();
    } else {
        return;
    }
    bool changed = false;
    // Tails left by stopAllLaunchVoices are removed first, so they neither sound into the new
    // start nor occupy voices.
    for (LaunchVoice& v : g_launch.voices)
        if (inUse(v) && v.stoppedByTransport) {
            clearVoice(v);
            changed = true;
        }
    for (int slot = 0; slot < kLaunchSlots; ++slot) {
        const std::uint8_t p = engine::pendingLaunch(slot);
        if (p == 0)
            continue;
        // Cleared before starting, so each request fires once. The stored value is the bar count
        // plus one: 0 is none, 1 starts unquantized, 5 waits for a 4-bar boundary.
        engine::setPendingLaunch(slot, 0);
        startVoice(slot, p - 1, clock, position, 0);
        changed = true;
    }
    if (changed)
        publishVoices();
}

// Writer half of a sequence lock: the counter is odd during the copy and even again afterwards.
// There must be only one writer at a time, or two increments could make the counter look even in
// mid-copy.
void publishVoices()
{
    int count = 0;
    for (int i = 0; i < kLaunchVoices; ++i)
        if (inUse(g_launch.voices[i]))
            count = i + 1;
    g_launch.voiceCount = count;
    g_launch.sequence.fetch_add(1, std::memory_order_acq_rel);
    // Keeps the mirror writes below from becoming visible ahead of the odd counter.
    std::atomic_thread_fence(std::memory_order_release);
    std::copy(std::begin(g_launch.voices), std::end(g_launch.voices), g_launch.mirrorVoices);
    for (int s = 0; s < kLaunchSlots; ++s)
        g_launch.mirrorPending[s].store(engine::pendingLaunch(s), std::memory_order_relaxed);
    g_launch.sequence.fetch_add(1, std::memory_order_release);
    g_launch.publications.fetch_add(1, std::memory_order_release);
}

// Reader half of the sequence lock, which gives up after eight attempts instead of waiting. The
// arrays need room for kLaunchVoices and kLaunchSlots entries, and their contents must not be used
// when this returns false.
bool readVoiceMirror(LaunchVoice* voices, std::uint8_t* pending)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint32_t before = g_launch.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        // The copy may race a writer; the sequence check below discards a torn one.
        std::copy(std::begin(g_launch.mirrorVoices), std::end(g_launch.mirrorVoices), voices);
        for (int s = 0; s < kLaunchSlots; ++s)
            pending[s] = g_launch.mirrorPending[s].load(std::memory_order_relaxed);
        // Keeps the copy from being reordered after the second look at the counter.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_launch.sequence.load(std::memory_order_relaxed) == before)
            return true;
    }
    return false;
}

namespace {

struct MirrorView {
    std::vector<LaunchVoice> voices = std::vector<LaunchVoice>(kLaunchVoices);
    std::vector<std::uint8_t> pending = std::vector<std::uint8_t>(kLaunchSlots);
    std::uint64_t clock = 0;
    bool running = false;
};

// Copies the mirror and the engine clock into a per-thread view; null when torn.
MirrorView* readView()
{
    // One view per thread avoids allocating on each query. The returned pointer's contents are
    // overwritten by the next call on the same thread.
    static thread_local MirrorView view;
    if (!readVoiceMirror(view.voices.data(), view.pending.data()))
        return nullptr;
    const auto& t = engine::transportState();
    view.running = t.playing.load() || t.startScheduled.load();
    // Stays 0 when no consistent clock stamp could be read; progressOf treats 0 as unknown.
    view.clock = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint32_t seq = t.stampSequence.load(std::memory_order_acquire);
        if (seq & 1u)
            continue;
        const std::uint64_t clock = t.stampClock.load(std::memory_order_relaxed);
        if (t.stampSequence.load(std::memory_order_acquire) == seq) {
            view.clock = clock;
            break;
        }
    }
    return &view;
}

// Returns bits: 1 queued, 2 sounding, 4 sounding with an end set. Voices of one slot combine, so
// an old voice about to end and its queued successor give 7. With the transport stopped only the
// pending launch counts.
int stateOf(const MirrorView& view, int slot)
{
    int bits = view.pending[static_cast<std::size_t>(slot)] ? 1 : 0;
    if (!view.running)
        return bits;
    for (const LaunchVoice& v : view.voices) {
        if (!inUse(v) || v.slot != slot)
            continue;
        if (view.clock < v.startClock)
            bits |= 1;
        else if (v.endClock == kNoEnd)
            bits |= 2;
        else if (view.clock < v.endClock)
            bits |= 2 | 4;
    }
    return bits;
}

// Fraction of the current cycle, or -1 when the voice is not sounding. Start 1000, length 400 and
// clock 1500 fall in cycle 1, from 1400 to 1800, giving 0.25.
double progressOf(const MirrorView& view, const LaunchVoice& v)
{
    if (!engine::transportState().playing.load() || view.clock == 0)
        return -1.0;
    if (view.clock < v.startClock || (v.endClock != kNoEnd && view.clock >= v.endClock))
        return -1.0;
    const std::int64_t n = cycleAt(v, view.clock);
    if (n < 0)
        return -1.0;
    const double k = static_cast<double>(cycleStart(v, n));
    const double m = static_cast<double>(cycleStart(v, n + 1));
    return m > k ? std::clamp((static_cast<double>(view.clock) - k) / (m - k), 0.0, 1.0) : 0.0;
}

} // namespace

int slotState(int slot)
{
    if (slot < 0 || slot >= kLaunchSlots)
        return 0;
    const MirrorView* view = readView();
    return view ? stateOf(*view, slot) : 0;
}

double slotProgress(int slot)
{
    if (slot < 0 || slot >= kLaunchSlots)
        return -1.0;
    const MirrorView* view = readView();
    if (!view)
        return -1.0;
    for (const LaunchVoice& v : view->voices)
        if (inUse(v) && v.slot == slot) {
            // A voice that is still queued gives -1 and is passed over, so it does not hide one
            // that is sounding.
            const double p = progressOf(*view, v);
            if (p >= 0.0)
                return p;
        }
    return -1.0;
}

int listActiveSlots(int* slots, int* states, double* progress, int capacity)
{
    if (!slots || !states || capacity <= 0)
        return 0;
    const MirrorView* view = readView();
    if (!view)
        return 0;
    int count = 0;
    auto listed = [&](int slot) {
        for (int i = 0; i < count; ++i)
            if (slots[i] == slot)
                return true;
        return false;
    };
    auto add = [&](int slot, const LaunchVoice* voice) {
        if (count >= capacity || listed(slot))
            return;
        const int bits = stateOf(*view, slot);
        // Sounding outranks queued: 1 is queued, 2 playing, 3 playing with an end set.
        const int state = (bits & 2) ? ((bits & 4) ? 3 : 2) : ((bits & 1) ? 1 : 0);
        if (state == 0)
            return;
        slots[count] = slot;
        states[count] = state;
        if (progress)
            progress[count] = state >= 2 && voice ? progressOf(*view, *voice) : -1.0;
        ++count;
    };
    // Pending slots come first and bring no voice, so their progress is reported as -1 even when
    // the slot is also sounding.
    for (int s = 0; s < kLaunchSlots; ++s)
        if (view->pending[static_cast<std::size_t>(s)])
            add(s, nullptr);
    for (const LaunchVoice& v : view->voices)
        if (inUse(v) && v.slot >= 0 && v.slot < kLaunchSlots)
            add(v.slot, &v);
    return count;
}

// Reports the newest voice of the slot, queued or sounding; each output may be null. The end is
// kNoEnd while no stop is set.
bool slotTiming(int slot, std::uint64_t* start, std::uint64_t* end, double* period)
{
    const MirrorView* view = readView();
    if (!view || slot < 0 || slot >= kLaunchSlots)
        return false;
    const LaunchVoice* best = nullptr;
    for (const LaunchVoice& v : view->voices)
        if (inUse(v) && v.slot == slot && (!best || v.id > best->id))
            best = &v;
    if (!best)
        return false;
    if (start)
        *start = best->startClock;
    if (end)
        *end = best->endClock;
    if (period)
        *period = best->lengthFrames;
    return true;
}

void applyLaunchCommand(int kind, int target, int quantizeBars)
{
    std::uint64_t clock = 0, position = 0, lookahead = 0;
    // Without a running or scheduled transport, launches are dropped and stops use time 0, which
    // frees the voices at once.
    const bool timed = commandTime(clock, position, lookahead);
    switch (static_cast<engine::TransportCommandKind>(kind)) {
    case engine::TransportCommandKind::LaunchSlot:
        if (timed && target >= 0 && target < kLaunchSlots)
            startVoice(target, quantizeBars, clock, position, lookahead);
        break;
    case engine::TransportCommandKind::StopSlot:
        stopSlotAt(timed ? launchTime(clock, position, lookahead, quantizeBars) : 0, target);
        break;
    case engine::TransportCommandKind::StopGroup:
        stopGroupAt(timed ? launchTime(clock, position, lookahead, quantizeBars) : 0, target);
        break;
    case engine::TransportCommandKind::StopAllSlots:
        stopAllAt(timed ? launchTime(clock, position, lookahead, quantizeBars) : 0);
        break;
    default:
        return;
    }
    publishVoices();
}

// Adds to the output buffers and never clears them. `a` is the engine clock of the block's first
// frame.
void renderLaunchAudio(std::uint64_t a, int frames, float* const* channelLefts, float* const* channelRights,
                       int channelCount, float* directLeft, float* directRight)
{
    if (g_launch.voiceCount == 0 || frames <= 0)
        return;
    const double rate = engineRate();
    const auto fade = static_cast<double>(engine::declickFrames());
    const auto n = static_cast<std::uint64_t>(frames);
    for (int vi = 0; vi < g_launch.voiceCount; ++vi) {
        const LaunchVoice& v = g_launch.voices[vi];
        // Skips voices that start after this block or ended before it.
        if (!inUse(v) || v.startClock >= a + n || (v.endClock != kNoEnd && v.endClock <= a))
            continue;
        const Content* c = contentOf(v.slot);
        if (!c || c->kind != 1 || !c->audio || c->frames < 1 || c->channels < 1
            || c->audio->size() < c->frames * static_cast<std::uint64_t>(c->channels))
            continue;
        // A voice plays into its group's channel only if that channel has both buffers; otherwise
        // it goes to the direct outputs.
        float* outL = directLeft;
        float* outR = directRight;
        if (v.group >= 0 && v.group < channelCount && channelLefts && channelRights && channelLefts[v.group]
            && channelRights[v.group]) {
            outL = channelLefts[v.group];
            outR = channelRights[v.group];
        }
        const double contentRate = c->sampleRate > 0 ? c->sampleRate : rate;
        // Content frames per output frame: 44100 material at 48000 advances 0.91875 per frame.
        const double e = contentRate / rate;
        const std::int16_t* data = c->audio->data();
        const int nc = c->channels;
        const std::uint64_t F = c->frames;
        auto sample = [&](std::uint64_t frame, int ch) {
            // Mono feeds both sides; from wider material only the first two channels are used.
            return static_cast<float>(data[frame * nc + (nc > 1 ? ch : 0)]) / 32767.0f;
        };
        const std::uint64_t j0 = v.startClock > a ? v.startClock - a : 0;
        std::int64_t cycle = std::max<std::int64_t>(cycleAt(v, a + j0), 0);
        std::uint64_t K = cycleStart(v, cycle);
        std::uint64_t M = cycleStart(v, cycle + 1);
        for (std::uint64_t j = j0; j < n; ++j) {
            const std::uint64_t q = a + j;
            float gain = c->gain;
            if (v.endClock != kNoEnd) {
                if (q >= v.endClock)
                    break;
                const double remaining = static_cast<double>(v.endClock - q);
                // Linear fade towards the end clock: with a fade of 100 frames and 25 remaining, a
                // quarter of the gain is left. A fade of 0 never enters this branch, so nothing is
                // divided by zero.
                if (remaining < fade)
                    gain = static_cast<float>(c->gain * remaining / fade);
            }
            // Moves to the next cycle at its rounded start, which restarts the content from its
            // first frame.
            while (q >= M) {
                K = M;
                ++cycle;
                M = cycleStart(v, cycle + 1);
            }
            const std::uint64_t o = q - K;
            float l = 0.0f, r = 0.0f;
            if (e == 1.0) {
                // Content shorter than the cycle leaves silence until the next one; longer content
                // is cut at the cycle's end.
                if (o >= F)
                    continue;
                l = sample(o, 0);
                r = sample(o, 1);
            } else {
                const double s = static_cast<double>(o) * e;
                const auto i = static_cast<std::uint64_t>(s);
                if (i >= F)
                    continue;
                // The last frame interpolates with itself instead of reading past the data.
                const std::uint64_t i2 = std::min(i + 1, F - 1);
                const auto f = static_cast<float>(s - static_cast<double>(i));
                l = sample(i, 0) + (sample(i2, 0) - sample(i, 0)) * f;
                r = sample(i, 1) + (sample(i2, 1) - sample(i, 1)) * f;
            }
            outL[j] += gain * l;
            outR[j] += gain * r;
        }
    }
}

void expireLaunchVoices()
{
    if (g_launch.voiceCount == 0)
        return;
    const auto grace = static_cast<std::uint64_t>(engineRate() / 4.0);
    const std::uint64_t now = engine::transportState().engineClock.load();
    bool changed = false;
    for (LaunchVoice& v : g_launch.voices) {
        if (!inUse(v))
            continue;
        // A voice that ends no later than it starts goes at once; others stay a quarter second
        // past their end, 12000 frames at 48000. kNoEnd is tested first so that the grace is not
        // added to it.
        if (v.startClock >= v.endClock || (v.endClock != kNoEnd && now >= v.endClock + grace)) {
            clearVoice(v);
            changed = true;
        }
    }
    if (changed)
        publishVoices();
}

} // namespace launchrt

namespace engine {

// Gives started voices a tail of 3 ms, 144 frames at 48000, frees those not yet started and drops
// pending launches.
void stopAllLaunchVoices()
{
    const std::uint64_t now = transportState().engineClock.load();
    const auto tail = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(0.003 * launchrt::engineRate()));
    bool any = false;
    for (launchrt::LaunchVoice& v : launchrt::g_launch.voices) {
        if (!launchrt::inUse(v))
            continue;
        any = true;
        if (v.startClock < now) {
            // An end already set within the tail is kept. The mark lets firePendingLaunches remove
            // the voice if the transport restarts early.
            v.endClock = std::min(v.endClock, now + tail);
            v.stoppedByTransport = 1;
        } else {
            launchrt::clearVoice(v);
        }
    }
    for (int s = 0; s < launchrt::kLaunchSlots; ++s)
        if (pendingLaunch(s)) {
            any = true;
            setPendingLaunch(s, 0);
        }
    if (any)
        launchrt::publishVoices();
}

} // namespace engine
