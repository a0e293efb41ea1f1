#pragma once
// Notes for the built-in sample player (keyboard sample, sample slots, step
// hits) travel to the audio callback through one ring of 2048 events.
// Producers on any thread are serialised by the ring mutex; the audio
// callback's sample-voice stage is the one consumer and takes no lock.

#include "engine/transport/CommandRing.h"

#include <atomic>
#include <cstdint>

namespace engine {

struct LiveEvent {
    std::uint8_t kind = 0;      // 0 note-on, 1 note-off
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::int32_t frameOffset = 0;
    std::uint64_t clockFrame = 0; // 0 = immediate unless timed
    std::uint8_t timed = 0;       // clockFrame is due even when 0
    SampleSlot* slot = nullptr;   // none = the keyboard sample
    std::uint8_t pitchedSlotNote = 0;
    double sampleOffset = 0.0;
    std::uint8_t sequenced = 0;
    std::int32_t generation = 0;
    std::uint8_t consumed = 0;
    std::int32_t channel = -1;
    float gain = 1.0f;
    float rate = 1.0f;
    std::int32_t length = 0;
    std::int32_t chokeGroup = 0;
};

inline constexpr int kLiveRingSlots = 2048;

bool pushLiveEvent(const LiveEvent& event);
bool queueLiveNoteOn(int pitch, int velocity, int frameOffset, std::uint64_t clockFrame, double sampleOffset,
                     bool sequenced, int channel);
bool queueLiveNoteOff(int pitch, int frameOffset, std::uint64_t clockFrame);
bool queueSlotNoteOn(int slot, int pitch, int velocity, std::uint64_t clockFrame, double sampleOffset, int channel);
bool queueSlotNoteOff(int slot, int pitch, std::uint64_t clockFrame, int channel);
/** A clock of 0 plays at once unless timed (a hit scheduled at engine clock 0). */
bool queueSampleHit(int slot, int velocity, std::uint64_t clockFrame, int channel, float gain, float rate,
                    std::int32_t lengthFrames, std::int32_t chokeGroup, bool timed = false);
bool triggerSampleSlot(int slot, int velocity, int channel, float gain);

/** The live-event generation; raised by the sequencer's release. [[ any_thread ]] */
std::int32_t liveEventGeneration();
void raiseLiveEventGeneration();

/** Takes the events due at one frame (immediate ones at its offset), oldest
    first, calling take for each; no lock, no allocation. [[ audio_thread ]] */
using LiveEventSink = void (*)(const LiveEvent& event, void* user);
void drainLiveEvents(int frameOffset, std::uint64_t clockFrame, LiveEventSink take, void* user);

/** The sample-voice stage's drain for one frame: starts and releases the
    sample voices by the events due. [[ audio_thread ]] */
void rtDrainLiveEventsIntoVoices(int frameOffset, std::uint64_t clockFrame, bool playing);
/** Told every event the voice drain takes, with its frame (diagnostics; one
    observer, null removes it; set while no block runs). */
using LiveEventObserver = void (*)(const LiveEvent& event, std::uint64_t clockFrame, void* user);
void setLiveEventObserver(LiveEventObserver observer, void* user);
/** Set while an offline render plays its ring-out tail. [[ any_thread ]] */
void setLiveRingOutTail(bool on);

/** Events waiting in the ring (tests). */
int pendingLiveEvents();
/** Copies the waiting, not consumed events, oldest first (tests). */
int peekLiveEvents(LiveEvent* out, int capacity);
/** Empties the ring (tests; no producer or consumer may run). */
void clearLiveEventRing();

} // namespace engine
