/*
 * Renders one synthesizer voice block by block and adds it to the output buffers. At the start of
 * each block the control step advances LFOs, modulation envelope and glide, then turns them into
 * oscillator targets and filter settings. Oscillator B runs before A because its output can
 * modulate A's phase; both are then mixed with noise and sub, driven, filtered, and shaped by the
 * amplitude envelope sample by sample. Phases, filter memory, envelope levels and ramp starting
 * points carry over between blocks. A voice must be initialised before use, and a glide has to be
 * started after the note is set, since setting the note clears it.
 */
#include "tools/synth/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mvsynth {

namespace {

constexpr float kHalfPi = float(std::numbers::pi / 2.0);

float frequencyOf(float noteHz, float semis) { return noteHz * std::exp2(semis / 12.0f); }

} // namespace

// Constant-power panning scaled by the square root of 2, so the squared gains sum to 2. At p = -1
// the angle is 0, giving about 1.414 on the left and 0 on the right; values outside -1..1 are
// clamped.
void panGains(float p, float& l, float& r)
{
    const float angle = (std::clamp(p, -1.0f, 1.0f) * 0.5f + 0.5f) * kHalfPi;
    l = std::numbers::sqrt2_v<float> * std::cos(angle);
    r = std::numbers::sqrt2_v<float> * std::sin(angle);
    if (p == 0.0f)
        l = r = 1.0f; // exactly unity at the centre
}

// Prepares both filter kinds for both channels, because setup() may switch between them at any
// block.
void Voice::FilterPair::prepare(double rate)
{
    for (int c = 0; c < 2; ++c) {
        svf[c].prepare(rate);
        ladder[c].inputScale = 0.5f;
        ladder[c].prepare(rate);
    }
    ladderLive = false;
}

void Voice::FilterPair::clear()
{
    for (int c = 0; c < 2; ++c) {
        svf[c].clear();
        ladder[c].clear();
    }
}

void Voice::FilterPair::setup(float cutoff, float resonance, int type, int slope)
{
    // The ladder serves only type 0 with a nonzero slope; the other types use the state-variable
    // filter and ignore the slope.
    const bool useLadder = slope != 0 && type == 0;
    // The filter about to take over still holds memory from when it last ran. Clearing it on the
    // switch keeps that stale signal out of the output; with no switch the memory must survive, or
    // each block would restart the filter.
    if (useLadder != ladderLive) {
        for (int c = 0; c < 2; ++c) {
            if (useLadder)
                ladder[c].clear();
            else
                svf[c].clear();
        }
        ladderLive = useLadder;
    }
    for (int c = 0; c < 2; ++c) {
        if (useLadder) {
            ladder[c].setPoles(slope);
            ladder[c].setCutoff(cutoff);
            ladder[c].setResonance(resonance);
        } else {
            svf[c].mode = std::clamp(type, 0, 2);
            svf[c].setCutoff(cutoff);
            svf[c].setResonance(resonance);
        }
    }
}

std::uint32_t Voice::noiseSeed(int index)
{
    // Unsigned arithmetic wraps, so each index gets its own starting value. Zero is replaced
    // because the xorshift generator in render() would stay at zero forever.
    const std::uint32_t s = 0x27D4EB2Fu - std::uint32_t(index) * 0x3D4D51CBu;
    return s == 0 ? 0x9E3779B9u : s;
}

void Voice::init(double rate, int index)
{
    // A zero or negative rate falls back to 48000, which keeps the later divisions by sampleRate
    // valid.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    voiceIndex = index;
    oscillatorA.prepare(sampleRate);
    oscillatorB.prepare(sampleRate);
    ampEnv.prepare(sampleRate);
    modEnv.prepare(sampleRate);
    osc2Env.prepare(sampleRate);
    filter1.prepare(sampleRate);
    filter2.prepare(sampleRate);
    lfos.init(sampleRate, std::uint32_t(index));
    noiseState = noiseSeed(index);
    // Has to come after voiceIndex is set and the parts are prepared, since reset() derives the
    // noise seed from voiceIndex.
    reset();
}

