// PolyEngine's skeleton: prepare and reset, the per-block parameter update,
// control periods, the oversampled mix and the output stage.
#include "mvp/poly/PolyEngine.h"

#include "mvp/poly/PolyDsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mpoly {

namespace {

// Turns the block's parameters and the voices into finished stereo output. setParameters only
// copies values and updateParameters acts on them; renderStereo then cuts the request into pieces
// that never cross a 32-frame control period. The control update at a period's start computes
// ramps, each piece mixes the active voices at twice the host rate, and the mix then passes the
// decimators, volume, chorus and DC filter. periodPos_ ties these steps together, since the ramps
// are read by it. prepare must run before rendering, because it designs the filters and ends in a
// reset.
constexpr int kDecimatorTaps = 41;
constexpr double kDecimatorAttenuation = 96.0;

// The smoothed parameters, in their slot order.
constexpr int kSmoothedParams[PolyEngine::kSmoothedCount] = {
    Osc1Level, Osc2Level, SubLevel, NoiseLevel, Resonance, Volume, Drive, CrossMod, PolyModOsc2,
};
// The synthesis code reads the slots by plain number, such as 4 for Resonance and 6 for Drive, so
// a new table order must be carried through there too.
constexpr int kSmoothVolume = 5;

} // namespace

PolyEngine::PolyEngine()
    : params_(defaultValues())
{
}

void PolyEngine::prepare(double rate)
{
    hostRate_ = rate > 0 ? rate : 48000.0;
    internalRate_ = 2.0 * hostRate_;
    decimatorLeft_.design(kDecimatorTaps, kDecimatorAttenuation);
    decimatorRight_.design(kDecimatorTaps, kDecimatorAttenuation);
    chorus_.prepare(hostRate_);
    slots_.capacity = kVoiceCount;
    slots_.activeLimit = kVoiceCount;
    slots_.clear();
    dcCoef_ = onePoleCoefficient(5.0, hostRate_);
    // Comes last because it clears the decimators and chorus set up above.
    reset();
}

void PolyEngine::releaseBuffers()
{
    decimatorLeft_ = HalfbandDecimator {};
    decimatorRight_ = HalfbandDecimator {};
    chorus_.line.clear();
    chorus_.line.shrink_to_fit();
    chorus_.length = 0;
}

void PolyEngine::rebuildVoice(int i)
{
    Voice& v = voices_[std::size_t(i)];
    v = Voice {};
    const std::uint32_t m = std::uint32_t(i + 1) * 0x9E3779B9u;
    // The | 1 keeps the seed nonzero, since xorshift started at 0 returns 0 for ever. The draws
    // from s below depend on their order: one more in between changes every value after it.
    v.noiseRng = (m ^ 0x85EBCA6Bu) | 1u;
    std::uint32_t s = (m ^ 0x4759645Eu) | 1u;
    v.randOsc1 = xorshiftDraw(s);
    v.randOsc2 = xorshiftDraw(s);
    v.randCutoff = xorshiftDraw(s);
    v.randEnvTime = xorshiftDraw(s);
    v.driftRng = (s ^ 0x27D4EB2Eu) | 1u;
    v.lfoRng = (m ^ 0x93BDADDBu) | 1u;
    const auto phaseFrom = [](float r) {
        // Maps -1..1 to 0..1; a draw of exactly 1 gives 1.0, which the floor turns into phase 0.
        const double x = double(r) * 0.5 + 0.5;
        return x - std::floor(x);
    };
    v.phase1 = phaseFrom(xorshiftDraw(s));
    v.phase2 = phaseFrom(xorshiftDraw(s));
}

void PolyEngine::reset()
{
    decimatorLeft_.clear();
    decimatorRight_.clear();
    chorus_.reset();
    slots_.capacity = kVoiceCount;
    slots_.activeLimit = kVoiceCount;
    slots_.clear();
    for (int i = 0; i < kVoiceCount; ++i)
        rebuildVoice(i);
    periodPos_ = 0;
    lfoPhase_ = lfoStart_ = lfoEnd_ = lfoRandCurrent_ = lfoRandPrevious_ = 0.f;
    lfoRng_ = 0x13579BDFu;
    stackCount_ = 0;
    bend_ = modulation_ = 0.f;
    monoSustain_ = false;
    arpStepCount_ = 0;
    arpCounter_ = 0;
    arpStepTimer_ = arpGateTimer_ = 0.0;
    arpLatched_ = false;
    arpSounding_ = -1;
    arpHeldCount_ = 0;
    arpRng_ = 0x51ED270Bu;
    smoothingReady_ = false;
    // With -1 the update below records the mode without calling allNotesOff.
    lastVoiceMode_ = -1;
    arpOn_ = false;
    // The output filter and the chorus fade start from rest too, so a render
    // after a reset repeats exactly.
    dcLeft_ = dcRight_ = 0.f;
    updateParameters(true);
    chorus_.wet = chorus_.wetTarget;
}

void PolyEngine::setParameters(const float* values)
{
    std::memcpy(params_.data(), values, sizeof(float) * kParamCount);
}

