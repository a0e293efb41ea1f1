#pragma once
// The audition player: one clip played for preview, freely or locked to the
// song's beats. Requests are counters the audio side notices once per render,
// so the interface never waits for the audio thread. Rendered into the post
// bus (after the master volume), never during an offline render.

#include <cstdint>

namespace engine {

struct BlockTransportInfo;

// Interface side. [[ gui_thread ]]
bool loadPreviewSamples(const float* samples, int frames, int channels, double sampleRate, double tempo,
                        double lengthBeats, bool loopable);
bool loadPreview(const float* samples, int frames, int channels, double sampleRate);
bool loadPreviewLoop(const float* samples, int frames, int channels, double sampleRate, double tempo,
                     double lengthBeats);
void seekPreview(double seconds);
bool rewindPreview();
void stopPreview();
void pausePreview();
void unloadPreview();
void setPreviewVolume(float volume);
float previewVolume();
void setPreviewFollowTransport(bool on);
bool previewFollowsTransport();
void setPreviewRepeatMode(int mode);
int previewRepeatMode();
/** The repeat mode for the audition bar's "browser/auditionRepeatBars" value. */
int previewRepeatModeForBars(double bars);
void setPreviewStreamRunning(bool running);

// Read-outs. [[ any_thread ]]
bool isPreviewPlaying();
bool isPreviewSynced();
float previewProgress();
double previewPositionSeconds();
double previewDurationSeconds();
int previewStartCount();
std::int64_t livePreviewClips();

// Audio side. [[ audio_thread ]]
void setPreviewRate(double rate);
void setPreviewTransport(bool playing, double blockBeat, double beatsPerFrame, double anchorBeat, double barBeats,
                         double beatUnit);
bool renderPreview(float* left, float* right, int frames);
/** The callback's per-sub-block step: transport view from the block record, then the render. */
void rtRenderPreviewSubBlock(float* postLeft, float* postRight, int frames, const BlockTransportInfo& info,
                             double beatsPerFrame, bool offline);

} // namespace engine
