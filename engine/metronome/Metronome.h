#pragma once
// The metronome: a click on every metre beat while the transport plays, an
// accented one on the first beat of a bar. Uses "1st-beep.wav" and
// "next-3-beep.wav" when they can be found, synthesised sine bursts
// otherwise. Silent in offline renders.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/** Loads the click sounds when forced or not loaded yet. [[ gui_thread ]] */
void prepareMetronome(bool force);
/** The device start's step: converts loaded sounds again when the engine runs at another rate. [[ gui_thread ]] */
void prepareMetronomeForRate(int rate);
/** Loads both click files of a folder; keeps the previous sounds unless both load. [[ gui_thread ]] */
bool loadMetronomeClicks(const std::string& folder);

/** The folder of the click files (searched once per process). */
std::string findMetronomeFolder();
/** The search itself, from a given program folder (empty: empty result). */
std::string searchMetronomeFolder(const std::string& base);

/** Folder of the running executable, empty when it cannot be read. */
std::string programFolder();

/** Decodes a WAV file into mono floats at the engine sample rate. */
bool loadClickSample(const std::string& path, std::vector<float>& out);

/** Loaded click sounds are in use. [[ any_thread ]] */
bool metronomeClicksLoaded();
int metronomeClickSampleRate();

/** The metronome is on and no offline render runs. [[ audio_thread ]] */
bool metronomeActive(bool offline);

/** One frame of the click generation, for a frame that advances the
    transport; adds into the frame sums. [[ audio_thread ]] */
void rtMetronomeFrame(float& left, float& right, float transportGain, bool playing, double beatsPerFrame,
                      bool patternMode, double rate);

/** Adds the clicks of one sub-block into the direct sums. frameGain holds the
    transport gain per frame; the first `advancing` frames advance the
    transport. [[ audio_thread ]] */
void rtRenderMetronome(float* left, float* right, const float* frameGain, std::uint32_t advancing, bool playing,
                       double beatsPerFrame, bool patternMode, double rate);

} // namespace engine
