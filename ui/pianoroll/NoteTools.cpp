/*
 * Reshapes note lists, fills MIDI effect settings from small chord and order tables, and tells
 * MIDI and audio files apart by suffix. The list edits work in place and return whether something
 * changed. An empty selection means every note, except in setSlide, where it means none. Edits
 * that need an order sort a list of indexes from affected, so the notes themselves keep their
 * places. Random values depend only on the seed and the sequence of draws, so humanize repeats its
 * result for the same input.
 */
#include "ui/pianoroll/NoteTools.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace notetools {

namespace {

bool takes(const QSet<int>& selection, const NoteData& n)
{
    return selection.isEmpty() || selection.contains(n.id);
}

// The indexes come out ascending and hold only while the list keeps its size, which is why glue
// removes notes after its last use of them.
std::vector<int> affected(const QList<NoteData>& notes, const QSet<int>& selection)
{
    std::vector<int> out;
    for (int i = 0; i < notes.size(); ++i)
        if (takes(selection, notes[i]))
            out.push_back(i);
    return out;
}

double limitStart(double start, double maxStart)
{
    // A maxStart of zero or less means no limit.
    return maxStart > 0.0 ? std::min(start, maxStart) : start;
}

} // namespace

const QList<ChordRow>& chordTable()
{
    // Intervals are semitones above the played note, which is not listed itself: Major's 4 and 7
    // make a chord of three. chordEffect has six interval slots, so a longer row would lose its
    // end.
    static const QList<ChordRow> rows {
        {"Octave", {12}},           {"Fifth", {7}},           {"Major", {4, 7}},        {"Minor", {3, 7}},
        {"Sus 2", {2, 7}},          {"Sus 4", {5, 7}},        {"Diminished", {3, 6}},   {"Augmented", {4, 8}},
        {"Major 7th", {4, 7, 11}},  {"Minor 7th", {3, 7, 10}}, {"Dominant 7th", {4, 7, 10}},
        {"Major 9th", {4, 7, 11, 14}}, {"Minor 9th", {3, 7, 10, 14}},
    };
    return rows;
}

int inversionCount(const ChordRow& row)
{
    // A chord has as many inversions as notes, counting the played one, up to the four that
    // inversionName can name. Fifth gives 2, and Major 9th gives 4 despite its five notes.
    return std::min(int(row.intervals.size()) + 1, 4);
}

QString inversionName(int inversion)
{
    static const char* const names[] = {"Root position", "1st inversion", "2nd inversion", "3rd inversion"};
    return inversion >= 0 && inversion < 4 ? QString::fromLatin1(names[inversion]) : QString();
}

const QList<ArpOrder>& arpeggioOrders()
{
    static const QList<ArpOrder> orders {{"Up", 0},         {"Down", 1},       {"Up and down", 2},
                                         {"Down and up", 3}, {"As written", 4}, {"Random", 5}};
    return orders;
}

midifx::Effect chordEffect(const ChordRow& row, int inversion)
{
    midifx::Effect e = midifx::makeEffect(4);
    // Each voice is its interval above the played note; unused voices add nothing.
    for (int i = 0; i < 6; ++i)
        e.settings[std::size_t(i)] = float(i < row.intervals.size() ? row.intervals[i] : 0);
    for (int i = 6; i < 12; ++i)
        e.settings[std::size_t(i)] = 1.0f;
    // The inversion is stored as given; inversionCount tells how many a row has.
    e.settings[12] = float(inversion);
    return e;
}

midifx::Effect scaleEffect(int root, int scaleIndex)
{
    midifx::Effect e = midifx::makeEffect(2);
    e.settings[0] = float(root);
    // A float holds the twelve-bit mask exactly. A scale index outside the table yields the mask
    // with every semitone set.
    e.settings[1] = float(noteops::scaleMask(scaleIndex));
    e.settings[2] = 0.0f;
    e.settings[3] = 0.0f;
    return e;
}

midifx::Effect arpeggioEffect(int order, int rateIndex)
{
    midifx::Effect e = midifx::makeEffect(7);
    e.settings[0] = float(order);
    // This is the rate's position in a table and not its length in steps.
    e.settings[1] = float(rateIndex);
    e.settings[2] = 1.0f;
    return e;
}

