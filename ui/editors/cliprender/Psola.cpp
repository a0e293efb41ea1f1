/*
 * Changes the pitch of a voice by cutting a windowed grain around each chosen pitch mark and
 * adding the grains up at a new spacing. markEpochs lays the marks, one per period where the sound
 * is voiced and at a fixed step elsewhere. psolaRenderChannel then walks an output position, adds
 * the grain of the nearest mark and moves on by the period the edits ask for. Since the grains
 * themselves are not stretched, length and formants stay. It runs once per channel with the same
 * marks, and targets must be in the order of edits.
 */
#include "ui/editors/cliprender/Psola.h"

#include <algorithm>
#include <cmath>

namespace {

// Every grain read goes through here: 0 outside the clip.
struct Reader {
    const float* x;
    std::int64_t n;
    float operator()(std::int64_t i) const { return i >= 0 && i < n ? x[i] : 0.0f; }
};

} // namespace

std::vector<PitchMark> markEpochs(const float* const* inputs, int channels, std::int64_t frames, double sampleRate,
                                  const pitchedit::Analysis& analysis, std::int64_t from, std::int64_t to)
{
    std::vector<PitchMark> marks;
    from = std::clamp<std::int64_t>(from, 0, frames);
    to = std::clamp<std::int64_t>(to, from, frames);
    const std::int64_t n = to - from;
    if (n < 32)
        return marks;
    // The channels are summed without scaling, because below just the sign and place of peaks
    // matter.
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    for (int c = 0; c < channels; ++c)
        for (std::int64_t i = 0; i < n; ++i)
            x[std::size_t(i)] += inputs[c][from + i];

    const double sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Low-passing at 900 Hz leaves mainly the low partials, so that a period tends to show one
    // clear peak.
    const double fc = std::min(900.0, 0.49 * sr);
    const double w = 2.0 * M_PI * fc / sr;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    if (std::fabs(a0) >= 1e-18) {
        const double cw = std::cos(w);
        const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, b2 = b0;
        const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
        auto pass = [&](bool forward) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (std::int64_t k = 0; k < n; ++k) {
                double& v = x[std::size_t(forward ? k : n - 1 - k)];
                double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                if (std::fabs(y) < 1e-200)
                    y = 0.0;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        };
        // The backward pass cancels the delay of the forward one, so peaks in the filtered signal
        // stay where they are in the source.
        pass(true);
        pass(false);
    }
    std::vector<float> xf(x.begin(), x.end());

    bool voicedBefore = false;
    float s = 1.0f;
    const std::int64_t unvoicedStep = std::max<std::int64_t>(16, std::int64_t(sampleRate / 220.0));
    for (std::int64_t p = 0; p < n;) {
        const float pitch = analysis.pitchAt(double(from + p) / sampleRate);
        if (pitch <= 0.0f) {
            marks.push_back({ from + p, false });
            p += unvoicedStep;
            voicedBefore = false;
            continue;
        }
        std::int64_t T = std::lround(sampleRate / (440.0 * std::pow(2.0, (pitch - 69.0) / 12.0)));
        // The period is held between 8 samples and that of 40 Hz. At 44100 Hz pitch 57 gives 200
        // samples, and the upper bound is 1102.
        T = std::min<std::int64_t>(std::max<std::int64_t>(T, 8), std::int64_t(sampleRate / 40.0));
        std::int64_t r = p;
        if (!voicedBefore) {
            // At the start of a voiced stretch a quarter second decides whether peaks or troughs
            // are stronger. The sign s then holds for the stretch, so marks don't jump from one to
            // the other.
            const std::int64_t e = std::min<std::int64_t>(p + std::int64_t(0.25 * sampleRate), n);
            float pos = 0.0f, neg = 0.0f;
            for (std::int64_t k = p; k < e; ++k) {
                pos = std::max(pos, xf[std::size_t(k)]);
                neg = std::max(neg, -xf[std::size_t(k)]);
            }
            s = pos >= neg ? 1.0f : -1.0f;
            const std::int64_t e2 = std::min(p + T, n);
            float best = -1e30f;
            for (std::int64_t k = p; k < e2; ++k) {
                if (s * xf[std::size_t(k)] > best) {
                    best = s * xf[std::size_t(k)];
                    r = k;
                }
            }
        } else {
            // Later marks are sought within a quarter period of the expected place, 50 samples
            // either way for T = 200.
            const std::int64_t dd = std::max<std::int64_t>(1, T / 4);
            const std::int64_t lo = std::max<std::int64_t>(p - dd, 0), hi = std::min(p + dd, n - 1);
            float U = 0.0f;
            for (std::int64_t k = lo; k <= hi; ++k)
                U = std::max(U, s * xf[std::size_t(k)]);
            if (U > 0.0f) {
                float best = -1e30f;
                for (std::int64_t k = lo; k <= hi; ++k) {
                    const float q = float(k - p) / float(T);
                    // Height is relative to the window's peak, less a penalty for distance. At a
                    // quarter period off the penalty is 0.125, so a peak there must be higher by
                    // more than that to beat the expected place.
                    const float score = s * xf[std::size_t(k)] / U - 2.0f * q * q;
                    if (score > best) {
                        best = score;
                        r = k;
                    }
                }
            }
        }
        marks.push_back({ from + r, true });
        p = r + T;
        voicedBefore = true;
    }
    return marks;
}

