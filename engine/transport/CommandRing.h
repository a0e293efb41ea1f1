#pragma once
// The transport ring: GUI-side producers (under the engine control mutex)
// post fixed-size TransportCommand records; the audio callback drains them at
// the start of every device block. While no device stream runs a post is
// applied at once on the posting thread. Payload memory crosses as a pointer:
// it is allocated and freed only on non-audio threads (retire list); the audio
// side only swaps array ownership and sets `applied`.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

enum class TransportCommandKind : std::uint8_t {
    Play = 0,
    Stop = 1,
    SeekSong = 2,
    SeekPattern = 3,
    SwitchPatternMode = 4,
    ResetStepPosition = 5,
    ResetMetronome = 6,
    SwapSample = 7,
    LaunchSlot = 8,
    StopSlot = 9,
    StopGroup = 10,
    StopAllSlots = 11,
};

/** The engine's store of one sample for one-shot playback. */
struct SampleSlot {
    std::vector<float> left;
    std::vector<float> right;
    std::int32_t sampleRate = 44100;
    std::int32_t rootKey = 60;
};

/** Owned sample buffers that replace a slot's (command SwapSample). */
struct SampleSwapPayload {
    std::vector<float> left;
    std::vector<float> right;
    std::int32_t sampleRate = 44100;
    std::int32_t rootKey = 60;
    SampleSlot* target = nullptr;       // slot to replace
    std::atomic<bool> applied { false }; // set by the audio side after the swap

    SampleSwapPayload();
    ~SampleSwapPayload();
    SampleSwapPayload(const SampleSwapPayload&) = delete;
    SampleSwapPayload& operator=(const SampleSwapPayload&) = delete;
};

/** Payloads alive in the process (diagnostics and tests). [[ any_thread ]] */
std::int64_t liveSampleSwapPayloads();

struct TransportCommand {
    std::uint8_t kind = 0;            // TransportCommandKind
    std::int64_t frames = 0;          // target position (seeks), read as u64
    bool flag = false;                // pattern mode on (SwitchPatternMode)
    SampleSwapPayload* payload = nullptr; // SwapSample only
    std::int32_t target = 0;          // launch slot 0..1023 or group id
    std::int32_t quantizeBars = 0;    // <= 0: at once
};
static_assert(std::is_trivially_copyable_v<TransportCommand>);

inline constexpr int kTransportRingSlots = 256; // at most 255 queued

/** The 128 indexed sample slots (0..127) and the keyboard sample slot (128). */
SampleSlot& sampleSlot(int index);
inline constexpr int kKeyboardSampleSlot = 128;

/** Posts a command; the caller holds the engine control mutex. Applied at once
    when no stream runs; dropped (payload freed at once) when the ring is full.
    [[ gui_thread ]] */
void postTransportCommand(const TransportCommand& command);

/** Applies one command. blockFrames: the frame count of the block being
    rendered when the callback drains the ring, 0 on a non-audio thread. */
void applyTransportCommand(const TransportCommand& command, std::uint32_t blockFrames);

/** Applies every queued command in order. [[ audio_thread ]] or the stop path. */
void drainTransportCommands(std::uint32_t blockFrames);

/** The device stream has stopped: clears streamRunning, applies what is still
    queued, starts a scheduled Play and sweeps the retire list. [[ gui_thread ]] */
void onStreamStopped();

/** Commands waiting in the ring. [[ any_thread ]] */
int queuedTransportCommands();

/** Sample voices cut by a sample swap. [[ any_thread ]] */
std::uint64_t sampleSwapCutCount();

/** Pending launch byte of a launch slot (0 none, else quantisation bars + 1). */
std::uint8_t pendingLaunch(int slot);
/** Sets a slot's pending launch byte (0..1023; others ignored). */
void setPendingLaunch(int slot, std::uint8_t value);

} // namespace engine