void Voice::reset()
{
    ampLevel = modLevel = osc2Level = 0.0f;
    ampStage = modStage = osc2Stage = 0;
    filter1.clear();
    filter2.clear();
    subPhase = subIncrement = subIncrementTarget = 0.0f;
    // Reseeding makes the noise repeat exactly after a reset. noteOn() leaves the generator
    // running instead.
    noiseState = noiseSeed(voiceIndex);
    oscillatorA.resetPhases(true);
    oscillatorB.resetPhases(true);
    note = -1;
    velocity = 1.0f;
    freshNote = false;
    glideOffset = glideStep = 0.0f;
    modStart = ModOutputs{};
    modEnd = ModOutputs{};
}

// With keepState the envelope levels, oscillator phases and filter memory carry on, so the attack
// climbs from the current level instead of jumping to zero. Either way all three envelopes enter
// Attack.
void Voice::noteOn(int noteNumber, int velocity127, bool keepState, const ModSettings& mod)
{
    note = noteNumber;
    // The factor is about 1/127, so velocity 127 maps to 1 and 64 to about 0.504.
    velocity = std::clamp(float(velocity127) * 0.007874016f, 0.0f, 1.0f);
    // Equal temperament around note 69 = 440 Hz; note 81 gives 880 Hz.
    noteHz = 440.0f * std::exp2((noteNumber - 69) / 12.0f);
    glideOffset = 0.0f;
    if (!keepState) {
        oscillatorA.resetPhases(false);
        oscillatorB.resetPhases(false);
        subPhase = 0.0f;
        filter1.clear();
        filter2.clear();
        ampLevel = modLevel = osc2Level = 0.0f;
        ampStage = modStage = osc2Stage = 0;
    }
    ampStage = modStage = osc2Stage = Envelope::Attack;
    lfos.retrigger(mod);
    // Tells the next updateControls() to set the ramp starting points itself, so the new note does
    // not sweep in from the old one's pitch.
    freshNote = true;
}

void Voice::noteOff()
{
    // Idle envelopes stay idle. Moving the amplitude stage to Release here would make render()
    // process a silent voice again.
    if (ampStage != Envelope::Idle)
        ampStage = Envelope::Release;
    if (modStage != Envelope::Idle)
        modStage = Envelope::Release;
    if (osc2Stage != Envelope::Idle)
        osc2Stage = Envelope::Release;
}

// Changes only the pitch: envelopes, phases and velocity continue, and freshNote is left alone so
// the oscillators can ramp from their previous frequency.
void Voice::legatoTo(int noteNumber)
{
    note = noteNumber;
    noteHz = 440.0f * std::exp2((noteNumber - 69) / 12.0f);
    glideOffset = 0.0f;
}

// Expects note to be the new note already. The offset is in semitones and shrinks to zero in
// glideMs whatever the interval: from 60 to 72 in 100 ms at 48000 Hz gives -12 over 4800 samples,
// a step of 0.0025 per sample.
void Voice::startGlide(float fromPitch, float glideMs)
{
    if (glideMs > 0.0f) {
        glideOffset = fromPitch - float(note);
        glideStep = std::fabs(glideOffset) / std::max(1.0f, float(glideMs * 0.001 * sampleRate));
    } else {
        glideOffset = 0.0f;
        glideStep = 0.0f;
    }
}

