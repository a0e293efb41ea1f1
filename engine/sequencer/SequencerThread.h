#pragma once
// The sequencer thread turns the published snapshots into events stamped
// with engine clock frames a few blocks ahead of the audio callback: chased
// and windowed notes, controller rows and step hits. Note routing by target
// (note key = target x 256 + pitch) and the release operations live here too.

#include "engine/sequencer/SeqSnapshots.h"

#include <atomic>
#include <cstdint>

namespace engine {

void ensureSequencerThread();
void stopSequencerThread();
bool sequencerThreadRunning();

/** Look-ahead in blocks: at least 4, covering the output latency (at most
    0.25 s) plus 8 ms, plus the deepest host pipeline. */
std::uint64_t computeSequencerLead(double rate, std::uint32_t blockFrames, double outputLatencySeconds,
                                   int pipelineDepth);
/** The lead for the running engine. [[ any_thread ]] */
std::uint64_t sequencerLead();

// Note keys. [[ sequencer_thread ]] or the window.
inline std::int64_t noteKey(std::int32_t target, int pitch)
{
    return static_cast<std::int64_t>(target) * 256 + (pitch & 255);
}
bool sendNoteNow(std::int64_t key, int velocity, bool on, double sampleOffset);
bool sendNoteAt(std::int64_t key, int velocity, bool on, std::uint64_t clockFrame, double sampleOffset);
bool sendNoteNowReleasing(std::int64_t key, int velocity, bool on, double sampleOffset);
bool sendNoteAtReleasing(std::int64_t key, int velocity, bool on, std::uint64_t clockFrame, double sampleOffset);
/** Note-ons for the stacked velocities of a note; each accepted one is counted for the key. */
void sendStackedNoteOns(std::int64_t key, const std::int32_t stacked[3], std::uint64_t clockFrame,
                        double sampleOffset);
int takeStackedCount(std::int64_t key);

/** The mixer channel the keyboard sample plays into (-1 default). */
void setLiveChannel(int channel);

/** Releases every held note and resets the thread's tables. [[ sequencer_thread ]] */
void seqReleaseAll(const char* reason);

// Controllers. [[ sequencer_thread ]]
void applySeqController(std::int32_t target, std::int32_t controller, std::int32_t value);

/** The step generator's draw: xorshift32, result (x mod 2^24) / 2^24. */
double stepRandomDraw(std::uint32_t& state);

// Counters and read-outs. [[ any_thread ]]
struct SeqCounters {
    std::atomic<std::uint64_t> seek { 0 };
    std::atomic<std::uint64_t> fellBehind { 0 };
    std::atomic<std::uint64_t> fellBehindFrames { 0 };
    std::atomic<std::uint64_t> retrigger { 0 };
    std::atomic<std::uint64_t> duplicateNoteOn { 0 };
    std::atomic<std::uint64_t> duplicateWithOff { 0 };
    std::atomic<std::uint64_t> resentSkip { 0 };
    std::atomic<std::uint64_t> noteFail { 0 };
};
SeqCounters& seqCounters();
std::uint64_t seqSeekCount();
std::uint64_t seqFellBehindCount();
std::uint64_t seqFellBehindFrames();
std::uint64_t seqRetriggerCount();
std::uint64_t seqDuplicateNoteOnCount();
std::uint64_t seqDuplicateWithOffCount();
std::uint64_t seqNoteFailCount();
bool controllerAutomationActive();

bool isNoteSounding(std::int32_t id, int pitch);
int soundingNotes(std::int32_t id, std::uint8_t* pitches, std::uint8_t* velocities, int max);

/** Clears the mute and solo flags and asks the sequencer to flush. */
void clearMuteSolo();

/** The channel wake slots (9 per channel) and their counter. [[ audio_thread ]] */
void postChannelWake(int channel, const std::int32_t* ids, int count, std::uint64_t clockFrame);

} // namespace engine
