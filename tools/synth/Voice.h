/*
 * Declares the state that one voice carries from block to block and the settings that its render
 * call reads. Settings, modulation inputs, global LFOs and scratch rows belong to the caller and
 * come in by reference, while the oscillators, envelopes, filters and the voice's own LFOs live in
 * the voice. Modulation inputs come in pairs, for the start and the end of a block. Output is
 * added to the buffers, so the caller has to clear them before the first voice renders.
 */
#pragma once
// One note of the synthesizer: two wavetable oscillators, sub, noise, two filters
// with drive and routing, three envelopes and an equal-power panner.

#include "tools/synth/Filters.h"
#include "tools/synth/Modulation.h"
#include "tools/synth/Oscillator.h"

#include <cstdint>

namespace mvsynth {

// The wavetable pointers are borrowed and null by default, so the caller has to set them and keep
// the tables alive while they are in use. By default oscillator A is the one source with a level
// above zero.
struct EngineSettings {
    const Wavetable* tableA = nullptr;
    const Wavetable* tableB = nullptr;
    float positionA = 0.0f, positionB = 0.0f;
    float pitchA = 0.0f, pitchB = 0.0f;
    float fineA = 0.0f, fineB = 0.0f;
    float levelA = 1.0f, levelB = 0.0f;
    std::int32_t unisonA = 1, unisonB = 1;
    float detuneA = 12.0f, detuneB = 12.0f;
    float spreadA = 0.6f, spreadB = 0.6f;
    float fmDepth = 0.0f;
    std::int32_t warpA = 0, warpB = 0;
    float warpAmountA = 0.0f, warpAmountB = 0.0f;
    float subLevel = 0.0f;
    float noiseLevel = 0.0f;
    float drive1 = 0.0f, drive1Makeup = 1.0f;
    std::int32_t filter1Type = 0;
    std::int32_t filter1Slope = 0;
    bool osc1ToFilter2 = false, osc2ToFilter2 = false, subToFilter2 = false, noiseToFilter2 = false;
    bool serialRouting = false;
    std::int32_t filter2Type = 0;
    float filter2Cutoff = 18000.0f;
    float filter2Resonance = 0.0f;
    std::int32_t filter2Slope = 0;
    float drive2 = 0.0f, drive2Makeup = 1.0f;
    float cutoff = 18000.0f;
    float resonance = 0.0f;
    float keyTrack = 0.0f;
    float envToCutoff = 0.0f;
    float velToCutoff = 0.0f;
    float ampAttack = 2.0f, ampDecay = 250.0f, ampSustain = 0.75f, ampRelease = 150.0f;
    float modAttack = 2.0f, modDecay = 250.0f, modSustain = 0.5f, modRelease = 150.0f;
    bool osc2AmpLink = true;
    float osc2Attack = 0.5f, osc2Decay = 1.0f, osc2Sustain = 1.0f, osc2Release = 12000.0f;
    float velToAmp = 0.7f;
    float voiceGain = 0.25f;
};

/** Equal-power pan gains √2·cos and √2·sin of the angle; 1 and 1 at the centre. */
void panGains(float pan, float& left, float& right);

/** The engine's scratch handed to each voice: six rows of kMaxBlock floats. */
struct VoiceScratch {
    // A longer block would run past the end of each row, so the caller has to split it. With
    // 4-byte floats one instance takes 6 x 1024 x 4 = 24576 bytes.
    static constexpr int kMaxBlock = 1024;
    float oscALeft[kMaxBlock];
    float oscARight[kMaxBlock];
    float oscBLeft[kMaxBlock];
    float oscBRight[kMaxBlock];
    float fm[kMaxBlock];
    float noise[kMaxBlock];
};

class Voice
{
public:
    // Both filter kinds are held twice, once per channel, so left and right never share filter
    // memory.
    struct FilterPair {
        Svf svf[2];
        Ladder ladder[2];
        bool ladderLive = false;
        void prepare(double rate);
        void clear();
        void setup(float cutoff, float resonance, int type, int slope);
        float process(int channel, float x)
        {
            // The kind that is not selected is not run, so its state stands still meanwhile. The
            // channel is used unchecked as an index and must be 0 or 1.
            return ladderLive ? ladder[channel].process(x) : svf[channel].process(x);
        }
    };

    double sampleRate = 48000.0;
    std::int32_t voiceIndex = 1;
    Oscillator oscillatorA, oscillatorB;
    Envelope ampEnv, modEnv, osc2Env;
    float ampLevel = 0.0f, modLevel = 0.0f, osc2Level = 0.0f;
    std::int32_t ampStage = 0, modStage = 0, osc2Stage = 0;
    FilterPair filter1, filter2;
    bool filter2Live = false;
    LfoPair lfos;
    float subPhase = 0.0f;
    float subIncrement = 0.0f;
    float subIncrementTarget = 0.0f;
    std::uint32_t noiseState = 0;
    ModOutputs modStart, modEnd;
    float glideOffset = 0.0f;
    float glideStep = 0.0f;
    // -1 lies outside the MIDI range 0..127 and so cannot be mistaken for a played note.
    std::int32_t note = -1;
    float velocity = 1.0f;
    float noteHz = 440.0f;
    bool freshNote = false;

    void init(double rate, int index);
    void reset();
    void noteOn(int noteNumber, int velocity127, bool keepState, const ModSettings& mod);
    void noteOff();
    void legatoTo(int noteNumber);
    void startGlide(float fromPitch, float glideMs);
    // Looks at the amplitude envelope alone; the other two envelopes may still be running when
    // this returns true.
    bool idle() const { return ampStage == Envelope::Idle; }
    /** Adds n (at most 1024) stereo samples into left/right. Allocates nothing. */
    void render(float* left, float* right, int n, const EngineSettings& settings, const ModSettings& modSettings,
        const LfoPair& globalLfos, const ModInputs& startInputs, const ModInputs& endInputs, VoiceScratch& scratch);

    static std::uint32_t noiseSeed(int index);

private:
    void updateControls(int n, const EngineSettings& s, const ModSettings& m, const LfoPair& global,
        const ModInputs& startInputs, const ModInputs& endInputs);
    // -1 differs from the default slope 0 in EngineSettings, so a new voice does not look as if
    // that slope were already set.
    std::int32_t m_lastFilter1Slope = -1;
    std::int32_t m_lastFilter2Slope = -1;
};

} // namespace mvsynth
