/*
 * Edits note lists in place and derives scale masks, rates, offsets, scroll speeds and pitch names
 * from plain arguments. In the list edits an empty selection stands for all notes.
 * quantizeNoteList is the longest path: it snaps the notes, sorts a packed copy of their pitches
 * and starts, merges notes that now coincide and then closes the gaps. limitToRange only chooses
 * an octave and leaves the folding to notetools, which in turn reads its scale masks from here.
 */
#include "ui/pianoroll/NoteListOps.h"

#include "ui/pianoroll/NoteTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace noteops {

// A value of 2.5 on a grid of 1 becomes 3. The grid is not checked here; quantizeNoteList turns
// away zero and negative grids before calling.
double roundToGrid(double value, double grid)
{
    return std::round(value / grid) * grid; // std::round takes halves away from zero
}

const QList<Scale>& scales()
{
    // Major is 2741, binary 101010110101: bits 0, 2, 4, 5, 7, 9 and 11. Callers address scales by
    // index, so reordering the rows changes what an index means.
    static const QList<Scale> table {
        {"Chromatic (off)", 4095}, {"Major", 2741},       {"Natural Minor", 1453},    {"Harmonic Minor", 2477},
        {"Melodic Minor", 2733},   {"Dorian", 1709},      {"Phrygian", 1451},         {"Lydian", 2773},
        {"Mixolydian", 1717},      {"Locrian", 1387},     {"Major Pentatonic", 661},  {"Minor Pentatonic", 1193},
        {"Blues", 1257},
    };
    return table;
}

std::uint16_t scaleMask(int index)
{
    const auto& table = scales();
    // 4095 has all twelve semitone bits set, so an index outside the table, negative ones
    // included, leaves no pitch out.
    if (index < 0 || index >= table.size())
        return 4095;
    return table[index].mask;
}

const QList<Rate>& rates()
{
    // Lengths are in steps of a sixteenth; a dotted rate is 1.5 times its plain one and a triplet
    // two thirds of it. The order matters, as arpeggiateRateIndex returns positions and starts
    // from index 11, "1/16".
    static const QList<Rate> table {
        {"1/1", 16.0},        {"1/2.", 12.0},     {"1/2", 8.0},       {"1/2T", 16.0 / 3.0}, {"1/4.", 6.0},
        {"1/4", 4.0},         {"1/4T", 8.0 / 3.0}, {"1/8.", 3.0},     {"1/8", 2.0},         {"1/8T", 4.0 / 3.0},
        {"1/16.", 1.5},       {"1/16", 1.0},      {"1/16T", 2.0 / 3.0}, {"1/32.", 0.75},    {"1/32", 0.5},
        {"1/32T", 1.0 / 3.0}, {"1/64", 0.25},
    };
    return table;
}

