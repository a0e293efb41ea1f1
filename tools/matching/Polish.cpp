/*
 * Corrects the pitch behaviour of an already scored knob vector, using partials measured on the
 * recording and on renders of each trial. Polisher measures the recording once, then run goes
 * through a bend step, a stretch step and a final guard, each starting from what the previous one
 * accepted. A change survives only if its score, where lower is better, stays under a ceiling set
 * from the input and its partials pass the distance tests. The current distances are carried along
 * as the baseline for the next step, and the larger knob search runs at most once per run.
 */
#include "tools/matching/Polish.h"

#include "tools/matching/KnobRender.h"
#include "tools/matching/SearchLists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace a2ie {
namespace {

constexpr std::int32_t kPitchDrop = 0;
constexpr std::int32_t kPitchTime = 1;
constexpr std::int32_t kStretch = 39;
// The score may rise to 10% above the input's, measured from the input and not from the last
// accepted step, so losses cannot add up over the steps.
constexpr double kSlack = 0.1;
// Tried in this order, so the largest acceptable move towards the target wins.
constexpr double kBlends[] = {1.0, 0.75, 0.5, 0.25};

const ParamSpec& row(std::int32_t id)
{
    // There is no null check, so id must be in the knob table.
    return *findParam(id);
}

std::string format(const char* pattern, double a)
{
    // snprintf cuts longer text to fit, and pattern must take exactly one double.
    char text[96];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

std::string format3(const char* pattern, double a, double b, double c)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

KnobRenderSettings renderOf(const search::KnobSearchSettings& s)
{
    KnobRenderSettings r;
    r.sampleRate = s.rate;
    r.note = s.note;
    r.velocity = s.velocity;
    r.holdMs = s.hold;
    r.releaseMs = s.release;
    r.blockSize = s.block;
    return r;
}

// a is at most limit, or limit is not a number.
bool notAbove(double a, double limit)
{
    // With a real limit, a NaN distance fails: losing all common partials counts as getting worse.
    return std::isnan(limit) || (!std::isnan(a) && a <= limit);
}

} // namespace

// Takes pitch drop and pitch time out of the search, so their ranges are not offered to it, and
// narrows stretch to lo .. hi.
void restrictSearchList(std::vector<search::ParamRange>& list, std::vector<std::vector<search::ParamRange>>& groups,
                        float lo, float hi)
{
    const auto fix = [lo, hi](std::vector<search::ParamRange>& entries) {
        std::erase_if(entries, [](const search::ParamRange& r) { return r.index == kPitchDrop || r.index == kPitchTime; });
        for (search::ParamRange& r : entries)
            if (r.index == kStretch) {
                r.lo = lo;
                r.hi = hi;
            }
    };
    fix(list);
    for (auto& g : groups)
        fix(g);
    // Must come after the removals, which can leave a group with no entries.
    std::erase_if(groups, [](const std::vector<search::ParamRange>& g) { return g.empty(); });
}

Polisher::Polisher(const std::vector<float>& samples, const SoundDescription& target,
                   const search::KnobSearchSettings& settings, std::uint64_t trackSeed)
    : m_samples(samples), m_target(target), m_settings(settings), m_seed(trackSeed)
{
    // Equal temperament with note 69 at 440 Hz; note 57 gives 220 Hz.
    m_f0 = 440.0 * std::pow(2.0, (settings.note - 69) / 12.0);
    if (!samples.empty()) {
        // Both windows skip the first 30 ms. Only the long one keeps its spectrum, which the peak
        // offset in checkPartials needs.
        m_long = harmonicPartials(samples, settings.rate, m_f0, 0.03, 1.2, true);
        m_short = harmonicPartials(samples, settings.rate, m_f0, 0.03, 0.5, false);
    }
}

// Renders the knobs once and measures that render over the same two windows as the recording, so
// the distances are like for like. Each call costs a full render.
Polisher::Check Polisher::checkPartials(const KnobVector& knobs) const
{
    const std::vector<float> render = renderKnobs(knobs, renderOf(m_settings));
    const HarmonicPartials longer = harmonicPartials(render, m_settings.rate, m_f0, 0.03, 1.2, true);
    const HarmonicPartials shorter = harmonicPartials(render, m_settings.rate, m_f0, 0.03, 0.5, false);
    Check c;
    c.longDistance = partialDistance(longer, m_long);
    c.shortDistance = partialDistance(shorter, m_short);
    c.offset = peakOffsetCents(m_long.spectrum, longer.spectrum);
    return c;
}

// Refits the other knobs around a wanted stretch, for cases where moving stretch alone is not
// enough. stretchTarget is a knob position, not a stretch value.
search::KnobCandidate Polisher::research(const KnobVector& base, float stretchTarget, double fraction, int minimum,
                                         std::uint64_t salt) const
{
    const ParamSpec& stretch = row(kStretch);
    const double b = stretch.valueAt(stretchTarget);
    const float lo = stretch.positionOf(0.8 * b);
    // The small addend and the minimum width of 0.01 keep the range open even when b is 0.
    const float hi = std::max(stretch.positionOf(1.25 * b + 0.000001), lo + 0.01f);
    KnobVector start = base;
    start[kStretch] = stretchTarget;
    const bool full = start[96] > 0.0f || m_settings.budget > 5999;
    std::vector<search::ParamRange> list = full ? fullSearchList() : reducedSearchList();
    std::vector<std::vector<search::ParamRange>> groups = full ? fullSearchGroups() : reducedSearchGroups();
    restrictSearchList(list, groups, lo, hi);
    search::KnobSearchSettings s = m_settings;
    // A fraction of 0.2 with a budget of 1000 gives 200, which a minimum of 300 then raises to
    // 300.
    s.budget = std::max(minimum, static_cast<int>(std::floor(fraction * m_settings.budget)));
    // Mixing salt into the track seed gives the two callers different seeds while each stays
    // repeatable.
    return search::refineKnobs(m_target, start, groups, {}, list, s, 1, salt ^ m_seed);
}

search::KnobCandidate Polisher::run(const search::KnobCandidate& input, PolishReport* report)
{
    if (m_samples.empty())
        return input;
    search::KnobCandidate best = input;
    const float s0 = input.score;
    // An input score of 2.0 allows trials up to 2.2.
    const double ceiling = static_cast<double>(s0) * (1.0 + kSlack);
    const auto percent = [s0](double score) { return (score / s0 - 1.0) * 100.0; };
    const double rate = m_settings.rate;
    // pitchDropWindow returns samples, while the track's model and fit want seconds.
    const double window = pitchDropWindow(rate, m_f0) / rate;
    const PitchDropTrack track = measurePitchDrop(m_samples, rate, m_f0, m_long);
    const auto score = [&](const KnobVector& knobs) {
        ++best.evaluations;
        return search::evaluateKnobs(m_target, knobs, m_settings);
    };
    const auto check = [&](const KnobVector& knobs) {
        ++best.evaluations;
        return checkPartials(knobs);
    };

    // A cancelled job throws its result away: stop at the next step.
    const auto cancelled = [this] {
        return m_settings.progress != nullptr && m_settings.progress->cancel.load() != 0;
    };
    // Leaving here returns the input knobs and does not touch the report, so ran is not set.
    if (cancelled())
        return best;
    // Calls checkPartials directly, not through check, so this render is not added to the
    // evaluation count.
    const Check start = checkPartials(best.knobs);
    double dLong = start.longDistance;
    double dShort = start.shortDistance;
    std::vector<std::string> notes;
    bool researched = false;

    const ParamSpec& stretchRow = row(kStretch);
    const auto modelError = [&](float position) {
        return stretchedModelError(m_long, m_f0, stretchRow.valueAt(position));
    };
    float target = best.knobs[kStretch];
    // With fewer than three partials there is too little to judge stretch by, and target stays at
    // the current position.
    if (m_long.count >= 3) {
        target = 0.0f;
        double lowest = NAN;
        for (int i = 0; i <= 1000; ++i) {
            const float p = static_cast<float>(i / 1000.0);
            const double e = modelError(p);
            if (std::isnan(e))
                continue;
            // The margin makes near ties go to the lower knob position.
            if (std::isnan(lowest) || e < lowest - 1e-9) {
                lowest = e;
                target = p;
            }
        }
    }
    if (report) {
        report->ran = true;
        report->fundamental = m_f0;
        report->startScore = s0;
        report->longBefore = dLong;
        report->shortBefore = dShort;
        report->inharmonicity = m_long.inharmonicity;
        report->stretchBefore = stretchRow.valueAt(best.knobs[kStretch]);
        report->pitchDropBefore = row(kPitchDrop).valueAt(best.knobs[kPitchDrop]);
        report->pitchTimeBefore = row(kPitchTime).valueAt(best.knobs[kPitchTime]);
        report->offsetBefore = start.offset;
    }

    // Bend.
    {
        const double d0 = row(kPitchDrop).valueAt(best.knobs[kPitchDrop]);
        // The knob value is in milliseconds and the model in seconds. The 1 ms floor avoids
        // dividing by zero in the model.
        const double t0 = std::max(row(kPitchTime).valueAt(best.knobs[kPitchTime]) / 1000.0, 0.001);
        const double e0 = track.rmsError(d0, t0, window);
        if (report)
            report->bendErrorBefore = e0;
        if (!track.times.empty() && e0 > 8.0) {
            const auto [drop, time] = track.fit(window);
            // Two hurdles before any knob moves: the present error must exceed 8 cents, and the
            // fit must lower it by more than 3.
            if (track.rmsError(drop, time, window) < e0 - 3.0) {
                KnobVector b = best.knobs;
                b[kPitchDrop] = row(kPitchDrop).positionOf(drop);
                // Without a drop the time has no effect, so its knob is left alone.
                if (drop != 0.0)
                    b[kPitchTime] = row(kPitchTime).positionOf(1000.0 * time);
                const KnobVector from = best.knobs;
                double lowest = INFINITY;
                bool notCloser = false, accepted = false;
                for (double f : kBlends) {
                    KnobVector a = b;
                    // Only the drop is blended; the time goes straight to its fitted position.
                    // From 0.2 towards 0.6, a blend of 0.5 gives 0.4.
                    a[kPitchDrop] = static_cast<float>(from[kPitchDrop] + f * (b[kPitchDrop] - from[kPitchDrop]));
                    if (drop == 0.0 && f < 1.0)
                        a[kPitchTime] = from[kPitchTime];
                    const float sc = score(a);
                    lowest = std::min(lowest, static_cast<double>(sc));
                    // The score is tested first, so no partial check is spent on a trial that is
                    // already too costly.
                    if (sc > ceiling)
                        continue;
                    const Check c = check(a);
                    // The bend must bring the short window at least 0.25 cents closer and may cost
                    // the long one at most 1 cent. From 6 short and 4 long, the trial needs 5.75
                    // and 5 or better. A NaN baseline sets no limit.
                    if ((std::isnan(dShort) || (!std::isnan(c.shortDistance) && c.shortDistance <= dShort - 0.25)) &&
                        notAbove(c.longDistance, std::isnan(dLong) ? NAN : dLong + 1.0)) {
                        best.knobs = a;
                        best.score = sc;
                        dShort = c.shortDistance;
                        dLong = c.longDistance;
                        notes.push_back(f == 1.0 ? std::string("bend") : format("bend %.2f", f));
                        accepted = true;
                        break;
                    }
                    notCloser = true;
                }
                // A blend that passed the score but failed on partials decides the wording;
                // otherwise the lowest score reached is shown.
                if (!accepted)
                    notes.push_back(notCloser ? std::string("bend refused (partials not closer)")
                                              : format("bend refused (%+.1f%%)", percent(lowest)));
            }
        }
    }

    // Stretch.
    if (m_long.count >= 3 && !cancelled()) {
        const float p = best.knobs[kStretch];
        const double current = modelError(p);
        const double gain = current - modelError(target);
        // The bend rule with the windows swapped: here the long window has to improve and the
        // short one may slip a little.
        const auto closer = [&](const Check& c) {
            return (std::isnan(dLong) || (!std::isnan(c.longDistance) && c.longDistance <= dLong - 0.25)) &&
                   notAbove(c.shortDistance, std::isnan(dShort) ? NAN : dShort + 1.0);
        };
        if (gain > 2.0) {
            double lowest = INFINITY;
            bool notCloser = false, accepted = false, scored = false;
            for (double f : kBlends) {
                KnobVector a = best.knobs;
                a[kStretch] = static_cast<float>(p + f * (target - p));
                // Once a blend no longer gains more than 2 cents in the model, the smaller ones
                // are not tried.
                if (current - modelError(a[kStretch]) <= 2.0)
                    break;
                const float sc = score(a);
                scored = true;
                lowest = std::min(lowest, static_cast<double>(sc));
                if (sc > ceiling)
                    continue;
                const Check c = check(a);
                if (closer(c)) {
                    best.knobs = a;
                    best.score = sc;
                    dLong = c.longDistance;
                    dShort = c.shortDistance;
                    notes.push_back(f == 1.0 ? std::string("stretch") : format("stretch %.2f", f));
                    accepted = true;
                    break;
                }
                notCloser = true;
            }
            if (!accepted) {
                // A refit is worth trying only when the score was the obstacle. If a blend passed
                // the score and the partials still were not closer, the measured notes contradict
                // the model.
                if (notCloser) {
                    notes.push_back("stretch refused (partials not closer)");
                } else if (gain >= 8.0) {
                    const search::KnobCandidate r = research(best.knobs, target, 0.2, 300, 20823);
                    best.evaluations += r.evaluations;
                    // Set even if the result is refused, so the guard below will not start a
                    // second search.
                    researched = true;
                    if (r.score <= ceiling) {
                        const Check c = check(r.knobs);
                        if (closer(c)) {
                            best.knobs = r.knobs;
                            best.score = r.score;
                            dLong = c.longDistance;
                            dShort = c.shortDistance;
                            notes.push_back(format("stretch refit (%+.1f%%)", percent(r.score)));
                        } else {
                            notes.push_back("stretch refit refused (partials not closer)");
                        }
                    } else {
                        notes.push_back(format("stretch refit refused (%+.1f%%)", percent(r.score)));
                    }
                } else if (scored) {
                    notes.push_back(format("stretch refused (%+.1f%%)", percent(lowest)));
                }
            }
        }
    }

    // Guard.
    if (!cancelled()) {
        // Measures the knobs as they now stand, because the steps above may have changed them. A
        // NaN offset means no comparable peak, and the guard then does nothing.
        const Check look = checkPartials(best.knobs);
        const double o = look.offset;
        if (!std::isnan(o) && std::fabs(o) > 50.0) {
            if (researched) {
                notes.push_back(format("guard: still %.0fc", o));
            } else {
                // Here the search is started by a main peak more than half a semitone off,
                // whatever the stretch step decided, and gets a larger share of the budget.
                const search::KnobCandidate r = research(best.knobs, target, 0.33, 500, 48657);
                best.evaluations += r.evaluations;
                researched = true;
                const Check c = check(r.knobs);
                const double o2 = c.offset;
                // The offset must shrink by 25 cents or end within 50: from 120 it must reach 95,
                // from 60 it must reach 50.
                const bool near = !std::isnan(o2) && std::fabs(o2) <= std::max(std::fabs(o) - 25.0, 50.0);
                // One improvement is enough, and a NaN baseline counts as one; notWorse then still
                // limits both distances.
                const bool improved =
                    near || std::isnan(dLong) || (!std::isnan(c.longDistance) && c.longDistance <= dLong - 0.25) ||
                    std::isnan(dShort) || (!std::isnan(c.shortDistance) && c.shortDistance <= dShort - 0.25);
                const bool notWorse = notAbove(c.longDistance, std::isnan(dLong) ? NAN : dLong + 1.0) &&
                                      notAbove(c.shortDistance, std::isnan(dShort) ? NAN : dShort + 1.0);
                if (r.score <= ceiling && improved && notWorse) {
                    best.knobs = r.knobs;
                    best.score = r.score;
                    notes.push_back(format3("guard (%.0f->%.0fc, %+.1f%%)", o, o2, percent(r.score)));
                } else {
                    notes.push_back(format3("guard refused (%.0f->%.0fc, %+.1f%%)", o, o2, percent(r.score)));
                }
            }
        }
    }

    if (report) {
        std::string joined;
        for (const std::string& n : notes)
            joined += (joined.empty() ? "" : ",") + n;
        // One more uncounted render, so the figures describe the knobs actually returned,
        // whichever steps were accepted.
        const Check after = checkPartials(best.knobs);
        report->finalScore = best.score;
        report->longAfter = after.longDistance;
        report->shortAfter = after.shortDistance;
        report->offsetAfter = after.offset;
        report->stretchAfter = stretchRow.valueAt(best.knobs[kStretch]);
        report->pitchDropAfter = row(kPitchDrop).valueAt(best.knobs[kPitchDrop]);
        report->pitchTimeAfter = row(kPitchTime).valueAt(best.knobs[kPitchTime]);
        // Same conversion and floor as for bendErrorBefore, so the two errors can be compared.
        report->bendErrorAfter = track.rmsError(report->pitchDropAfter,
                                                std::max(report->pitchTimeAfter / 1000.0, 0.001), window);
        // Subtracts what the input had already used, leaving the trials and searches of this run.
        report->evaluations = best.evaluations - input.evaluations;
        report->notes = joined;
    }
    return best;
}

// One-shot form: the recording is measured anew on each call. report may be null.
search::KnobCandidate polish(const search::KnobCandidate& best, const std::vector<float>& samples,
                             const SoundDescription& target, const search::KnobSearchSettings& settings,
                             std::uint64_t trackSeed, PolishReport* report)
{
    Polisher polisher(samples, target, settings, trackSeed);
    return polisher.run(best, report);
}

} // namespace a2ie
