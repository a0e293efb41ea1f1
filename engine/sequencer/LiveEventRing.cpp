/*
 * Passes note and sample events from any number of producer threads to one consumer through a
 * fixed ring. The queue functions check and clamp their arguments, build a LiveEvent and hand it
 * to pushLiveEvent, which serialises producers with a mutex. The consumer drains without a lock,
 * taking events that are due and leaving later ones in place, and rtDrainLiveEventsIntoVoices
 * turns them into voice starts and releases. A generation counter stamped on each event lets
 * scheduled note-ons be cancelled in bulk.
 */
#include "engine/sequencer/LiveEventRing.h"

#include "engine/sources/SampleVoices.h"

#include <algorithm>
#include <mutex>

namespace engine {

namespace {

// Producers move write and the consumer moves read; the slots between them belong to the consumer
// until read has passed them.
struct Ring {
    LiveEvent slots[kLiveRingSlots];
    std::atomic<int> write { 0 };
    std::atomic<int> read { 0 };
    std::mutex producers;
    std::atomic<std::int32_t> generation { 0 };
    // Consumer-only hints.
    int seenWrite = -1;
    std::uint64_t earliestPending = 0;
};

Ring& ring()
{
    static Ring r;
    return r;
}

SampleSlot* slotFor(int slot) { return &sampleSlot(slot); }

std::atomic<LiveEventObserver> g_observer { nullptr };
std::atomic<void*> g_observerUser { nullptr };
std::atomic<bool> g_ringOutTail { false };

struct VoiceDrain {
    std::uint64_t clock = 0;
    bool playing = false;
};

// The observer is called before any filtering, so it also sees note-ons that are dropped below. A
// note-on with velocity 0 is handled as a release.
void takeIntoVoices(const LiveEvent& e, void* user)
{
    const auto* d = static_cast<const VoiceDrain*>(user);
    if (LiveEventObserver o = g_observer.load(std::memory_order_acquire))
        o(e, d->clock, g_observerUser.load(std::memory_order_relaxed));
    const bool noteOn = e.kind == 0 && e.velocity > 0;
    if (!noteOn) {
        releaseSampleVoices(e.pitch, e.slot, e.channel);
        return;
    }
    // With the ring-out tail on and playback stopped, sequenced note-ons are discarded while
    // releases still get through.
    if (e.sequenced && g_ringOutTail.load(std::memory_order_relaxed) && !d->playing)
        return;
    if (e.slot == nullptr || e.pitchedSlotNote) {
        startPitchedVoice(e.pitch, e.velocity, d->clock, e.sampleOffset, e.sequenced != 0, e.channel,
                          e.slot);
        return;
    }
    startSampleHit(e.slot, e.pitch, e.velocity, d->clock, e.sequenced != 0, e.channel, e.gain, e.rate,
                   static_cast<std::uint64_t>(std::max(0, e.length)), e.chokeGroup);
}

// Out-of-range channels become -1 rather than the nearest valid channel.
int clampChannel(int channel) { return channel >= 0 && channel <= 127 ? channel : -1; }

} // namespace

void setLiveEventObserver(LiveEventObserver observer, void* user)
{
    // The user pointer is stored first, so a consumer that sees the new observer through the
    // release store also sees its user pointer.
    g_observerUser.store(user, std::memory_order_relaxed);
    g_observer.store(observer, std::memory_order_release);
}

void setLiveRingOutTail(bool on) { g_ringOutTail.store(on, std::memory_order_relaxed); }

void rtDrainLiveEventsIntoVoices(int frameOffset, std::uint64_t clockFrame, bool playing)
{
    VoiceDrain d { clockFrame, playing };
    drainLiveEvents(frameOffset, clockFrame, &takeIntoVoices, &d);
}

std::int32_t liveEventGeneration() { return ring().generation.load(std::memory_order_acquire); }
// Makes the stamps of all events queued so far stale; the drain then drops scheduled note-ons that
// carry an old stamp.
void raiseLiveEventGeneration() { ring().generation.fetch_add(1, std::memory_order_acq_rel); }

bool pushLiveEvent(const LiveEvent& event)
{
    Ring& r = ring();
    std::lock_guard<std::mutex> lock(r.producers);
    const int w = r.write.load(std::memory_order_relaxed);
    const int next = (w + 1) % kLiveRingSlots;
    // One slot always stays free, because equal indices mean empty. A full ring refuses the event
    // and the caller gets false.
    if (next == r.read.load(std::memory_order_acquire))
        return false;
    LiveEvent& slot = r.slots[w];
    slot = event;
    slot.consumed = 0;
    slot.generation = r.generation.load(std::memory_order_acquire);
    // The release store comes last, so the consumer cannot see the new index before the slot is
    // filled.
    r.write.store(next, std::memory_order_release);
    return true;
}

// A clockFrame of 0 makes the event immediate, to be taken by the drain with the same frameOffset;
// any other value is a due time on the clock.
bool queueLiveNoteOn(int pitch, int velocity, int frameOffset, std::uint64_t clockFrame, double sampleOffset,
                     bool sequenced, int channel)
{
    LiveEvent e;
    e.kind = 0;
    e.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    e.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
    e.frameOffset = std::max(0, frameOffset);
    e.clockFrame = clockFrame;
    e.sampleOffset = std::max(0.0, sampleOffset);
    e.sequenced = sequenced ? 1 : 0;
    e.channel = clampChannel(channel);
    return pushLiveEvent(e);
}

bool queueLiveNoteOff(int pitch, int frameOffset, std::uint64_t clockFrame)
{
    LiveEvent e;
    e.kind = 1;
    e.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    e.frameOffset = std::max(0, frameOffset);
    e.clockFrame = clockFrame;
    return pushLiveEvent(e);
}

// Slot numbers outside 0 to 127 are refused, while pitch and velocity are clamped before they are
// narrowed to 8 bits.
bool queueSlotNoteOn(int slot, int pitch, int velocity, std::uint64_t clockFrame, double sampleOffset, int channel)
{
    if (slot < 0 || slot > 127)
        return false;
    LiveEvent e;
    e.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    e.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
    e.clockFrame = clockFrame;
    e.slot = slotFor(slot);
    e.pitchedSlotNote = 1;
    e.sampleOffset = std::max(0.0, sampleOffset);
    e.sequenced = 1;
    e.channel = clampChannel(channel);
    return pushLiveEvent(e);
}

bool queueSlotNoteOff(int slot, int pitch, std::uint64_t clockFrame, int channel)
{
    if (slot < 0 || slot > 127)
        return false;
    LiveEvent e;
    e.kind = 1;
    e.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    e.clockFrame = clockFrame;
    e.slot = slotFor(slot);
    e.pitchedSlotNote = 1;
    e.channel = clampChannel(channel);
    return pushLiveEvent(e);
}

bool queueSampleHit(int slot, int velocity, std::uint64_t clockFrame, int channel, float gain, float rate,
                    std::int32_t lengthFrames, std::int32_t chokeGroup, bool timed)
{
    // Written as a negated comparison so that a NaN gain is refused as well.
    if (slot < 0 || slot > 127 || !(gain > 0.0f))
        return false;
    LiveEvent e;
    // The minimum is 1, since velocity 0 would turn the hit into a release.
    e.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
    e.clockFrame = clockFrame;
    e.slot = slotFor(slot);
    // Marks the event as scheduled even when its clock is 0, which would otherwise mean immediate.
    e.timed = timed ? 1 : 0;
    e.sequenced = clockFrame != 0 || timed ? 1 : 0;
    e.channel = clampChannel(channel);
    e.gain = std::min(gain, 16.0f);
    e.rate = rate;
    e.length = lengthFrames;
    e.chokeGroup = chokeGroup;
    return pushLiveEvent(e);
}

bool triggerSampleSlot(int slot, int velocity, int channel, float gain)
{
    return queueSampleHit(slot, velocity, 0, channel, gain, 1.0f, 0, 0);
}

// Scans in push order, not in order of due time. The write index is read once, so events pushed
// during the scan wait for the next call.
void drainLiveEvents(int frameOffset, std::uint64_t clockFrame, LiveEventSink take, void* user)
{
    Ring& r = ring();
    const int w = r.write.load(std::memory_order_acquire);
    int rd = r.read.load(std::memory_order_relaxed);
    if (rd == w) {
        r.seenWrite = w;
        return;
    }
    // Nothing new was pushed and the earliest scheduled event is still ahead, so the scan can be
    // skipped.
    if (w == r.seenWrite && r.earliestPending != 0 && clockFrame < r.earliestPending)
        return;
    const std::int32_t generation = r.generation.load(std::memory_order_acquire);
    std::uint64_t earliest = 0;
    bool immediateWaits = false;
    for (int i = rd; i != w; i = (i + 1) % kLiveRingSlots) {
        LiveEvent& e = r.slots[i];
        if (e.consumed)
            continue;
        if (e.clockFrame != 0 || e.timed) {
            // Only note-ons are cancelled; scheduled releases still go out, so sounding notes can
            // end. The test precedes the due-time test, so a stale note-on is never played.
            if (e.kind == 0 && e.generation != generation) {
                e.consumed = 1;
                continue;
            }
            if (e.clockFrame > clockFrame) {
                if (earliest == 0 || e.clockFrame < earliest)
                    earliest = e.clockFrame;
                continue;
            }
        } else if (e.frameOffset != frameOffset) {
            immediateWaits = true;
            continue;
        }
        e.consumed = 1;
        if (take)
            take(e, user);
    }
    // Slots are freed only from the front: if slot 0 still waits, a consumed slot 1 stays occupied
    // until slot 0 is done.
    while (rd != w && r.slots[rd].consumed)
        rd = (rd + 1) % kLiveRingSlots;
    r.read.store(rd, std::memory_order_release);
    r.seenWrite = w;
    // An immediate event waits for a matching offset, not for a time, so 0 switches the shortcut
    // off.
    r.earliestPending = immediateWaits ? 0 : earliest;
}

// Counts consumed slots still held behind a waiting event. In a ring of 8, write 1 and read 6 give
// (1 - 6 + 8) % 8 = 3.
int pendingLiveEvents()
{
    const int w = ring().write.load(std::memory_order_acquire);
    const int rd = ring().read.load(std::memory_order_acquire);
    return (w - rd + kLiveRingSlots) % kLiveRingSlots;
}

// Copies waiting events without consuming them; the lock keeps producers from refilling slots
// meanwhile.
int peekLiveEvents(LiveEvent* out, int capacity)
{
    Ring& r = ring();
    std::lock_guard<std::mutex> lock(r.producers);
    const int w = r.write.load(std::memory_order_acquire);
    int n = 0;
    for (int i = r.read.load(std::memory_order_acquire); i != w && n < capacity; i = (i + 1) % kLiveRingSlots)
        if (!r.slots[i].consumed)
            out[n++] = r.slots[i];
    return n;
}

void clearLiveEventRing()
{
    Ring& r = ring();
    std::lock_guard<std::mutex> lock(r.producers);
    r.read.store(r.write.load());
    // No write index is -1, so the next scan cannot be skipped on outdated hints.
    r.seenWrite = -1;
    r.earliestPending = 0;
}

} // namespace engine
