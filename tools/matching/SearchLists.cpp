/*
 * Builds the knob lists and groups for a search, tries a noise layer on a finished candidate, and
 * draws a note's waveform as a curve. The lists all derive from one order table and one pair
 * table, and the reduced forms filter the full ones. For the noise layer, noiseCentre picks a
 * frequency from the description, prepareNoiseLayer shapes the knobs around it, and seedNoiseLayer
 * scores several levels. The curve code stands apart and shares no state with the rest.
 */
#include "tools/matching/SearchLists.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace a2ie {
namespace {

constexpr std::array<std::int32_t, 44> kSearchOrder = {
    32, 64, 96, 33, 42, 44, 43, 40, 6, 35, 34, 37, 36, 38, 65, 66, 70, 71, 69, 67, 68, 97,
    100, 106, 107, 108, 103, 104, 98, 99, 101, 102, 105, 45, 41, 46, 47, 39, 0, 1, 2, 3, 4, 5};

// Id 4 appears in three pairs, so it is searched together with 2, 3 and 105. Every id here must
// also be in kSearchOrder, or the groups would cover knobs the list lacks.
constexpr std::array<std::array<std::int32_t, 2>, 7> kPairs = {{
    {0, 1}, {2, 4}, {3, 4}, {37, 36}, {46, 47}, {103, 104}, {105, 4}}};

bool synthKnob(std::int32_t id)
{
    return id >= 96 && id <= 127;
}

search::ParamRange unitRange(std::int32_t id)
{
    // Keeps the default linear 0 to 1 range, so the search moves in knob positions rather than in
    // physical units.
    search::ParamRange r;
    r.index = id;
    return r;
}

float positionOf(std::int32_t id, double value)
{
    const ParamSpec* row = findParam(id);
    // An id without a table row yields position 0.
    return row ? row->positionOf(value) : 0.0f;
}

} // namespace

std::vector<search::ParamRange> fullSearchList()
{
    std::vector<search::ParamRange> list;
    for (std::int32_t id : kSearchOrder)
        list.push_back(unitRange(id));
    return list;
}

std::vector<std::vector<search::ParamRange>> fullSearchGroups()
{
    std::vector<std::vector<search::ParamRange>> groups;
    // Paired knobs get no group of their own: 12 of the 44 ids are paired, leaving 32 singles and
    // 7 pairs.
    const auto paired = [](std::int32_t id) {
        return std::any_of(kPairs.begin(), kPairs.end(), [id](const auto& p) { return p[0] == id || p[1] == id; });
    };
    for (std::int32_t id : kSearchOrder)
        if (!paired(id))
            groups.push_back({unitRange(id)});
    for (const auto& pair : kPairs)
        groups.push_back({unitRange(pair[0]), unitRange(pair[1])});
    return groups;
}

std::vector<search::ParamRange> reducedSearchList()
{
    std::vector<search::ParamRange> list = fullSearchList();
    std::erase_if(list, [](const search::ParamRange& r) { return synthKnob(r.index); });
    return list;
}

std::vector<std::vector<search::ParamRange>> reducedSearchGroups()
{
    std::vector<std::vector<search::ParamRange>> groups = fullSearchGroups();
    // One synth knob removes the whole group. Dropping 105 with 4 loses nothing else, since 4
    // remains in two other pairs.
    std::erase_if(groups, [](const std::vector<search::ParamRange>& g) {
        return std::any_of(g.begin(), g.end(), [](const search::ParamRange& r) { return synthKnob(r.index); });
    });
    return groups;
}

double noiseCentre(const SoundDescription& d, double rate)
{
    const int frames = d.frames;
    const int bands = d.bands;
    if (frames <= 0 || bands <= 0 || !(rate > 0.0) ||
        d.spectrum.size() < static_cast<std::size_t>(frames) * static_cast<std::size_t>(bands))
        return 3000.0;
    // Frames are 256 samples apart, about 5.33 ms at 48000 Hz.
    const double frameMs = 1000.0 * 256.0 / rate;
    // Short sounds have little or nothing after 100 ms, so their late part begins right where the
    // early part ends.
    const double lateStart = frames * frameMs > 120.0 ? 100.0 : 30.0;
    int bestBand = -1;
    double bestRise = 0.0;
    for (int k = 0; k < bands; ++k) {
        double early = 0.0, late = 0.0;
        int earlyCount = 0, lateCount = 0;
        for (int i = 0; i < frames; ++i) {
            const double t = i * frameMs;
            const double level = d.spectrum[static_cast<std::size_t>(i) * bands + k];
            if (t < 30.0) {
                early += level;
                ++earlyCount;
            }
            if (t >= lateStart && t < 300.0) {
                late += level;
                ++lateCount;
            }
        }
        if (earlyCount == 0 || lateCount == 0)
            continue;
        // Positive when the band is louder at the start than later. The strict comparison below
        // keeps the lower band on a tie.
        const double rise = early / earlyCount - late / lateCount;
        if (rise > 0.0 && (bestBand < 0 || rise > bestRise)) {
            bestBand = k;
            bestRise = rise;
        }
    }
    if (bestBand < 0)
        return 3000.0;
    const double top = std::min(0.49 * rate, 16000.0);
    const double bottom = std::max(std::min(40.0, top / 2.0), 10.0);
    // Takes the middle of the band on a log scale. At 48000 Hz the span is 40 to 16000, so band 12
    // of 25 gives 40 * sqrt(400) = 800 Hz.
    const double centre = bottom * std::pow(top / bottom, (bestBand + 0.5) / bands);
    return std::clamp(centre, 60.0, 16000.0);
}

