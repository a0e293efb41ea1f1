#pragma once
// The clip stretch renderer: "Beats" and "Tones" stretch the source with the
// phase-vocoder stretcher along a frame map ("Beats" then pastes the source's
// own drum attacks back), a pitch change resamples first and stretches back,
// and renders of 40 s and more are cut at quiet places or inside hits into
// segments of about 20 s rendered in parallel and joined with equal-power
// crossfades. Also the Tape reader along a frame map and the linear peak
// resampler.
//
// Threads: called on a render-service worker. `parallelFor` adds up to
// `renderWorkerCount() - 1` threads per parallel phase and joins them before
// it returns; each carries the caller's cancel flag and progress record
// (thread-local render context set by the render job).

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace timestretch {
/** Frames done and frames total of a running render; total is set once. */
struct RenderProgress {
    std::atomic<std::int64_t> done { 0 };
    std::atomic<std::int64_t> total { 0 };
};
} // namespace timestretch

struct FramePoint {
    double outFrame = 0.0;
    double inFrame = 0.0;
    bool operator==(const FramePoint&) const = default;
};

/** Piecewise-linear map of output frames to source frames, sorted by outFrame.
    Empty: identity; one point: an offset; the end segments extend. */
struct FrameMap {
    std::vector<FramePoint> points;

    double inputAt(double outFrame) const;
    /** The inverse lookup: the output frame of a source frame. */
    double outputAt(double inFrame) const;
    /** Source frames per output frame around x, over about 1024 frames, 1/64..64. */
    double rateAt(double outFrame) const;
    /** Fewer than three points, or every point within 0.1 frame of the end-to-end line. */
    static bool isStraight(const FrameMap& map);
};

/** One drum hit pasted back over the stretched output ("Beats"). */
struct HitPiece {
    std::int64_t inHit = 0;
    std::int64_t outHit = 0;
    std::int64_t start = 0; // first output frame covered
    std::int64_t end = 0;   // one past the last
};

/** Renders the source into outputs (allocated and zeroed by the caller); test
    renderCancelled() afterwards. keepHits: "Beats". */
void renderStretchedClip(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                         double sampleRate, const FrameMap& map, double pitchSemitones, bool keepHits);

/** One stretcher pass over a whole segment; false when the Tape reader produced it. */
bool stretchSegment(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                    double sampleRate, const FrameMap& map, bool allowPad);

/** Long renders: cut, render the segments in parallel, join. */
void renderInSegments(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                      double sampleRate, const FrameMap& map, const std::vector<HitPiece>* pieces);

std::vector<HitPiece> findHitPieces(const float* const* inputs, int channels, int inFrames, int outFrames,
                                    double sampleRate, const FrameMap& map);
void pasteHitPieces(const float* const* inputs, int channels, float* const* outputs, double sampleRate,
                    const std::vector<HitPiece>& pieces);

/** The cuts renderInSegments would make (output frame, half crossfade), for tests. */
struct SegmentCut {
    std::int64_t position;
    std::int32_t half;
};
std::vector<SegmentCut> chooseSegmentCuts(const float* const* inputs, int channels, int inFrames, int outFrames,
                                          double sampleRate, const FrameMap& map,
                                          const std::vector<HitPiece>* pieces);

/** Runs task(0..n-1) on up to renderWorkerCount() threads, the caller's included; rethrows
    the first exception after every thread has finished. */
void parallelFor(int n, const std::function<void(int)>& task);
/** Hardware threads - 1, clamped to 1..8, computed once. */
int renderWorkerCount();
void setRenderCancelFlag(const std::atomic<bool>* flag);
void setRenderProgress(timestretch::RenderProgress* progress);
bool renderCancelled();

namespace clipstretch {
/** Linear reading along the map (resamplePeaks when the map is straight). */
void renderTape(const float* const* inputs, int channels, int inFrames, float* const* outputs, int outFrames,
                const FrameMap& map);
} // namespace clipstretch

/** Linear resampling of n values onto m, end to end, re-anchored every 4096 values. */
void resamplePeaks(const float* src, int n, float* dst, int m);