bool flipInPitch(QList<NoteData>& notes, const QSet<int>& selection)
{
    int lowest = 127, highest = 0;
    const std::vector<int> idx = affected(notes, selection);
    for (const int i : idx) {
        lowest = std::min(lowest, notes[i].note);
        highest = std::max(highest, notes[i].note);
    }
    // A single pitch has no mirror image to move to, so it counts as no change.
    if (idx.empty() || lowest >= highest)
        return false;
    bool changed = false;
    for (const int i : idx) {
        // Mirroring swaps the two outer pitches: 60, 64, 67 become 67, 63, 60. Results stay
        // between lowest and highest, so no range check is needed.
        const int p = lowest + highest - notes[i].note;
        if (p != notes[i].note) {
            notes[i].note = p;
            changed = true;
        }
    }
    return changed;
}

bool flipInTime(QList<NoteData>& notes, const QSet<int>& selection)
{
    const std::vector<int> idx = affected(notes, selection);
    if (idx.empty())
        return false;
    double earliest = INFINITY, latest = -INFINITY;
    for (const int i : idx) {
        earliest = std::min(earliest, notes[i].startStep);
        latest = std::max(latest, notes[i].startStep + notes[i].lengthSteps);
    }
    if (latest - earliest <= 1e-6)
        return false;
    bool changed = false;
    for (const int i : idx) {
        NoteData& n = notes[i];
        // A note's old end becomes its new start, seen from the other side, and lengths stay.
        // Notes at 0..1 and 1..4 move to 3..4 and 0..3.
        const double start = earliest + latest - (n.startStep + n.lengthSteps);
        if (std::abs(start - n.startStep) > 1e-6) {
            n.startStep = start;
            changed = true;
        }
    }
    return changed;
}

bool glue(QList<NoteData>& notes, const QSet<int>& selection, QList<int>* removedIds)
{
    if (notes.size() < 2)
        return false;
    std::vector<int> order = affected(notes, selection);
    // Sorting by pitch and then start puts the notes that can join next to each other. Being
    // stable, it lets the earlier list entry survive when two start together.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return notes[a].note != notes[b].note ? notes[a].note < notes[b].note : notes[a].startStep < notes[b].startStep;
    });
    std::vector<char> removed(std::size_t(notes.size()), 0);
    bool changed = false;
    std::size_t k = 0;
    while (k < order.size()) {
        const int first = order[k];
        double end = notes[first].startStep + notes[first].lengthSteps;
        std::size_t j = k + 1;
        // The end grows as notes join, so a chain merges whole even where its last note does not
        // touch the first. The survivor keeps its other fields.
        while (j < order.size() && notes[order[j]].note == notes[first].note
               && notes[order[j]].startStep <= end + 1e-6) {
            const NoteData& n = notes[order[j]];
            // A short note inside a long one must not cut it: 0..8 with 2..3 still ends at 8.
            end = std::max(end, n.startStep + n.lengthSteps);
            removed[std::size_t(order[j])] = 1;
            ++j;
        }
        if (j > k + 1) {
            notes[first].lengthSteps = end - notes[first].startStep;
            changed = true;
        }
        k = j;
    }
    if (!changed)
        return false;
    // Rebuilding in list order leaves the remaining notes in their old sequence.
    QList<NoteData> kept;
    kept.reserve(notes.size());
    for (int i = 0; i < notes.size(); ++i) {
        if (removed[std::size_t(i)]) {
            if (removedIds)
                removedIds->append(notes[i].id);
        } else {
            kept.append(notes[i]);
        }
    }
    notes = kept;
    return true;
}

double Xorshift32::next()
{
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    // The low 24 bits are scaled to run from -1 to a hair above 1. A state of zero would stay zero
    // and make each draw -1.
    return double(m_state & 0xFFFFFFu) / 8388607.0 - 1.0;
}

