/*
 * Carries transport commands from GUI-side callers to the audio callback and executes them. A post
 * goes into a ring emptied by drainTransportCommands or, while no stream runs, straight into
 * applyTransportCommand, so both routes share one switch. That switch stores the new mode and
 * frame positions first and then re-derives the step and metronome positions from them, so the
 * order of stores and resets matters. Sample payloads travel by pointer and are deleted outside
 * the switch, either directly by the post or through the retire list once swapSample has marked
 * them.
 */
#include "engine/transport/CommandRing.h"

#include "engine/core/ControlMutex.h"
#include "engine/launch/LaunchRuntime.h"
#include "engine/sources/SampleVoices.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TransportState.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// One slot stays empty at all times, so equal indices can only mean an empty ring. Posting moves
// writeIndex and draining moves readIndex; neither side writes the other's index, which is why the
// two need no lock between them.
struct TransportRing {
    std::array<TransportCommand, kTransportRingSlots> slots {};
    std::atomic<std::uint32_t> writeIndex { 0 };
    std::atomic<std::uint32_t> readIndex { 0 };
};

TransportRing& ring()
{
    static TransportRing r;
    return r;
}

std::atomic<std::int64_t> g_livePayloads { 0 };
std::atomic<std::uint64_t> g_swapCuts { 0 };
std::array<std::atomic<std::uint8_t>, 1024> g_pendingLaunch {};

std::uint64_t activePosition(const TransportState& t)
{
    return t.patternMode.load() ? t.patternFrame.load() : t.songFrame.load();
}

void clearPendingLaunches()
{
    for (auto& p : g_pendingLaunch)
        p.store(0, std::memory_order_relaxed);
}

void swapSample(SampleSwapPayload* payload)
{
    if (!payload)
        return;
    if (SampleSlot* slot = payload->target) {
        // The slot's voices end before its arrays change, so none of them plays on across the
        // exchange. Swapping vectors only trades their buffers, so nothing is allocated or freed
        // here.
        g_swapCuts.fetch_add(cutSampleVoicesOf(slot), std::memory_order_relaxed);
        // The arrays change owners; the payload takes the old ones back to the GUI side.
        std::swap(slot->left, payload->left);
        std::swap(slot->right, payload->right);
        slot->sampleRate = payload->sampleRate;
        slot->rootKey = payload->rootKey;
    }
    // A payload without a target is marked applied as well, so the retire list frees it.
    payload->applied.store(true, std::memory_order_release);
}

} // namespace

SampleSwapPayload::SampleSwapPayload() { g_livePayloads.fetch_add(1, std::memory_order_relaxed); }
SampleSwapPayload::~SampleSwapPayload() { g_livePayloads.fetch_sub(1, std::memory_order_relaxed); }

std::int64_t liveSampleSwapPayloads() { return g_livePayloads.load(std::memory_order_relaxed); }

SampleSlot& sampleSlot(int index)
{
    static std::array<SampleSlot, 129> slots;
    // An index outside 0..128 falls back to the keyboard slot, so the reference is valid for every
    // input: -1 and 200 both give slot 128. A caller that writes through a bad index therefore
    // changes the keyboard sample.
    if (index < 0 || index > kKeyboardSampleSlot)
        index = kKeyboardSampleSlot;
    return slots[static_cast<std::size_t>(index)];
}

std::uint64_t sampleSwapCutCount() { return g_swapCuts.load(std::memory_order_relaxed); }

void setPendingLaunch(int slot, std::uint8_t value)
{
    if (slot >= 0 && slot <= 1023)
        g_pendingLaunch[static_cast<std::size_t>(slot)].store(value, std::memory_order_relaxed);
}

