/*
 * Turns the arrays handed in by the publisher into snapshots that nobody changes afterwards. Each
 * publish function copies its input, sorts and indexes the copy, and then swaps it in through
 * swapIn, which also raises the publication count the sequencer thread reports back. A reader
 * takes a shared pointer under the same mutex, so the snapshot it works on lives on even if a
 * newer one replaces it. Every publication also makes sure the sequencer thread is running.
 */
#include "engine/sequencer/SeqSnapshots.h"

#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {

namespace {

// One mutex covers all four pointers; the snapshots behind them are const and need no lock to
// read.
struct Current {
    std::mutex lock;
    std::shared_ptr<const SeqSnapshot> notes;
    std::shared_ptr<const SeqCtrlSnapshot> ctrl;
    std::shared_ptr<const SeqStepSnapshot> steps;
    std::shared_ptr<const SeqSongStepSnapshot> songSteps;
};

Current& current()
{
    static Current c;
    return c;
}

std::atomic<std::uint64_t> g_generation { 0 };
std::atomic<std::uint64_t> g_stepMask[2] = {};
std::atomic<std::uint64_t> g_songStepMask[2] = {};

template <typename T>
std::vector<T> copyOf(const T* data, int count)
{
    if (!data || count <= 0)
        return {};
    return std::vector<T>(data, data + count);
}

// The publication count goes up after the swap. A pass that reads the count first and the pointers
// later therefore holds content at least as new as the count it reports.
template <typename T>
void swapIn(std::shared_ptr<const T>& slot, std::shared_ptr<const T> next)
{
    std::lock_guard<std::mutex> lock(current().lock);
    slot.swap(next);
    next.reset(); // the previous reference is dropped under the lock
    sequencerProgress().publications.fetch_add(1);
}

// Hits without a channel (-1) leave no bit. The mask is built from the whole hit list, so a
// channel counts as used whatever step its hits are on.
template <typename Hit>
void storeMask(std::atomic<std::uint64_t> (&mask)[2], const std::vector<Hit>& hits)
{
    std::uint64_t words[2] = { 0, 0 };
    for (const Hit& h : hits)
        if (h.channel >= 0 && h.channel <= 127)
            words[h.channel / 64] |= std::uint64_t { 1 } << (h.channel % 64);
    mask[0].store(words[0]);
    mask[1].store(words[1]);
}

// Each note owns the range firstPoint .. firstPoint + pointCount - 1 of the shared point list. A
// range that is empty or leaves the list is reset to "no points", so later code can index without
// checking the size again.
void sortPoints(std::vector<SeqNote>& notes, std::vector<SeqExprPoint>& points)
{
    for (SeqNote& n : notes) {
        const bool fits = n.pointCount > 0 && n.firstPoint >= 0
            && static_cast<std::uint64_t>(n.firstPoint) + static_cast<std::uint64_t>(n.pointCount) <= points.size();
        if (!fits) {
            n.firstPoint = -1;
            n.pointCount = 0;
            continue;
        }
        // Stable, so points with equal times keep their published order and the last one given is
        // the last one sent.
        std::stable_sort(points.begin() + n.firstPoint, points.begin() + n.firstPoint + n.pointCount,
                         [](const SeqExprPoint& a, const SeqExprPoint& b) { return a.time < b.time; });
    }
}

} // namespace