void psolaRenderChannel(const float* input, std::int64_t frames, const std::vector<PitchMark>& marks,
                        const pitchedit::Analysis& analysis, const QList<pitchedit::Edit>& edits,
                        const std::vector<double>& targets, double margin, double sampleRate, std::int64_t start,
                        std::int64_t length, std::vector<float>& output)
{
    output.assign(std::size_t(std::max<std::int64_t>(length, 0)), 0.0f);
    const Reader in { input, frames };
    // Too few marks to space grains by, so the source is passed through as it is.
    if (marks.size() < 3) {
        for (std::int64_t j = 0; j < length; ++j)
            output[std::size_t(j)] = in(start + j);
        return;
    }
    const std::size_t last = marks.size() - 1;
    auto pos = [&](std::size_t i) { return double(marks[i].position); };
    double c = pos(0);
    // Goes one longest period past the end, because grains centred there still reach back into the
    // range.
    const double limit = double(start + length) + sampleRate / 40.0;
    std::size_t i = 0;
    for (int grains = 0; grains < 4000000 && c < limit; ++grains) {
        // i only moves forward and a tie stays with the earlier mark. Raising the pitch uses marks
        // more than once, lowering it skips some.
        while (i + 1 <= last && std::fabs(pos(i) - c) > std::fabs(pos(i + 1) - c))
            ++i;
        // The marks at either end have one neighbour and use that distance for both sides.
        const double right = i < last ? pos(i + 1) - pos(i) : pos(i) - pos(i - 1);
        const double left = i > 0 ? pos(i) - pos(i - 1) : right;
        const double l = std::floor(c);
        const float f = float(c - l);
        const std::int64_t li = std::int64_t(l);
        const std::int64_t mark = marks[i].position;
        for (std::int64_t j = -std::int64_t(left); j <= std::int64_t(right) + 1; ++j) {
            if (li + j < start || li + j >= start + length)
                continue;
            const double d = double(j) - f;
            if (!(d > -left && d < right))
                continue;
            // Each half of the window reaches 0 at the neighbouring mark, so unmoved grains add up
            // to the source. For marks 200 apart, 50 samples past the first gives 0.854, and the
            // second adds 0.146.
            const double w = 0.5 * (1.0 + std::cos(M_PI * d / (d < 0 ? left : right)));
            float sample;
            const std::int64_t k = mark + j;
            if (f == 0.0f) {
                sample = in(k);
            } else {
                // Cubic read at k - f, which places the grain between samples: t runs from the
                // sample at k - 1 towards the one at k.
                const float t = 1.0f - f;
                const float W = in(k - 2), A = in(k - 1), B = in(k), C = in(k + 1);
                sample = A + t * ((B - W) * 0.5f + t * (W - 2.5f * A + 2.0f * B - 0.5f * C + t * (1.5f * (A - B) + 0.5f * (C - W))));
            }
            output[std::size_t(li + j - start)] += float(w) * sample;
        }
        if (i == last)
            break;
        if (marks[i].voiced) {
            double t = analysis.periodAt(pos(i) / sampleRate, sampleRate);
            if (t > 0.0) {
                // Corrects the analysed period by the measured spacing of up to four marks on each
                // side, by at most 3 %. A span of 1616 samples against periods summing to 1600
                // gives 1.01. One unvoiced mark among them cancels the correction.
                const std::size_t lo = i >= 4 ? i - 4 : 0, hi = std::min(i + 4, last);
                if (lo < hi) {
                    bool all = true;
                    double S = 0.0;
                    for (std::size_t j = lo; j < hi; ++j) {
                        const double pj = marks[j].voiced ? analysis.periodAt(pos(j) / sampleRate, sampleRate) : 0.0;
                        if (pj <= 0.0) {
                            all = false;
                            break;
                        }
                        S += pj;
                    }
                    if (all && S > 0.0)
                        t *= std::clamp((pos(hi) - pos(lo)) / S, 0.97, 1.03);
                }
            }
            const double P = t > 0.0 ? t : right;
            const double H = 12.0 * std::log2(sampleRate / P / 440.0) + 69.0;
            const double o = pos(i) / sampleRate;
            double sum = 0.0;
            for (qsizetype e = 0; e < edits.size(); ++e) {
                const pitchedit::Edit& ed = edits[e];
                const double a = ed.start, b = ed.end;
                // The edit's weight rises over one margin centred on its boundary. For a start at
                // 1.0 s and 0.03 s it goes from 0 at 0.985 to 0.5 at 1.0 and 1 at 1.015, so two
                // edits that touch add up to 1 there if their ramps are equally long.
                const double L = std::min(b - a, margin);
                const double h = L / 2.0;
                if (!(a - h < o && o < b + h))
                    continue;
                const double weight = L <= 1e-9 ? 1.0
                    : 0.5 - 0.5 * std::cos(M_PI * std::clamp(std::min((o - (a - h)) / L, (b + h - o) / L), 0.0, 1.0));
                if (weight == 0.0)
                    continue;
                double amount = ed.shift;
                const double G = std::size_t(e) < targets.size() ? targets[std::size_t(e)] : 0.0;
                // Pulls towards the target by at most three semitones before scaling: steady 0.5
                // with target 60 and current pitch 61 adds -0.5.
                if (ed.steady > 0.0 && G > 0.0 && H > 0.0)
                    amount += ed.steady * std::clamp(G - H, -3.0, 3.0);
                sum += weight * amount;
            }
            // With nothing to change and c exactly on a mark, the step to the next mark is exact,
            // so the source comes out unaltered. Otherwise the period is divided by the pitch
            // ratio, and a sum of 12 halves it; the minimum of 1 keeps c moving.
            if (std::fabs(sum) < 1e-6 && c == pos(i))
                c += right;
            else
                c += std::max(P / std::pow(2.0, sum / 12.0), 1.0);
        } else {
            // Unvoiced grains are not re-spaced: c goes to a mark's own place, which lines the
            // output up with the source again.
            const double next = pos(i + 1);
            c = c < next ? next : pos(std::min(i + 2, last));
        }
    }
}
