#pragma once
// Offline render: the render thread calls the audio callback block after
// block while no device stream runs. A preroll of the delay-compensation
// latency is rendered and dropped, then the body (the requested range), then
// the transport is stopped and a tail rings out. Begin, pull and finish come
// from one render thread; cancel and progress from any thread.

#include <cstdint>

namespace engine {

/** Starts a render of [start, end) seconds with a tail; false when one is
    active, the range is empty or reversed, or shorter than half a frame. */
bool beginOfflineRender(double startSeconds, double endSeconds, double tailSeconds, bool patternMode);

/** Renders up to `frames` stereo frames into out (2 x frames floats); returns
    the frames written: -1 with no render, fewer when done or cancelled. */
int renderOffline(float* out, int frames);

/** 0..1; 0 when no render is active. [[ any_thread ]] */
double offlineRenderProgress();

/** Asks the render to stop at the next block boundary. [[ any_thread ]] */
void cancelOfflineRender();

/** Body blocks for which the sequencer did not catch up within 1 s. */
std::uint64_t offlineLateBlocks();

/** Ends the render and restores position, mode and playback. */
void finishOfflineRender();

/** Channels whose signal is captured during renders (stems); ignored while a
    render is active; null or 0 clears. */
void setOfflineCaptureChannels(const std::int32_t* channels, int count);

/** Moves up to maxFrames captured stereo frames of a channel to out. */
int takeCapturedFrames(int channel, float* out, int maxFrames);

/** Waits until the sequencer has produced the events up to targetClock;
    false after 1 s. Ready at once while the sequencer thread never started. */
bool waitForSequencer(std::uint64_t targetClock);

/** Frames the callback rendered during the current or last render. [[ any_thread ]] */
std::uint64_t offlineRenderedFrames();
/** Frames dropped as preroll by the current or last render. */
std::uint64_t offlinePrerollFrames();
/** The render's block size. */
std::uint32_t offlineRenderBlockFrames();

// Callback side. [[ audio_thread ]]
bool offlineCancelRequested();
/** Threads an offline render spreads clips and channels over (the callback's
    own included); 1 outside renders, where the live rules apply. */
int rtOfflineMixThreads();
void rtAddRenderedFrames(std::uint32_t n);
bool isCapturingChannel(int channel);
/** Copies a captured channel's signal of the sub-block into its scratch. */
void rtCaptureChannel(int channel, const float* left, const float* right, int frames);

} // namespace engine