// Sorts by start, target, low eight pitch bits and falling velocity, so the notes that begin
// together on one key are neighbours with the loudest first. That one is kept, and up to three
// others live on as its stacked velocities: 60, 100 and 80 become one note of 100 with {80, 60,
// 0}, ending at the latest of the three ends.
void normaliseSeqNotes(std::vector<SeqNote>& notes, std::size_t pointCount)
{
    (void)pointCount;
    std::stable_sort(notes.begin(), notes.end(), [](const SeqNote& a, const SeqNote& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.target != b.target)
            return a.target < b.target;
        if ((a.pitch & 255) != (b.pitch & 255))
            return (a.pitch & 255) < (b.pitch & 255);
        return a.velocity > b.velocity;
    });
    std::vector<SeqNote> kept;
    kept.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size();) {
        SeqNote head = notes[i];
        int stacked = 0;
        std::size_t j = i + 1;
        // Each candidate is compared with the head and not with its neighbour, so tiny differences
        // in start can't add up along a row. A different sample offset ends the group, because the
        // extras are later sent with the head's offset.
        for (; j < notes.size(); ++j) {
            const SeqNote& m = notes[j];
            if (m.target != head.target || (m.pitch & 255) != (head.pitch & 255)
                || std::fabs(m.start - head.start) > 1e-6 || std::fabs(m.sampleOffset - head.sampleOffset) > 1e-6)
                break;
            // Further members beyond three, and those without a positive duration, are swallowed
            // without changing the head's end.
            if (m.start < m.end && stacked < 3) {
                head.end = std::max(head.end, m.end);
                head.stackedVelocities[stacked++] = m.velocity;
            }
        }
        kept.push_back(head);
        i = j;
    }
    notes.swap(kept);
}

void publishSeqSnapshot(const SeqNote* songNotes, int songCount, const SeqNote* patternNotes, int patternCount,
                        double patternLengthSeconds, const SeqExprPoint* songPoints, int songPointCount,
                        const SeqExprPoint* patternPoints, int patternPointCount)
{
    auto snap = std::make_shared<SeqSnapshot>();
    snap->songNotes = copyOf(songNotes, songCount);
    snap->patternNotes = copyOf(patternNotes, patternCount);
    snap->patternLength = patternLengthSeconds;
    snap->songPoints = copyOf(songPoints, songPointCount);
    snap->patternPoints = copyOf(patternPoints, patternPointCount);
    sortPoints(snap->songNotes, snap->songPoints);
    sortPoints(snap->patternNotes, snap->patternPoints);
    normaliseSeqNotes(snap->songNotes, snap->songPoints.size());
    normaliseSeqNotes(snap->patternNotes, snap->patternPoints.size());
    // scheduleWindow finds its notes by binary search on the start, so the song list must be in
    // start order.
    std::stable_sort(snap->songNotes.begin(), snap->songNotes.end(),
                     [](const SeqNote& a, const SeqNote& b) { return a.start < b.start; });
    // Taken after merging, because merging can lengthen a note. scheduleWindow looks back by this
    // much to find notes that began before its window but end inside it.
    double longest = 0.0;
    for (const SeqNote& n : snap->songNotes)
        longest = std::max(longest, n.end - n.start);
    snap->longestSongNote = longest;
    swapIn(current().notes, std::shared_ptr<const SeqSnapshot>(std::move(snap)));
    // onePass compares this value with the last one it saw and, on a change, schedules the stretch
    // from the current clock again.
    g_generation.fetch_add(1, std::memory_order_seq_cst);
    ensureSequencerThread();
}

void publishSeqCtrlSnapshot(const SeqCtrlRow* songRows, int songCount, const SeqCtrlRow* patternRows, int patternCount)
{
    auto snap = std::make_shared<SeqCtrlSnapshot>();
    snap->songRows = copyOf(songRows, songCount);
    snap->patternRows = copyOf(patternRows, patternCount);
    auto byTime = [](const SeqCtrlRow& a, const SeqCtrlRow& b) { return a.time < b.time; };
    std::stable_sort(snap->songRows.begin(), snap->songRows.end(), byTime);
    std::stable_sort(snap->patternRows.begin(), snap->patternRows.end(), byTime);
    swapIn(current().ctrl, std::shared_ptr<const SeqCtrlSnapshot>(std::move(snap)));
    ensureSequencerThread();
}

