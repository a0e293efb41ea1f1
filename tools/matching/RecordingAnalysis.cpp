/*
 * Mixes a clip to mono, locates one note in it, finds its pitch and resamples it to concert pitch
 * at the render rate, then describes the result for matching. The stages of analyzeRecording run
 * in a fixed order because each feeds the next: levels give onset and end, these bound the pitch
 * search, and pitch sets the release refinement and the resampling step. A stage that fails sets a
 * status and returns the Reference as filled so far. Times inside the analysis count from the
 * trimmed start, and the clip offset is added only when they are stored.
 */
#include "tools/matching/RecordingAnalysis.h"

#include "engine/dsp/PitchTracker.h"
#include "tools/matching/RenderPatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace a2ie {
namespace {

using mvsynth::reference::Reference;

// The floor of -200 dB stands for empty and silent ranges alike, so levels can be sorted and
// compared without infinities. A constant 0.1 reads -20 dB.
double levelOf(const float* x, std::int64_t from, std::int64_t count)
{
    if (count <= 0)
        return -200.0;
    double sum = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        sum += static_cast<double>(x[from + i]) * x[from + i];
    const double rms = std::sqrt(sum / static_cast<double>(count));
    return rms > 1e-10 ? 20.0 * std::log10(rms) : -200.0;
}

double rmsOf(const float* x, std::int64_t from, std::int64_t count)
{
    double sum = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        sum += static_cast<double>(x[from + i]) * x[from + i];
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

double linear(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Power series in which each term is the previous one times (x/2)^2 / k^2. For x = 8 that factor
// is 16 / k^2, so terms stop growing at k = 4 and shrink quickly afterwards, well inside the
// 40-term limit.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k <= 40; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

// The resampler's 4097-point Kaiser window (beta 8).
const std::vector<double>& kaiserTable()
{
    // Built once on the first call and shared afterwards. Only half of the symmetric window is
    // stored, from the centre (1.0) at index 0 to the edge at 4096.
    static const std::vector<double> table = [] {
        std::vector<double> t(4097);
        const double norm = besselI0(8.0);
        for (int j = 0; j <= 4096; ++j) {
            const double u = j / 4096.0;
            t[static_cast<std::size_t>(j)] = besselI0(8.0 * std::sqrt(std::max(0.0, 1.0 - u * u))) / norm;
        }
        return t;
    }();
    return table;
}

} // namespace

PitchAcceptance acceptPitchTrack(const std::vector<PitchFrame>& frames, float clarity, float share)
{
    PitchAcceptance out;
    for (const PitchFrame& f : frames)
        if (f.voiced && f.clarity >= clarity)
            out.accepted.push_back(f.log2Hz);
    std::sort(out.accepted.begin(), out.accepted.end());
    out.voicedFraction = frames.empty() ? 0.0f : static_cast<float>(out.accepted.size()) / static_cast<float>(frames.size());
    // The share is taken over all frames, unvoiced ones included. With 10 accepted out of 40 the
    // fraction is 0.25, which fails a share of 0.35 but passes 0.2; 3 out of 3 still fails on the
    // count.
    out.passed = out.accepted.size() >= 4 && out.voicedFraction >= share;
    return out;
}

bool evenOverOddDb(const SoundDescription& d, float& measure)
{
    const int count = d.partialCount;
    if (count < 10 || d.partialFrames <= 0
        || d.partials.size() < static_cast<std::size_t>(d.partialFrames) * static_cast<std::size_t>(count))
        return false;
    // Partials are stored frame by frame, so one harmonic is read with a stride of count;
    // harmonics are numbered from 1.
    auto mean = [&](int harmonic) {
        double s = 0.0;
        for (int t = 0; t < d.partialFrames; ++t)
            s += d.partials[static_cast<std::size_t>(t) * count + (harmonic - 1)];
        return s / d.partialFrames;
    };
    // Each odd harmonic is compared with both even neighbours, so the last one must leave room for
    // l + 1. With 10 partials the loop uses 3, 5, 7 and 9 and reads up to 10. Evens at -20 dB and
    // odds at -30 dB give a measure of 10.
    const int top = std::min(count - 1, 15);
    double sum = 0.0;
    int terms = 0;
    for (int l = 3; l <= top; l += 2) {
        sum += (mean(l - 1) + mean(l + 1)) / 2.0 - mean(l);
        ++terms;
    }
    measure = static_cast<float>(sum / std::max(terms, 1));
    return true;
}

int correctOctave(const std::vector<float>& audio, double rate, const SoundDescription& description, std::int32_t& note,
    float& firstMeasure)
{
    double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    int shifts = 0;
    SoundDescription scratch;
    // A note tracked an octave low has its real partials on the even harmonics: 220 Hz taken for
    // 110 Hz fills harmonics 2, 4, 6. The first pass reuses the given description, which must have
    // been measured at the incoming note; the second measures again at the doubled frequency.
    for (int pass = 0; pass < 2; ++pass) {
        const SoundDescription* d = &description;
        if (pass > 0) {
            scratch = SoundDescription();
            measurePartials(audio.data(), static_cast<std::int32_t>(audio.size()), rate, f, scratch);
            d = &scratch;
        }
        float measure = 0.0f;
        if (!evenOverOddDb(*d, measure))
            break;
        if (pass == 0)
            firstMeasure = measure;
        if (measure < 6.4f || note + 12 > 108)
            break;
        note += 12;
        ++shifts;
        f *= 2.0;
    }
    return shifts;
}

std::vector<float> resampleNote(const float* x, std::int64_t n, double start, double d, std::int64_t count)
{
    std::vector<float> out;
    if (n <= 0 || count <= 0 || !(d > 0.0))
        return out;
    // Callers may pass a huge count to mean "until the source ends", so the reservation is bounded
    // by the source length.
    out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>((n - start) / d) + 2)));
    // The cutoff is a fraction of the source's Nyquist frequency and drops when d exceeds 1, to
    // prevent aliasing. A lower cutoff needs a longer kernel: d = 1 gives 0.97 and K = 17, d = 2
    // gives 0.485 and K = 33. The lower clamp keeps K bounded for extreme steps.
    const double c = std::clamp(0.97 * std::min(1.0 / d, 1.0), 0.05, 1.0);
    const int K = static_cast<int>(std::ceil(16.0 / c));
    const std::vector<double>& table = kaiserTable();
    for (std::int64_t i = 0; i < count; ++i) {
        const double p = start + static_cast<double>(i) * d;
        if (p >= static_cast<double>(n))
            break;
        const auto q = static_cast<std::int64_t>(std::floor(p));
        const double frac = p - static_cast<double>(q);
        double sum = 0.0;
        for (int l = 1 - K; l <= K; ++l) {
            const std::int64_t idx = q + l;
            // Samples beyond either end count as zero, so the output fades at the borders instead
            // of reading outside the buffer.
            if (idx < 0 || idx >= n)
                continue;
            const double off = l - frac;
            const double a = std::fabs(off);
            if (a >= K)
                continue;
            const double arg = std::numbers::pi * c * off;
            const double sinc = std::fabs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            const double pos = 4096.0 * a / K;
            // Capping j at 4095 keeps the j + 1 entry of the interpolation inside the 4097-point
            // table.
            const int j = std::min(static_cast<int>(pos), 4095);
            const double t = pos - j;
            const double win = table[static_cast<std::size_t>(j)] * (1.0 - t) + table[static_cast<std::size_t>(j) + 1] * t;
            sum += x[idx] * c * sinc * win;
        }
        out.push_back(static_cast<float>(sum));
    }
    return out;
}