bool humanize(QList<NoteData>& notes, const QSet<int>& selection, double timeRange, double velocityRange,
              std::uint32_t seed, double maxStart)
{
    Xorshift32 random(seed);
    bool changed = false;
    // Draws are used up in list order, time before velocity, and only by the notes taken. A
    // different selection, or one range set to zero, therefore changes what the other notes
    // receive.
    for (NoteData& n : notes) {
        if (!takes(selection, n))
            continue;
        if (timeRange > 0.0) {
            const double start = limitStart(std::max(0.0, n.startStep + random.next() * timeRange), maxStart);
            if (std::abs(start - n.startStep) > 1e-6) {
                n.startStep = start;
                changed = true;
            }
        }
        if (velocityRange > 0.0) {
            // Velocity stays within 1..127, so a note is never silenced: 120 with a draw of 0.9
            // and a range of 20 would be 138 and becomes 127.
            const int v = int(std::clamp<long>(n.velocity + std::lround(random.next() * velocityRange), 1, 127));
            if (v != n.velocity) {
                n.velocity = v;
                changed = true;
            }
        }
    }
    return changed;
}

bool strum(QList<NoteData>& notes, const QSet<int>& selection, bool down, double spread, double maxStart)
{
    if (notes.size() <= 1)
        return false;
    std::vector<int> order = affected(notes, selection);
    if (order.size() < 2)
        return false;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const double d = notes[a].startStep - notes[b].startStep;
        if (std::abs(d) > 1e-6)
            return d < 0;
        return notes[a].note < notes[b].note;
    });
    bool changed = false;
    std::size_t k = 0;
    while (k < order.size()) {
        const double s0 = notes[order[k]].startStep;
        std::size_t j = k + 1;
        // A chord is the run of notes starting within 1e-6 of its first. Groups come from the
        // order sorted beforehand, so notes moved here are not picked up again by a later group.
        while (j < order.size() && std::abs(notes[order[j]].startStep - s0) <= 1e-6)
            ++j;
        std::vector<int> run(order.begin() + long(k), order.begin() + long(j));
        std::stable_sort(run.begin(), run.end(), [&](int a, int b) { return notes[a].note < notes[b].note; });
        const std::size_t count = run.size();
        for (std::size_t r = 0; count > 1 && r < count; ++r) {
            NoteData& n = notes[run[r]];
            // With three notes and a spread of 0.5 the offsets from low to high are 0, 0.5, 1, or
            // 1, 0.5, 0 for down. They all count from s0, which was read before any note moved.
            const double offset = double(down ? count - 1 - r : r) * spread;
            const double start = limitStart(s0 + offset, maxStart);
            if (std::abs(start - n.startStep) > 1e-6) {
                n.startStep = start;
                changed = true;
            }
        }
        k = j;
    }
    return changed;
}

bool setSlide(QList<NoteData>& notes, const QSet<int>& selection, bool on)
{
    bool changed = false;
    for (NoteData& n : notes) {
        if (selection.contains(n.id) && n.slide != on) {
            n.slide = on;
            changed = true;
        }
    }
    return changed;
}

bool foldIntoRange(QList<NoteData>& notes, const QSet<int>& selection, int low, int high)
{
    // The bounds may come in either order and are cut to the MIDI range.
    const int lo = std::max(std::min(low, high), 0);
    const int hi = std::min(std::max(low, high), 127);
    bool changed = false;
    for (NoteData& n : notes) {
        if (!takes(selection, n))
            continue;
        int p = n.note;
        while (p < lo && p + 12 <= 127)
            p += 12;
        while (p > hi && p - 12 >= 0)
            p -= 12;
        // Whole octaves keep the note's name, but a range narrower than an octave may hold no such
        // pitch. In 60..64, a 55 goes up to 67, back to 55, and is then set to 60.
        p = std::clamp(p, lo, hi);
        if (p != n.note) {
            n.note = p;
            changed = true;
        }
    }
    return changed;
}

namespace {

QString suffixOf(const QString& path)
{
    // Only the text after the last dot counts, in lower case, so "TAKE.WAV" gives "wav". A dot in
    // a folder name does no harm: "songs.mid/take" gives "mid/take", which matches no suffix.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

} // namespace

// The name alone decides; the file is not opened, so its content may still turn out to be
// something else.
bool isMidiFileName(const QString& path)
{
    const QString s = suffixOf(path);
    return s == QLatin1String("mid") || s == QLatin1String("midi");
}

bool isAudioFileName(const QString& path)
{
    const QString s = suffixOf(path);
    return s == QLatin1String("wav") || s == QLatin1String("mp3") || s == QLatin1String("m4a");
}

} // namespace notetools
