/*
 * Runs audio through a chain of equaliser bands whose gain can follow the signal level. Setters
 * store parameters in atomics; process() picks them up through updateBands() every kUpdatePeriod
 * frames, where settings are smoothed and filters redesigned. Between updates, each dynamic band
 * measures its input per frame and leaves a reduction that the next update turns into filter gain.
 * Meters and peaks go out through atomics. prepare() sets the rate-dependent coefficients and must
 * come before process().
 */
#include "mvp/dynamiceq/DynEqEngine.h"

#include <algorithm>
#include <cmath>

namespace mvde {

namespace {

inline double runSection(const BiquadCoeffs& c, double& x1, double& x2, double& y1, double& y2, double x)
{
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    // Tiny feedback values are cleared so that a decaying tail does not linger in very slow
    // denormal numbers.
    y1 = std::abs(y) < 1e-300 ? 0.0 : y;
    return y;
}

void raisePeak(std::atomic<float>& peak, float value)
{
    float old = peak.load(std::memory_order_relaxed);
    // takePeaks() may clear the peak meanwhile. A failed exchange reloads old, so the comparison
    // is repeated against the current value and a larger peak is never overwritten.
    while (value > old && !peak.compare_exchange_weak(old, value, std::memory_order_relaxed)) {
    }
}

} // namespace

DynEqEngine::DynEqEngine()
{
    const auto& table = parameterTable();
    for (int i = 0; i < kParamCount; ++i)
        params_[i].store(table[i].defaultValue, std::memory_order_relaxed);
}

void DynEqEngine::prepare(double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    sampleRate_ = rate;
    // Smoothing steps once per update, so its 20 ms time constant is counted in updates, with at
    // least one.
    smoothCoeff_ = std::exp(-1.0 / std::max(rate * 0.02 / kUpdatePeriod, 1.0));
    // The detector steps every frame: at 48 kHz, 5 ms is 240 frames and the coefficient about
    // 0.0042.
    detectorCoeff_ = float(1.0 - std::exp(-1.0 / (rate * 0.005)));
    reset();
}

// Clears signal history and meters but keeps the parameters. With the phase at 0, the next frame
// processed runs updateBands() before any filtering.
void DynEqEngine::reset()
{
    for (BandState& band : bands_)
        resetBand(band);
    for (BandMeter& m : meters_) {
        m.dynamicGainDb.store(0.f, std::memory_order_relaxed);
        m.levelDb.store(-120.f, std::memory_order_relaxed);
    }
    updatePhase_ = 0;
    outputPrimed_ = false;
    takePeaks();
}

void DynEqEngine::resetBand(BandState& band)
{
    for (auto& section : band.memory)
        for (Memory& m : section)
            m = Memory {};
    for (Memory& m : band.detectorMemory)
        m = Memory {};
    band.envelope = 0.f;
    band.gainState = 0.f;
    band.currentReduction = 0.f;
    band.dynamicOffset = 0.f;
    band.levelDb = -120.f;
    band.primed = false;
    // No real setting matches these values, so the next update must redesign both the band filter
    // and the detector.
    band.designedFreq = -1.0;
    band.designedGain = 1e9;
    band.designedQ = -1.0;
    band.designedType = -1;
    band.designedSlope = -1;
    band.detectorFreq = -1.0;
    band.detectorQ = -1.0;
    band.detectorType = -1;
}

void DynEqEngine::setParameter(std::int32_t index, float value)
{
    if (index < 0 || index >= kParamCount)
        return;
    const auto& row = parameterTable()[index];
    // clamp would let NaN through, and it would then spread into the filter memory.
    if (std::isnan(value))
        return;
    params_[index].store(std::clamp(value, row.min, row.max), std::memory_order_relaxed);
}

float DynEqEngine::getParameter(std::int32_t index) const
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    return param(index);
}

DynEqPeaks DynEqEngine::takePeaks()
{
    // Reading and clearing in one step loses no peak raised in between; each call covers the time
    // since the previous one.
    return { inputPeakL_.exchange(0.f), inputPeakR_.exchange(0.f), outputPeakL_.exchange(0.f),
             outputPeakR_.exchange(0.f) };
}

