/*
 * Follows the pitch of a mono signal and cuts it into notes. The signal is averaged down to a
 * lower rate, then each frame of about 5 ms is compared with itself at growing lags, in the way of
 * the YIN method, to find its period. Frames are next judged voiced or not, and voiced stretches
 * are split where the median pitch jumps. The frame arrays share one index, and pitches are MIDI
 * note numbers with 0 for unvoiced. The installer at the end registers the analysis as the core.
 */
#include "devtools/hooks/PitchAnalysisCore.h"

#include <algorithm>
#include <cmath>

namespace pitchedit {

namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 60,
// 62, 64, 65 gives 64.
float median(std::vector<float> v)
{
    if (v.empty())
        return 0.0f;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The median pitch of a note's frames, a sixth left out at each end from nine frames on.
double notePitch(const std::vector<float>& pitch, std::int64_t a, std::int64_t b)
{
    // Keeps glides at the ends from pulling the median: 12 frames lose 2 on each side and leave 8.
    if (b - a >= 9) {
        const std::int64_t trim = (b - a) / 6;
        a += trim;
        b -= trim;
    }
    std::vector<float> voiced;
    for (std::int64_t i = a; i < b; ++i)
        if (pitch[std::size_t(i)] > 0.0f)
            voiced.push_back(pitch[std::size_t(i)]);
    // With no voiced frame this is 0, which addNote rejects.
    return median(std::move(voiced));
}

} // namespace

Analysis analyseSignal(const float* mono, std::int64_t frames, double sampleRate, const AnalysisParams& params)
{
    Analysis a;
    if (!mono || frames <= 63 || !(sampleRate > 0.0))
        return a;
    a.sampleRate = sampleRate;
    a.durationSeconds = double(frames) / sampleRate;
    // The hop is a whole number of samples, so times are computed from hopSeconds and not from
    // 0.005: at 22050 Hz it is 110 samples, about 4.99 ms.
    const int hop = std::max(1, int(std::lround(sampleRate * 0.005)));
    a.hopSeconds = double(hop) / sampleRate;
    a.firstFrameTime = a.hopSeconds / 2.0;
    const std::int64_t K = std::max<std::int64_t>(1, frames / hop);

    // Decimate by averaging to about 11 kHz; the pitch range stays well inside it.
    const int d = std::max(1, int(sampleRate / 11025.0));
    // At 48000 Hz d is 4 and the reduced rate 12000 Hz.
    const double r2 = sampleRate / d;
    const std::int64_t n2 = frames / d;
    std::vector<float> y(static_cast<std::size_t>(n2));
    for (std::int64_t i = 0; i < n2; ++i) {
        float s = 0.0f;
        for (int k = 0; k < d; ++k)
            s += mono[i * d + k];
        y[std::size_t(i)] = s / float(d);
    }
    // Lags are periods in reduced samples. At 12000 Hz, limits of 50 and 1000 Hz would give lags
    // from 12 to 240.
    const int minLag = std::max(2, int(std::floor(r2 / params.maxHz)));
    const int maxLag = std::max(minLag + 2, int(std::ceil(r2 / params.minHz)));
    const int W = maxLag;
    // Reads beyond either end give silence, so frames at the edges need no case of their own.
    auto at = [&](std::int64_t i) { return i >= 0 && i < n2 ? y[std::size_t(i)] : 0.0f; };

    a.pitch.assign(std::size_t(K), 0.0f);
    a.level.assign(std::size_t(K), 0.0f);
    a.confidence.assign(std::size_t(K), 0.0f);
    std::vector<float> raw(static_cast<std::size_t>(K), 0.0f);
    std::vector<double> diff(static_cast<std::size_t>(maxLag) + 2);
    std::vector<float> frame(static_cast<std::size_t>(W + maxLag + 2));
    for (std::int64_t k = 0; k < K; ++k) {
        const double centre = (a.firstFrameTime + a.hopSeconds * double(k)) * r2;
        const std::int64_t s0 = std::int64_t(std::floor(centre)) - (W + maxLag) / 2;
        double energy = 0.0;
        for (int j = 0; j < W + maxLag + 2; ++j)
            frame[std::size_t(j)] = at(s0 + j);
        // The level covers the middle W samples of the span; the factor of root two makes a
        // full-scale sine read about 1.
        for (int j = 0; j < W; ++j)
            energy += double(frame[std::size_t(j + maxLag / 2)]) * frame[std::size_t(j + maxLag / 2)];
        a.level[std::size_t(k)] = float(std::sqrt(energy / W) * std::sqrt(2.0));
        diff[0] = 0.0;
        double running = 0.0;
        int best = -1;
        double bestValue = 1e9;
        std::vector<double> cm(static_cast<std::size_t>(maxLag) + 2, 1.0);
        // Goes one past maxLag because the interpolation below reads the right neighbour of the
        // best lag.
        for (int tau = 1; tau <= maxLag + 1; ++tau) {
            double s = 0.0;
            for (int j = 0; j < W; ++j) {
                const double e = double(frame[std::size_t(j)]) - frame[std::size_t(j + tau)];
                s += e * e;
            }
            diff[std::size_t(tau)] = s;
            running += s;
            // The difference divided by its mean over the lags so far: near 0 for a good match.
            // Pure silence keeps 1, which means no confidence.
            cm[std::size_t(tau)] = running > 0.0 ? s * tau / running : 1.0;
        }
        for (int tau = minLag; tau <= maxLag; ++tau) {
            // The first dip below 0.15 is followed to its bottom and taken. Going on to the
            // deepest dip could pick twice the period, an octave too low. If none is that deep,
            // the smallest value wins.
            if (cm[std::size_t(tau)] < 0.15) {
                while (tau + 1 <= maxLag && cm[std::size_t(tau + 1)] < cm[std::size_t(tau)])
                    ++tau;
                best = tau;
                break;
            }
            if (cm[std::size_t(tau)] < bestValue) {
                bestValue = cm[std::size_t(tau)];
                best = tau;
            }
        }
        if (best < 0)
            continue;
        // A parabola through three points places the minimum between whole lags: values 0.3, 0.1,
        // 0.2 around lag 50 give about 50.17.
        double t = best;
        if (best > 1 && best <= maxLag) {
            const double l = cm[std::size_t(best - 1)], c = cm[std::size_t(best)], r = cm[std::size_t(best + 1)];
            const double den = l - 2.0 * c + r;
            if (std::fabs(den) > 1e-12)
                t = best + std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
        }
        const double f = r2 / t;
        a.confidence[std::size_t(k)] = float(std::clamp(1.0 - cm[std::size_t(best)], 0.0, 1.0));
        // 440 Hz gives 69, 220 Hz gives 57.
        raw[std::size_t(k)] = float(69.0 + 12.0 * std::log2(f / 440.0));
    }

    // Voicing: confident, sounding frames, extended by held frames of close pitch.
    std::vector<char> voiced(static_cast<std::size_t>(K), 0);
    for (std::int64_t k = 0; k < K; ++k)
        voiced[std::size_t(k)] = a.confidence[std::size_t(k)] >= params.voicedConfidence
            && a.level[std::size_t(k)] >= params.minLevel;
    // Forward, then backward: a frame voiced here can carry the next one, so a hold spreads until
    // confidence, level or a step over 1.2 semitones stops it.
    for (int pass = 0; pass < 2; ++pass) {
        const bool forward = pass == 0;
        for (std::int64_t step = 1; step < K; ++step) {
            const std::int64_t k = forward ? step : K - 1 - step;
            const std::int64_t prev = forward ? k - 1 : k + 1;
            if (voiced[std::size_t(k)] || !voiced[std::size_t(prev)])
                continue;
            if (a.confidence[std::size_t(k)] >= params.holdConfidence
                && a.level[std::size_t(k)] >= 0.6f * params.minLevel
                && std::fabs(raw[std::size_t(k)] - raw[std::size_t(prev)]) <= 1.2f)
                voiced[std::size_t(k)] = 1;
        }
    }
    // Shorter voiced runs are erased before notes are formed; 0.03 s at a 5 ms hop would be 6
    // frames.
    const std::int64_t minVoiced = std::max<std::int64_t>(2, std::llround(params.minVoicedSeconds / a.hopSeconds));
    for (std::int64_t k = 0; k < K;) {
        if (!voiced[std::size_t(k)]) {
            ++k;
            continue;
        }
        std::int64_t e = k;
        while (e < K && voiced[std::size_t(e)])
            ++e;
        if (e - k < minVoiced)
            std::fill(voiced.begin() + k, voiced.begin() + e, 0);
        k = e;
    }
    for (std::int64_t k = 0; k < K; ++k)
        a.pitch[std::size_t(k)] = voiced[std::size_t(k)] ? raw[std::size_t(k)] : 0.0f;

    // Notes: voiced stretches, cut where the pitch settles a semitone away.
    const std::int64_t minNote = std::max<std::int64_t>(1, std::llround(params.minNoteSeconds / a.hopSeconds));
    const int look = 4;
    auto addNote = [&](std::int64_t s, std::int64_t e) {
        if (e - s < minNote)
            return;
        Note note;
        // Frame times are centres, so the edges lie half a hop earlier: with a 5 ms hop, frame 20
        // starts at 0.1 s.
        note.start = std::max(0.0, a.firstFrameTime + a.hopSeconds * (double(s) - 0.5));
        note.end = std::min(a.durationSeconds, a.firstFrameTime + a.hopSeconds * (double(e) - 0.5));
        note.pitch = notePitch(a.pitch, s, e);
        double lv = 0.0;
        for (std::int64_t i = s; i < e; ++i)
            lv += a.level[std::size_t(i)];
        note.level = float(lv / double(e - s));
        if (note.pitch > 0.0 && note.end > note.start)
            a.notes.push_back(note);
    };
    for (std::int64_t k = 0; k < K;) {
        if (!voiced[std::size_t(k)]) {
            ++k;
            continue;
        }
        std::int64_t e = k;
        while (e < K && voiced[std::size_t(e)])
            ++e;
        std::int64_t s = k;
        // Compares the medians of the four frames before and after i. An onsetThreshold of 0.6
        // asks for a step of more than one semitone.
        for (std::int64_t i = k + look; i + look <= e; ++i) {
            std::vector<float> before(a.pitch.begin() + (i - look), a.pitch.begin() + i);
            std::vector<float> after(a.pitch.begin() + i, a.pitch.begin() + (i + look));
            if (std::fabs(median(before) - median(after)) > float(params.onsetThreshold / 0.6)
                && i - s >= minNote && e - i >= minNote) {
                // Both sides are already known to reach minNote, so a cut never leaves a piece too
                // short to keep. The skip after it keeps the same step from being cut twice.
                addNote(s, i);
                s = i;
                i += look;
            }
        }
        addNote(s, e);
        k = e;
    }
    return a;
}

void installPitchAnalysisCore() { setAnalysisCore(&analyseSignal); }

} // namespace pitchedit
