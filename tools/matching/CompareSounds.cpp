#include "tools/matching/CompareSounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace a2ie {
namespace {

bool sized(const std::vector<float>& v, std::int64_t rows, std::int64_t cols)
{
    return static_cast<std::int64_t>(v.size()) >= rows * cols;
}

} // namespace

SoundDistance compareSounds(const SoundDescription& a, const SoundDescription& b)
{
    SoundDistance out;
    out.spectral = 1.0e9;
    out.envelope = 1.0e9;
    if (a.frames <= 0 || b.frames <= 0 || a.bands <= 0 || b.bands <= 0 || a.bands != b.bands)
        return out;
    if (a.kind != 0 && b.kind != 0 && a.kind != b.kind)
        return out;
    const std::int64_t T = std::min(a.frames, b.frames);
    const int bands = a.bands;
    // Malformed lists are treated like the empty description.
    if (T <= 0 || !sized(a.spectrum, a.frames, bands) || !sized(b.spectrum, b.frames, bands)
        || !sized(a.envelope, a.frames, 1) || !sized(b.envelope, b.frames, 1))
        return out;

    std::vector<float> mask;
    const bool aFloor = a.noiseFloor.size() == static_cast<std::size_t>(bands);
    const bool bFloor = b.noiseFloor.size() == static_cast<std::size_t>(bands);
    if (aFloor || bFloor) {
        mask.resize(static_cast<std::size_t>(bands));
        for (int k = 0; k < bands; ++k) {
            const float fa = aFloor ? std::max(a.noiseFloor[static_cast<std::size_t>(k)], -70.0f) : -70.0f;
            const float fb = bFloor ? b.noiseFloor[static_cast<std::size_t>(k)] : -70.0f;
            const float m = std::max(fa, fb);
            mask[static_cast<std::size_t>(k)] = m > -70.0f ? m + 6.0f : -70.0f;
        }
    }
    auto level = [&](float v, int k) { return mask.empty() ? v : std::max(mask[static_cast<std::size_t>(k)], v); };

    double spectral = 0.0, envelope = 0.0;
    for (std::int64_t i = 0; i < T; ++i) {
        const std::int64_t ia = a.frames == T ? i : a.frames * i / T;
        const std::int64_t ib = b.frames == T ? i : b.frames * i / T;
        const float* ra = a.spectrum.data() + ia * bands;
        const float* rb = b.spectrum.data() + ib * bands;
        for (int k = 0; k < bands; ++k)
            spectral += std::fabs(static_cast<double>(level(ra[k], k)) - level(rb[k], k));
        envelope += std::fabs(static_cast<double>(a.envelope[static_cast<std::size_t>(ia)]) - b.envelope[static_cast<std::size_t>(ib)]);
    }
    out.spectral = spectral / (static_cast<double>(bands) * static_cast<double>(T));
    out.envelope = envelope / static_cast<double>(T);
    out.valid = true;

    if (a.hasHarmonic || b.hasHarmonic) {
        out.harmonic = true;
        const int onset = std::min(a.onsetFrames, b.onsetFrames);
        if (onset > 0 && sized(a.onsetSpectrum, onset, bands) && sized(b.onsetSpectrum, onset, bands)) {
            double sum = 0.0;
            for (int i = 0; i < onset; ++i)
                for (int k = 0; k < bands; ++k) {
                    const std::size_t at = static_cast<std::size_t>(i) * bands + k;
                    sum += std::fabs(static_cast<double>(level(a.onsetSpectrum[at], k)) - level(b.onsetSpectrum[at], k));
                }
            out.onset = sum / (static_cast<double>(bands) * onset);
        }
        const int count = a.partialCount;
        const int pf = std::min(a.partialFrames, b.partialFrames);
        if (count > 0 && count == b.partialCount && pf > 0
            && std::fabs(a.fundamental - b.fundamental) <= 0.001 * a.fundamental
            && sized(a.partials, a.partialFrames, count) && sized(b.partials, b.partialFrames, count)) {
            double sum = 0.0;
            for (std::int64_t j = 0; j < pf; ++j) {
                const std::int64_t ja = static_cast<std::int64_t>(a.partialFrames) * j / pf;
                const std::int64_t jb = static_cast<std::int64_t>(b.partialFrames) * j / pf;
                for (int h = 0; h < count; ++h)
                    sum += std::fabs(static_cast<double>(a.partials[static_cast<std::size_t>(ja * count + h)])
                        - b.partials[static_cast<std::size_t>(jb * count + h)]);
            }
            out.partials = sum / (static_cast<double>(pf) * count);
        }
        if (a.transientFrames > 0 && a.transientFrames == b.transientFrames && a.transientBands > 0
            && a.transientBands == b.transientBands && sized(a.transient, a.transientFrames, a.transientBands)
            && sized(b.transient, b.transientFrames, b.transientBands)) {
            const std::size_t total = static_cast<std::size_t>(a.transientFrames) * a.transientBands;
            double sum = 0.0;
            for (std::size_t i = 0; i < total; ++i)
                sum += std::fabs(static_cast<double>(a.transient[i]) - b.transient[i]);
            out.transient = sum / static_cast<double>(total);
        }
    }
    return out;
}

} // namespace a2ie