// Carries parameters into the filters once per update period, on the thread that runs process().
// The order matters: smoothing first, then the dynamic offset, then the design that needs both.
void DynEqEngine::updateBands()
{
    bool meterMoved = false;
    for (int b = 0; b < kBandCount; ++b) {
        BandState& band = bands_[b];
        BandMeter& meter = meters_[b];
        const bool on = param(bandParam(b, FieldOn)) >= 0.5f;
        if (!on) {
            band.on = false;
            if (meter.dynamicGainDb.load(std::memory_order_relaxed) != 0.f) {
                meter.dynamicGainDb.store(0.f, std::memory_order_relaxed);
                meter.levelDb.store(-120.f, std::memory_order_relaxed);
                meterMoved = true;
            }
            continue;
        }
        // A band switched back on starts with empty memory, so old signal does not ring out, and
        // unprimed, so its settings apply at once instead of gliding from stale ones.
        if (!band.on)
            resetBand(band);
        band.on = true;

        band.type = std::clamp(int(std::lround(param(bandParam(b, FieldType)))), 0, 4);
        band.slopeIndex = std::clamp(int(std::lround(param(bandParam(b, FieldSlope)))), 0, 3);
        const double freq = std::clamp(double(param(bandParam(b, FieldFreq))), 20.0, 20000.0);
        const double gain = param(bandParam(b, FieldGain));
        const double q = param(bandParam(b, FieldQ));
        const double m = band.primed ? smoothCoeff_ : 0.0;
        // Frequency glides on a log scale, so equal steps are equal musical intervals: halfway
        // from 1000 to 4000 Hz is 2000. The unprimed case is separate because the log of an unset
        // frequency could be infinite, which m = 0 would turn into NaN.
        if (band.primed)
            band.smoothedFreq = std::exp(std::log(freq) + (std::log(band.smoothedFreq) - std::log(freq)) * m);
        else
            band.smoothedFreq = freq;
        band.smoothedGain = gain + (band.smoothedGain - gain) * m;
        band.smoothedQ = q + (band.smoothedQ - q) * m;
        band.primed = true;

        // Cut filters are designed without a gain, so there is nothing for dynamics to move.
        const bool dynamic = param(bandParam(b, FieldDynamic)) >= 0.5f && band.type != 3 && band.type != 4;
        if (dynamic) {
            if (!band.dynamicActive) {
                band.gainState = 0.f;
                band.currentReduction = 0.f;
            }
            band.dynamicActive = true;
            band.range = param(bandParam(b, FieldRange));
            band.threshold = param(bandParam(b, FieldThreshold));
            band.kneeWidth = 6.f;
            band.kneeHalfWidth = 3.f;
            // This is 1/3 - 1, a 3:1 ratio: 6 dB over the threshold asks for -4 dB.
            band.ratioSlope = -0.6666667f;
            band.kneeOn = true;
            const double r = sampleRate_ > 0.0 ? sampleRate_ : 48000.0;
            // Milliseconds become frames: 10 ms at 48 kHz gives exp(-1/480). The minimum of one
            // frame keeps a zero time from dividing by zero.
            band.attackCoeff = float(std::exp(-1.0 / std::max(param(bandParam(b, FieldAttack)) * 0.001 * r, 1.0)));
            band.releaseCoeff = float(std::exp(-1.0 / std::max(param(bandParam(b, FieldRelease)) * 0.001 * r, 1.0)));
            if (band.type != band.detectorType || std::abs(band.smoothedFreq - band.detectorFreq) > 1e-6
                || std::abs(band.smoothedQ - band.detectorQ) > 1e-6) {
                designDetectorFilter(band.type, band.smoothedFreq, band.smoothedQ, sampleRate_, band.detector);
                band.detectorType = band.type;
                band.detectorFreq = band.smoothedFreq;
                band.detectorQ = band.smoothedQ;
            }
            // The reduction is zero or negative. A negative range uses it as a cut; a positive one
            // flips it, so -4 becomes a 4 dB lift when the signal is loud.
            band.dynamicOffset = band.range < 0.f ? band.currentReduction : -band.currentReduction;
        } else {
            band.dynamicActive = false;
            band.dynamicOffset = 0.f;
        }

        const double effectiveGain = band.smoothedGain + band.dynamicOffset;
        // Design is costly, so it is skipped until a setting or the moving gain has really
        // changed.
        if (band.type != band.designedType || band.slopeIndex != band.designedSlope
            || std::abs(band.smoothedFreq - band.designedFreq) > 1e-6
            || std::abs(band.smoothedQ - band.designedQ) > 1e-6
            || std::abs(effectiveGain - band.designedGain) > 1e-4) {
            designBandFilter(band.type, band.slopeIndex, band.smoothedFreq, effectiveGain, band.smoothedQ,
                             sampleRate_, band.sections, band.sectionCount);
            band.designedType = band.type;
            band.designedSlope = band.slopeIndex;
            band.designedFreq = band.smoothedFreq;
            band.designedQ = band.smoothedQ;
            band.designedGain = effectiveGain;
        }

        const float newGain = band.dynamicActive ? band.dynamicOffset : 0.f;
        const float newLevel = band.dynamicActive ? band.levelDb : -120.f;
        // Small movements are held back so that the change counter does not advance at every
        // update.
        if (std::abs(newGain - meter.dynamicGainDb.load(std::memory_order_relaxed)) > 0.05f
            || std::abs(newLevel - meter.levelDb.load(std::memory_order_relaxed)) > 0.5f) {
            meter.dynamicGainDb.store(newGain, std::memory_order_relaxed);
            meter.levelDb.store(newLevel, std::memory_order_relaxed);
            meterMoved = true;
        }
    }
    // Counting after the relaxed stores publishes them: a reader that loads the counter with
    // acquire also sees the meter values behind it.
    if (meterMoved)
        meterChangeCount_.fetch_add(1, std::memory_order_acq_rel);

    const double target = std::pow(10.0, param(kOutputParam) / 20.0);
    // The first update after a reset jumps to the target; later ones ramp from where the last ramp
    // ended, so the gain has no steps.
    if (!outputPrimed_) {
        outputGain_ = target;
        outputGainStart_ = target;
        outputPrimed_ = true;
    } else {
        outputGainStart_ = outputGain_;
        outputGain_ = target + (outputGain_ - target) * smoothCoeff_;
    }
}

