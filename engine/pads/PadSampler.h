#pragma once
// The pad sampler's engine side: 16 pads with one sample each, 64 voices,
// note requests through lock-free rings (any thread) and rendering on the
// audio thread. Samples are built and freed on the GUI thread only; a
// replaced sample stays alive until the audio side can no longer read it.

#include <cstdint>
#include <vector>

namespace engine {

inline constexpr int kPadCount = 16;
inline constexpr int kPadVoices = 64;
inline constexpr std::int32_t kPadSamplerPluginId = 800000;

/** One loaded sample, immutable once published. */
struct PadSample {
    std::vector<float> left;
    std::vector<float> right; // a copy of left for a mono source
    std::int32_t sampleRate = 44100;
    std::uint64_t frames = 0;
};

/** Argument of setPadParams. */
struct PadParams {
    float gain = 1.0f;
    float pan = 0.0f;
    float pitch = 0.0f;
    float attackMs = 0.0f;
    float releaseMs = 8.0f;
    float velocitySensitivity = 1.0f;
    float start = 0.0f;
    std::int32_t chokeGroup = 0;
    std::int32_t note = 36;
    std::int32_t mode = 0; // 1 = gate
    std::int32_t muted = 0;
    std::int32_t reversed = 0;
    std::int32_t outputChannel = -1;
};

/** Note requests. Pads outside 0..15 are ignored. [[ any_thread ]] */
void padNoteOn(int pad, int velocity);
void padNoteOff(int pad);
/** A note due at an engine clock frame (sequencer side). [[ any_thread ]] */
void padNoteAt(int pad, int velocity, std::uint64_t frame);
/** Timed note-ons queued before this call never sound. [[ any_thread ]] */
void cancelTimedPadNotes();
/** Fades every sounding voice out over 144 frames; negative when the ring was full. [[ any_thread ]] */
int resetPadVoices();
/** Voice reset, default parameters and no samples on every pad. [[ gui_thread ]] */
void resetAllPads();

/** [[ gui_thread ]] */
void setPadParams(int pad, const PadParams& params);
/** Interleaved float samples; null/0 empties the pad. False only for a pad outside 0..15. [[ gui_thread ]] */
bool loadPadSample(int pad, const float* samples, std::int64_t frames, int channels, int sampleRate);
void clearPadSample(int pad);
/** Lowest pad triggered by note, -1 when none. [[ any_thread ]] */
int padForNote(int note);
float padMeterLevel(int pad);
float padPlayPosition(int pad);
int padOutputChannel(int pad);
/** Oldest entry of the hit log. [[ gui_thread ]] */
bool takePadHit(int& pad, int& velocity);
void setPadSampleRate(double rate);
void setPadStreamRunning(bool running);
/** Frees retired samples the audio side can no longer read. [[ gui_thread ]] */
void collectRetiredPadSamples();

/** Renders one sub-block, adding into the main pair or per-channel pairs.
    True when a voice produced a frame. [[ audio_thread ]] */
bool renderPadVoices(float* left, float* right, float* const* channelLefts, float* const* channelRights,
                     int channelSlots, int frames, std::uint64_t blockStartFrame);

/** Starts a voice at once. [[ audio_thread ]] */
void startPadVoice(int pad, int velocity);

/** Diagnostics and tests. [[ any_thread ]] */
int activePadVoices();
std::int64_t livePadSamples();
std::size_t retiredPadSampleCount();

} // namespace engine
