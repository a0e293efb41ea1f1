/*
 * Keeps a list of pitch edits sorted and free of overlaps, and works out corrections towards a
 * musical key. tuneNote stores the automatic part of a shift separately in `tune`, so the manual
 * part can be recovered as shift - tune; tuningPosition uses the same split to read a control
 * position back from the notes. Both take their target from snapToKey.
 */
#include "model/edits/PitchEdits.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace pitchedit {

namespace {

double clampOrZero(double v, double lo, double hi)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0;
}

// A negative length counts as too short as well, which is how normaliseEdits drops edits swallowed
// by an earlier one.
bool tooShort(const Edit& e)
{
    return !std::isfinite(e.start) || !std::isfinite(e.end) || !(e.end - e.start > 1e-4);
}

} // namespace

void normaliseEdits(QList<Edit>& edits)
{
    for (Edit& e : edits) {
        if (e.start > e.end)
            std::swap(e.start, e.end);
        e.shift = clampOrZero(e.shift, -12.0, 12.0);
        e.tune = clampOrZero(e.tune, -12.0, 12.0);
        e.steady = clampOrZero(e.steady, 0.0, 1.0);
    }
    // Done before the overlap pass, so an edit without effect cannot trim its neighbours.
    edits.removeIf([](const Edit& e) {
        return tooShort(e) || (std::fabs(e.shift) < 1e-4 && e.steady < 0.001);
    });
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.start < b.start; });
    // Every earlier edit counts: an edit inside a longer one would otherwise hide
    // the longer one's end from the edit after it, and the two would overlap.
    double latestEnd = -1e300;
    // With 0..10, 2..4 and 8..12, the second becomes 10..4 and is removed below, while the third
    // becomes 10..12.
    for (Edit& e : edits) {
        if (latestEnd > e.start)
            e.start = latestEnd;
        latestEnd = std::max(latestEnd, e.end);
    }
    edits.removeIf(tooShort);
}

// Bit n of a mask stands for the tone n semitones above the root. Major is bits 0, 2, 4, 5, 7, 9
// and 11, which add up to 2741.
const std::array<ScaleEntry, 13>& scaleTable()
{
    static const std::array<ScaleEntry, 13> table { {
        { "Chromatic (off)", 4095 }, { "Major", 2741 }, { "Natural Minor", 1453 }, { "Harmonic Minor", 2477 },
        { "Melodic Minor", 2733 }, { "Dorian", 1709 }, { "Phrygian", 1451 }, { "Lydian", 2773 },
        { "Mixolydian", 1717 }, { "Locrian", 1387 }, { "Major Pentatonic", 661 }, { "Minor Pentatonic", 1193 },
        { "Blues", 1257 },
    } };
    return table;
}

int snapToKey(double pitch, const ScaleKey& key)
{
    if (std::isnan(pitch))
        return INT_MIN;
    const double rounded = std::round(pitch);
    // Extreme values leave before the cast, since a double outside the int range does not convert.
    if (rounded >= double(INT_MAX) - 6.0)
        return INT_MAX;
    if (rounded <= double(INT_MIN) + 6.0)
        return INT_MIN;
    const int n = int(rounded);
    const auto inScale = [&](int m) {
        if (key.mask == 0 || key.mask == 4095)
            return true;
        // The second modulo brings negative remainders into 0..11: -1 becomes 11.
        const int bit = ((m - key.root) % 12 + 12) % 12;
        return ((key.mask >> bit) & 1) != 0;
    };
    int best = n;
    double bestDistance = 1e9;
    for (int m = n - 7; m <= n + 7; ++m) {
        // Distance is measured from the unrounded pitch, and the small margin lets the lower tone
        // win a tie. In C major (root 0), 61 goes to 60, but 61.3 goes to 62.
        if (inScale(m) && bestDistance - 1e-9 > std::fabs(m - pitch)) {
            best = m;
            bestDistance = std::fabs(m - pitch);
        }
    }
    return best;
}

NoteEdit tuneNote(double pitch, const NoteEdit& edit, const ScaleKey& key, double amount, double steadiness)
{
    // Taking out the earlier correction keeps repeated calls from adding up. For 60.4 with a
    // target of 60, amount 0.5 gives tune -0.2; a second call with amount 1 gives -0.4, not -0.6.
    const double manual = edit.shift - edit.tune;
    const double sung = pitch + manual;
    const double target = snapToKey(sung, key);
    NoteEdit out;
    out.tune = (target - sung) * std::clamp(amount, 0.0, 1.0);
    out.shift = std::clamp(manual + out.tune, -12.0, 12.0);
    out.steady = std::clamp(steadiness, 0.0, 1.0);
    return out;
}

int bestEditFor(const QList<Edit>& edits, double noteStart, double noteEnd)
{
    int best = -1;
    double bestOverlap = 0.0;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const double overlap = std::min(noteEnd, edits[i].end) - std::max(noteStart, edits[i].start);
        if (overlap > 0.0 && overlap > bestOverlap) {
            best = int(i);
            bestOverlap = overlap;
        }
    }
    // One edit must cover at least half the note by itself: for a note 0..4, an edit 3..9 overlaps
    // by 1 and gives -1. On equal overlaps the earlier index wins.
    return best >= 0 && bestOverlap >= 0.5 * (noteEnd - noteStart) ? best : -1;
}

// Uses the same limits by which normaliseEdits drops an edit, so keep the two in step.
bool isTrivialEdit(const NoteEdit& edit)
{
    return std::fabs(edit.shift) < 1e-4 && edit.steady < 0.001;
}

bool sameNoteEdit(const NoteEdit& a, const NoteEdit& b)
{
    return a.shift == b.shift && a.steady == b.steady && a.tune == b.tune;
}

// The range 0..0.5 shows how much of the correction is applied, and 0.5..1 shows steadiness: half
// corrected gives 0.25, steady 0.6 gives 0.8. The result is the median weighted by duration.
double tuningPosition(const std::vector<TuningTarget>& notes, const ScaleKey& key, bool* mixed)
{
    std::vector<std::pair<double, double>> values; // (position, duration)
    values.reserve(notes.size());
    for (const TuningTarget& n : notes) {
        if (n.edit.steady > 0.001) {
            values.emplace_back(0.5 + n.edit.steady * 0.5, n.duration);
            continue;
        }
        const double sung = n.edit.shift - n.edit.tune + n.pitch;
        const double target = snapToKey(sung, key);
        // Skipping these also keeps the division below away from a divisor near zero.
        if (std::fabs(target - sung) < 0.005)
            continue; // already in tune
        values.emplace_back(std::clamp(n.edit.tune / (target - sung), 0.0, 1.0) * 0.5, n.duration);
    }
    if (mixed)
        *mixed = false;
    if (values.empty())
        return 0.0;
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (mixed)
        *mixed = values.back().first - values.front().first > 0.02;
    double total = 0.0;
    for (const auto& v : values)
        total += v.second;
    double sum = 0.0;
    // Positions 0.25 lasting 1 and 0.5 lasting 3 total 4; the running sum reaches 2 at the second,
    // so the result is 0.5.
    for (const auto& v : values) {
        sum += v.second;
        if (sum >= total * 0.5)
            return v.first;
    }
    return values.back().first;
}

} // namespace pitchedit