void DynEqEngine::process(float** in, float** out, std::int32_t frames)
{
    if (!in || !out || !in[0] || !out[0] || frames <= 0)
        return;
    const float* inL = in[0];
    const float* inR = in[1] ? in[1] : in[0];
    float* outL = out[0];
    float* outR = out[1];
    float peakInL = 0.f, peakInR = 0.f, peakOutL = 0.f, peakOutR = 0.f;

    for (std::int32_t n = 0; n < frames; ++n) {
        // The phase outlives the call, so block sizes need not be multiples of the period.
        if (updatePhase_ == 0)
            updateBands();
        // Both inputs are read before either output is written, which lets the buffers be
        // processed in place.
        double l = inL[n];
        double r = inR[n];
        peakInL = std::max(peakInL, float(std::abs(l)));
        peakInR = std::max(peakInR, float(std::abs(r)));

        for (BandState& band : bands_) {
            if (!band.on)
                continue;
            // The detector hears what earlier bands have already changed. The louder channel sets
            // one gain for both, which keeps the stereo image steady.
            if (band.dynamicActive) {
                Memory& dl = band.detectorMemory[0];
                Memory& dr = band.detectorMemory[1];
                const double yl = runSection(band.detector, dl.x1, dl.x2, dl.y1, dl.y2, l);
                const double yr = runSection(band.detector, dr.x1, dr.x2, dr.y1, dr.y2, r);
                const float p = float(std::max(yl * yl, yr * yr));
                band.envelope += (p - band.envelope) * detectorCoeff_;
                if (band.envelope < 1e-20f)
                    band.envelope = 0.f;
                // A full-scale sine has a mean square of 0.5, so doubling it makes such a sine
                // read 0 dB.
                const float level = std::sqrt(2.f * band.envelope);
                band.levelDb = level > 1e-6f ? 20.f * std::log10(level) : -120.f;

                const float over = band.levelDb - band.threshold;
                float gain;
                // Below the knee nothing happens and above it the slope is straight; the quadratic
                // joins them. At 3 dB over, both formulas give -2 dB; at the threshold the knee
                // gives -0.5 dB.
                if (over <= -band.kneeHalfWidth)
                    gain = 0.f;
                else if (over >= band.kneeHalfWidth)
                    gain = band.ratioSlope * over;
                else
                    gain = band.ratioSlope * (over + band.kneeHalfWidth) * (over + band.kneeHalfWidth)
                        / (2.f * band.kneeWidth);
                const float target = std::max(gain, -std::abs(band.range));
                // A gain still above its target is falling, which is the attack; otherwise it is
                // recovering.
                const float c = band.gainState > target ? band.attackCoeff : band.releaseCoeff;
                band.gainState = target + (band.gainState - target) * c;
                if (std::abs(band.gainState) < 1e-25f)
                    band.gainState = 0.f;
                band.currentReduction = band.gainState;
            }
            for (int s = 0; s < band.sectionCount; ++s) {
                Memory& ml = band.memory[s][0];
                Memory& mr = band.memory[s][1];
                l = runSection(band.sections[s], ml.x1, ml.x2, ml.y1, ml.y2, l);
                r = runSection(band.sections[s], mr.x1, mr.x2, mr.y1, mr.y2, r);
            }
        }

        // The fraction reaches 1 on the period's last frame, so the ramp lands on outputGain_,
        // where the next one starts.
        const double g = outputGainStart_ + double(updatePhase_ + 1) / kUpdatePeriod * (outputGain_ - outputGainStart_);
        const float yl = float(g * l);
        const float yr = float(g * r);
        outL[n] = yl;
        if (outR)
            outR[n] = yr;
        peakOutL = std::max(peakOutL, std::abs(yl));
        peakOutR = std::max(peakOutR, std::abs(yr));
        updatePhase_ = (updatePhase_ + 1) % kUpdatePeriod;
    }

    // Peaks are gathered locally and published once per call, keeping atomic operations out of the
    // frame loop.
    raisePeak(inputPeakL_, peakInL);
    raisePeak(inputPeakR_, peakInR);
    raisePeak(outputPeakL_, peakOutL);
    raisePeak(outputPeakR_, peakOutR);
}

} // namespace mvde
