/*
 * Works out how much of the song each playback device lets through. Spectrum, device response and
 * findings share one logarithmic grid, so they combine index by index. refresh drives it all: it
 * recomputes the responses when the sample rate changes, folds new spectra from the simulator's
 * ring into a running song curve, then derives survival and findings from both. Without recent
 * sound, typicalSongCurve takes the place of the measured one. The FFT plan and its work buffers
 * are members reused by each refresh, so one object must not refresh on two threads at once.
 */
#include "mvp/elsewhere/ElsewhereAnalysis.h"

#include "mvp/elsewhere/DeviceSimulator.h"
#include "mvp/kit/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace mvew {

// Neighbours differ by a constant ratio, about 4.4 percent: index 0 is 20 Hz, 53 is 200 Hz, 106 is
// 2000 Hz and 159 is 20000 Hz.
double gridFrequency(int i)
{
    return 20.0 * std::pow(1000.0, i / 159.0);
}

// Adds a 3 dB bump centred on 70 Hz to a slope that loses 10 dB per octave below 45 Hz and 2.2 dB
// per octave above 1000 Hz. The peak is not at 0 dB, so refresh and writeFindings subtract the
// maximum before turning the curve into amplitudes.
double typicalSongCurve(int i)
{
    const double f = gridFrequency(i);
    double tilt = 0.0;
    if (f < 45.0)
        tilt = -(std::log2(45.0) - std::log2(f)) * 10.0;
    if (f > 1000.0)
        tilt -= (std::log2(f) - std::log2(1000.0)) * 2.2;
    const double l = std::log2(f / 70.0);
    return 3.0 * std::exp(-(l * l) / 0.6) + tilt;
}

double lowestAudibleFrequency(const Curve& response)
{
    for (int i = 0; i < kGridPoints; ++i)
        if (response[std::size_t(i)] >= -12.0)
            return gridFrequency(i);
    return 20000.0;
}

QString frequencyLabel(double f)
{
    if (f < 1000.0)
        return QStringLiteral("%1 Hz").arg(int(std::round(f / 10.0) * 10.0));
    return QString::asprintf("%.1f kHz", f / 1000.0);
}

// A size below 2 or not a power of two leaves n_ at 0, which makes transform return at once.
FftPlan::FftPlan(int size)
{
    if (size < 2 || (size & (size - 1)) != 0)
        return;
    n_ = size;
    while ((1 << log2n_) < size)
        ++log2n_;
    bitReverse_.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) {
        int r = 0;
        // Mirrors the low log2n_ bits of i: with size 8, index 3 (011) becomes 6 (110).
        for (int b = 0; b < log2n_; ++b)
            if (i & (1 << b))
                r |= 1 << (log2n_ - 1 - b);
        bitReverse_[std::size_t(i)] = r;
    }
    // Half a circle is enough, because j * stride in transform stays below size / 2.
    cos_.resize(std::size_t(size / 2));
    sin_.resize(std::size_t(size / 2));
    for (int j = 0; j < size / 2; ++j) {
        cos_[std::size_t(j)] = std::cos(2.0 * std::numbers::pi * j / size);
        sin_[std::size_t(j)] = std::sin(2.0 * std::numbers::pi * j / size);
    }
}