// Status 1 means unusable or silent input, 2 a note too short or impossible to describe, 3 no
// reliable pitch. Fields stored before the return keep their values.
Reference analyzeRecording(const float* const* channels, std::int32_t channelCount, std::int64_t frameCount,
    double sampleRate, const AnalysisOptions& options)
{
    Reference ref;
    ref.renderRate = options.renderRate;
    const double r = sampleRate;
    if (channels == nullptr || channelCount < 1 || frameCount < 1 || !(r > 0.0)) {
        ref.status = 1;
        return ref;
    }
    std::int64_t a = 0, b = frameCount;
    // A negative start or end leaves that side of the clip untrimmed. The end is clamped to no
    // less than the start, so a reversed range becomes empty and ends in status 1.
    if (options.startSeconds >= 0.0)
        a = std::clamp(static_cast<std::int64_t>(std::floor(options.startSeconds * r)), std::int64_t { 0 }, frameCount);
    if (options.endSeconds >= 0.0)
        b = std::clamp(static_cast<std::int64_t>(std::floor(options.endSeconds * r)), a, frameCount);
    const std::int64_t n = b - a;

    std::vector<float> mix(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), 0.0f);
    for (int ch = 0; ch < channelCount; ++ch) {
        const float* src = channels[ch];
        // A null channel acts as silence: it still counts in the divisor below.
        if (src == nullptr)
            continue;
        for (std::int64_t i = 0; i < n; ++i)
            mix[static_cast<std::size_t>(i)] += src[a + i];
    }
    float peak = 0.0f;
    for (float& v : mix) {
        v /= static_cast<float>(channelCount);
        peak = std::max(peak, std::fabs(v));
    }
    if (n <= 0 || peak < 1e-6f) {
        ref.status = 1;
        return ref;
    }
    const float* x = mix.data();

    // Level frames of 5 ms.
    const std::int64_t h = std::max<std::int64_t>(1, std::llround(0.005 * r));
    const std::int64_t m = n / h;
    if (m <= 5) {
        ref.status = 2;
        return ref;
    }
    std::vector<double> L(static_cast<std::size_t>(m));
    for (std::int64_t j = 0; j < m; ++j)
        L[static_cast<std::size_t>(j)] = levelOf(x, j * h, h);
    const double top = *std::max_element(L.begin(), L.end());
    std::vector<double> sorted = L;
    std::sort(sorted.begin(), sorted.end());
    // The 10th percentile of the frame levels serves as background level, so a few dropouts don't
    // set it.
    const double floorDb = sorted[static_cast<std::size_t>(m / 10)];

    // Onset.
    std::int64_t onset = 0;
    {
        const std::int64_t win = std::max<std::int64_t>(1, std::llround(0.001 * r));
        // With a floor of -70 dB and a top of -10 dB the threshold is max(-60, -46) = -46 dB. The
        // outer minimum matters for noisy clips: a floor of -15 dB would ask for -5 dB, above the
        // loudest frame, and is held to -20 dB.
        const double threshold = linear(std::min(std::max(floorDb + 10.0, top - 36.0), top - 10.0));
        for (std::int64_t pos = 0; pos + win <= n; pos += win)
            if (rmsOf(x, pos, win) >= threshold) {
                onset = pos;
                break;
            }
        const std::int64_t st = std::max<std::int64_t>(1, std::llround(0.00025 * r));
        const double back = linear(std::max(floorDb + 6.0, top - 66.0));
        // The 1 ms search lands on the loud part of the attack, so the onset walks back in 0.25 ms
        // steps while the sound stays above a lower threshold. Testing onset against st keeps the
        // window inside the buffer.
        while (onset >= st && rmsOf(x, onset - st, st) >= back)
            onset -= st;
    }

    // End.
    const double e = std::min(std::max(floorDb + 6.0, top - 60.0), top - 20.0);
    // The onset can lie in the tail that doesn't fill a whole level frame, hence the limit to the
    // last frame.
    const std::int64_t v = std::min(onset / h, m - 1);
    std::int64_t w = m - 1;
    while (w > v && L[static_cast<std::size_t>(w)] <= e)
        --w;
    if ((w - v) * h < static_cast<std::int64_t>(std::floor(0.03 * r))) {
        ref.status = 2;
        return ref;
    }
    std::vector<double> S(static_cast<std::size_t>(m));
    for (std::int64_t j = 0; j < m; ++j) {
        double sum = 0.0;
        int count = 0;
        for (std::int64_t k = std::max<std::int64_t>(0, j - 5); k <= std::min(m - 1, j + 5); ++k) {
            // Levels are floored 6 dB under the end threshold before averaging over up to 11
            // frames. Otherwise one digitally silent frame at -200 dB would swamp its neighbours.
            sum += std::max(L[static_cast<std::size_t>(k)], e - 6.0);
            ++count;
        }
        S[static_cast<std::size_t>(j)] = sum / count;
    }
    auto Sat = [&](std::int64_t j) { return S[static_cast<std::size_t>(j)]; };
    std::int64_t J = v;
    if (w - 20 > v) {
        J = w;
        // Walks back from the end while the smoothed level still falls by 1.5 dB or more over 20
        // frames, about 100 ms. J stops where the final decay begins; a note that decays all the
        // way slides back to the onset frame and so can't count as sustained.
        while (Sat(J - 20) - Sat(J) >= 1.5) {
            --J;
            if (J - 20 <= v) {
                J = v;
                break;
            }
        }
    }
    const double E = static_cast<double>((w + 1) * h) / r;
    // Sustained needs three things: at least 66 frames between onset and J, a level within 4 dB
    // over the 60 frames before J, and a drop of 12 dB or more from J to the end. Otherwise the
    // hold runs to the end of the sound.
    const bool sustained = J - 60 >= v + 6 && std::fabs(Sat(J - 60) - Sat(J)) <= 4.0 && Sat(J) - Sat(w) >= 12.0;
    double H = sustained ? static_cast<double>(J * h) / r : E;
    const double base = static_cast<double>(a) / r;
    ref.onsetTime = base + static_cast<double>(onset) / r;
    ref.soundEndTime = base + E;
    ref.holdEndTime = base + H;
    ref.sustained = sustained;

    // Pitch.
    std::vector<PitchFrame> frames;
    {
        PitchTracker tracker;
        tracker.prepare(r, options.minHz, options.maxHz);
        const double onsetSeconds = static_cast<double>(onset) / r;
        const std::int64_t end = std::min(onset + static_cast<std::int64_t>(std::min(1.5, H - onsetSeconds) * r), n);
        const double voicedLevel = linear(top - 40.0);
        const double first = static_cast<double>(onset) + 0.04 * r;
        for (std::int64_t i = onset; i < end; ++i) {
            // The push must come first in the condition: the tracker needs every sample, while
            // frames from the first 40 ms, the attack, are discarded.
            if (!tracker.push(x[i]) || static_cast<double>(i) < first)
                continue;
            PitchFrame f;
            f.clarity = tracker.clarity();
            f.log2Hz = tracker.frequency() > 0.0f ? std::log2(tracker.frequency()) : 0.0f;
            f.voiced = tracker.frequency() > 0.0f && tracker.level() >= voicedLevel;
            frames.push_back(f);
        }
    }
    PitchAcceptance pitch = acceptPitchTrack(frames, options.strictClarity, options.strictVoiced);
    if (!pitch.passed && options.looseClarity > 0.0f) {
        // When the loose pass fails too, the reported fraction is the strict one.
        const float firstFraction = pitch.voicedFraction;
        PitchAcceptance loose = acceptPitchTrack(frames, options.looseClarity, options.looseVoiced);
        if (loose.passed) {
            pitch = std::move(loose);
            ref.loosePitchPass = true;
        } else {
            pitch.voicedFraction = firstFraction;
        }
    }
    ref.voicedFraction = pitch.voicedFraction;
    if (!pitch.passed) {
        ref.status = 3;
        return ref;
    }
    // The list is sorted, so this is the median, which a few octave jumps can't move far. Passing
    // guarantees at least four entries.
    ref.pitchHz = std::exp2(pitch.accepted[pitch.accepted.size() / 2]);
    const double noteX = 12.0 * std::log2(ref.pitchHz / 440.0) + 69.0;
    // At 452 Hz the position is about 69.47, giving note 69 and +47 cents.
    ref.note = std::clamp(static_cast<std::int32_t>(std::lround(noteX)), 0, 127);
    ref.cents = static_cast<float>((noteX - ref.note) * 100.0);

    // Release point of a sustained note.
    if (sustained) {
        // Half-width of the level window: one pitch period each side, and at least 5 ms in total,
        // so readings don't ripple with the waveform. A 100 Hz note gets 10 ms each side.
        const std::int64_t w2 = std::max<std::int64_t>(1,
            static_cast<std::int64_t>(std::floor(std::max(2.0 / ref.pitchHz, 0.005) * r * 0.5)));
        auto levelAt = [&](double t) {
            const auto centre = static_cast<std::int64_t>(std::floor(t * r));
            const std::int64_t from = std::max<std::int64_t>(0, centre - w2);
            const std::int64_t to = std::min(n, centre + w2);
            return levelOf(x, from, to - from);
        };
        std::vector<double> plateau;
        for (int k = 0;; ++k) {
            const double t = H - 0.3 + 0.0005 * k;
            if (t >= H - 0.06 - 1e-12)
                break;
            plateau.push_back(levelAt(t));
        }
        if (!plateau.empty()) {
            std::sort(plateau.begin(), plateau.end());
            // The median of the readings from 300 to 60 ms before the coarse hold end is the
            // reference level for the fall.
            const double P = plateau[plateau.size() / 2];
            double F = -1.0, G = -1.0;
            for (int k = 0;; ++k) {
                const double t = H - 0.06 + 0.0005 * k;
                if (t >= E)
                    break;
                const double lv = levelAt(t);
                if (F < 0.0) {
                    if (lv < P - 1.0)
                        F = t;
                } else if (lv < P - 7.0) {
                    G = t;
                    break;
                }
            }
            if (F >= 0.0 && G >= 0.0 && F < G) {
                // F and G are where the level is 1 dB and 7 dB below the plateau. The 6 dB between
                // them give the slope, and one sixth of that time before F is where the fall left
                // the plateau. F = 1.000 s and G = 1.012 s give 0.998 s. The clamp keeps a slow or
                // odd decay from moving the hold end far.
                H = std::clamp(F - (G - F) / 6.0, H - 0.1, H + 0.05);
                ref.holdEndTime = base + H;
            }
        }
    }

    // Render timing.
    const double k = std::exp2(-ref.cents / 1200.0);
    const double o = static_cast<double>(onset) / r;
    // Retuning changes duration, so times are divided by k. A note 50 cents sharp has k of about
    // 0.9715, and 1000 ms become about 1029 ms.
    double hold = std::max((H - o) * 1000.0 / k, options.minHoldMs);
    double release = 0.0;
    if (hold > options.maxHoldMs) {
        ref.tooLong = true;
        hold = options.maxHoldMs;
    } else {
        const double R = sustained ? (E - H) * 1000.0 / k + 50.0 : options.minReleaseMs;
        release = std::max(R, options.minReleaseMs);
    }
    ref.renderNote = ref.note;
    ref.holdMs = hold;
    // A hold that was cut short has no real release to match, so it gets just 128 samples' worth
    // of time.
    ref.releaseMs = ref.tooLong ? 128000.0 / ref.renderRate : std::min(options.maxReleaseMs, release);

    const std::int64_t N = renderLength(ref.holdMs, ref.renderRate) + renderLength(ref.releaseMs, ref.renderRate);
    const double d = r / ref.renderRate * k;
    // Zero-filled to full length first, because resampling returns fewer samples when the clip
    // ends early; the rest stays silent.
    ref.audio.assign(static_cast<std::size_t>(N), 0.0f);
    const std::vector<float> note = resampleNote(x, n, static_cast<double>(onset), d, N);
    std::copy(note.begin(), note.end(), ref.audio.begin());

    ref.description = describeWithDefaults(ref.audio, ref.renderRate);
    if (ref.description.frames == 0 || ref.description.bands == 0) {
        ref.status = 2;
        return ref;
    }

    // Noise floor from the audio around the note.
    {
        const std::int64_t c0 = onset - std::min(static_cast<std::int64_t>(0.5 * r), onset);
        const std::int64_t c1 = std::min(static_cast<std::int64_t>(static_cast<double>(onset) + static_cast<double>(N) * d + r), n);
        if (c1 > c0) {
            // The surroundings use the same step d as the note, so their bands line up with those
            // of the description.
            const std::vector<float> context
                = resampleNote(x + c0, c1 - c0, 0.0, d, std::numeric_limits<std::int64_t>::max());
            const SoundDescription cd = describeWithDefaults(context, ref.renderRate);
            if (cd.frames > 0 && cd.bands == ref.description.bands) {
                const double guard = 90.0 * 0.0005 * ref.renderRate;
                const double noteStart = static_cast<double>(onset - c0) / d;
                const double soundEnd = (E * r - static_cast<double>(c0)) / d;
                std::vector<int> quiet;
                for (int t = 0; t < cd.frames; ++t) {
                    const double from = static_cast<double>(t) * 256.0;
                    const double to = from + 1023.0;
                    // A frame spans 1024 samples, and only frames wholly outside the note count as
                    // quiet. The guard of 45 ms, 2160 samples at 48 kHz, keeps attack and tail out
                    // of the noise estimate.
                    if (to <= noteStart - guard || from >= soundEnd + guard)
                        quiet.push_back(t);
                }
                ref.description.noiseFloor = estimateNoiseFloor(cd, quiet);
            }
        }
    }

    if (options.harmonicFeatures) {
        ref.description.hasHarmonic = true;
        const double f = 440.0 * std::pow(2.0, (ref.note - 69) / 12.0);
        const auto count = static_cast<std::int32_t>(ref.audio.size());
        // The audio is already retuned, so partials are measured at the note's exact
        // equal-tempered frequency instead of the tracked pitch. This must precede the octave
        // check, which reads these partials.
        measurePartials(ref.audio.data(), count, ref.renderRate, f, ref.description);
        measureTransient(ref.audio.data(), count, ref.renderRate, ref.description);
        if (options.octaveCheck)
            ref.octaveShifts = correctOctave(ref.audio, ref.renderRate, ref.description, ref.note, ref.evenOddDb);
        // Copied again because the octave check may have raised the note.
        ref.renderNote = ref.note;
    }
    return ref;
}

Reference matchClip(const float* const* channels, std::int32_t channelCount, std::int64_t frameCount, double sampleRate)
{
    return analyzeRecording(channels, channelCount, frameCount, sampleRate, AnalysisOptions());
}

} // namespace a2ie