void PolyEngine::updateParameters(bool snap)
{
    const int v = steppedValue(p(Voices), 1, 16);
    const int mode = voiceMode();
    if (mode == 0)
        slots_.activeLimit = std::min(v, slots_.capacity);
    if (mode != lastVoiceMode_) {
        if (lastVoiceMode_ >= 0)
            allNotesOff();
        lastVoiceMode_ = mode;
    }
    const bool arp = on(Arp);
    // On switching off, the sounding step is stopped separately, because arpClear leaves
    // arpSounding_ alone and the note would hang.
    if (arp != arpOn_) {
        if (!arp)
            arpStopSounding();
        arpClear();
        arpOn_ = arp;
    }
    chorus_.noiseAmount = p(ChorusNoise);
    const int m = 2 * int(on(ChorusII)) + int(on(ChorusI));
    // With both buttons off only the wet target changes; the last mode stays set while the chorus
    // fades out.
    if (m == 0) {
        chorus_.wetTarget = 0.f;
    } else {
        chorus_.setMode(m);
        chorus_.wetTarget = 1.f;
    }
    if (snap || !smoothingReady_) {
        for (int i = 0; i < kSmoothedCount; ++i) {
            float target = p(kSmoothedParams[i]);
            if (i == kSmoothVolume)
                target = std::pow(10.f, target / 20.f);
            smoothCurrent_[std::size_t(i)] = smoothPrevious_[std::size_t(i)] = target;
        }
        smoothingReady_ = true;
    }
}

// At periodPos_ 20, a call for 50 frames renders pieces of 12, 32 and 6 with a control update
// before the second and third, and the next call goes on from 6.
void PolyEngine::renderStereo(float* left, float* right, int frames)
{
    int done = 0;
    while (done < frames) {
        if (periodPos_ == 0)
            controlUpdate();
        const int n = std::min(kPeriod - periodPos_, frames - done);
        renderPiece(left + done, right + done, n);
        periodPos_ += n;
        done += n;
        if (periodPos_ >= kPeriod) {
            periodPos_ = 0;
            endOfPeriod();
        }
    }
}

void PolyEngine::controlUpdate()
{
    // A 10 ms time constant: at 48 kHz each period covers about 6.4% of the remaining distance.
    const float a = float(1.0 - std::exp(-double(kPeriod) / (0.01 * hostRate_)));
    for (int i = 0; i < kSmoothedCount; ++i) {
        float target = p(kSmoothedParams[i]);
        if (i == kSmoothVolume)
            target = std::pow(10.f, target / 20.f);
        float& cur = smoothCurrent_[std::size_t(i)];
        smoothPrevious_[std::size_t(i)] = cur;
        cur = cur + (target - cur) * a;
    }
    advanceSharedLfo();
    arpTick();
    if (voiceMode() == 0)
        polyReleasePass();
    // A voice marked rampsFresh keeps the ramps it has; an update here would replace them and
    // advance its envelopes by a whole period.
    for (Voice& v : voices_)
        if (v.active && !v.rampsFresh)
            updateVoiceControls(v, 0, kPeriod);
}

void PolyEngine::endOfPeriod()
{
    for (Voice& v : voices_) {
        v.rampsFresh = false;
        if (!v.active)
            continue;
        const Envelope& amp = ampEnvelope(v);
        if (amp.stage == Envelope::Idle) {
            v.active = false;
            v.gate = false;
            if (v.slot >= 0 && v.slot < kVoiceCount)
                slots_.entries[v.slot] = VoiceSlot {};
            v.slot = -1;
        } else if (v.slot >= 0 && v.slot < kVoiceCount) {
            slots_.entries[v.slot].level = amp.level;
        }
    }
}

void PolyEngine::renderPiece(float* left, float* right, int n)
{
    const int samples = 2 * n;
    std::fill(mixLeft_, mixLeft_ + samples, 0.f);
    std::fill(mixRight_, mixRight_ + samples, 0.f);
    bool any = false;
    for (const Voice& v : voices_)
        any = any || v.active;
    if (any) {
        const PieceConstants k = pieceConstants();
        for (Voice& v : voices_)
            if (v.active)
                renderVoice(v, k, mixLeft_, mixRight_, samples);
    }
    // Runs even when no voice is active, so the filters' history rings out instead of being cut
    // off.
    decimatorLeft_.decimate(mixLeft_, left, n);
    decimatorRight_.decimate(mixRight_, right, n);

    const float g0 = smoothPrevious_[kSmoothVolume], g1 = smoothCurrent_[kSmoothVolume];
    for (int c = 0; c < n; ++c) {
        // periodPos_ is still the piece's start here, so the gain line continues across pieces and
        // reaches g1 exactly on the period's last frame.
        const float g = g0 + (g1 - g0) * float(periodPos_ + c + 1) / float(kPeriod);
        left[c] *= g;
        right[c] *= g;
    }
    if (chorus_.running())
        chorus_.process(left, right, n);
    for (int c = 0; c < n; ++c) {
        dcLeft_ = flushTiny(left[c] + (dcLeft_ - left[c]) * dcCoef_);
        left[c] -= dcLeft_;
        dcRight_ = flushTiny(right[c] + (dcRight_ - right[c]) * dcCoef_);
        right[c] -= dcRight_;
    }
}

} // namespace mpoly
