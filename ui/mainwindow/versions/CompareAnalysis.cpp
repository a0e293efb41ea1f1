// Envelopes of two renders and their difference per bin.
#include "ui/mainwindow/versions/CompareAnalysis.h"

#include <algorithm>
#include <cmath>

namespace versionab {

namespace {

double seconds(const std::vector<float>& samples, int channels, int rate)
{
    // Guards the divisions below; an unusable format counts as zero length.
    if (channels <= 0 || rate <= 0)
        return 0.0;
    return double(samples.size()) / channels / rate;
}

// Peak of the frames that fall into [from, to) seconds.
float peakBetween(const std::vector<float>& samples, int channels, int rate, double from, double to)
{
    if (channels <= 0 || rate <= 0)
        return 0.0f;
    const std::size_t frames = samples.size() / std::size_t(channels);
    // Both ends are capped at the frame count, so a render shorter than the other reads as silence
    // past its end.
    const std::size_t first = std::min(frames, std::size_t(std::max(0.0, from * rate)));
    const std::size_t last = std::min(frames, std::size_t(std::max(0.0, to * rate)));
    float peak = 0.0f;
    for (std::size_t i = first * channels; i < last * channels; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // Samples beyond full scale count as 1, which keeps envelopes and differences within 0..1.
    return std::min(peak, 1.0f);
}

} // namespace

CompareAnalysis analyseCompareRenders(const std::vector<float>& a, int channelsA, int rateA,
                                      const std::vector<float>& b, int channelsB, int rateB)
{
    CompareAnalysis result;
    result.duration = std::max(seconds(a, channelsA, rateA), seconds(b, channelsB, rateB));
    // With nothing to compare the result keeps zero bins and empty envelopes.
    if (result.duration <= 0.0)
        return result;
    // Twenty bins per second up to 400: 3.02 s gives 61 bins, while 60 s gives 400 bins of 0.15 s
    // each.
    result.bins = int(std::clamp(std::ceil(result.duration * 20.0), 1.0, 400.0));
    const double width = result.duration / result.bins;
    result.envelopeA.resize(result.bins);
    result.envelopeB.resize(result.bins);
    result.difference.resize(result.bins);
    for (int i = 0; i < result.bins; ++i) {
        const double from = i * width;
        const double to = from + width;
        result.envelopeA[i] = peakBetween(a, channelsA, rateA, from, to);
        result.envelopeB[i] = peakBetween(b, channelsB, rateB, from, to);
        // Compares peaks only, so two different sounds with equal peaks in a bin show no
        // difference there.
        result.difference[i] = std::fabs(result.envelopeA[i] - result.envelopeB[i]);
    }
    return result;
}

} // namespace versionab