// Works in place: reorders the values by reversed index, then merges blocks of doubling length.
// Neither direction divides by n_, so forward followed by inverse returns n_ times the input.
void FftPlan::transform(double* re, double* im, bool inverse) const
{
    if (n_ == 0 || !re || !im)
        return;
    for (int i = 0; i < n_; ++i) {
        const int j = bitReverse_[std::size_t(i)];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int len = 2; len <= n_; len <<= 1) {
        const int half = len / 2, stride = n_ / len;
        for (int start = 0; start < n_; start += len) {
            for (int j = 0; j < half; ++j) {
                const double wr = cos_[std::size_t(j * stride)];
                const double wi = inverse ? sin_[std::size_t(j * stride)] : -sin_[std::size_t(j * stride)];
                const int a = start + j, b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

ElsewhereAnalysis::ElsewhereAnalysis()
    : realPart(kFftSize)
    , imagPart(kFftSize)
{
}

// Windows the newest n samples, transforms them and writes one dB level per grid point. ringLength
// must be a power of two for the mask to wrap, and no smaller than n.
void ElsewhereAnalysis::measureSpectrum(const std::atomic<float>* ring, int ringLength, std::uint64_t writePosition,
                                        const FftPlan& plan, double sampleRate, std::vector<double>& re,
                                        std::vector<double>& im, Curve& out)
{
    const int n = plan.size();
    re.assign(std::size_t(n), 0.0);
    im.assign(std::size_t(n), 0.0);
    const std::uint64_t mask = std::uint64_t(ringLength - 1);
    for (int i = 0; i < n; ++i) {
        // Oldest sample first: with writePosition 10000 and n 8192 the reads run from slot 1808 to
        // 9999.
        const std::uint64_t index = writePosition < std::uint64_t(n) ? std::uint64_t(i)
                                                                    : (writePosition + std::uint64_t(i) - std::uint64_t(n)) & mask;
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        re[std::size_t(i)] = double(ring[index].load(std::memory_order_relaxed)) * w;
    }
    plan.transform(re.data(), im.data(), false);
    const double binWidth = sampleRate / n;
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = gridFrequency(i);
        // The band reaches a thirtieth of an octave to each side. With 8192 points at 48000 Hz a
        // bin is about 5.86 Hz wide, so 1000 Hz averages bins 166 to 174 and 20 Hz gets bin 3
        // alone. The clamps skip the DC bin, stay in the lower half and keep at least one bin, so
        // hi - lo cannot be zero.
        int lo = int(std::floor(std::pow(2.0, -1.0 / 30.0) * f / binWidth));
        int hi = int(std::ceil(std::pow(2.0, 1.0 / 30.0) * f / binWidth));
        lo = std::min(lo, n / 2 - 1);
        if (lo <= 0)
            lo = 1;
        hi = std::min(hi, n / 2);
        if (hi < lo + 1)
            hi = lo + 1;
        double power = 0.0;
        for (int k = lo; k < hi; ++k)
            power += re[std::size_t(k)] * re[std::size_t(k)] + im[std::size_t(k)] * im[std::size_t(k)];
        // Weighting the mean power by f makes a spectrum that falls as 1/f read level. The 1e-30
        // turns silence into -300 dB instead of minus infinity.
        out[std::size_t(i)] = 10.0 * std::log10(power / (hi - lo) * f + 1e-30);
    }
}

// Evaluates each filter stage on the unit circle at this frequency and adds the dB values, which
// equals multiplying the gains of the cascade. Mono fold and width do not enter the result.
double ElsewhereAnalysis::deviceResponseDb(const DeviceModel& model, double frequency, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double w = 2.0 * std::numbers::pi * std::min(frequency, rate / 2.0) / rate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    double total = 0.0;
    for (int k = 0; k < model.stageCount; ++k) {
        const FilterStage& st = model.stages[std::size_t(k)];
        mvpkit::BiquadCoeffs c;
        mvpkit::designBiquad(st.type, st.frequency, st.gain, st.q, rate, c);
        const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
        const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
        const double d2 = std::norm(den);
        // A stage with a vanishing denominator is left out, and a vanishing numerator counts as
        // -300 dB; both keep infinities out of the sum.
        if (d2 < 1e-300)
            continue;
        const double h2 = std::norm(num) / d2;
        total += h2 < 1e-30 ? -300.0 : 10.0 * std::log10(h2);
    }
    return total;
}

// Gathers candidates, each with a weight that puts unlike effects on one scale, and keeps the two
// heaviest. Mono has a fixed 0.35, so a 6 dB boost at 3000 Hz (0.44) comes before it and a 10
// percent bass share lost (0.30) after it.
std::vector<FindingText> ElsewhereAnalysis::writeFindings(const Curve& curve, const DeviceModel& model,
                                                           const Curve& response)
{
    struct Finding {
        double weight;
        QString title, sentence;
    };
    const double peak = *std::max_element(curve.begin(), curve.end());
    Curve amp;
    double total = 0.0;
    for (int i = 0; i < kGridPoints; ++i) {
        amp[std::size_t(i)] = std::pow(10.0, (curve[std::size_t(i)] - peak) / 20.0);
        total += amp[std::size_t(i)];
    }
    const QString phrase = QStringLiteral("the ") + QString::fromUtf8(model.noun);
    std::vector<Finding> candidates;

    const double cut = lowestAudibleFrequency(response);
    if (cut > 50.0) {
        double below = 0.0;
        for (int i = 0; i < kGridPoints; ++i)
            if (gridFrequency(i) < cut)
                below += amp[std::size_t(i)];
        below /= std::max(total, 1e-12);
        if (below > 0.04)
            candidates.push_back({ below * 3.0,
                                   cut >= 150.0 ? QStringLiteral("Your bass is gone") : QStringLiteral("Your sub-bass is gone"),
                                   QStringLiteral("Under ") + frequencyLabel(cut) + QStringLiteral(" never leaves ") + phrase
                                       + QStringLiteral(". Add harmonics so it is heard.") });
    }
    if (model.mono)
        candidates.push_back({ 0.35, QStringLiteral("Your stereo is gone"),
                               QStringLiteral("One speaker: anything panned to one side gets quieter.") });
    else if (model.width < 0.75)
        candidates.push_back({ 0.15, QStringLiteral("Stereo gets narrow"), QStringLiteral("Wide parts move toward the middle.") });

    double high = 0.0, highF = 0.0;
    bool haveHigh = false;
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = gridFrequency(i), v = response[std::size_t(i)];
        if (f >= 1500.0 && v > 0.0 && (!haveHigh || v > high)) {
            high = v;
            highF = f;
            haveHigh = true;
        }
    }
    if (haveHigh && high >= 2.5)
        candidates.push_back({ high * 0.04 + 0.2,
                               highF >= 4000.0 ? QStringLiteral("Highs turn harsh") : QStringLiteral("Vocal and lead get louder"),
                               QString::asprintf("Around %s comes out %.0f dB louder on ", frequencyLabel(highF).toUtf8().constData(), high)
                                   + phrase + QStringLiteral(".") });

    double low = 0.0, lowF = 0.0;
    bool haveLow = false;
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = gridFrequency(i), v = response[std::size_t(i)];
        if (f < 250.0 && v > 0.0 && (!haveLow || v > low)) {
            low = v;
            lowF = f;
            haveLow = true;
        }
    }
    if (haveLow && low >= 3.0)
        candidates.push_back({ low * 0.04 + 0.25, QStringLiteral("The bass booms"),
                               QString::asprintf("+%.0f dB around %s. Check the low end is not too much.", low,
                                                 frequencyLabel(lowF).toUtf8().constData()) });

    // The last grid point up to 10 kHz, about 9980 Hz, is the probe for dull treble.
    int edgeIndex = 0;
    for (int i = 0; i < kGridPoints; ++i)
        if (gridFrequency(i) <= 10000.0)
            edgeIndex = i;
    if (response[std::size_t(edgeIndex)] <= -4.0) {
        double top = 20000.0;
        // Walking down from the top finds the highest point still at -3 dB or more, which the
        // sentence names as the start of the loss.
        for (int i = kGridPoints - 1; i >= 0; --i)
            if (response[std::size_t(i)] >= -3.0) {
                top = gridFrequency(i);
                break;
            }
        candidates.push_back({ 0.18, QStringLiteral("The air is dulled"),
                               QStringLiteral("Above ") + frequencyLabel(top) + QStringLiteral(" is softer on ") + phrase
                                   + QStringLiteral(".") });
    }

    std::stable_sort(candidates.begin(), candidates.end(), [](const Finding& a, const Finding& b) { return a.weight > b.weight; });
    std::vector<FindingText> out;
    for (std::size_t i = 0; i < candidates.size() && i < 2; ++i)
        out.push_back({ candidates[i].title, candidates[i].sentence });
    if (out.empty())
        out.push_back({ QStringLiteral("Close to your mix"), QStringLiteral("Little changes here. A good check that the balance holds.") });
    return out;
}

void ElsewhereAnalysis::refresh(const DeviceSimulator* sim, int deviceOnScreen)
{
    const double rate = sim ? sim->sampleRate : 48000.0;
    if (rate != responseRate) {
        responseRate = rate;
        for (int d = 0; d < kDeviceCount; ++d)
            for (int i = 0; i < kGridPoints; ++i)
                deviceResponse[std::size_t(d)][std::size_t(i)] =
                    deviceResponseDb(kDeviceModels[std::size_t(d)], gridFrequency(i), rate);
    }
    if (sim) {
        const std::uint64_t pos = sim->writePosition.load(std::memory_order_relaxed);
        // Waits for one full FFT of samples, then for 2048 new ones between spectra, about 43 ms
        // at 48000 Hz.
        if (pos >= std::uint64_t(kFftSize) && pos >= lastAnalysisPosition + 2048) {
            lastAnalysisPosition = pos;
            Curve levels;
            measureSpectrum(sim->analysisRing.data(), DeviceSimulator::kRingSize, pos, plan, rate, realPart, imagPart, levels);
            const double peak = *std::max_element(levels.begin(), levels.end());
            // Near silence leaves the curve and the timer alone; scaled to its own peak, faint
            // noise would otherwise count as the song.
            if (peak > -60.0) {
                for (int i = 0; i < kGridPoints; ++i) {
                    const double level = levels[std::size_t(i)] - peak;
                    double& s = songCurve[std::size_t(i)];
                    // The first spectrum is taken whole, later ones move the curve 12 percent of
                    // the way: -20 with a new level of -10 becomes -18.8.
                    s = hasSong ? s + (level - s) * 0.12 : level;
                }
                hasSong = true;
                lastHeard.restart();
            }
        }
    }
    if (hasSong && lastHeard.isValid() && lastHeard.elapsed() > 8000)
        hasSong = false;

    Curve curve;
    if (hasSong) {
        // Averaging spectra with different peaks can pull the maximum below 0 dB, so the curve is
        // shifted back up.
        const double m = *std::max_element(songCurve.begin(), songCurve.end());
        for (int i = 0; i < kGridPoints; ++i)
            curve[std::size_t(i)] = songCurve[std::size_t(i)] - m;
    } else {
        for (int i = 0; i < kGridPoints; ++i)
            curve[std::size_t(i)] = typicalSongCurve(i);
    }
    const double m = *std::max_element(curve.begin(), curve.end());
    for (int d = 0; d < kDeviceCount; ++d) {
        double sw = 0.0, sp = 0.0;
        for (int i = 0; i < kGridPoints; ++i) {
            const double w = std::pow(10.0, (curve[std::size_t(i)] - m) / 20.0);
            sw += w;
            // The cap at 1 stops boosts from hiding losses: with half the weight at -6 dB and half
            // at +6 dB, survival is about 75.
            sp += w * std::min(std::pow(10.0, deviceResponse[std::size_t(d)][std::size_t(i)] / 20.0), 1.0);
        }
        survival[std::size_t(d)] = sw > 0.0 ? 100.0 * sp / sw : 100.0;
    }
    const int d = std::clamp(deviceOnScreen, 0, kDeviceCount - 1);
    findings = writeFindings(curve, kDeviceModels[std::size_t(d)], deviceResponse[std::size_t(d)]);
}

} // namespace mvew