int arpeggiateRateIndex(double snap)
{
    const double s = snap > 0.0 ? snap : 1.0;
    const auto& table = rates();
    int best = 11;
    double bestDistance = std::abs(table[best].steps - s);
    for (int i = 0; i < table.size(); ++i) {
        const double d = std::abs(table[i].steps - s);
        // The strict comparison lets the current best win a tie. A snap of 0.875 lies 0.125 from
        // both 1.0 and 0.75 and stays at "1/16".
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace noteops

bool quantizeNoteList(QList<NoteData>& notes, const QSet<int>& selection, double grid, bool lengthsToo,
                      double largestStart, QList<int>* removedIds, double barPhase)
{
    // Written as a negation so that a NaN grid is rejected too.
    if (!(grid > 0.0) || notes.isEmpty())
        return false;
    bool changed = false;
    const bool all = selection.isEmpty();
    for (NoteData& n : notes) {
        if (!all && !selection.contains(n.id))
            continue;
        // barPhase shifts the grid lines. With phase 2 and grid 4, a start of 3 becomes 5, rounds
        // to 4 and returns as 2; without the phase it would land on 4.
        double start = noteops::roundToGrid(barPhase + n.startStep, grid) - barPhase;
        if (start < 0.0)
            start = 0.0;
        // The cap comes after the snapping, so a capped start may lie off the grid. Zero or less
        // switches the cap off.
        if (largestStart > 0.0 && start > largestStart)
            start = largestStart;
        if (start != n.startStep) {
            n.startStep = start;
            changed = true;
        }
        if (lengthsToo) {
            // A length never falls below one grid unit: 1 on a grid of 4 rounds to 0 and is raised
            // to 4.
            const double length = std::max(noteops::roundToGrid(n.lengthSteps, grid), grid);
            if (length != n.lengthSteps) {
                n.lengthSteps = length;
                changed = true;
            }
        }
    }
    // Merging: for each entry from the last, the first earlier entry of the same
    // pitch starting within 1e-6. Same-pitch neighbours in (pitch, start) order
    // are the only candidates, so the walk stays near linear.
    const qsizetype count = notes.size();
    // Merging covers the whole list and not just the selection, so an unselected note can also be
    // merged with a snapped one.
    const QList<NoteData>& cn = notes; // reads without detaching
    // Pitch and start packed per entry, so the sort and the walk stay in a small array.
    struct Key {
        double start;
        int note;
    };
    std::vector<Key> keys(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        keys[std::size_t(i)] = {cn[i].startStep, cn[i].note};
    struct Ordered {
        double start;
        int note;
        qsizetype index;
    };
    std::vector<Ordered> sorted(static_cast<std::size_t>(count));
    auto byPlace = [](const Ordered& a, const Ordered& b) {
        if (a.note != b.note)
            return a.note < b.note;
        if (a.start != b.start)
            return a.start < b.start;
        // The index settles equal places, which makes the order definite although std::sort is not
        // stable.
        return a.index < b.index;
    };
    // The pitch indexes a fixed array below, so one pitch outside 0..127 sends the whole list to
    // the plain sort.
    if (std::all_of(keys.cbegin(), keys.cend(), [](const Key& k) { return k.note >= 0 && k.note < 128; })) {
        // MIDI pitches: counted out by pitch, then each pitch sorted on its own.
        std::array<std::size_t, 129> place {};
        for (const Key& k : keys)
            ++place[std::size_t(k.note) + 1];
        // After the sum, place[p] is the first slot of pitch p. For pitches 60, 60, 62 the slots
        // of 60 begin at 0 and those of 62 at 2.
        std::partial_sum(place.begin(), place.end(), place.begin());
        // The copy must be taken before the next loop, which advances place as it fills the slots.
        const std::array<std::size_t, 129> bounds = place;
        for (qsizetype i = 0; i < count; ++i) {
            const Key& k = keys[std::size_t(i)];
            sorted[place[std::size_t(k.note)]++] = {k.start, k.note, i};
        }
        for (std::size_t pitch = 0; pitch < 128; ++pitch)
            std::sort(sorted.begin() + std::ptrdiff_t(bounds[pitch]),
                      sorted.begin() + std::ptrdiff_t(bounds[pitch + 1]), byPlace);
    } else {
        for (qsizetype i = 0; i < count; ++i)
            sorted[std::size_t(i)] = {keys[std::size_t(i)].start, keys[std::size_t(i)].note, i};
        std::sort(sorted.begin(), sorted.end(), byPlace);
    }
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    // rank is the inverse of order: order gives the entry at a sorted place, rank the sorted place
    // of an entry.
    std::vector<qsizetype> rank(static_cast<std::size_t>(count));
    for (qsizetype r = 0; r < count; ++r) {
        order[std::size_t(r)] = sorted[std::size_t(r)].index;
        rank[std::size_t(order[std::size_t(r)])] = r;
    }
    std::vector<char> gone(static_cast<std::size_t>(count), 0);
    bool merged = false;
    // Entry 0 has no earlier entry to merge into, so the loop ends at 1.
    for (qsizetype j = count - 1; j >= 1; --j) {
        if (gone[std::size_t(j)])
            continue;
        const Key kj = keys[std::size_t(j)];
        qsizetype best = -1;
        auto look = [&](qsizetype r) {
            const qsizetype k = order[std::size_t(r)];
            const Key& kk = keys[std::size_t(k)];
            // Returning false ends the walk in that direction. The walk reaches 2e-6 although only
            // 1e-6 merges, which leaves room for keys that a merge has replaced without a new
            // sort.
            if (kk.note != kj.note || std::abs(kk.start - kj.start) > 2e-6)
                return false;
            // Neighbours come in place order, not list order, so the smallest index has to be
            // picked out explicitly.
            if (k < j && !gone[std::size_t(k)] && std::abs(kk.start - kj.start) <= 1e-6 && (best < 0 || k < best))
                best = k;
            return true;
        };
        const qsizetype r0 = rank[std::size_t(j)];
        for (qsizetype r = r0 - 1; r >= 0 && look(r); --r) {}
        for (qsizetype r = r0 + 1; r < count && look(r); ++r) {}
        if (best < 0)
            continue;
        const NoteData& nj = cn[j];
        if (cn[best].velocity < nj.velocity) {
            notes[best] = nj;
            // Later rounds compare keys and not notes, so the packed copy has to follow the list.
            keys[std::size_t(best)] = kj;
        }
        if (removedIds)
            removedIds->append(nj.id);
        // Entries are only marked here. Removing them at once would shift the indexes held in
        // order, rank and keys.
        gone[std::size_t(j)] = 1;
        merged = true;
    }
    if (merged) {
        // The survivors slide down over the gaps in one pass and keep their relative order.
        qsizetype w = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (gone[std::size_t(i)])
                continue;
            if (w != i)
                notes[w] = std::move(notes[i]);
            ++w;
        }
        notes.resize(w);
        changed = true;
    }
    return changed;
}

namespace noteops {

bool chopNoteList(QList<NoteData>& notes, const QSet<int>& selection, double chopLength, double minPiece,
                  const std::function<int()>& newId)
{
    if (!(chopLength > 0.0) || notes.isEmpty())
        return false;
    const double a = chopLength;
    QList<NoteData> pieces;
    bool cut = false;
    // Walking backwards keeps the indexes still to be visited valid after removeAt. The pieces
    // wait in their own list, so they are not cut again.
    for (qsizetype i = notes.size() - 1; i >= 0; --i) {
        const NoteData source = notes[i];
        if (!selection.isEmpty() && !selection.contains(source.id))
            continue;
        const double f = source.startStep;
        const double g = source.lengthSteps;
        if (!(g > a + 1e-6))
            continue;
        notes.removeAt(i);
        cut = true;
        for (double d = f; d < f + g - 1e-6;) {
            const double left = f + g - d;
            const double m = std::min(left, a);
            if (m < minPiece)
                break;
            NoteData piece = source;
            piece.startStep = d;
            // A remainder too short to stand alone joins the piece before it. With chopLength 4
            // and minPiece 3, a note of 10 gives 4 and then 6, since the 2 left over would be too
            // short.
            piece.lengthSteps = (left - m >= minPiece) ? m : left;
            piece.id = newId ? newId() : 0;
            pieces.append(piece);
            // A piece longer than the chop length has already taken the remainder, so nothing is
            // left to cut.
            if (piece.lengthSteps > a + 1e-6)
                break;
            d += a;
        }
    }
    // Pieces go to the end of the list, so the list does not stay ordered by start.
    notes.append(pieces);
    return cut;
}

bool fitNoteLengths(QList<NoteData>& notes, const QSet<int>& selection, double fraction, double minimum)
{
    if (notes.isEmpty() || !(fraction > 0.0))
        return false;
    auto takes = [&](const NoteData& n) { return selection.isEmpty() || selection.contains(n.id); };
    std::vector<double> starts;
    for (const NoteData& n : notes)
        if (takes(n))
            starts.push_back(n.startStep);
    if (starts.size() < 2)
        return false;
    std::sort(starts.begin(), starts.end());
    std::vector<double> runs;
    // Starts within 1e-6 of a run's first start collapse into it, so the notes of a chord all
    // measure to the next chord and not to each other.
    for (double s : starts)
        if (runs.empty() || s - runs.back() > 1e-6)
            runs.push_back(s);
    bool changed = false;
    for (NoteData& n : notes) {
        if (!takes(n))
            continue;
        const auto next = std::upper_bound(runs.begin(), runs.end(), n.startStep + 1e-6);
        // Notes in the last run have nothing to reach for and keep their length. With starts 0, 0,
        // 4 and fraction 0.5, the first two get length 2 and the third is untouched.
        if (next == runs.end())
            continue;
        const double length = std::max((*next - n.startStep) * fraction, minimum);
        if (std::abs(length - n.lengthSteps) > 1e-6) {
            n.lengthSteps = length;
            changed = true;
        }
    }
    return changed;
}

bool limitToRange(QList<NoteData>& notes, const QSet<int>& selection)
{
    auto takes = [&](const NoteData& n) { return selection.isEmpty() || selection.contains(n.id); };
    int lowest = 128, highest = -1;
    for (const NoteData& n : notes) {
        if (!takes(n))
            continue;
        lowest = std::min(lowest, n.note);
        highest = std::max(highest, n.note);
    }
    if (highest < 0)
        return false;
    // Integer division picks the octave that holds the midpoint. Pitches 50 and 69 sum to 119,
    // giving 4 and a range of 48..59, so 69 folds to 57. The upper bound of 115 keeps lo + 11
    // within the MIDI range.
    const int lo = std::clamp(12 * ((lowest + highest) / 24), 0, 115);
    return notetools::foldIntoRange(notes, selection, lo, lo + 11);
}

double duplicateOffset(const QList<NoteData>& selected, double snap)
{
    if (selected.isEmpty())
        return 0.0;
    double lo = selected.first().startStep;
    double hi = lo;
    for (const NoteData& n : selected) {
        lo = std::min(lo, n.startStep);
        hi = std::max(hi, n.startStep + std::max(n.lengthSteps, kMinLength));
    }
    double e = std::max(hi - lo, kMinLength);
    // A span of 3.5 with a snap of 1 moves the copy by 4; with no snap it moves by 3.5, directly
    // after the original.
    if (snap > 0.0)
        e = std::max(std::ceil(e / snap) * snap, snap);
    return e;
}

double autoScrollSpeed(double pointer, double& remembered, double rangeStart, double rangeEnd)
{
    // The margin is 12 % of the range, held between 8 and 44. A range of 0..200 has margins of 24,
    // and a pointer at 10 scrolls at -6.3.
    const double m = std::clamp((rangeEnd - rangeStart) * 0.12, 8.0, 44.0);
    if (pointer >= rangeStart + m && pointer <= rangeEnd - m) {
        remembered = pointer;
        return 0.0;
    }
    // Scrolling needs the pointer to be nearer the edge than the remembered place, so merely
    // resting in the margin where the drag began does not start it. The speed reaches its limit of
    // 36 at 80 past the margin's inner line.
    if (pointer < rangeStart + m && pointer < remembered)
        return -std::min((rangeStart + m - pointer) * 0.45, 36.0);
    if (pointer > rangeEnd - m && pointer > remembered)
        return std::min((pointer - (rangeEnd - m)) * 0.45, 36.0);
    return 0.0;
}

QString pitchName(int pitch)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Pitches outside the MIDI range take the name of the nearest end, so 130 reads "G9".
    const int p = std::clamp(pitch, 0, 127);
    return QStringLiteral("%1%2").arg(QLatin1String(names[p % 12])).arg(p / 12 - 1);
}

} // namespace noteops
