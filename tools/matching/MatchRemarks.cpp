/*
 * Turns a match score and two sound descriptions into a percentage and short verdicts. The
 * percentage depends on the score alone, while the remarks come from a fresh comparison of the
 * descriptions. They are added in the order tone, brightness, attack and level, which decides what
 * firstMismatch reports.
 */
#include "tools/matching/MatchRemarks.h"

#include "tools/matching/CompareSounds.h"

#include <algorithm>
#include <cmath>

namespace a2ie {
namespace {

// Averages the later half of the envelope; 5 frames give the mean of frames 2, 3 and 4. An empty
// envelope gives 0.
double secondHalfLevel(const SoundDescription& d)
{
    const int n = std::min(d.frames, static_cast<std::int32_t>(d.envelope.size()));
    const int a = std::clamp(static_cast<int>(n * 0.5), 0, std::max(n, 0));
    const int b = std::clamp(n, a, std::max(n, 0));
    if (a >= b)
        return 0.0;
    double sum = 0.0;
    for (int i = a; i < b; ++i)
        sum += d.envelope[static_cast<std::size_t>(i)];
    return sum / (b - a);
}

} // namespace

std::int32_t alikePercent(float score)
{
    // Written as a negated comparison so that NaN fails it too. The upper limit catches the 1.0e9
    // given to sounds that cannot be compared.
    if (!(score >= 0.0f) || score > 1.0e8f)
        return 0;
    // Score 0 gives 100, 2 gives 75 and 6.86 gives 37.
    const double p = std::round(100.0 * std::exp(-static_cast<double>(score) / 6.86));
    return static_cast<std::int32_t>(std::clamp(p, 0.0, 100.0));
}

MatchRemarks matchRemarks(const SoundDescription& reference, const SoundDescription& candidate, float score,
                          bool sustained)
{
    MatchRemarks out;
    out.alike = alikePercent(score);
    const SoundDistance d = compareSounds(reference, candidate);
    if (!d.valid)
        return out;
    if (d.spectral < 3.54)
        out.remarks.push_back({"Tone close", true});
    else if (d.spectral < 7.08)
        out.remarks.push_back({"Tone nearly there", false});
    else
        out.remarks.push_back({"Tone different", false});

    if (reference.centroid > 0.0f && candidate.centroid > 0.0f) {
        const double r = static_cast<double>(candidate.centroid) / reference.centroid;
        // The limits are symmetric as ratios: 0.88 and about 1.136 bound a match, 0.7 and about
        // 1.43 bound "a little". A ratio of 0.8 is a little dark.
        if (r > 0.88 && r < 1.0 / 0.88)
            out.remarks.push_back({"Brightness matches", true});
        else if (r <= 0.88)
            out.remarks.push_back({r > 0.7 ? "A little dark" : "Too dark", false});
        else
            out.remarks.push_back({r < 1.0 / 0.7 ? "A little bright" : "Too bright", false});
    }

    // A quarter of the reference attack, but at least 0.01, so very short attacks are not judged
    // too strictly.
    const double tolerance = std::max(0.01, 0.25 * reference.attack);
    if (std::fabs(static_cast<double>(candidate.attack) - reference.attack) <= tolerance)
        out.remarks.push_back({"Attack matches", true});
    else
        out.remarks.push_back({candidate.attack > reference.attack ? "Attack too slow" : "Attack too sharp", false});

    // The floor of 1e-6 keeps the logarithm finite, and two silent halves give 0 dB, a match. Half
    // the reference level gives about -6 dB, which is too low.
    const double diff = 20.0 * std::log10(std::max(secondHalfLevel(candidate), 1e-6)) -
                        20.0 * std::log10(std::max(secondHalfLevel(reference), 1e-6));
    const char* text;
    if (diff >= -1.5 && diff <= 1.5)
        text = sustained ? "Sustain matches" : "Ring matches";
    else if (diff <= -4.0)
        text = sustained ? "Sustain too low" : "Rings too short";
    else if (diff < -1.5)
        text = sustained ? "Sustain a little low" : "Rings a little short";
    else if (diff < 4.0)
        text = sustained ? "Sustain a little high" : "Rings a little long";
    else
        text = sustained ? "Sustain too high" : "Rings too long";
    out.remarks.push_back({text, diff >= -1.5 && diff <= 1.5});
    return out;
}

// An empty result can mean that everything matches or that the sounds could not be compared, since
// matchRemarks then leaves the list empty.
std::string firstMismatch(const MatchRemarks& remarks)
{
    for (const MatchRemark& r : remarks.remarks)
        if (!r.matches)
            return r.text;
    return {};
}

} // namespace a2ie