void Voice::updateControls(int n, const EngineSettings& s, const ModSettings& m, const LfoPair& global,
    const ModInputs& startInputs, const ModInputs& endInputs)
{
    ampEnv.setTimes(s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease);
    modEnv.setTimes(s.modAttack, s.modDecay, s.modSustain, s.modRelease);
    if (!s.osc2AmpLink)
        osc2Env.setTimes(s.osc2Attack, s.osc2Decay, s.osc2Sustain, s.osc2Release);

    // The LFOs must advance before their start and end values are read below.
    lfos.step(m, n);
    const float modEnvStart = modLevel;
    // The modulation envelope is run through the whole block now, but only its two end levels are
    // used; the mix loop interpolates between the resulting modulation outputs.
    for (int i = 0; i < n; ++i)
        modEnv.step(modLevel, modStage);
    const float modEnvEnd = modLevel;

    ModInputs a = startInputs, b = endInputs;
    // Each LFO is taken from the shared pair or from this voice's own, by its global flag, and
    // fills in the copied inputs.
    a.lfo1 = m.lfo1.global ? global.startValue[0] : lfos.startValue[0];
    b.lfo1 = m.lfo1.global ? global.endValue[0] : lfos.endValue[0];
    a.lfo2 = m.lfo2.global ? global.startValue[1] : lfos.startValue[1];
    b.lfo2 = m.lfo2.global ? global.endValue[1] : lfos.endValue[1];
    a.modEnv = modEnvStart;
    b.modEnv = modEnvEnd;
    applyModulation(m, a, modStart);
    applyModulation(m, b, modEnd);

    // Kept so that a fresh note can start its frequency ramp at the glide position of the block's
    // start.
    const float preGlide = glideOffset;
    const float move = float(n) * glideStep;
    // Moves toward zero from either side and stops there, so a long block cannot overshoot: an
    // offset of -0.1 with a move of 0.16 ends at 0.
    if (glideOffset > 0.0f)
        glideOffset = std::max(0.0f, glideOffset - move);
    else if (glideOffset < 0.0f)
        glideOffset = std::min(0.0f, glideOffset + move);

    const float P = modEnd.pitch + glideOffset;
    oscillatorA.frequencyTarget = frequencyOf(noteHz, P + s.pitchA + s.fineA / 100.0f);
    oscillatorB.frequencyTarget = frequencyOf(noteHz, P + s.pitchB + s.fineB / 100.0f);
    // The sub plays an octave below the note, in cycles per sample: 440 Hz at 48000 gives 220 /
    // 48000, about 0.00458. It follows glide and pitch modulation but not the oscillators' coarse
    // and fine tuning.
    subIncrementTarget = float(frequencyOf(noteHz, P) * 0.5 / sampleRate);

    oscillatorA.positionTarget = std::clamp(modEnd.wave + s.positionA, 0.0f, 1.0f);
    oscillatorB.positionTarget = std::clamp(modEnd.wave + s.positionB, 0.0f, 1.0f);
    oscillatorA.setUnison(s.unisonA, s.detuneA, s.spreadA);
    oscillatorB.setUnison(s.unisonB, s.detuneB, s.spreadB);
    // Mode 7 is not a warp inside the oscillator: for oscillator A, render() turns its amount into
    // extra modulation depth, so the oscillator gets mode 0.
    oscillatorA.setWarp(s.warpA == 7 ? 0 : s.warpA, s.warpAmountA);
    oscillatorB.setWarp(s.warpB == 7 ? 0 : s.warpB, s.warpAmountB);

    // Position and warp amount start at their targets, without a ramp. Frequency starts from the
    // glide offset before this block's move, so a glide is heard from its first sample.
    if (freshNote) {
        const float P0 = modEnd.pitch + preGlide;
        oscillatorA.frequencyPrevious = frequencyOf(noteHz, P0 + s.pitchA + s.fineA / 100.0f);
        oscillatorB.frequencyPrevious = frequencyOf(noteHz, P0 + s.pitchB + s.fineB / 100.0f);
        subIncrement = float(frequencyOf(noteHz, P0) * 0.5 / sampleRate);
        oscillatorA.positionPrevious = oscillatorA.positionTarget;
        oscillatorB.positionPrevious = oscillatorB.positionTarget;
        oscillatorA.warpAmountPrevious = oscillatorA.warpAmountTarget;
        oscillatorB.warpAmountPrevious = oscillatorB.warpAmountTarget;
        freshNote = false;
    }

    // A sum in octaves: with keyTrack 1, a note one octave above 261.6256 Hz adds 1 and doubles
    // both cutoffs. The note frequency is floored at 20 Hz before the logarithm, and glide does
    // not enter here. The cutoffs then hold for the whole block.
    const float E = std::log2(std::max(noteHz, 20.0f) / 261.6256f) * s.keyTrack + modEnvStart * s.envToCutoff
        + velocity * s.velToCutoff + modEnd.cutoff;
    const float scale = std::exp2(E);
    filter1.setup(scale * s.cutoff, s.resonance, s.filter1Type, s.filter1Slope);
    const bool live = s.osc1ToFilter2 || s.osc2ToFilter2 || s.subToFilter2 || s.noiseToFilter2;
    // Filter 2 is not processed while no source feeds it, so its memory is old by the time it
    // comes back into use.
    if (live && !filter2Live)
        filter2.clear();
    filter2Live = live;
    if (live)
        filter2.setup(scale * s.filter2Cutoff, s.filter2Resonance, s.filter2Type, s.filter2Slope);
}

