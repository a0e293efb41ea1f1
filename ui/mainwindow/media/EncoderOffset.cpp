/*
 * Finds how far an encoded copy of a sound lags its source, by normalised cross-correlation of the
 * two first channels. It takes the loudest half second of the source, slides it across the encoded
 * samples up to 8192 frames either way, and turns the best match into seconds. A match weaker than
 * 0.5 counts as no shift.
 */
#include "ui/mainwindow/media/EncoderOffset.h"

#include <algorithm>
#include <cmath>

namespace audio {

double measureEncoderOffset(const std::vector<std::int16_t>& source, int sourceChannels,
                            const std::vector<std::int16_t>& encoded, int encodedChannels, int rate)
{
    constexpr std::int64_t kMargin = 8192;
    constexpr std::int64_t kLags = 2 * kMargin;
    if (rate < 2)
        return 0.0;
    const std::int64_t sc = std::max(1, sourceChannels);
    const std::int64_t ec = std::max(1, encodedChannels);
    const std::int64_t L = std::min<std::int64_t>(std::int64_t(source.size()) / sc, std::int64_t(encoded.size()) / ec);
    const std::int64_t W = rate / 2;
    // The half-second window and a margin on both sides must fit in both sounds: at 44100 Hz that
    // takes 8192 + 22050 + 8192 + 1 = 38435 frames.
    const std::int64_t lastStart = L - W - kMargin - 1;
    if (lastStart < kMargin || W < 2)
        return 0.0;

    std::int64_t best = -1;
    double bestSum = 0.0;
    for (std::int64_t s = kMargin; s <= lastStart; s += W / 2) {
        double sum = 0.0;
        // Every sixteenth frame is enough to rank the windows by loudness. Silence never beats the
        // starting sum of zero, so best stays -1.
        for (std::int64_t i = s; i < s + W; i += 16) {
            const double v = source[std::size_t(i * sc)];
            sum += v * v;
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = s;
        }
    }
    if (best < 0)
        return 0.0;

    std::vector<float> a(static_cast<std::size_t>(W));
    std::vector<float> b(static_cast<std::size_t>(W + kLags));
    for (std::int64_t m = 0; m < W; ++m)
        a[std::size_t(m)] = source[std::size_t((best + m) * sc)] / 32768.0f;
    for (std::int64_t m = 0; m < W + kLags; ++m)
        b[std::size_t(m)] = encoded[std::size_t((best - kMargin + m) * ec)] / 32768.0f;
    double energyA = 0.0, energyB = 0.0;
    for (std::int64_t m = 0; m < W; ++m) {
        energyA += double(a[std::size_t(m)]) * a[std::size_t(m)];
        energyB += double(b[std::size_t(m)]) * b[std::size_t(m)];
    }
    double bestCorrelation = 0.0;
    std::int64_t shift = 0;
    for (std::int64_t l = 0; l <= kLags; ++l) {
        float dot = 0.0f;
        const float* bl = b.data() + l;
        for (std::int64_t m = 0; m < W; ++m)
            dot += a[std::size_t(m)] * bl[m];
        const double correlation = energyA > 0.0 && energyB > 0.0 ? dot / std::sqrt(energyA * energyB) : 0.0;
        // The window's energy is updated by one frame out and one in instead of being summed
        // again. The last lag skips this because l + W would be past the end of b.
        if (l < kLags) {
            energyB -= double(b[std::size_t(l)]) * b[std::size_t(l)];
            energyB += double(b[std::size_t(l + W)]) * b[std::size_t(l + W)];
            energyB = std::max(0.0, energyB);
        }
        if (correlation > bestCorrelation) {
            bestCorrelation = correlation;
            // b starts 8192 frames before the source window, so l = 8192 means no shift and l =
            // 9297 means 1105 frames late, about 0.025 s at 44100 Hz.
            shift = l - kMargin;
        }
    }
    return bestCorrelation >= 0.5 ? double(shift) / rate : 0.0;
}

} // namespace audio
