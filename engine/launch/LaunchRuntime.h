#pragma once
// The clip launcher's engine side: slot contents published copy-on-write,
// the table of launch voices (one playing occurrence of a slot each) started
// and stopped on bar boundaries where transport commands are applied, the
// rendering of launched audio clips and the mirror the GUI side reads.

#include <cstdint>
#include <memory>
#include <vector>

class TempoMap;
class MeterMap;

namespace launchrt {

inline constexpr int kLaunchSlots = 1024;
inline constexpr int kLaunchVoices = 256;
inline constexpr std::uint64_t kNoEnd = ~std::uint64_t(0);

/** A note of a MIDI clip: beats from the loop start, length in beats, target PluginId. */
struct LaunchNote {
    double start = 0.0;
    double length = 0.0;
    std::int32_t pitch = 60;
    std::int32_t velocity = 100;
    std::int32_t target = 0;
};

/** A sample hit of a MIDI clip. */
struct LaunchHit {
    double start = 0.0;
    std::int32_t slot = -1;
    std::int32_t velocity = 100;
    float gain = 1.0f;
    float rate = 1.0f;
    double length = 0.0;
    std::int32_t chokeGroup = 0;
};

/** Immutable slot content. kind: 0 empty, 1 audio clip, 2 MIDI clip. */
struct Content {
    std::int32_t kind = 0;
    std::int32_t group = -1;   // 0..127, -1 none; also the mixer channel of an audio clip
    double length = 4.0;       // loop length in beats
    std::shared_ptr<const std::vector<std::int16_t>> audio; // interleaved
    std::int32_t channels = 0;
    std::int32_t sampleRate = 44100;
    std::uint64_t frames = 0;
    float gain = 1.0f;
    std::vector<LaunchNote> notes;
    std::vector<LaunchHit> hits;
};

struct Snapshot {
    std::shared_ptr<const Content> slots[kLaunchSlots];
};

struct LaunchVoice {
    std::int32_t id = 0;
    std::int32_t slot = -1;
    std::int32_t group = -1;
    std::uint64_t startClock = 0;
    std::uint64_t endClock = kNoEnd;
    double lengthFrames = 0.0;
    double framesPerBeat = 0.0;
    std::int32_t stoppedByTransport = 0;
};

// GUI side. [[ gui_thread ]]
bool defineAudioSlot(int slot, int group, double lengthBeats, std::shared_ptr<const std::vector<std::int16_t>> audio,
                     int channels, int sampleRate, float gain);
bool defineMidiSlot(int slot, int group, double lengthBeats, const LaunchNote* notes, int noteCount,
                    const LaunchHit* hits, int hitCount);
/** The current snapshot (shared; null before any definition). */
std::shared_ptr<const Snapshot> currentSnapshot();
void clearSlot(int slot);
void clearAll();
bool launchSlot(int slot, int quantizeBars);
void stopSlot(int slot, int quantizeBars);
void stopGroup(int group, int quantizeBars);
void stopAll(int quantizeBars);
void postCommand(int kind, int target, int quantizeBars);

/** State bits: 1 pending or waiting, 2 playing, 2|4 playing until a set end. [[ any_thread ]] */
int slotState(int slot);
/** Fraction 0..1 of the current loop cycle of the slot's playing voice; -1 when none. [[ any_thread ]] */
double slotProgress(int slot);
/** Slots with state 1, 2 or 3 (pending first, then voices in table order), at most capacity. */
int listActiveSlots(int* slots, int* states, double* progress, int capacity);
/** Start, end and period of the slot's newest voice; false when none. */
bool slotTiming(int slot, std::uint64_t* start, std::uint64_t* end, double* period);
/** Copies the published voice table; false when it could not be read. [[ any_thread ]] */
bool readVoiceMirror(LaunchVoice* voices, std::uint8_t* pending);
/** Launches refused because all records were busy. [[ any_thread ]] */
std::uint64_t voiceOverflowCount();
std::uint64_t publicationCount();

/** Sequencer lead in blocks used for the launch lookahead (default 4). */
void setSequencerLead(std::uint64_t blocks);

// Where transport commands are applied (audio thread or the posting thread).
std::uint64_t launchTime(std::uint64_t clock, std::uint64_t position, std::uint64_t lookahead, int bars,
                         double* tempo = nullptr);
/** Start of the first bar at or after `seconds` whose index is a multiple of `bars`. */
double nextBarBoundary(const TempoMap& tempo, const MeterMap& meter, double seconds, int bars);
void startVoice(int slot, int bars, std::uint64_t clock, std::uint64_t position, std::uint64_t lookahead);
bool stopSlotAt(std::uint64_t time, int slot);
bool stopGroupAt(std::uint64_t time, int group);
bool stopAllAt(std::uint64_t time);
bool stopSlotOrGroupAt(std::uint64_t time, int slot, int group);
void firePendingLaunches();
void publishVoices();
/** Applies a launch command (kinds 8..11) while the transport plays. */
void applyLaunchCommand(int kind, int target, int quantizeBars);

// Audio thread.
void renderLaunchAudio(std::uint64_t blockStartClock, int frames, float* const* channelLefts,
                       float* const* channelRights, int channelCount, float* directLeft, float* directRight);
void expireLaunchVoices();

} // namespace launchrt

namespace engine {
/** At Stop and when pattern mode is switched on: voices fade over 3 ms. */
void stopAllLaunchVoices();
}