// Adds to left and right, so the caller must clear them before the first voice. At most kMaxBlock
// samples are rendered per call; longer blocks must be split by the caller.
void Voice::render(float* left, float* right, int n, const EngineSettings& s, const ModSettings& m,
    const LfoPair& global, const ModInputs& startInputs, const ModInputs& endInputs, VoiceScratch& scratch)
{
    n = std::min(n, VoiceScratch::kMaxBlock);
    // Returning before updateControls() leaves an idle voice's glide, LFOs and modulation envelope
    // where they are.
    if (n <= 0 || ampStage == Envelope::Idle)
        return;
    updateControls(n, s, m, global, startInputs, endInputs);

    // Mode 7 adds up to 2 to the depth: fmDepth 0.1 with an amount of 0.5 gives 1.1.
    const float D = s.fmDepth + (s.warpA == 7 ? 2.0f * s.warpAmountA : 0.0f);
    oscillatorA.table = s.tableA;
    oscillatorB.table = s.tableB;
    bool ranB = false;
    // Oscillator B is also needed at level 0 when it modulates A. Its raw output feeds the
    // modulation, so levelB only affects how loudly it is heard.
    if (s.tableB && (s.levelB != 0.0f || D != 0.0f)) {
        // Mode 7 on oscillator 2 has nobody to modulate: it plays unwarped.
        oscillatorB.render(scratch.oscBLeft, scratch.oscBRight, n, nullptr, 0.0f);
        ranB = true;
    } else {
        // The mix loop reads these buffers regardless, so a skipped oscillator must leave silence
        // there, not the previous contents.
        std::memset(scratch.oscBLeft, 0, sizeof(float) * std::size_t(n));
        std::memset(scratch.oscBRight, 0, sizeof(float) * std::size_t(n));
    }
    const float* fm = nullptr;
    // The modulator is the mono average of B's two channels; without a rendered B, the pointer
    // stays null.
    if (D != 0.0f && ranB) {
        for (int i = 0; i < n; ++i)
            scratch.fm[i] = 0.5f * (scratch.oscBLeft[i] + scratch.oscBRight[i]);
        fm = scratch.fm;
    }
    if (s.tableA) {
        oscillatorA.render(scratch.oscALeft, scratch.oscARight, n, fm, D);
    } else {
        std::memset(scratch.oscALeft, 0, sizeof(float) * std::size_t(n));
        std::memset(scratch.oscARight, 0, sizeof(float) * std::size_t(n));
        oscillatorA.frequencyPrevious = oscillatorA.frequencyTarget;
    }
    const bool noise = s.noiseLevel != 0.0f;
    if (noise) {
        for (int i = 0; i < n; ++i) {
            std::uint32_t x = noiseState;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            noiseState = x;
            // The top 24 bits are mapped to -1 up to just below 1: 0 gives -1 and 8388608 gives 0.
            // Both channels receive the same noise.
            scratch.noise[i] = float(double(x >> 8) * (1.0 / 8388608.0) - 1.0) * s.noiseLevel;
        }
    }

    const float inv = 1.0f / float(n);
    // Mix only ever attenuates one side: at 0.25 oscillator A drops to 0.75 and B stays at 1,
    // while negative values lower B instead.
    const float gA0 = s.levelA * std::min(1.0f, 1.0f - modStart.mix);
    const float gA1 = s.levelA * std::min(1.0f, 1.0f - modEnd.mix);
    const float gB0 = s.levelB * std::min(1.0f, 1.0f + modStart.mix);
    const float gB1 = s.levelB * std::min(1.0f, 1.0f + modEnd.mix);
    float pl0, pr0, pl1, pr1;
    panGains(modStart.pan, pl0, pr0);
    panGains(modEnd.pan, pl1, pr1);
    // velToAmp blends between full level and velocity: 0 ignores velocity, 1 follows it fully, and
    // 0.5 at velocity 0.5 gives 0.75.
    const float velGain = (s.velToAmp * velocity + 1.0f - s.velToAmp) * s.voiceGain;
    const bool sub = s.subLevel > 0.0f;
    const float subInc0 = subIncrement;
    const float subInc1 = subIncrementTarget;

    for (int i = 0; i < n; ++i) {
        // Runs from 0 to just short of 1, for example 63/64 at n = 64, so the ramps stop one step
        // before their end values.
        const float r = float(i) * inv;
        const float gA = gA0 + (gA1 - gA0) * r;
        const float gB = gB0 + (gB1 - gB0) * r;
        const float amp = modStart.amp + (modEnd.amp - modStart.amp) * r;
        const float pl = pl0 + (pl1 - pl0) * r;
        const float pr = pr0 + (pr1 - pr0) * r;

        float bl = gB * scratch.oscBLeft[i];
        float br = gB * scratch.oscBRight[i];
        // When unlinked, oscillator B gets its own envelope on top of the amplitude envelope
        // applied below, so the latter still ends the voice.
        if (!s.osc2AmpLink) {
            osc2Env.step(osc2Level, osc2Stage);
            bl *= osc2Level;
            br *= osc2Level;
        }
        const float al = gA * scratch.oscALeft[i];
        const float ar = gA * scratch.oscARight[i];
        const float nz = noise ? scratch.noise[i] : 0.0f;
        float sb = 0.0f;
        if (sub) {
            subPhase += subInc0 + (subInc1 - subInc0) * r;
            // Phase is kept in 0..1, which preserves float precision over long notes.
            subPhase -= std::floor(subPhase);
            sb = std::sin(2.0f * std::numbers::pi_v<float> * subPhase) * s.subLevel;
        }

        float outL, outR;
        if (filter2Live) {
            // Each source goes to exactly one filter's input sum, chosen by its flag.
            float f2l = 0.0f, f2r = 0.0f, f1l = 0.0f, f1r = 0.0f;
            (s.osc1ToFilter2 ? f2l : f1l) += al;
            (s.osc1ToFilter2 ? f2r : f1r) += ar;
            (s.osc2ToFilter2 ? f2l : f1l) += bl;
            (s.osc2ToFilter2 ? f2r : f1r) += br;
            (s.noiseToFilter2 ? f2l : f1l) += nz;
            (s.noiseToFilter2 ? f2r : f1r) += nz;
            (s.subToFilter2 ? f2l : f1l) += sb;
            (s.subToFilter2 ? f2r : f1r) += sb;
            if (s.drive2 > 0.0f) {
                f2l = std::tanh(f2l * s.drive2) * s.drive2Makeup;
                f2r = std::tanh(f2r * s.drive2) * s.drive2Makeup;
            }
            f2l = filter2.process(0, f2l);
            f2r = filter2.process(1, f2r);
            // In serial routing filter 2's output joins filter 1's input ahead of drive 1, so it
            // is driven and filtered again. In parallel routing it is added after filter 1
            // instead.
            if (s.serialRouting) {
                f1l += f2l;
                f1r += f2r;
            }
            if (s.drive1 > 0.0f) {
                f1l = std::tanh(f1l * s.drive1) * s.drive1Makeup;
                f1r = std::tanh(f1r * s.drive1) * s.drive1Makeup;
            }
            outL = filter1.process(0, f1l);
            outR = filter1.process(1, f1r);
            if (!s.serialRouting) {
                outL += f2l;
                outR += f2r;
            }
        } else {
            float xl = al + bl + nz + sb;
            float xr = ar + br + nz + sb;
            if (s.drive1 > 0.0f) {
                xl = std::tanh(xl * s.drive1) * s.drive1Makeup;
                xr = std::tanh(xr * s.drive1) * s.drive1Makeup;
            }
            outL = filter1.process(0, xl);
            outR = filter1.process(1, xr);
        }
        // Stepped per sample for a smooth level; if it reaches Idle within the block, the next
        // render() call returns at once.
        ampEnv.step(ampLevel, ampStage);
        const float L = velGain * ampLevel * amp;
        left[i] += L * outL * pl;
        right[i] += L * outR * pr;
    }
    // The next block's sub ramp starts where this one ended, which avoids a pitch step.
    subIncrement = subIncrementTarget;
}

} // namespace mvsynth
