#pragma once
// Arrangement audio clips as the audio callback plays them.
//
// The GUI side builds ClipListSnapshot objects under the engine control mutex
// and publishes them by one atomic pointer exchange; a replaced snapshot goes
// to the retire list. Each snapshot also carries the callback's per-clip
// working arrays, sized by the GUI side, so the audio thread never allocates.
// Sample data and level knots are shared references: the audio side never
// copies, allocates or frees them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

/** How far a clip's file has been read (ClipReader.h). */
struct ClipReadState {
    std::atomic<std::uint64_t> readyFrames { 0 }; // frames of the data that hold audio
    std::atomic<bool> finished { false };         // no more frames will come (end or read error)
    std::atomic<std::uint64_t> wantedFrames { 0 }; // asked for by a render
    std::atomic<std::uint64_t> neededAt { ~std::uint64_t(0) }; // song frame where the ready frames run out
};

/** Decoded clip audio: signed 16-bit, interleaved by channel. */
struct ClipSampleData {
    std::vector<std::int16_t> samples;
    float level = 1.0f;
    /** Set while the data comes from a file still being read; null for data in memory. */
    std::shared_ptr<ClipReadState> reading;
};

/** A clip level knot: gain at a source frame. */
struct ClipLevelKnot {
    double sourceFrame = 0.0;
    float gain = 1.0f;
};
using ClipLevelKnots = std::vector<ClipLevelKnot>;

/** Fade and gain settings of a clip. */
struct ClipSettings {
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    std::int32_t fadeInKind = 0;
    std::int32_t fadeOutKind = 0;
    float fadeInBend = 0.0f;
    float fadeOutBend = 0.0f;
    float gain = 1.0f;
};

struct ArrangementClip {
    std::int32_t channel = 0;            // mixer channel of the clip's track
    std::int32_t clipId = 0;             // 0 = none
    std::int32_t outputChannel = -1;     // takes the audio instead of channel when valid
    std::uint64_t startFrame = 0;        // at the rate of the moment it was added
    double startSeconds = 0.0;           // at least 0
    std::shared_ptr<const ClipSampleData> samples;
    float level = 1.0f;                  // from the sample data
    std::int32_t channels = 1;           // 1 mono, 2+ plays the first two
    std::uint64_t sourceFrames = 0;
    std::int32_t sourceRate = 0;         // < 1: the engine rate
    double speedRatio = 1.0;             // <= 1e-6 counts as 1
    double pan = 0.0;                    // -1..1
    double fadeInSeconds = 0.0;
    double fadeOutSeconds = 0.0;
    std::int32_t fadeInKind = 0;
    std::int32_t fadeOutKind = 0;
    float fadeInBend = 0.0f;
    float fadeOutBend = 0.0f;
    float gain = 1.0f;                   // 0..64 applies; other values play at 1
    std::shared_ptr<const ClipLevelKnots> levelKnots;
};

/** Per-clip working data of the callback (owned by the snapshot). */
struct ClipWork {
    std::int32_t windowRate = -1; // the rate window, fades and step were computed for; -1 none yet
    std::uint64_t windowStart = 0;
    std::uint64_t windowEnd = 0;
    std::uint64_t fadeInFrames = 0;
    std::uint64_t fadeOutFrames = 0;
    std::uint64_t anchorOffset = 0;
    double anchorSource = 0.0;
    bool anchorExact = true;
    double step = 1.0;
    bool direct = true;          // source rate = engine rate, speed 1
    float clipGain = 1.0f;
    float panLeft = 1.0f;
    float panRight = 1.0f;
    std::int32_t chainIndex = -1;
    std::size_t knotCursor = 0;
    std::size_t knotCursorNext = 0; // where a span left the cursor (spans split over threads)
    std::uint64_t availableFrames = 0; // source frames readable this sub-block
    // Routing of the sub-block (set at selection).
    bool audible = true;
    bool toInput = false;        // target channel renders through the graph
    bool validTarget = false;    // target within 0..127: pan and meter apply
    std::int32_t target = -1;
    float volume = 1.0f;         // fader (and group) volume on the direct path
};

struct ClipListSnapshot {
    std::vector<ArrangementClip> clips;
    std::unique_ptr<ClipWork[]> work;          // one per clip
    std::unique_ptr<std::int32_t[]> selected;  // selection indices, one per clip
};

/** The published clip list; never null. [[ any_thread ]] */
const ClipListSnapshot* publishedClipList();

/** Adds a clip to the live list and publishes. False for an invalid clip. [[ gui_thread ]] */
bool addArrangementClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                        int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                        double speedRatio, double pan, int clipId,
                        std::shared_ptr<const ClipLevelKnots> levelKnots);
/** addArrangementClip with clip id 0 and no knots. */
bool addAudioClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                  int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                  double speedRatio, double pan);
/** addArrangementClip with a clip id and knots. */
bool addAudioClipWithId(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                        int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                        double speedRatio, double pan, int clipId,
                        std::shared_ptr<const ClipLevelKnots> levelKnots);

/** Empties the staging list. [[ gui_thread ]] */
void beginClipListUpdate();
/** Validates and appends to the staging list; no publication. [[ gui_thread ]] */
bool stageArrangementClip(int channel, double startSeconds, std::shared_ptr<const ClipSampleData> sampleData,
                          int channels, int sourceRate, int outputChannel, const ClipSettings& settings,
                          double speedRatio, double pan, int clipId,
                          std::shared_ptr<const ClipLevelKnots> levelKnots);
/** Replaces the live list by the staging list and publishes once. [[ gui_thread ]] */
void commitClipList();
/** Empties the live list and publishes. [[ gui_thread ]] */
void clearArrangementClips();
/** Publishes a copy of the live list; the caller holds the engine control mutex. */
void publishClipList();

/** Clip lists published so far (diagnostics and tests). [[ any_thread ]] */
std::uint64_t clipListPublications();

} // namespace engine