void publishSeqStepSnapshot(const SeqStepHit* hits, int count, std::int32_t stepCount, double stepLengthSeconds)
{
    auto snap = std::make_shared<SeqStepSnapshot>();
    snap->hits = copyOf(hits, count);
    snap->stepCount = stepCount;
    snap->stepLength = stepLengthSeconds;
    if (stepCount > 0) {
        std::stable_sort(snap->hits.begin(), snap->hits.end(),
                         [](const SeqStepHit& a, const SeqStepHit& b) { return a.step < b.step; });
        // The hits of step d are those from stepIndex[d] up to stepIndex[d + 1]. With four steps
        // and hits on 0, 0 and 2 the index is {0, 2, 2, 3, 3}, so step 1 is empty. The extra last
        // entry closes the final step.
        snap->stepIndex.resize(static_cast<std::size_t>(stepCount) + 1);
        std::size_t pos = 0;
        // Negative steps sort to the front and are passed over; hits on steps at or beyond
        // stepCount stay behind the last index entry.
        while (pos < snap->hits.size() && snap->hits[pos].step < 0)
            ++pos;
        for (std::int32_t j = 0; j < stepCount; ++j) {
            snap->stepIndex[j] = static_cast<std::int32_t>(pos);
            while (pos < snap->hits.size() && snap->hits[pos].step == j)
                ++pos;
        }
        snap->stepIndex[stepCount] = static_cast<std::int32_t>(pos);
    }
    storeMask(g_stepMask, snap->hits);
    swapIn(current().steps, std::shared_ptr<const SeqStepSnapshot>(std::move(snap)));
    ensureSequencerThread();
}

void publishSeqSongStepSnapshot(const SeqSongStep* hits, int count, double defaultSpanSeconds)
{
    auto snap = std::make_shared<SeqSongStepSnapshot>();
    snap->hits = copyOf(hits, count);
    // songStepHits searches this list by start time.
    std::stable_sort(snap->hits.begin(), snap->hits.end(),
                     [](const SeqSongStep& a, const SeqSongStep& b) { return a.start < b.start; });
    storeMask(g_songStepMask, snap->hits);
    snap->defaultSpan = defaultSpanSeconds;
    swapIn(current().songSteps, std::shared_ptr<const SeqSongStepSnapshot>(std::move(snap)));
    ensureSequencerThread();
}

std::shared_ptr<const SeqSnapshot> currentSeqSnapshot()
{
    std::lock_guard<std::mutex> lock(current().lock);
    return current().notes;
}

std::shared_ptr<const SeqCtrlSnapshot> currentSeqCtrlSnapshot()
{
    std::lock_guard<std::mutex> lock(current().lock);
    return current().ctrl;
}

std::shared_ptr<const SeqStepSnapshot> currentSeqStepSnapshot()
{
    std::lock_guard<std::mutex> lock(current().lock);
    return current().steps;
}

std::shared_ptr<const SeqSongStepSnapshot> currentSeqSongStepSnapshot()
{
    std::lock_guard<std::mutex> lock(current().lock);
    return current().songSteps;
}

// The four locals are declared before the lock, so they are destroyed after it is released.
// Snapshots whose last reference is dropped here are freed without holding up another thread at
// the mutex.
void dropSeqSnapshots()
{
    std::shared_ptr<const SeqSnapshot> a;
    std::shared_ptr<const SeqCtrlSnapshot> b;
    std::shared_ptr<const SeqStepSnapshot> c;
    std::shared_ptr<const SeqSongStepSnapshot> d;
    std::lock_guard<std::mutex> lock(current().lock);
    a.swap(current().notes);
    b.swap(current().ctrl);
    c.swap(current().steps);
    d.swap(current().songSteps);
}

std::uint64_t seqSnapshotGeneration() { return g_generation.load(std::memory_order_seq_cst); }

bool stepChannelUsed(int channel)
{
    if (channel < 0 || channel > 127)
        return false;
    return (g_stepMask[channel / 64].load(std::memory_order_relaxed) >> (channel % 64)) & 1u;
}

bool songStepChannelUsed(int channel)
{
    if (channel < 0 || channel > 127)
        return false;
    return (g_songStepMask[channel / 64].load(std::memory_order_relaxed) >> (channel % 64)) & 1u;
}

} // namespace engine