std::uint8_t pendingLaunch(int slot)
{
    if (slot < 0 || slot > 1023)
        return 0;
    return g_pendingLaunch[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
}

void postTransportCommand(const TransportCommand& command)
{
    auto& t = transportState();
    if (!t.streamRunning.load(std::memory_order_acquire)) {
        // A block length of 0 makes Play start directly instead of scheduling its start. The
        // payload never enters the retire list on this path, so the delete below is its only one.
        applyTransportCommand(command, 0);
        if (command.payload) {
            // Applied on this thread: whatever the payload holds now (the old arrays) goes.
            delete command.payload;
        }
        collectRetired();
        return;
    }
    auto& r = ring();
    const std::uint32_t w = r.writeIndex.load(std::memory_order_relaxed);
    const std::uint32_t next = (w + 1) % kTransportRingSlots;
    // The acquire load pairs with the release store in drainTransportCommands: once a slot counts
    // as free, the reader has finished copying it. With writeIndex at 255, next wraps to 0, and a
    // readIndex of 0 then means full.
    if (next == r.readIndex.load(std::memory_order_acquire)) {
        // A full ring drops the command; its payload is freed here, off the audio thread.
        delete command.payload;
        return;
    }
    r.slots[w] = command;
    // The release store comes after the slot is written, so a reader that sees the new index also
    // sees the whole command.
    r.writeIndex.store(next, std::memory_order_release);
    // The command may already have been applied by now. That does no harm, since applying only
    // sets a flag and the payload is deleted by collectRetired on this side.
    if (command.payload)
        retirePayload(command.payload);
    collectRetired();
}

void applyTransportCommand(const TransportCommand& c, std::uint32_t blockFrames)
{
    auto& t = transportState();
    switch (static_cast<TransportCommandKind>(c.kind)) {
    case TransportCommandKind::Play:
        t.stopPending.store(false);
        t.startPending.store(false);
        // Play during playback leaves the position and the step clock alone and only fires the
        // pending launches.
        if (t.playing.load()) {
            launchrt::firePendingLaunches();
            break;
        }
        // Inside a live block the start is deferred to engineClock plus blockFrames. The flag is
        // stored last, so whoever sees it set also sees the matching frame and clock. Offline
        // rendering and calls with no block start at once.
        if (blockFrames != 0 && !t.offlineRendering.load()) {
            t.scheduledStartFrame.store(activePosition(t));
            t.scheduledStartClock.store(t.engineClock.load() + blockFrames);
            t.startScheduled.store(true);
        } else {
            t.playing.store(true);
            t.stepClockFrame.store(activePosition(t));
            resetStepPosition();
            resetMetronomePosition();
        }
        launchrt::firePendingLaunches();
        break;
    case TransportCommandKind::Stop:
        t.startPending.store(false);
        stopAllLaunchVoices();
        clearPendingLaunches();
        t.startScheduled.store(false);
        t.playing.store(false);
        t.stopPending.store(false);
        // Stop puts the tempo back to the base value but stores no frame position, so a later Play
        // reads the current one through activePosition.
        t.currentTempo.store(t.baseTempo.load());
        break;
    case TransportCommandKind::SeekSong: {
        const auto frames = static_cast<std::uint64_t>(c.frames);
        t.songFrame.store(frames);
        t.publishedSongFrame.store(frames);
        t.stepClockFrame.store(frames);
        resetStepPosition();
        resetMetronomePosition();
        // A start that is still waiting has saved its own frame, which would otherwise undo this
        // seek. In pattern mode that saved frame is a pattern position, so a song seek leaves it
        // alone.
        if (t.startScheduled.load() && !t.patternMode.load())
            t.scheduledStartFrame.store(frames);
        break;
    }
    case TransportCommandKind::SeekPattern: {
        const std::uint64_t length = t.patternLengthFrames.load();
        // The target wraps into the pattern: frame 50000 in a pattern of 48000 becomes 2000. An
        // empty pattern gives 0, which also avoids a modulo by zero.
        const std::uint64_t frames = length == 0 ? 0 : static_cast<std::uint64_t>(c.frames) % length;
        t.patternFrame.store(frames);
        t.publishedPatternFrame.store(frames);
        if (t.patternMode.load()) {
            t.stepClockFrame.store(frames);
            resetStepPosition();
            resetMetronomePosition();
            if (t.startScheduled.load())
                t.scheduledStartFrame.store(frames);
        }
        break;
    }
    case TransportCommandKind::SwitchPatternMode:
        if (c.flag) {
            stopAllLaunchVoices();
            clearPendingLaunches();
        }
        // The mode is stored before the resets because both read it to choose the pattern or song
        // conversion. The pattern restarts at 0 in either direction, while leaving pattern mode
        // resumes the step clock at the song position.
        t.patternMode.store(c.flag);
        t.patternFrame.store(0);
        t.publishedPatternFrame.store(0);
        t.stepClockFrame.store(c.flag ? 0 : t.songFrame.load());
        resetStepPosition();
        resetMetronomePosition();
        if (t.startScheduled.load())
            t.scheduledStartFrame.store(c.flag ? 0 : t.songFrame.load());
        break;
    case TransportCommandKind::ResetStepPosition:
        resetStepPosition();
        break;
    case TransportCommandKind::ResetMetronome:
        resetMetronomePosition();
        break;
    case TransportCommandKind::SwapSample:
        swapSample(c.payload);
        break;
    case TransportCommandKind::LaunchSlot: {
        // The cast turns a negative target into a large unsigned number, so one comparison rejects
        // both ends of the range.
        if (static_cast<std::uint32_t>(c.target) > 1023)
            break;
        auto& pending = g_pendingLaunch[static_cast<std::size_t>(c.target)];
        // A launch is only remembered in pattern mode, or while the song neither plays nor has a
        // start scheduled. Otherwise it goes to the launch runtime at once and the slot's pending
        // byte is cleared.
        if (t.patternMode.load() || (!t.startScheduled.load() && !t.playing.load())) {
            // Clamping to 0..254 leaves room for the added 1 in a byte and keeps 0 free for
            // "none": -1 bars is stored as 1, 4 bars as 5 and 300 bars as 255.
            const int q = std::min(std::max(c.quantizeBars, 0), 254);
            pending.store(static_cast<std::uint8_t>(q + 1));
            launchrt::publishVoices();
        } else {
            pending.store(0);
            launchrt::applyLaunchCommand(c.kind, c.target, c.quantizeBars);
        }
        break;
    }
    case TransportCommandKind::StopSlot:
        // The pending byte goes too, or a launch still waiting could start the slot after it was
        // stopped.
        if (c.target >= 0 && c.target <= 1023)
            g_pendingLaunch[static_cast<std::size_t>(c.target)].store(0);
        launchrt::applyLaunchCommand(c.kind, c.target, c.quantizeBars);
        break;
    case TransportCommandKind::StopGroup:
        launchrt::applyLaunchCommand(c.kind, c.target, c.quantizeBars);
        break;
    case TransportCommandKind::StopAllSlots:
        clearPendingLaunches();
        launchrt::applyLaunchCommand(c.kind, c.target, c.quantizeBars);
        break;
    default:
        break; // kinds above 11 are ignored
    }
}

void drainTransportCommands(std::uint32_t blockFrames)
{
    auto& r = ring();
    std::uint32_t read = r.readIndex.load(std::memory_order_relaxed);
    // The write index is read again on each pass, so commands posted during the drain are applied
    // in the same call.
    while (read != r.writeIndex.load(std::memory_order_acquire)) {
        // The copy is needed because the next index store hands the slot back to the producer,
        // which may overwrite it while the command is being applied.
        const TransportCommand copy = r.slots[read];
        read = (read + 1) % kTransportRingSlots;
        r.readIndex.store(read, std::memory_order_release);
        applyTransportCommand(copy, blockFrames);
    }
}

void onStreamStopped()
{
    auto& t = transportState();
    t.streamRunning.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(controlMutex());
    drainTransportCommands(0);
    // A start scheduled by an earlier block has no further block to carry it out, so it takes
    // effect here from the active position.
    if (t.startScheduled.load()) {
        t.playing.store(true);
        t.stepClockFrame.store(activePosition(t));
        resetStepPosition();
        resetMetronomePosition();
        t.startScheduled.store(false);
    }
    collectRetired();
}

int queuedTransportCommands()
{
    auto& r = ring();
    const std::uint32_t w = r.writeIndex.load(std::memory_order_acquire);
    const std::uint32_t rd = r.readIndex.load(std::memory_order_acquire);
    // Adding the ring size before subtracting keeps the difference correct after a wrap: write 3
    // and read 250 give (3 + 256 - 250) % 256 = 9.
    return static_cast<int>((w + kTransportRingSlots - rd) % kTransportRingSlots);
}

} // namespace engine
