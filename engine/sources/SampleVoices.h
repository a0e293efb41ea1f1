#pragma once
// The built-in sample player: 96 voices over the 128 sample slots and the
// keyboard sample slot. Slots are filled on the interface side and swapped in
// on the audio side (SwapSample); voices start, release and render on the
// audio thread without locks or allocation.

#include <cstdint>
#include <vector>

struct AudioFile;

namespace engine {

struct SampleSlot;

inline constexpr int kSampleVoices = 96;

// Interface side. [[ gui_thread ]]
bool uploadSlotSample(int slot, const AudioFile& audio, int channels, int sampleRate);
void postSlotSample(SampleSlot* target, const std::vector<float>& left, int sampleRate, int rootKey,
                    const std::vector<float>& right);
bool setKeyboardSample(const AudioFile& audio, int channels, int sampleRate, int rootKey);
bool setKeyboardSampleFloat(const float* samples, std::size_t count, int channels, int sampleRate, int rootKey);

// Audio side. [[ audio_thread ]]
void startPitchedVoice(std::uint8_t pitch, std::uint8_t velocity, std::uint64_t startClock, double offsetSeconds,
                       bool sequenced, int channel, SampleSlot* slot);
/** A step hit: one-shot, with a gain, playback rate, length in frames (0 = whole) and choke group. */
void startSampleHit(SampleSlot* slot, std::uint8_t pitch, int velocity, std::uint64_t clock, bool sequenced,
                    int channel, float gain, float rate, std::uint64_t lengthFrames, int chokeGroup);
/** A note-off for pitch: slot given -> note voices of that slot on that channel; none -> live and keyboard voices. */
void releaseSampleVoices(std::uint8_t pitch, const SampleSlot* slot, int channel);
/** Ends the voices of a slot whose arrays are being replaced; returns how many. */
std::uint64_t cutSampleVoicesOf(const SampleSlot* slot);
/** One frame of every voice into the frame sums or the channel inputs. */
void renderSampleVoices(float& sumLeft, float& sumRight, float* const* channelLefts, float* const* channelRights,
                        int channelCount, int frame, float transportGain, bool playing, bool ringOut);

/** Copies the four voice counters: cut by a sample swap, releases started,
    stolen voices, ended by the transport fade. [[ any_thread ]] */
void sampleVoiceCounters(std::uint64_t out[4]);
int activeSampleVoices();
/** Release envelope value at progress done of frames. */
float sampleReleaseEnvelope(std::uint32_t done, std::uint32_t frames);

} // namespace engine