void prepareNoiseLayer(KnobVector& knobs, double centre)
{
    // Knob 64 above zero means the layer is on. It is not set here, so the layer stays off until a
    // trial gives it a level.
    if (knobs[64] > 0.0f)
        return;
    knobs[65] = positionOf(65, centre);
    knobs[66] = positionOf(66, 0.5);
    knobs[67] = 1.0f;
    knobs[68] = positionOf(68, 0.0);
    knobs[69] = positionOf(69, 0.5);
    knobs[70] = positionOf(70, 40.0);
    knobs[71] = positionOf(71, 0.0);
}

search::KnobCandidate seedNoiseLayer(const SoundDescription& description, const search::KnobCandidate& record,
                                     const search::KnobSearchSettings& settings)
{
    if (record.knobs[64] > 0.0f)
        return record;
    KnobVector prepared = record.knobs;
    prepareNoiseLayer(prepared, noiseCentre(description, settings.rate));
    // Starts as the record itself, so if no trial scores strictly lower, only the evaluation count
    // changes.
    search::KnobCandidate best = record;
    int evaluations = record.evaluations;
    double bestLevel = 0.0;
    bool won = false;
    const auto trial = [&](double level) {
        KnobVector knobs = prepared;
        knobs[64] = positionOf(64, level);
        ++evaluations;
        const float score = search::evaluateKnobs(description, knobs, settings);
        if (score < best.score) {
            best.knobs = knobs;
            best.score = score;
            bestLevel = level;
            won = true;
        }
    };
    for (double level : {-42.0, -36.0, -30.0, -24.0, -18.0, -12.0, -6.0})
        trial(level);
    if (won) {
        const double centreLevel = bestLevel;
        // Tries 3 either side of the coarse winner, halfway to its neighbours: -18 leads to -21
        // and -15. A call thus costs at most nine evaluations.
        for (double level : {centreLevel - 3.0, centreLevel + 3.0})
            if (level >= -48.0 && level <= 0.0)
                trial(level);
    }
    best.evaluations = evaluations;
    return best;
}

std::vector<float> cycleCurve(const float* samples, std::size_t count, double rate, int note,
                              const std::vector<float>* previous)
{
    // The flat 0.5 line is also the answer for input that is missing, too short or without a valid
    // rate.
    std::vector<float> curve(kCycleCurvePoints, 0.5f);
    if (!samples || count < 64 || !(rate > 0.0))
        return curve;
    const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // Two periods in samples: note 69 at 48000 Hz gives 2 * 48000 / 440, about 218.2.
    const double span = 2.0 * rate / f0;
    const double duration = static_cast<double>(count) / rate;
    // Skips the attack by 60 ms, or by half the sound if that is less.
    const double start = std::min(duration / 2.0, 0.06) * rate;
    std::array<double, kCycleCurvePoints> sum{};
    int windows = 0;
    for (int w = 0; w < 4; ++w) {
        // Windows are whole periods apart, so a steady tone adds up in phase while noise tends to
        // cancel. The sum needs no division, as scaling follows.
        const double g = start + w * span;
        if (!(static_cast<double>(count) > g + span + 2.0))
            break;
        ++windows;
        for (int j = 0; j < kCycleCurvePoints; ++j) {
            const double pos = g + j * span / kCycleCurvePoints;
            if (pos < 0.0)
                continue;
            const auto i = static_cast<std::size_t>(pos);
            if (i + 1 >= count)
                continue;
            const double frac = pos - static_cast<double>(i);
            sum[static_cast<std::size_t>(j)] += samples[i] + frac * (samples[i + 1] - samples[i]);
        }
    }
    if (windows == 0)
        return curve;
    double mean = 0.0;
    for (double v : sum)
        mean += v;
    mean /= kCycleCurvePoints;
    // The tiny floor avoids dividing by zero on silence, which then comes out flat at 0.5.
    double largest = 1e-12;
    for (double& v : sum) {
        v -= mean;
        largest = std::max(largest, std::fabs(v));
    }
    // The largest swing maps to 0.47, keeping the curve within 0.03 to 0.97.
    for (int j = 0; j < kCycleCurvePoints; ++j)
        curve[static_cast<std::size_t>(j)] = static_cast<float>(sum[static_cast<std::size_t>(j)] * 0.47 / largest + 0.5);

    if (previous && previous->size() == static_cast<std::size_t>(kCycleCurvePoints)) {
        int bestShift = 0;
        double bestCorrelation = 0.0;
        // The curve holds two periods, so 80 shifts cover one full period and further ones would
        // only repeat it.
        for (int e = 0; e < kCycleCurvePoints / 2; ++e) {
            double c = 0.0;
            for (int k = 0; k < kCycleCurvePoints; ++k)
                c += (curve[static_cast<std::size_t>((k + e) % kCycleCurvePoints)] - 0.5) *
                     ((*previous)[static_cast<std::size_t>(k)] - 0.5);
            // Shift 0 sets the first mark even when its correlation is negative; ties keep the
            // smaller shift.
            if (e == 0 || c > bestCorrelation) {
                bestShift = e;
                bestCorrelation = c;
            }
        }
        if (bestShift != 0) {
            std::vector<float> shifted(curve.size());
            for (int k = 0; k < kCycleCurvePoints; ++k)
                shifted[static_cast<std::size_t>(k)] = curve[static_cast<std::size_t>((k + bestShift) % kCycleCurvePoints)];
            curve = std::move(shifted);
        }
    }
    return curve;
}

} // namespace a2ie
