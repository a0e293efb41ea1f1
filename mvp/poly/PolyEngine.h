#pragma once
/*
 * PolyEngine: MorvPoly's sound engine, held by value in PolyPlugin and driven
 * only by the audio thread.
 *
 * - Voices run at twice the host rate; a 41-tap half-band filter brings them
 *   back (10 host frames of latency).
 * - Slow controls (envelopes, LFOs, glide, smoothing, the arpeggiator) are
 *   computed once per control period of 32 host frames and interpolated in
 *   straight lines per internal sample. Event times split a period into
 *   pieces; the control update still runs once per 32 frames.
 * - prepare sizes every buffer; rendering and the note inputs never allocate.
 * - Random numbers come from xorshift generators with fixed seeds, so a
 *   reset always gives the same voices.
 */

#include "mvp/poly/Chorus.h"
#include "mvp/poly/HalfbandDecimator.h"
#include "mvp/poly/PolyParameters.h"
#include "mvp/poly/Voice.h"

#include <array>
#include <cstdint>

namespace mpoly {

class PolyEngine {
public:
    static constexpr int kPeriod = 32;
    static constexpr int kSmoothedCount = 9;
    static constexpr int kStackSize = 16;
    static constexpr int kArpHeldSize = 16;
    static constexpr int kArpStepSize = 64;

    PolyEngine();

    /** [[ gui_thread ]] (or before the audio thread runs) */
    void prepare(double rate);
    /** Back to silence and the starting state. [[ audio_thread ]] */
    void reset();
    /** Frees what prepare allocated; prepare again before rendering. */
    void releaseBuffers();

    /** The block's parameter values (73, already conformed). [[ audio_thread ]] */
    void setParameters(const float* values);
    /** Applies what the copied parameters need beyond a read. [[ audio_thread ]] */
    void updateParameters(bool snap);
    void setTempo(double bpm) { tempo_ = bpm; }

    /** Overwrites frames finished output frames. [[ audio_thread ]] */
    void renderStereo(float* left, float* right, int frames);

    // Performance input [[ audio_thread ]]
    void noteOn(int note, float velocity);
    void noteOff(int note);
    void sustain(bool on);
    void allNotesOff();
    void setBend(float bend) { bend_ = bend; }
    void setModulation(float modulation) { modulation_ = modulation; }

    // Readings (tests and the editor; lock-free, may be a block old)
    double hostRate() const { return hostRate_; }
    double internalRate() const { return internalRate_; }
    double tempo() const { return tempo_; }
    int periodPos() const { return periodPos_; }
    const Voice& voice(int i) const { return voices_[std::size_t(i)]; }
    const SlotTable& slotTable() const { return slots_; }
    const HalfbandDecimator& decimator() const { return decimatorLeft_; }
    float smoothed(int i) const { return smoothCurrent_[std::size_t(i)]; }
    int arpSoundingNote() const { return arpSounding_; }
    int arpStepCount() const { return arpStepCount_; }
    int arpStep(int i) const { return arpStepNotes_[std::size_t(i)]; }
    int noteStackCount() const { return stackCount_; }
    /** Filter coefficient g for a cutoff in octaves above 20 Hz. */
    float cutoffCoefficient(float octaves) const;
    /** High-pass corner in Hz of a "High Pass" value; 0 when off. */
    static double highPassHz(float value);

private:
    struct ArpKey {
        std::int32_t note;
        float velocity;
        bool held;
    };
    struct StackEntry {
        std::int32_t note;
        float velocity;
    };
    struct ControlOut {
        float note1, note2, width1, width2, cutoff, ampFactor;
    };
    struct PieceConstants {
        float hpCoef;         // 0: high-pass off
        float feedback;       // ladders
        float outputGain;
        float damping;        // "SILK"
        float drive;
        float noiseCoef;
        int model, slope, mode;
        bool saw1, pulse1, tri1, saw2, pulse2, tri2, sync, modToPitch, modToFilter;
        int subDivide;
    };

    float p(int index) const { return params_[std::size_t(index)]; }
    bool on(int index) const { return params_[std::size_t(index)] >= 0.5f; }

    void controlUpdate();
    void renderPiece(float* left, float* right, int n);
    void endOfPeriod();
    void rebuildVoice(int i);

    // Voices and modes
    void startVoice(int index, int note, float velocity, bool retrigger, float detune, float pan);
    void releaseVoice(Voice& v);
    void voicesNoteOn(int note, float velocity);
    void voicesNoteOff(int note);
    int allocateSlot(int note);
    void polyReleasePass();
    void playStackNote(int note, float velocity, bool retrigger);
    void releaseGatedVoices();
    const Envelope& ampEnvelope(const Voice& v) const;
    int voiceMode() const { return steppedValue(p(VoiceMode), 0, 3); }

    // Modulation and synthesis
    float lfoShape(float phase, float current, float previous) const;
    void advanceSharedLfo();
    void updateVoiceControls(Voice& v, int start, int length);
    ControlOut controls(const Voice& v, float lfo, float env) const;
    PieceConstants pieceConstants() const;
    void renderVoice(Voice& v, const PieceConstants& k, float* left, float* right, int samples);

    // Arpeggiator
    void arpClear();
    void arpKeyDown(int note, float velocity);
    void arpKeyUp(int note);
    void arpRebuild();
    void arpTick();
    void arpStopSounding();
    double arpStepFrames() const;

    double hostRate_ = 48000.0;
    double internalRate_ = 96000.0;
    double tempo_ = 120.0;
    std::array<float, kParamCount> params_;
    std::array<Voice, kVoiceCount> voices_;
    SlotTable slots_;
    HalfbandDecimator decimatorLeft_, decimatorRight_;
    ChorusState chorus_;
    float dcCoef_ = 0.f, dcLeft_ = 0.f, dcRight_ = 0.f;
    std::int32_t periodPos_ = 0;
    std::array<float, kSmoothedCount> smoothCurrent_ {}, smoothPrevious_ {};
    bool smoothingReady_ = false;
    std::int32_t lastVoiceMode_ = -1;
    bool arpOn_ = false;

    // Shared LFO
    float lfoPhase_ = 0.f, lfoStart_ = 0.f, lfoEnd_ = 0.f, lfoRandCurrent_ = 0.f, lfoRandPrevious_ = 0.f;
    std::uint32_t lfoRng_ = 0x13579BDFu;

    // Mono modes
    StackEntry stack_[kStackSize] {};
    std::int32_t stackCount_ = 0;
    bool monoSustain_ = false;
    float bend_ = 0.f, modulation_ = 0.f;

    // Arpeggiator
    ArpKey arpHeld_[kArpHeldSize] {};
    std::int32_t arpHeldCount_ = 0;
    std::int32_t arpStepNotes_[kArpStepSize] {};
    float arpStepVelocities_[kArpStepSize] {};
    std::int32_t arpStepCount_ = 0;
    std::int32_t arpCounter_ = 0;
    std::int32_t arpSounding_ = -1;
    double arpStepTimer_ = 0.0, arpGateTimer_ = 0.0; // host frames
    bool arpLatched_ = false;
    std::uint32_t arpRng_ = 0x51ED270Bu;

    // Internal-rate mix of one piece (at most one period)
    float mixLeft_[2 * kPeriod] {}, mixRight_[2 * kPeriod] {};
};

} // namespace mpoly
