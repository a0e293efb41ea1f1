#pragma once
// The sequencer's four immutable snapshots. The GUI publishes flattened
// content; each builder copies it, normalises it (sorting, merging stacked
// notes, indexing) and swaps it in under the snapshot mutex. Only the
// sequencer thread reads them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct SeqNote {
    double start = 0.0;
    double end = 0.0;
    std::int32_t target = 0;
    std::int32_t pitch = 0;
    std::int32_t velocity = 100;
    double sampleOffset = 0.0;
    std::int32_t stackedVelocities[3] = { 0, 0, 0 };
    std::int32_t firstPoint = -1;
    std::int64_t pointCount = 0;
};

struct SeqExprPoint {
    float time = 0.0f;
    float value = 0.0f;
    std::int32_t kind = 0;
};

struct SeqSnapshot {
    std::vector<SeqNote> songNotes;
    std::vector<SeqNote> patternNotes;
    double patternLength = 0.0;
    double longestSongNote = 0.0;
    std::vector<SeqExprPoint> songPoints;
    std::vector<SeqExprPoint> patternPoints;
};

struct SeqCtrlRow {
    double time = 0.0;
    std::int32_t target = 0;
    std::int32_t controller = 0; // -1 bend, -2 level, 0..127 CC
    std::int32_t value = 0;
};

struct SeqCtrlSnapshot {
    std::vector<SeqCtrlRow> songRows;
    std::vector<SeqCtrlRow> patternRows;
};

struct SeqStepHit {
    std::int32_t step = 0;
    std::int32_t slot = 0;
    std::int32_t velocity = 100;
    std::int32_t ratchets = 1;
    float probability = 1.0f;
    std::int32_t channel = -1;
    float gain = 1.0f;
    float offset = 0.0f;
    float rate = 1.0f;
    double length = 0.0;
    std::int32_t chokeGroup = 0;
};

struct SeqStepSnapshot {
    std::vector<SeqStepHit> hits;
    std::int32_t stepCount = 0;
    double stepLength = 0.0;
    std::vector<std::int32_t> stepIndex;
};

struct SeqSongStep {
    double start = 0.0;
    std::int32_t slot = 0;
    std::int32_t velocity = 100;
    std::int32_t ratchets = 1;
    float probability = 1.0f;
    std::int32_t channel = -1;
    float gain = 1.0f;
    float rate = 1.0f;
    double length = 0.0;
    std::int32_t chokeGroup = 0;
    double span = 0.0;
};

struct SeqSongStepSnapshot {
    std::vector<SeqSongStep> hits;
    double defaultSpan = 0.0;
};

void publishSeqSnapshot(const SeqNote* songNotes, int songCount, const SeqNote* patternNotes, int patternCount,
                        double patternLengthSeconds, const SeqExprPoint* songPoints, int songPointCount,
                        const SeqExprPoint* patternPoints, int patternPointCount);
void publishSeqCtrlSnapshot(const SeqCtrlRow* songRows, int songCount, const SeqCtrlRow* patternRows,
                            int patternCount);
/** The two above, of whole snapshots. */
inline void publishSeqSnapshot(const SeqSnapshot& s)
{
    publishSeqSnapshot(s.songNotes.data(), int(s.songNotes.size()), s.patternNotes.data(), int(s.patternNotes.size()),
                       s.patternLength, s.songPoints.data(), int(s.songPoints.size()), s.patternPoints.data(),
                       int(s.patternPoints.size()));
}
inline void publishSeqCtrlSnapshot(const SeqCtrlSnapshot& s)
{
    publishSeqCtrlSnapshot(s.songRows.data(), int(s.songRows.size()), s.patternRows.data(), int(s.patternRows.size()));
}
void publishSeqStepSnapshot(const SeqStepHit* hits, int count, std::int32_t stepCount, double stepLengthSeconds);
void publishSeqSongStepSnapshot(const SeqSongStep* hits, int count, double defaultSpanSeconds);

/** The current snapshots (copied under the snapshot mutex). [[ sequencer_thread ]] */
std::shared_ptr<const SeqSnapshot> currentSeqSnapshot();
std::shared_ptr<const SeqCtrlSnapshot> currentSeqCtrlSnapshot();
std::shared_ptr<const SeqStepSnapshot> currentSeqStepSnapshot();
std::shared_ptr<const SeqSongStepSnapshot> currentSeqSongStepSnapshot();
/** Drops all four current references (engine stop). */
void dropSeqSnapshots();

/** Raised by every note snapshot publication. [[ any_thread ]] */
std::uint64_t seqSnapshotGeneration();
/** Channels 0..127 used by the step hits (two words each). [[ any_thread ]] */
bool stepChannelUsed(int channel);
bool songStepChannelUsed(int channel);

/** Sorts and merges a note list (the builder's step 3). */
void normaliseSeqNotes(std::vector<SeqNote>& notes, std::size_t pointCount);

} // namespace engine
